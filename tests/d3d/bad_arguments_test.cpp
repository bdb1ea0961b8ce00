// Direct3D 7 calls with bad arguments: null out-pointers and structures, unknown states and stages,
// viewports beyond the target (also where 32-bit sums wrap), clear rectangles outside or inverted,
// draws outside a scene, clears of buffers that are not there. Each returns its error, or is taken
// as the real Direct3D takes it, and draws nothing where it must not; none crashes. The same tables
// run against the real Direct3D under Wine, so the codes and pixels are the real ones; what the real
// one does not check (it crashes, or its answer depends on what lies in memory) is in
// controls/bad_arguments_controls_test.cpp, for the stand-in.
#include "d3d/D3DTestUtil.h"

#include <algorithm>
#include <string>

namespace {

using d3dt::Direct3DTest;

using Case = ddt::CallCase;
const auto RunTable = ddt::RunCallTable;

TEST_F(Direct3DTest, DeviceCreationWithBadArguments) {
    IDirect3D7* D = d3d.Get();
    const std::vector<Case> cases = {
        {"EnumDevices without a callback", DDERR_INVALIDPARAMS,
         [=] { return D->EnumDevices(nullptr, nullptr); }},
    };
    RunTable(cases);
}

TEST_F(Direct3DTest, DeviceCallsWithBadArguments) {
    MakeDevice(32, 24, ddt::Xrgb8888());
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    IDirect3DDevice7* dev = device.Get();
    auto viewport = [dev](DWORD x, DWORD y, DWORD w, DWORD h) {
        D3DVIEWPORT7 v{x, y, w, h, 0.0f, 1.0f};
        return dev->SetViewport(&v);
    };
    const std::vector<Case> cases = {
        {"GetCaps without a description", DDERR_INVALIDPARAMS, [=] { return dev->GetCaps(nullptr); }},
        {"GetRenderTarget without an out-pointer", DDERR_INVALIDPARAMS,
         [=] { return dev->GetRenderTarget(nullptr); }},
        {"GetDirect3D without an out-pointer", DDERR_INVALIDPARAMS,
         [=] { return dev->GetDirect3D(nullptr); }},
        {"SetViewport without a viewport", DDERR_INVALIDPARAMS, [=] { return dev->SetViewport(nullptr); }},
        {"GetViewport without a viewport", DDERR_INVALIDPARAMS, [=] { return dev->GetViewport(nullptr); }},
        {"SetViewport wider than the target", DDERR_INVALIDPARAMS, [=] { return viewport(0, 0, 33, 24); }},
        {"SetViewport below the target", DDERR_INVALIDPARAMS, [=] { return viewport(0, 20, 32, 5); }},
        {"SetViewport whose right edge wraps in 32 bits", DDERR_INVALIDPARAMS,
         [=] { return viewport(8, 0, 0xFFFFFFF8u, 24); }},
        {"SetViewport whose bottom edge wraps in 32 bits", DDERR_INVALIDPARAMS,
         [=] { return viewport(0, 2, 32, 0xFFFFFFFFu); }},
        {"GetRenderState without an out-pointer", DDERR_INVALIDPARAMS,
         [=] { return dev->GetRenderState(D3DRENDERSTATE_CULLMODE, nullptr); }},
        {"GetTextureStageState without an out-pointer", DDERR_INVALIDPARAMS,
         [=] { return dev->GetTextureStageState(0, D3DTSS_COLOROP, nullptr); }},
        // Stages past the eighth are ignored, not refused.
        {"SetTextureStageState of stage 8", D3D_OK,
         [=] { return dev->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_DISABLE); }},
        {"GetTextureStageState of stage 8", D3D_OK,
         [=] {
             DWORD v = 0x1234;
             const HRESULT hr = dev->GetTextureStageState(8, D3DTSS_COLOROP, &v);
             EXPECT_EQ(v, 0u) << "a stage that is not there reads as 0";
             return hr;
         }},
        {"SetTexture of stage 8", D3D_OK, [=] { return dev->SetTexture(8, nullptr); }},
        {"GetTexture without an out-pointer", DDERR_INVALIDPARAMS,
         [=] { return dev->GetTexture(0, nullptr); }},
        {"EndScene outside a scene", D3DERR_SCENE_NOT_IN_SCENE, [=] { return dev->EndScene(); }},
        {"BeginScene inside a scene", D3DERR_SCENE_IN_SCENE,
         [=] {
             EXPECT_EQ(dev->BeginScene(), D3D_OK);
             const HRESULT hr = dev->BeginScene();
             EXPECT_EQ(dev->EndScene(), D3D_OK);
             return hr;
         }},
    };
    RunTable(cases);
    // A count of rectangles without the rectangles clears the whole viewport.
    D3DVIEWPORT7 part{4, 4, 8, 8, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&part), D3D_OK);
    EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    const std::vector<uint32_t> cleared = ddt::ReadPixels(target.Get());
    ASSERT_EQ(cleared.size(), 32u * 24u);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            EXPECT_EQ(cleared[size_t(y * 32 + x)] & 0xFFFFFF,
                      (x >= 4 && x < 12 && y >= 4 && y < 12) ? 0x00FF00u : 0u)
                << x << "," << y;
    D3DVIEWPORT7 all{0, 0, 32, 24, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&all), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    // Nothing was drawn: the target is as it was cleared.
    for (uint32_t p : ddt::ReadPixels(target.Get()))
        ASSERT_EQ(p & 0xFFFFFF, 0u);
    D3DVIEWPORT7 v{};
    ASSERT_EQ(device->GetViewport(&v), D3D_OK);
    EXPECT_EQ(v.dwWidth, 32u) << "a refused viewport leaves the one before";
    EXPECT_EQ(v.dwHeight, 24u);
}

