// Depth buffers under Direct3D 7: a DDSCAPS_ZBUFFER surface attached to the render target before
// the device is created, ZENABLE's default, depth clears in every offered format, the ZFUNC
// comparisons, ZWRITEENABLE, z interpolated across a triangle, and colour-keyed texels that write
// no depth. On the machine's own DirectDraw: the stand-in on Linux, the real one on Windows.
#include "tests/d3d/D3DTestUtil.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct DepthFormatCase {
    const char* name;
    DWORD bits, mask;
};
const DepthFormatCase kDepthFormats[] = {{"16-bit", 16, 0xFFFF}, {"24 in 32 bits", 32, 0x00FFFFFF}, {"32-bit", 32, 0xFFFFFFFF}};

HRESULT CALLBACK CollectDepthFormat(LPDDPIXELFORMAT f, LPVOID context) {
    static_cast<std::vector<DDPIXELFORMAT>*>(context)->push_back(*f);
    return D3DENUMRET_OK;
}

class DepthTest : public d3dt::Direct3DTest {
  protected:
    TComRef<IDirectDrawSurface7> zbuffer;

    // A 32-bit target of w x h with a depth buffer of `bits` bits (mask: its depth bits) attached,
    // and a device on the first device kind that offers the format and takes the pair. False when
    // none does.
    bool MakeDepthDevice(DWORD w, DWORD h, DWORD bits, DWORD mask) {
        EXPECT_EQ(CreateTarget(w, h, ddt::Xrgb8888(), target), DD_OK);
        if (!target)
            return false;
        for (const IID* id : {&IID_IDirect3DTnLHalDevice, &IID_IDirect3DHALDevice, &IID_IDirect3DRGBDevice}) {
            std::vector<DDPIXELFORMAT> formats;
            if (d3d->EnumZBufferFormats(*id, CollectDepthFormat, &formats) != D3D_OK)
                continue;
            const DDPIXELFORMAT* format = nullptr;
            for (const DDPIXELFORMAT& f : formats)
                if (f.dwZBufferBitDepth == bits && f.dwZBitMask == mask && !(f.dwFlags & DDPF_STENCILBUFFER))
                    format = &f;
            if (!format)
                continue;
            // A software device draws into system memory, a hardware one into video memory.
            const DWORD memory = id == &IID_IDirect3DRGBDevice ? DDSCAPS_SYSTEMMEMORY : DDSCAPS_VIDEOMEMORY;
            if (ddt::CreatePlain(dd.Get(), w, h, format, zbuffer, DDSCAPS_ZBUFFER | memory) != DD_OK)
                continue;
            if (target->AddAttachedSurface(zbuffer.Get()) != DD_OK)
                continue;
            if (d3d->CreateDevice(*id, target.Get(), device.Put()) == D3D_OK) {
                device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
                device->SetRenderState(D3DRENDERSTATE_CLIPPING, FALSE);
                device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
                return true;
            }
            target->DeleteAttachedSurface(0, zbuffer.Get());
        }
        return false;
    }

    // A quad at depth z; with zLeft/zRight the depth runs from one edge to the other.
    HRESULT DepthQuad(float x0, float y0, float x1, float y1, float zLeft, float zRight, DWORD color) {
        d3dt::Vertex q[4];
        d3dt::Quad(q, x0, y0, x1, y1, color);
        q[0].z = q[2].z = zLeft;
        q[1].z = q[3].z = zRight;
        return device->DrawPrimitive(D3DPT_TRIANGLESTRIP, d3dt::kFvf, q, 4, 0);
    }

    uint32_t TargetPixel(int x, int y) {
        const std::vector<uint32_t> px = ddt::ReadPixels(target.Get());
        DDSURFACEDESC2 d = ddt::Desc();
        target->GetSurfaceDesc(&d);
        if (px.empty()) {
            ADD_FAILURE() << "the target cannot be locked";
            return 0xDEADBEEF;
        }
        return px[size_t(y) * d.dwWidth + size_t(x)] & 0xFFFFFF;
    }
};

} // namespace

