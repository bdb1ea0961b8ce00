// Helpers shared by the DirectDraw tests: pixel formats by name (DDrawFormats.h), surface
// creation, and raw pixel access through Lock.
#pragma once

#include "dx/DX_ComRef.h"
#include "platform/DirectX7.h"
#include "tests/ddraw/DDrawFormats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace ddt {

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

// The primary surface of a DirectDraw object.
inline HRESULT CreatePrimary(IDirectDraw7* dd, TComRef<IDirectDrawSurface7>& out) {
    DDSURFACEDESC2 d = Desc();
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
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
    if (s->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr) != DD_OK) return out;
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
    if (s->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr) != DD_OK) return false;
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

// One row of a table of calls and the result each must give.
struct CallCase {
    const char* name;
    HRESULT expected;
    std::function<HRESULT()> call;
};

inline void RunCallTable(const std::vector<CallCase>& cases) {
    for (const CallCase& c : cases) {
        const HRESULT got = c.call();
        EXPECT_EQ(got, c.expected) << c.name << ": 0x" << std::hex << got;
    }
}

} // namespace ddt
