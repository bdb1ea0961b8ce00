// Helpers shared by the DirectDraw tests: pixel formats by name, surface creation, and raw pixel
// access through Lock.
#pragma once

#include "dx/DX_ComRef.h"
#include "platform/DirectX7.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace ddt {

inline DDPIXELFORMAT Rgb(DWORD flags, DWORD bits, DWORD r, DWORD g, DWORD b, DWORD a) {
    DDPIXELFORMAT f;
    std::memset(&f, 0, sizeof(f));
    f.dwSize = sizeof(f);
    f.dwFlags = flags;
    f.dwRGBBitCount = bits;
    f.dwRBitMask = r;
    f.dwGBitMask = g;
    f.dwBBitMask = b;
    f.dwRGBAlphaBitMask = a;
    return f;
}

inline DDPIXELFORMAT Argb8888() {
    return Rgb(DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
}
inline DDPIXELFORMAT Xrgb8888() { return Rgb(DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0); }
inline DDPIXELFORMAT Rgb888() { return Rgb(DDPF_RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0); }
inline DDPIXELFORMAT Rgb565() { return Rgb(DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0); }
inline DDPIXELFORMAT Xrgb1555() { return Rgb(DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F, 0); }
inline DDPIXELFORMAT Argb1555() {
    return Rgb(DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7C00, 0x03E0, 0x001F, 0x8000);
}
inline DDPIXELFORMAT Argb4444() {
    return Rgb(DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x0F00, 0x00F0, 0x000F, 0xF000);
}
inline DDPIXELFORMAT AlphaLuminance88() {
    return Rgb(DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0xFF, 0xFF, 0xFF, 0xFF00);
}
inline DDPIXELFORMAT Palette8() { return Rgb(DDPF_PALETTEINDEXED8, 0, 0, 0, 0, 0); }
inline DDPIXELFORMAT Alpha8() {
    DDPIXELFORMAT f = Rgb(DDPF_ALPHA, 0, 0, 0, 0, 0);
    f.dwAlphaBitDepth = 8;
    return f;
}

inline DDSURFACEDESC2 Desc() {
    DDSURFACEDESC2 d;
    std::memset(&d, 0, sizeof(d));
    d.dwSize = sizeof(d);
    return d;
}

// An off-screen plain surface in system memory, in the given format (null: the display's).
inline HRESULT CreatePlain(IDirectDraw7* dd, DWORD w, DWORD h, const DDPIXELFORMAT* format,
                           TComRef<IDirectDrawSurface7>& out,
                           DWORD caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY) {
    DDSURFACEDESC2 d = Desc();
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.ddsCaps.dwCaps = caps;
    d.dwWidth = w;
    d.dwHeight = h;
    if (format) {
        d.dwFlags |= DDSD_PIXELFORMAT;
        d.ddpfPixelFormat = *format;
    }
    return dd->CreateSurface(&d, out.Put(), nullptr);
}

inline HRESULT FillRaw(IDirectDrawSurface7* s, RECT* r, DWORD value) {
    DDBLTFX fx;
    std::memset(&fx, 0, sizeof(fx));
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = value;
    return s->Blt(r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
}

// All pixels of a surface as raw values, rows top to bottom; empty when it cannot be locked.
inline std::vector<uint32_t> ReadPixels(IDirectDrawSurface7* s) {
    DDSURFACEDESC2 d = Desc();
    std::vector<uint32_t> out;
    if (s->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr) != DD_OK)
        return out;
    const uint32_t bytes = d.ddpfPixelFormat.dwRGBBitCount ? d.ddpfPixelFormat.dwRGBBitCount / 8 : 1;
    for (DWORD y = 0; y < d.dwHeight; ++y)
        for (DWORD x = 0; x < d.dwWidth; ++x) {
            uint32_t v = 0;
            std::memcpy(&v, static_cast<const uint8_t*>(d.lpSurface) + y * d.lPitch + x * bytes, bytes);
            out.push_back(v);
        }
    s->Unlock(nullptr);
    return out;
}

// Writes raw values row by row (as many as given) through Lock.
inline bool WritePixels(IDirectDrawSurface7* s, const std::vector<uint32_t>& values) {
    DDSURFACEDESC2 d = Desc();
    if (s->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr) != DD_OK)
        return false;
    const uint32_t bytes = d.ddpfPixelFormat.dwRGBBitCount ? d.ddpfPixelFormat.dwRGBBitCount / 8 : 1;
    for (size_t i = 0; i < values.size(); ++i) {
        const DWORD x = DWORD(i % d.dwWidth), y = DWORD(i / d.dwWidth);
        std::memcpy(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * bytes, &values[i], bytes);
    }
    s->Unlock(nullptr);
    return true;
}

// A DirectDraw object in the normal cooperative level on the desktop.
class NormalLevel : public ::testing::Test {
  protected:
    TComRef<IDirectDraw7> dd;
    void SetUp() override {
        ASSERT_EQ(DirectDrawCreateEx(nullptr, dd.PutVoid(), IID_IDirectDraw7, nullptr), DD_OK);
        ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    }
};

} // namespace ddt