TEST_F(DepthTest, ZEnableIsOnByDefaultOnlyWithADepthBuffer) {
    MakeDevice(8, 8, ddt::Xrgb8888());
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), d3dt::kNoDepthStencilToClear);
    device.Clear();
    DWORD v = 0xDEADBEEF;
    for (const IID* id : {&IID_IDirect3DTnLHalDevice, &IID_IDirect3DHALDevice, &IID_IDirect3DRGBDevice})
        if (d3d->CreateDevice(*id, target.Get(), device.Put()) == D3D_OK)
            break;
    ASSERT_TRUE(device);
    ASSERT_EQ(device->GetRenderState(D3DRENDERSTATE_ZENABLE, &v), D3D_OK);
    EXPECT_EQ(v, DWORD(D3DZB_FALSE)) << "without a depth buffer";
    device.Clear();
    target.Clear();
    if (!MakeDepthDevice(8, 8, 16, 0xFFFF))
        GTEST_SKIP() << "no device takes a 16-bit depth buffer here";
    // MakeDepthDevice set no depth state: this is the device's default.
    ASSERT_EQ(device->GetRenderState(D3DRENDERSTATE_ZENABLE, &v), D3D_OK);
    EXPECT_EQ(v, DWORD(D3DZB_TRUE)) << "with a depth buffer";
}

TEST_F(DepthTest, ClearWritesTheDepthInEveryOfferedFormat) {
    int tried = 0;
    for (const DepthFormatCase& c : kDepthFormats) {
        device.Clear();
        zbuffer.Clear();
        target.Clear();
        if (!MakeDepthDevice(16, 8, c.bits, c.mask))
            continue;
        ++tried;
        D3DRECT part{4, 2, 8, 6};
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK) << c.name;
        ASSERT_EQ(device->Clear(1, &part, D3DCLEAR_ZBUFFER, 0, 0.25f, 0), D3D_OK) << c.name;
        const std::vector<uint32_t> z = ddt::ReadPixels(zbuffer.Get());
        if (z.empty()) {
            // Windows' hardware depth buffers need not be lockable; the draws below still tell.
            std::printf("  %s: the depth buffer cannot be locked here\n", c.name);
            continue;
        }
        ASSERT_EQ(z.size(), 128u) << c.name;
        const double quarter = 0.25 * double(c.mask);
        EXPECT_EQ(z[0] & c.mask, c.mask) << c.name << ": depth 1 is all depth bits";
        EXPECT_EQ(z[16 * 6 + 8] & c.mask, c.mask) << c.name << ": outside the rectangle";
        EXPECT_LE(std::fabs(double(z[16 * 2 + 4] & c.mask) - quarter), 1.0) << c.name;
        EXPECT_LE(std::fabs(double(z[16 * 5 + 7] & c.mask) - quarter), 1.0) << c.name;
    }
    if (tried == 0)
        GTEST_SKIP() << "no device takes any of the depth formats here";
}

// A quad at depth q over a buffer cleared to depth c, for every comparison: drawn or not.
TEST_F(DepthTest, EveryComparisonAgainstTheStoredDepth) {
    if (!MakeDepthDevice(8, 8, 16, 0xFFFF))
        GTEST_SKIP() << "no device takes a 16-bit depth buffer here";
    struct Pair {
        float c, q;
    } const pairs[] = {{0.5f, 0.25f}, {0.5f, 0.75f}, {1.0f, 1.0f}};
    struct Func {
        D3DCMPFUNC func;
        const char* name;
        bool drawn[3]; // for the pairs: nearer, farther, equal
    } const funcs[] = {
        {D3DCMP_NEVER, "NEVER", {false, false, false}},     {D3DCMP_LESS, "LESS", {true, false, false}},
        {D3DCMP_EQUAL, "EQUAL", {false, false, true}},      {D3DCMP_LESSEQUAL, "LESSEQUAL", {true, false, true}},
        {D3DCMP_GREATER, "GREATER", {false, true, false}},  {D3DCMP_NOTEQUAL, "NOTEQUAL", {true, true, false}},
        {D3DCMP_GREATEREQUAL, "GREATEREQUAL", {false, true, true}}, {D3DCMP_ALWAYS, "ALWAYS", {true, true, true}},
    };
    for (const Func& f : funcs)
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, pairs[i].c, 0), D3D_OK);
            device->SetRenderState(D3DRENDERSTATE_ZFUNC, f.func);
            ASSERT_EQ(device->BeginScene(), D3D_OK);
            ASSERT_EQ(DepthQuad(-0.5f, -0.5f, 7.5f, 7.5f, pairs[i].q, pairs[i].q, 0xFFFF0000), D3D_OK);
            ASSERT_EQ(device->EndScene(), D3D_OK);
            EXPECT_EQ(TargetPixel(4, 4), f.drawn[i] ? 0xFF0000u : 0u)
                << f.name << ": quad at " << pairs[i].q << ", stored " << pairs[i].c;
        }
}

