// Bad arguments that the real Direct3D does not check (under Wine they crash, or are taken and do
// what happens to lie in memory), so they cannot run there: the stand-in refuses each with its
// error, draws nothing and hands out nothing. Where the real one takes a bad argument and goes on
// as it always does, the stand-in does the same, in ../bad_arguments_test.cpp.
#include "d3d/D3DTestUtil.h"
#include "platform/testing/Testing.h"

#include <functional>

namespace {

class BadArgumentsStandIn : public d3dt::Direct3DTest {
  protected:
    void SetUp() override {
        vxtest::Reset();
        d3dt::Direct3DTest::SetUp();
    }
};

TEST_F(BadArgumentsStandIn, RefusedHereWhereTheRealOneDoesNotLook) {
    MakeDevice(16, 16, ddt::Xrgb8888());
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    IDirect3D7* D = d3d.Get();
    IDirect3DDevice7* dev = device.Get();
    IDirectDrawSurface7* T = target.Get();
    d3dt::Vertex q[4];
    d3dt::Quad(q, 0, 0, 16, 16, 0xFFFFFFFF);
    const struct {
        const char* name;
        HRESULT expected;
        std::function<HRESULT()> call;
    } cases[] = {
        {"CreateDevice without an out-pointer", DDERR_INVALIDPARAMS,
         [=] { return D->CreateDevice(IID_IDirect3DRGBDevice, T, nullptr); }},
        {"CreateDevice without a target", DDERR_INVALIDPARAMS,
         [=] {
             LPDIRECT3DDEVICE7 out = reinterpret_cast<LPDIRECT3DDEVICE7>(1);
             const HRESULT hr = D->CreateDevice(IID_IDirect3DRGBDevice, nullptr, &out);
             EXPECT_EQ(out, nullptr);
             return hr;
         }},
        {"DrawPrimitive without vertices", DDERR_INVALIDPARAMS,
         [=] {
             EXPECT_EQ(dev->BeginScene(), D3D_OK);
             const HRESULT hr = dev->DrawPrimitive(D3DPT_TRIANGLELIST, d3dt::kFvf, nullptr, 3, 0);
             EXPECT_EQ(dev->EndScene(), D3D_OK);
             return hr;
         }},
        {"DrawPrimitive of an unknown primitive type", D3DERR_INVALIDPRIMITIVETYPE,
         [&] {
             EXPECT_EQ(dev->BeginScene(), D3D_OK);
             const HRESULT hr = dev->DrawPrimitive(D3DPRIMITIVETYPE(7), d3dt::kFvf, q, 4, 0);
             EXPECT_EQ(dev->EndScene(), D3D_OK);
             return hr;
         }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.name;
    for (uint32_t p : ddt::ReadPixels(target.Get()))
        ASSERT_EQ(p & 0xFFFFFF, 0u);
}

// A clear rectangle whose right or bottom edge is negative lies left of or above the target and
// clears nothing. The real Direct3D under Wine has no one answer: on a target whose pixels it holds
// in video memory it clears nothing, after a Lock it clears from the rectangle's left or top edge
// (at least the viewport's) to the target's far edge, past the viewport.
TEST_F(BadArgumentsStandIn, ClearRectanglesWithANegativeFarEdgeClearNothing) {
    MakeDevice(16, 16, ddt::Xrgb8888());
    const D3DRECT cases[] = {
        {-20, 2, -10, 8}, {2, -20, 8, -10}, {-20, -20, -10, -10},       {6, 2, -4, 8},
        {15, 2, -1, 8},   {2, 2, -1, -1},   {2, 2, -2147483647 - 1, 8},
    };
    const D3DVIEWPORT7 viewports[] = {{0, 0, 16, 16, 0.0f, 1.0f}, {3, 3, 10, 10, 0.0f, 1.0f}};
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    for (const D3DVIEWPORT7& v : viewports)
        for (const D3DRECT& c : cases) {
            D3DVIEWPORT7 vp = v;
            ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
            D3DRECT r = c;
            EXPECT_EQ(device->Clear(1, &r, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
            for (uint32_t p : ddt::ReadPixels(target.Get()))
                ASSERT_EQ(p & 0xFFFFFF, 0u) << r.x1 << "," << r.y1 << "," << r.x2 << "," << r.y2
                                            << " in viewport " << v.dwX << "," << v.dwY;
        }
}

} // namespace
