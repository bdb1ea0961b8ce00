// The pieces the benchmarks build their demo scenes from: the screen-space vertex, texture
// surfaces filled through Lock, and a texel-centred quad.
#pragma once

#include "dx/DX_ComRef.h"
#include "platform/DirectX7.h"
#include "tests/ddraw/DDrawFormats.h"

#include <cstdint>
#include <cstring>

namespace bench {

struct Vertex {
    float x, y, z, rhw;
    DWORD color;
    float u, v;
};
inline constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

inline bool CreateTexture(IDirectDraw7* dd, DWORD w, DWORD h, const DDPIXELFORMAT& f,
                          TComRef<IDirectDrawSurface7>& out) {
    DDSURFACEDESC2 d = ddt::Desc();
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    d.dwWidth = w;
    d.dwHeight = h;
    d.ddpfPixelFormat = f;
    return dd->CreateSurface(&d, out.Put(), nullptr) == DD_OK;
}

// Fills a surface through Lock with value(x, y) as raw pixels of `bytes` bytes.
template <class F> bool Fill(IDirectDrawSurface7* s, int bytes, F value) {
    DDSURFACEDESC2 d = ddt::Desc();
    if (s->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr) != DD_OK) return false;
    for (DWORD y = 0; y < d.dwHeight; ++y)
        for (DWORD x = 0; x < d.dwWidth; ++x) {
            const uint32_t v = value(static_cast<int>(x), static_cast<int>(y));
            std::memcpy(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * bytes, &v, size_t(bytes));
        }
    s->Unlock(nullptr);
    return true;
}

// A w x h quad at (x, y), shifted half a pixel so that pixel centres sit on texel centres.
inline void MakeQuad(Vertex (&q)[4], float x, float y, float w, float h, float u0, float v0, float u1,
                     float v1) {
    const float x0 = x - 0.5f, y0 = y - 0.5f, x1 = x + w - 0.5f, y1 = y + h - 0.5f;
    q[0] = {x0, y0, 1, 1, 0xFFFFFFFF, u0, v0};
    q[1] = {x1, y0, 1, 1, 0xFFFFFFFF, u1, v0};
    q[2] = {x0, y1, 1, 1, 0xFFFFFFFF, u0, v1};
    q[3] = {x1, y1, 1, 1, 0xFFFFFFFF, u1, v1};
}

// The scene's two textures in a display of bpp bits: the sprite, a white disc on black in the
// display's depth, and the font atlas, 4444 with white strokes and black as its colour key.
inline bool MakeSceneTextures(IDirectDraw7* dd, DWORD bpp, TComRef<IDirectDrawSurface7>& sprite,
                              TComRef<IDirectDrawSurface7>& atlas) {
    const DDPIXELFORMAT spriteFormat = bpp == 32 ? ddt::Xrgb8888() : ddt::Rgb565();
    if (!CreateTexture(dd, 64, 64, spriteFormat, sprite) ||
        !Fill(sprite.Get(), int(bpp / 8),
              [&](int x, int y) {
                  const int dx = x - 32, dy = y - 32;
                  return dx * dx + dy * dy < 30 * 30 ? (bpp == 32 ? 0xFFFFFFu : 0xFFFFu) : 0u;
              }) ||
        !CreateTexture(dd, 128, 64, ddt::Argb4444(), atlas) ||
        !Fill(atlas.Get(), 2, [](int x, int y) { return ((x * 7 + y * 3) % 5 < 2) ? 0xFFFFu : 0x0000u; }))
        return false;
    DDCOLORKEY key{0, 0};
    atlas->SetColorKey(DDCKEY_SRCBLT, &key);
    return true;
}

// The engine's states for screen-space quads: bilinear is the best filter the device reports,
// dither on 16 bits.
inline void SetSceneStates(IDirect3DDevice7* device, DWORD bpp) {
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRENDERSTATE_CLIPPING, FALSE);
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    if (bpp < 24) device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, TRUE);
}

} // namespace bench
