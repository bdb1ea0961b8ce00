// Vertex data at the edges of what the rasterizer meets: texture gradients far beyond any texel on
// spans only one pixel wide. The same tests run against the real Direct3D under Wine.
#include "d3d/D3DTestUtil.h"

namespace {

using d3dt::Direct3DTest;

// One pixel per row, with u rising by millions of texels across a fraction of a pixel: the pixel
// takes the clamped texel, and stepping on to a next pixel that is not there must not overflow.
TEST_F(Direct3DTest, HugeTextureGradientsOnOnePixelSpansDrawTheClampedTexel) {
    MakeDevice(32, 32, ddt::Xrgb8888());
    TComRef<IDirectDrawSurface7> tex;
    ASSERT_EQ(CreateTexture(8, 8, ddt::Xrgb8888(), tex), DD_OK);
    ASSERT_EQ(ddt::FillRaw(tex.Get(), nullptr, 0x00C08040), DD_OK);
    ASSERT_EQ(device->SetTexture(0, tex.Get()), D3D_OK);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
    device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
    const DWORD white = 0xFFFFFFFF;
    struct Case {
        const char* name;
        std::vector<d3dt::Vertex> v;
        D3DPRIMITIVETYPE type;
    };
    const Case cases[] = {
        // A sliver 1/256 of a pixel wide along x = 10: its left edge holds the pixel centres.
        {"sliver, u falling", {{10.0f, 5.0f, 0.5f, 1.0f, white, -10.0f, 0.5f},
                               {10.0f + 1.0f / 256, 5.0f, 0.5f, 1.0f, white, -2.0e6f, 0.5f},
                               {10.0f, 15.0f, 0.5f, 1.0f, white, -10.0f, 0.5f}}, D3DPT_TRIANGLELIST},
        {"sliver, u rising", {{10.0f, 5.0f, 0.5f, 1.0f, white, -10.0f, 0.5f},
                              {10.0f + 1.0f / 256, 5.0f, 0.5f, 1.0f, white, 2.0e6f, 0.5f},
                              {10.0f, 15.0f, 0.5f, 1.0f, white, -10.0f, 0.5f}}, D3DPT_TRIANGLELIST},
        // A screen-aligned quad one pixel wide, u across it from -10 to 3e8.
        {"one-pixel-wide quad", {{10.0f, 5.0f, 0.5f, 1.0f, white, -10.0f, 0.0f},
                                 {11.0f, 5.0f, 0.5f, 1.0f, white, 3.0e8f, 0.0f},
                                 {10.0f, 15.0f, 0.5f, 1.0f, white, -10.0f, 1.0f},
                                 {11.0f, 15.0f, 0.5f, 1.0f, white, 3.0e8f, 1.0f}}, D3DPT_TRIANGLESTRIP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        EXPECT_EQ(device->DrawPrimitive(c.type, d3dt::kFvf, const_cast<d3dt::Vertex*>(c.v.data()),
                                        DWORD(c.v.size()), 0),
                  D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        const std::vector<uint32_t> px = ddt::ReadPixels(target.Get());
        ASSERT_EQ(px.size(), 32u * 32u);
        int drawn = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const uint32_t p = px[size_t(y * 32 + x)] & 0xFFFFFF;
                if (p == 0)
                    continue;
                ++drawn;
                EXPECT_EQ(p, 0xC08040u) << x << "," << y;
                EXPECT_TRUE(x >= 9 && x <= 11 && y >= 4 && y <= 15) << x << "," << y << " is outside";
            }
        // Only the quad covers pixel centres for certain; a sliver may fall between them.
        if (c.type == D3DPT_TRIANGLESTRIP) {
            EXPECT_GT(drawn, 0);
        }
    }
}

} // namespace
