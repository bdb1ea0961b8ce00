// Bad arguments that the real Direct3D does not check (under Wine they crash or are taken as they
// come), so they cannot run there: the stand-in refuses each with its error, draws nothing and
// hands out nothing.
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
        {"DrawPrimitive outside a scene", D3DERR_SCENE_NOT_IN_SCENE,
         [&] { return dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, d3dt::kFvf, q, 4, 0); }},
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
        {"SetRenderState of state 0", DDERR_INVALIDPARAMS,
         [=] { return dev->SetRenderState(D3DRENDERSTATETYPE(0), 1); }},
        {"Clear of a depth buffer there is none of", D3DERR_ZBUFFER_NOTPRESENT,
         [=] { return dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0); }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.name;
    for (uint32_t p : ddt::ReadPixels(target.Get()))
        ASSERT_EQ(p & 0xFFFFFF, 0u);
}

} // namespace
