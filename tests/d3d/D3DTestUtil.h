// Helpers shared by the Direct3D tests: a DirectDraw object with its Direct3D object, 3D render
// targets and textures, a device on the first device kind that accepts the target, and quads.
#pragma once

#include "ddraw/DDrawTestUtil.h"
#include "dx/DX_ComRef.h"
#include "platform/DirectX7.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace d3dt {

struct Vertex { // XYZRHW | DIFFUSE | TEX1
    float x, y, z, rhw;
    DWORD color;
    float u, v;
};
static_assert(sizeof(Vertex) == 28);
constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// What Clear returns for a depth or stencil buffer the target has none of: the system's Direct3D
// answers with this code, which has no DirectX 7 name.
constexpr HRESULT kNoDepthStencilToClear = static_cast<HRESULT>(0x8876086C);

// A quad as a triangle strip: top-left, top-right, bottom-left, bottom-right.
inline void Quad(Vertex (&q)[4], float x0, float y0, float x1, float y1, DWORD color) {
    q[0] = {x0, y0, 0.5f, 1.0f, color, 0.0f, 0.0f};
    q[1] = {x1, y0, 0.5f, 1.0f, color, 1.0f, 0.0f};
    q[2] = {x0, y1, 0.5f, 1.0f, color, 0.0f, 1.0f};
    q[3] = {x1, y1, 0.5f, 1.0f, color, 1.0f, 1.0f};
}

class Direct3DTest : public ddt::NormalLevel {
  protected:
    TComRef<IDirect3D7> d3d;
    TComRef<IDirectDrawSurface7> target;
    TComRef<IDirect3DDevice7> device;

    void SetUp() override {
        ddt::NormalLevel::SetUp();
        ASSERT_EQ(dd->QueryInterface(IID_IDirect3D7, d3d.PutVoid()), DD_OK);
    }

    HRESULT CreateTarget(DWORD w, DWORD h, const DDPIXELFORMAT& format, TComRef<IDirectDrawSurface7>& out) {
        return ddt::CreatePlain(dd.Get(), w, h, &format, out, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    }

    // A device on the first of the transform-and-lighting HAL, HAL and RGB devices that accepts the
    // render target, with the states the engine uses for its screen-space quads.
    void MakeDevice(DWORD w, DWORD h, const DDPIXELFORMAT& format) {
        ASSERT_EQ(CreateTarget(w, h, format, target), DD_OK);
        for (const IID* id : {&IID_IDirect3DTnLHalDevice, &IID_IDirect3DHALDevice, &IID_IDirect3DRGBDevice})
            if (d3d->CreateDevice(*id, target.Get(), device.Put()) == D3D_OK)
                break;
        ASSERT_TRUE(device);
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRENDERSTATE_CLIPPING, FALSE);
        device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
        device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
    }

    HRESULT CreateTexture(DWORD w, DWORD h, const DDPIXELFORMAT& format, TComRef<IDirectDrawSurface7>& out) {
        DDSURFACEDESC2 d = ddt::Desc();
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
        d.dwWidth = w;
        d.dwHeight = h;
        d.ddpfPixelFormat = format;
        return dd->CreateSurface(&d, out.Put(), nullptr);
    }

    HRESULT DrawQuad(float x0, float y0, float x1, float y1, DWORD color) {
        Vertex q[4];
        Quad(q, x0, y0, x1, y1, color);
        return device->DrawPrimitive(D3DPT_TRIANGLESTRIP, kFvf, q, 4, 0);
    }
};

} // namespace d3dt