// The nearer quad stays in front, whichever is drawn last, only while depth is written; with z
// off a draw neither tests nor writes depth.
TEST_F(DepthTest, NearerQuadsHideFartherOnesWhileDepthIsWritten) {
    if (!MakeDepthDevice(16, 8, 16, 0xFFFF))
        GTEST_SKIP() << "no device takes a 16-bit depth buffer here";
    struct Case {
        const char* name;
        DWORD zEnable, zWrite;
        uint32_t left, right; // after red near on the left, then green far over everything
    } const cases[] = {
        {"depth on", D3DZB_TRUE, TRUE, 0xFF0000, 0x00FF00},
        {"depth not written", D3DZB_TRUE, FALSE, 0x00FF00, 0x00FF00},
        {"depth off", D3DZB_FALSE, TRUE, 0x00FF00, 0x00FF00},
    };
    for (const Case& c : cases) {
        device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
        device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
        device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        device->SetRenderState(D3DRENDERSTATE_ZENABLE, c.zEnable);
        device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, c.zWrite);
        ASSERT_EQ(DepthQuad(-0.5f, -0.5f, 7.5f, 7.5f, 0.25f, 0.25f, 0xFFFF0000), D3D_OK);
        device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
        ASSERT_EQ(DepthQuad(-0.5f, -0.5f, 15.5f, 7.5f, 0.75f, 0.75f, 0xFF00FF00), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        EXPECT_EQ(TargetPixel(3, 3), c.left) << c.name;
        EXPECT_EQ(TargetPixel(12, 3), c.right) << c.name;
        if (c.zEnable == D3DZB_FALSE) {
            // Nothing was written with z off: a quad at 0.9 passes everywhere once z is on.
            device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
            ASSERT_EQ(device->BeginScene(), D3D_OK);
            ASSERT_EQ(DepthQuad(-0.5f, -0.5f, 15.5f, 7.5f, 0.9f, 0.9f, 0xFF0000FF), D3D_OK);
            ASSERT_EQ(device->EndScene(), D3D_OK);
            EXPECT_EQ(TargetPixel(3, 3), 0x0000FFu) << c.name;
        }
    }
}

// z runs from 0 at the left edge to 1 at the right: against a buffer at 0.5 only the left half of
// the quad is nearer.
TEST_F(DepthTest, DepthIsInterpolatedAcrossTheQuad) {
    if (!MakeDepthDevice(64, 4, 16, 0xFFFF))
        GTEST_SKIP() << "no device takes a 16-bit depth buffer here";
    device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESS);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 0.5f, 0), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(DepthQuad(0.0f, -0.5f, 64.0f, 3.5f, 0.0f, 1.0f, 0xFFFFFFFF), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    for (int x : {0, 8, 24, 30})
        EXPECT_EQ(TargetPixel(x, 1), 0xFFFFFFu) << "column " << x;
    for (int x : {34, 40, 56, 63})
        EXPECT_EQ(TargetPixel(x, 1), 0u) << "column " << x;
}

// Texels dropped by the colour key are not drawn, and leave the depth as it was.
TEST_F(DepthTest, ColourKeyedTexelsWriteNoDepth) {
    if (!MakeDepthDevice(8, 8, 16, 0xFFFF))
        GTEST_SKIP() << "no device takes a 16-bit depth buffer here";
    TComRef<IDirectDrawSurface7> tex;
    ASSERT_EQ(CreateTexture(2, 2, ddt::Argb4444(), tex), DD_OK);
    ASSERT_TRUE(ddt::WritePixels(tex.Get(), {0x0000, 0x0000, 0x0000, 0x0000}));
    DDCOLORKEY key{0x0000, 0x0000};
    ASSERT_EQ(tex->SetColorKey(DDCKEY_SRCBLT, &key), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, TRUE);
    ASSERT_EQ(device->SetTexture(0, tex.Get()), D3D_OK);
    ASSERT_EQ(DepthQuad(-0.5f, -0.5f, 7.5f, 7.5f, 0.25f, 0.25f, 0xFFFFFFFF), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    ASSERT_EQ(DepthQuad(-0.5f, -0.5f, 7.5f, 7.5f, 0.75f, 0.75f, 0xFF00FF00), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(TargetPixel(4, 4), 0x00FF00u);
}