// Whether exactly the pixels of r (a rectangle inside the target) have the colour rgb, and all others
// are black.
void ExpectOnly(IDirectDrawSurface7* s, int w, int h, const RECT& r, uint32_t rgb, const std::string& name) {
    const std::vector<uint32_t> px = ddt::ReadPixels(s);
    ASSERT_EQ(px.size(), size_t(w) * size_t(h)) << name;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            ASSERT_EQ(px[size_t(y * w + x)] & 0xFFFFFF, inside ? rgb : 0u) << name << " at " << x << "," << y;
        }
}

// Clear rectangles outside the target or the viewport, partly or wholly, inverted or at the limits
// of LONG clear only what lies inside the target, the viewport and the rectangle.
TEST_F(Direct3DTest, ClearRectanglesOutsideOrInvertedClearOnlyTheirInside) {
    MakeDevice(32, 24, ddt::Xrgb8888());
    const struct {
        const char* name;
        D3DRECT r;
        bool any; // covers a pixel of the target
    } cases[] = {
        {"inverted", {20, 20, 10, 10}, false},
        {"inverted across the viewport's edge", {14, 6, 2, 9}, false},
        {"empty", {5, 5, 5, 20}, false},
        {"below the target", {0, 24, 32, 40}, false},
        {"right of the target", {32, 2, 40, 8}, false},
        {"over the whole target and beyond", {-100000, -100000, 100000, 100000}, true},
        {"at the limits of LONG", {-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647}, true},
        {"across the top-left corner", {-5, -5, 3, 2}, true},
        {"partly left of the target", {-4, 2, 6, 8}, true},
        {"far and partly left of the target", {-100, 2, 6, 8}, true},
        {"partly above the target", {2, -4, 8, 6}, true},
        {"partly right of the target", {28, 2, 40, 8}, true},
        {"partly below the target", {2, 20, 8, 30}, true},
        {"up to the left edge", {-4, 2, 0, 8}, false},
    };
    const D3DVIEWPORT7 viewports[] = {{0, 0, 32, 24, 0.0f, 1.0f}, {3, 4, 10, 12, 0.0f, 1.0f}};
    for (const D3DVIEWPORT7& v : viewports)
        for (const auto& c : cases) {
            D3DVIEWPORT7 all{0, 0, 32, 24, 0.0f, 1.0f}, part = v;
            ASSERT_EQ(device->SetViewport(&all), D3D_OK);
            ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
            ASSERT_EQ(device->SetViewport(&part), D3D_OK);
            D3DRECT r = c.r;
            const std::string name = std::string(c.name) + (v.dwWidth < 32 ? " (part viewport)" : "");
            EXPECT_EQ(device->Clear(1, &r, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK) << name;
            const RECT in{std::max<LONG>(c.r.x1, LONG(v.dwX)), std::max<LONG>(c.r.y1, LONG(v.dwY)),
                          std::min<LONG>(c.r.x2, LONG(v.dwX + v.dwWidth)),
                          std::min<LONG>(c.r.y2, LONG(v.dwY + v.dwHeight))};
            ExpectOnly(target.Get(), 32, 24, in, 0x00FF00, name);
            if (v.dwWidth == 32) {
                EXPECT_EQ(in.left < in.right && in.top < in.bottom, c.any) << name;
            }
        }
}

// Unknown render states are taken: state 0 is kept like any other, states past the last are ignored,
// and neither touches the states the device draws with. Two states only the older interfaces had are
// refused.
TEST_F(Direct3DTest, UnknownRenderStatesAreTaken) {
    MakeDevice(16, 16, ddt::Xrgb8888());
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATETYPE(0), 0x01234567), D3D_OK);
    DWORD v = 0;
    EXPECT_EQ(device->GetRenderState(D3DRENDERSTATETYPE(0), &v), D3D_OK);
    EXPECT_EQ(v, 0x01234567u);
    for (DWORD state : {256u, 300u, 1000u, 0x7FFFFFFFu, 0xFFFFFFFFu})
        EXPECT_EQ(device->SetRenderState(D3DRENDERSTATETYPE(state), 0xFFFFFFFF), D3D_OK) << state;
    EXPECT_EQ(device->GetRenderState(D3DRENDERSTATETYPE(256), &v), D3D_OK);
    // The texture handle and texture blend of the older device interfaces are refused both ways.
    for (DWORD state : {1u, 21u}) {
        EXPECT_EQ(device->SetRenderState(D3DRENDERSTATETYPE(state), 5), DDERR_INVALIDPARAMS) << state;
        v = 0xDEAD;
        EXPECT_EQ(device->GetRenderState(D3DRENDERSTATETYPE(state), &v), DDERR_INVALIDPARAMS) << state;
        EXPECT_EQ(v, 0xDEADu) << state;
    }
    const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } kept[] = {{D3DRENDERSTATE_CULLMODE, D3DCULL_NONE}, {D3DRENDERSTATE_LIGHTING, FALSE},
                {D3DRENDERSTATE_ZENABLE, D3DZB_FALSE},   {D3DRENDERSTATE_ALPHABLENDENABLE, FALSE},
                {D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE}, {D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO}};
    for (const auto& k : kept) {
        ASSERT_EQ(device->GetRenderState(k.state, &v), D3D_OK);
        EXPECT_EQ(v, k.value) << k.state;
    }
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(DrawQuad(2, 3, 10, 12, 0xFFFFFFFF), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    ExpectOnly(target.Get(), 16, 16, RECT{2, 3, 10, 12}, 0xFFFFFF, "a quad after unknown states");
}

