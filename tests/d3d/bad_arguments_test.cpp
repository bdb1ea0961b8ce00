// Direct3D 7 calls with bad arguments: null out-pointers and structures, unknown states and stages,
// viewports beyond the target (also where 32-bit sums wrap), clear rectangles outside or inverted.
// Each returns its error and draws nothing where it must not; none crashes. The same table runs
// against the real Direct3D under Wine, so the codes are the real ones; what the real one does not
// check (it crashes or goes on) is in controls/bad_arguments_controls_test.cpp, for the stand-in.
#include "d3d/D3DTestUtil.h"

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

// Clear rectangles outside the target, inverted or at the limits of LONG clear only what lies inside
// both the target and the rectangle.
TEST_F(Direct3DTest, ClearRectanglesOutsideOrInvertedClearOnlyTheirInside) {
    MakeDevice(32, 24, ddt::Xrgb8888());
    const struct {
        const char* name;
        D3DRECT r;
        bool any; // covers a pixel of the target
    } cases[] = {
        {"inverted", {20, 20, 10, 10}, false},
        {"empty", {5, 5, 5, 20}, false},
        {"below the target", {0, 24, 32, 40}, false},
        {"over the whole target and beyond", {-100000, -100000, 100000, 100000}, true},
        {"at the limits of LONG", {-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647}, true},
        {"across the top-left corner", {-5, -5, 3, 2}, true},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
        D3DRECT r = c.r;
        EXPECT_EQ(device->Clear(1, &r, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK) << c.name;
        const std::vector<uint32_t> px = ddt::ReadPixels(target.Get());
        ASSERT_EQ(px.size(), 32u * 24u);
        int cleared = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool inside = x >= c.r.x1 && x < c.r.x2 && y >= c.r.y1 && y < c.r.y2;
                const uint32_t p = px[size_t(y * 32 + x)] & 0xFFFFFF;
                EXPECT_EQ(p, inside ? 0x00FF00u : 0u) << c.name << " at " << x << "," << y;
                cleared += p != 0;
            }
        EXPECT_EQ(cleared > 0, c.any) << c.name;
    }
}

} // namespace