// DrawPrimitive and DrawIndexedPrimitive draw outside BeginScene and EndScene too.
TEST_F(Direct3DTest, DrawsOutsideAScene) {
    MakeDevice(16, 16, ddt::Xrgb8888());
    d3dt::Vertex q[4];
    d3dt::Quad(q, 2, 3, 10, 12, 0xFFFFFFFF);
    WORD indices[6] = {0, 1, 2, 2, 1, 3};
    IDirect3DDevice7* dev = device.Get();
    const std::vector<ddt::CallCase> cases = {
        {"DrawPrimitive before any scene", D3D_OK,
         [&] { return dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, d3dt::kFvf, q, 4, 0); }},
        {"DrawIndexedPrimitive before any scene", D3D_OK,
         [&] { return dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, d3dt::kFvf, q, 4, indices, 6, 0); }},
        {"DrawPrimitive after a scene ended", D3D_OK,
         [&] {
             EXPECT_EQ(dev->BeginScene(), D3D_OK);
             EXPECT_EQ(dev->EndScene(), D3D_OK);
             return dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, d3dt::kFvf, q, 4, 0);
         }},
    };
    for (const ddt::CallCase& c : cases) {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
        ddt::RunCallTable({c});
        ExpectOnly(target.Get(), 16, 16, RECT{2, 3, 10, 12}, 0xFFFFFF, c.name);
    }
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, d3dt::kFvf, q, 4, indices, 0, 0), D3D_OK)
        << "no indices outside a scene";
}

// A clear of a depth or stencil buffer the target has none of fails with the system's code and
// clears nothing, not even the render target asked for with it.
TEST_F(Direct3DTest, ClearOfAMissingDepthOrStencilBufferClearsNothing) {
    MakeDevice(16, 16, ddt::Xrgb8888());
    const struct {
        const char* name;
        DWORD flags;
    } cases[] = {
        {"depth", D3DCLEAR_ZBUFFER},
        {"target and depth", D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER},
        {"stencil", D3DCLEAR_STENCIL},
        {"target and stencil", D3DCLEAR_TARGET | D3DCLEAR_STENCIL},
        {"depth and stencil", D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL},
        {"every flag", 0xFFFFFFFF},
    };
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    for (const auto& c : cases) {
        D3DRECT r{2, 2, 6, 6};
        EXPECT_EQ(device->Clear(0, nullptr, c.flags, 0xFF00FF00, 0.5f, 0), d3dt::kNoDepthStencilToClear)
            << c.name;
        EXPECT_EQ(device->Clear(1, &r, c.flags, 0xFF00FF00, 0.5f, 0), d3dt::kNoDepthStencilToClear) << c.name;
        ExpectOnly(target.Get(), 16, 16, RECT{0, 0, 0, 0}, 0, c.name);
    }
}

} // namespace
