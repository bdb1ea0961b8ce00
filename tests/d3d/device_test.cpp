// The Direct3D 7 device through the public API only, so the same tests run against the real
// Direct3D (under Wine) and against the stand-in: creation, clears, the fill convention, scenes,
// texture formats and colour keys, all read back through Lock.
#include "d3d/D3DTestUtil.h"

#include <cstring>
#include <functional>
#include <string>

namespace {

using d3dt::Direct3DTest;

// The refused surface and the accepted target share size and format, so the refusals come down to
// the surface's caps: CreatePlain's default caps leave out DDSCAPS_3DDEVICE, which a render target
// needs.
TEST_F(Direct3DTest, DeviceNeedsA3DRenderTarget) {
    TComRef<IDirectDrawSurface7> plain;
    const DDPIXELFORMAT xrgb = ddt::Xrgb8888();
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 32, 32, &xrgb, plain), DD_OK);
    for (const IID* id : {&IID_IDirect3DTnLHalDevice, &IID_IDirect3DHALDevice, &IID_IDirect3DRGBDevice}) {
        // Each failed call must also leave the output null, so a caller that tests the pointer
        // instead of the result is not misled.
        EXPECT_TRUE(FAILED(d3d->CreateDevice(*id, plain.Get(), device.Put())));
        EXPECT_FALSE(device);
    }
    MakeDevice(32, 32, xrgb);
    TComRef<IDirectDrawSurface7> rt;
    ASSERT_EQ(device->GetRenderTarget(rt.Put()), D3D_OK);
    // Compares interface pointers: the device must hand back the very surface it was made on, not
    // a copy or a wrapper.
    EXPECT_EQ(rt.Get(), target.Get());
}

TEST_F(Direct3DTest, ClearFillsTheTargetOrItsRectangles) {
    MakeDevice(64, 48, ddt::Xrgb8888());
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0), D3D_OK);
    std::vector<uint32_t> px = ddt::ReadPixels(target.Get());
    ASSERT_EQ(px.size(), 64u * 48u);
    // The top byte of an X8R8G8B8 pixel carries no meaning, so it is masked off before comparing;
    // the tests below do the same.
    for (uint32_t p : px)
        ASSERT_EQ(p & 0xFFFFFF, 0x102030u);

    // Right and bottom are exclusive: the first rectangle covers columns 4 to 9 and rows 5 to 8,
    // 24 pixels. The second ends exactly on the corner of the 64 x 48 target, which is why the
    // check below needs no upper bound for it.
    D3DRECT rects[2] = {{4, 5, 10, 9}, {30, 40, 64, 48}};
    // The second clear uses another colour, so pixels outside both rectangles must still show the
    // first one.
    ASSERT_EQ(device->Clear(2, rects, D3DCLEAR_TARGET, 0x00C08040, 1.0f, 0), D3D_OK);
    px = ddt::ReadPixels(target.Get());
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool inRect = (x >= 4 && x < 10 && y >= 5 && y < 9) || (x >= 30 && y >= 40);
            ASSERT_EQ(px[y * 64 + x] & 0xFFFFFF, inRect ? 0xC08040u : 0x102030u) << x << "," << y;
        }
}

TEST_F(Direct3DTest, HalfPixelQuadCoversColumnsTenTo149) {
    MakeDevice(170, 180, ddt::Xrgb8888());
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(DrawQuad(9.5f, 19.5f, 149.5f, 159.5f, 0xFF00FF00), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    const std::vector<uint32_t> px = ddt::ReadPixels(target.Get());
    // ReadPixels returns an empty vector when the lock fails, so the size must be checked before
    // px is indexed.
    ASSERT_EQ(px.size(), 170u * 180u);
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 170; ++x) {
            const bool inside = x >= 10 && x <= 149 && y >= 20 && y <= 159;
            ASSERT_EQ(px[y * 170 + x] & 0xFFFFFF, inside ? 0x00FF00u : 0u) << x << "," << y;
        }
}

// The list splits the quad along the top-right to bottom-left diagonal, the fan along the other
// one. Both must fill the same pixels, with no gap or stray pixel along the shared edge.
TEST_F(Direct3DTest, ListsFansAndIndexedDrawsCoverLikeTheStrip) {
    MakeDevice(40, 30, ddt::Xrgb8888());
    d3dt::Vertex q[4]; // top-left, top-right, bottom-left, bottom-right
    d3dt::Quad(q, 4.5f, 3.5f, 30.5f, 20.5f, 0xFF0080FF);
    // Every triangle here and in the fan runs clockwise on screen, so culling of counter-clockwise
    // faces would drop none of them. Keep that when reordering vertices.
    const d3dt::Vertex list[6] = {q[0], q[1], q[2], q[1], q[3], q[2]};
    const d3dt::Vertex fan[4] = {q[0], q[1], q[3], q[2]};
    // The indices pick from q the same vertex orders that list and fan spell out, so the indexed
    // draws should match the plain ones.
    WORD listIndices[6] = {0, 1, 2, 1, 3, 2};
    WORD fanIndices[4] = {0, 1, 3, 2};
    struct Case {
        const char* what;
        std::function<HRESULT()> draw;
    } cases[] = {
        {"list", [&] { return device->DrawPrimitive(D3DPT_TRIANGLELIST, d3dt::kFvf, (LPVOID)list, 6, 0); }},
        {"fan", [&] { return device->DrawPrimitive(D3DPT_TRIANGLEFAN, d3dt::kFvf, (LPVOID)fan, 4, 0); }},
        {"indexed list",
         [&] { return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, d3dt::kFvf, q, 4, listIndices, 6, 0); }},
        {"indexed fan",
         [&] { return device->DrawIndexedPrimitive(D3DPT_TRIANGLEFAN, d3dt::kFvf, q, 4, fanIndices, 4, 0); }},
    };
    // The clear at the start of each pass removes the previous case's quad; without it a draw that
    // did nothing would still pass.
    for (const Case& c : cases) {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(c.draw(), D3D_OK) << c.what;
        ASSERT_EQ(device->EndScene(), D3D_OK);
        const std::vector<uint32_t> px = ddt::ReadPixels(target.Get());
        ASSERT_EQ(px.size(), 40u * 30u);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                // Edges at 4.5 and 30.5 take in centres 5 to 30, and 3.5 to 20.5 takes in 4 to 20.
                const bool inside = x >= 5 && x <= 30 && y >= 4 && y <= 20;
                ASSERT_EQ(px[y * 40 + x] & 0xFFFFFF, inside ? 0x0080FFu : 0u) << c.what << " at " << x << "," << y;
            }
    }
}

// A refused call must leave the scene state as it was: after the second BeginScene fails, the
// first scene is still open and one EndScene closes it, so the next EndScene fails again.
TEST_F(Direct3DTest, SceneBracketsAreChecked) {
    MakeDevice(16, 16, ddt::Xrgb8888());
    EXPECT_EQ(device->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_SCENE_IN_SCENE);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
}

// The context is the vector to fill, so it must be passed as a std::vector<DDPIXELFORMAT>*. The
// descriptor is copied because the pointer belongs to the enumeration, and D3DENUMRET_OK asks for
// the next format.
HRESULT CALLBACK CollectFormat(LPDDPIXELFORMAT f, LPVOID context) {
    static_cast<std::vector<DDPIXELFORMAT>*>(context)->push_back(*f);
    return D3DENUMRET_OK;
}

TEST_F(Direct3DTest, TextureFormatsInclude565And8888AsTheSystemDescribesThem) {
    MakeDevice(16, 16, ddt::Xrgb8888());
    std::vector<DDPIXELFORMAT> formats;
    ASSERT_EQ(device->EnumTextureFormats(&CollectFormat, &formats), D3D_OK);
    // The descriptors of the system's format table: size 32, flags, no code, bit count, masks.
    const DDPIXELFORMAT wanted[] = {ddt::Argb8888(), ddt::Rgb565()};
    // The whole descriptor is compared byte by byte, so a wrong size, flag or mask fails even if
    // the bit count fits. Order and additional formats do not matter.
    for (const DDPIXELFORMAT& w : wanted) {
        bool found = false;
        for (const DDPIXELFORMAT& f : formats)
            found |= std::memcmp(&f, &w, sizeof w) == 0;
        EXPECT_TRUE(found) << "flags " << w.dwFlags << " bits " << w.dwRGBBitCount;
    }
}

TEST_F(Direct3DTest, ColourKeyedTexelsAreNotDrawn) {
    // A 4444 texture like the font atlases: transparent black is the key, white the glyph.
    MakeDevice(16, 16, ddt::Xrgb8888());
    TComRef<IDirectDrawSurface7> tex;
    ASSERT_EQ(CreateTexture(4, 4, ddt::Argb4444(), tex), DD_OK);
    // Four texels to a row, each value a 16-bit pixel of which WritePixels copies the low two
    // bytes.
    const std::vector<uint32_t> texels = {0x0000, 0xFFFF, 0x0000, 0xFFFF, 0xFFFF, 0x0000, 0xFFFF, 0x0000,
                                          0x0000, 0x0000, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x0000, 0x0000};
    ASSERT_TRUE(ddt::WritePixels(tex.Get(), texels));
    // The key is a range from low to high; equal ends make it match a single value.
    DDCOLORKEY key{0x0000, 0x0000};
    ASSERT_EQ(tex->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);

    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF3366CC, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, tex.Get()), D3D_OK);
    // Point sampling gives each pixel exactly one texel; linear filtering could mix key and glyph
    // texels and blur the expected colours.
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
    // ONE and ZERO make the blend a plain copy. A key texel that was drawn after all would
    // therefore come out black, and the background can survive only where the key test dropped the
    // pixel.
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO);
    device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, TRUE);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // Texel centres on pixel centres: the glyph lands on pixels (2..5, 2..5).
    ASSERT_EQ(DrawQuad(1.5f, 1.5f, 5.5f, 5.5f, 0xFFFFFFFF), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);

    const std::vector<uint32_t> px = ddt::ReadPixels(target.Get());
    ASSERT_EQ(px.size(), 256u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint32_t want = texels[y * 4 + x] == 0xFFFF ? 0xFFFFFFu : 0x3366CCu;
            // Texel (x, y) lands two pixels right and down: texel (1, 0) is at pixel (3, 2), index
            // 2 * 16 + 3 = 35, and is white.
            EXPECT_EQ(px[(y + 2) * 16 + x + 2] & 0xFFFFFF, want) << x << "," << y;
        }
    // A pixel outside the quad keeps the clear colour.
    EXPECT_EQ(px[0] & 0xFFFFFF, 0x3366CCu);
}

TEST_F(Direct3DTest, ChangesBetweenDrawsTakeEffect) {
    // The same quad over pixels (2..5, 2..5), drawn again after each change; pixels (2, 2) and (3, 2)
    // show texels (0, 0) and (1, 0) or the background. Each change comes right after a draw of the
    // quad elsewhere (pixels 10..13), as between two glyphs, with nothing else between the two draws.
    constexpr uint32_t kBack = 0x3366CC, kBlue = 0x0000FF, kGreen = 0x00FF00, kRed = 0xFF0000;
    MakeDevice(16, 16, ddt::Xrgb8888());
    TComRef<IDirectDrawSurface7> a, b;
    ASSERT_EQ(CreateTexture(4, 4, ddt::Xrgb8888(), a), DD_OK);
    ASSERT_EQ(CreateTexture(4, 4, ddt::Xrgb8888(), b), DD_OK);
    // Texture a shows blue at (0, 0) and its black key at (1, 0), so the two checked pixels tell
    // whether keying is on. Texture b starts all green and without a key.
    std::vector<uint32_t> texels(16, kBlue);
    texels[1] = 0; // black, the key
    ASSERT_TRUE(ddt::WritePixels(a.Get(), texels));
    ASSERT_TRUE(ddt::WritePixels(b.Get(), std::vector<uint32_t>(16, kGreen)));
    DDCOLORKEY black{0, 0};
    ASSERT_EQ(a->SetColorKey(DDCKEY_SRCBLT, &black), DD_OK);
    ASSERT_EQ(device->SetTexture(0, a.Get()), D3D_OK);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
    device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, FALSE);

    // b's texels green but for a red first one; b's source key (null: none).
    auto rewrite = [&] {
        // The ASSERT macros return from the enclosing function, so inside these lambdas a failure
        // ends the lambda but not the test.
        std::vector<uint32_t> t(16, kGreen);
        t[0] = kRed;
        ASSERT_TRUE(ddt::WritePixels(b.Get(), t));
    };
    auto keyB = [&](const uint32_t* colour) {
        DDCOLORKEY k{colour ? *colour : 0, colour ? *colour : 0};
        ASSERT_EQ(b->SetColorKey(DDCKEY_SRCBLT, colour ? &k : nullptr), DD_OK);
    };

    // at2 and at3 are the colours expected at pixels (2, 2) and (3, 2) once the change has been
    // applied.
    struct Step {
        const char* change;
        std::function<void()> apply;
        uint32_t at2, at3;
    };
    // The steps build on each other, since textures, keys and states carry over; inserting or
    // moving one changes the expectations after it. For example, the fill turns b blue while its
    // key is still red, so nothing is keyed and both pixels are blue. Keying blue then hides both.
    const Step steps[] = {
        {"none", [] {}, kBlue, 0},
        {"colour key enabled", [&] { device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, TRUE); }, kBlue, kBack},
        {"other texture", [&] { ASSERT_EQ(device->SetTexture(0, b.Get()), D3D_OK); }, kGreen, kGreen},
        {"texels rewritten", rewrite, kRed, kGreen},
        {"texture's key set", [&] { keyB(&kRed); }, kBack, kGreen},
        {"texture filled", [&] { ASSERT_EQ(ddt::FillRaw(b.Get(), nullptr, kBlue), DD_OK); }, kBlue, kBlue},
        {"texture's key changed", [&] { keyB(&kBlue); }, kBack, kBack},
        {"texture's key removed", [&] { keyB(nullptr); }, kBlue, kBlue},
        {"texels rewritten and keyed again",
         [&] {
             rewrite();
             keyB(&kRed);
         },
         kBack, kGreen},
        {"viewport narrowed",
         [&] {
             // Columns 0 to 2 remain, so pixel (3, 2) is clipped, while (2, 2) shows the
             // background because its red texel is keyed. The viewport stays narrow for the last
             // step, where (2, 2) turns red and (3, 2) does not change.
             D3DVIEWPORT7 vp{0, 0, 3, 16, 0.0f, 1.0f};
             ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
         },
         kBack, kBack},
        {"colour key disabled", [&] { device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, FALSE); }, kRed, kBack},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        // Clear is confined to the viewport, so after the narrowing it would leave old pixels from
        // column 3 on.
        ASSERT_TRUE(ddt::WritePixels(target.Get(), std::vector<uint32_t>(256, kBack))); // whatever the viewport
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(DrawQuad(9.5f, 9.5f, 13.5f, 13.5f, 0xFFFFFFFF), D3D_OK);
        step.apply();
        ASSERT_EQ(DrawQuad(1.5f, 1.5f, 5.5f, 5.5f, 0xFFFFFFFF), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        const std::vector<uint32_t> px = ddt::ReadPixels(target.Get());
        ASSERT_EQ(px.size(), 256u);
        EXPECT_EQ(px[2 * 16 + 2] & 0xFFFFFF, step.at2);
        EXPECT_EQ(px[2 * 16 + 3] & 0xFFFFFF, step.at3);
    }
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
}

// Sprites of one colour, as the demo's: a texture that is white throughout draws the same pixels as
// one that is white only where the quad samples it, in every blend that adds or copies it, with
// and without dither, clamped and wrapped, magnified and shrunk, over a background of many colours.
TEST_F(Direct3DTest, ATextureWhiteThroughoutDrawsAsOneWhiteWhereItIsSampled) {
    // Pairs of target and texture formats, covering equal depths and conversion both ways between
    // 16 and 32 bits.
    struct Case {
        const char* name;
        DDPIXELFORMAT target, texture;
    };
    const Case cases[] = {{"32 from 32", ddt::Xrgb8888(), ddt::Xrgb8888()},
                          {"32 with alpha from 16", ddt::Argb8888(), ddt::Rgb565()},
                          {"16 from 16", ddt::Rgb565(), ddt::Rgb565()},
                          {"16 from 32 with alpha", ddt::Rgb565(), ddt::Argb8888()}};
    struct Blend {
        const char* name;
        BOOL on;
        DWORD src, dst;
    };
    // With blending off the factors have no effect. SRCCOLOR multiplies the source by itself
    // before it is added to the target.
    const Blend blends[] = {{"copy", FALSE, D3DBLEND_ONE, D3DBLEND_ZERO},
                            {"add", TRUE, D3DBLEND_ONE, D3DBLEND_ONE},
                            {"squares added", TRUE, D3DBLEND_SRCCOLOR, D3DBLEND_ONE}};
    struct Size {
        float x0, y0, x1, y1;
    };
    // The texture coordinates span 0.25 * 16 = 4 texels. Over 39.4 pixels that magnifies, over 2.5
    // it shrinks, so both the magnification and the minification filter come into use.
    const Size sizes[] = {{2.3f, 1.6f, 41.7f, 30.2f}, {5.0f, 4.0f, 7.5f, 6.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeDevice(48, 32, c.target);
        // White has all bits set in either depth, including the alpha bits where the format has
        // them.
        const DWORD white = c.texture.dwRGBBitCount == 16 ? 0xFFFF : 0xFFFFFFFF;
        TComRef<IDirectDrawSurface7> whole, sampled;
        ASSERT_EQ(CreateTexture(16, 16, c.texture, whole), DD_OK);
        ASSERT_EQ(CreateTexture(16, 16, c.texture, sampled), DD_OK);
        ASSERT_TRUE(ddt::WritePixels(whole.Get(), std::vector<uint32_t>(256, white)));
        std::vector<uint32_t> texels(256, white);
        // Linear filtering reaches half a texel to each side: u = 0.25 is position 4, which blends
        // texels 3 and 4, and u = 0 blends texel 0 with the one before it, 15 when wrapped. Texel
        // (8, 8) stays out of reach of both.
        texels[8 * 16 + 8] = 0; // far from the texels in use (u and v up to 0.25, and 15 when wrapped)
        ASSERT_TRUE(ddt::WritePixels(sampled.Get(), texels));
        std::vector<uint32_t> back(48 * 32);
        // Multiplying by an odd number keeps the products distinct modulo a power of two, so all
        // 1536 background pixels differ, even when cut to 16 bits.
        for (size_t i = 0; i < back.size(); ++i)
            back[i] = uint32_t(i * 2654435761u) & (c.target.dwRGBBitCount == 16 ? 0xFFFFu : 0xFFFFFFFFu);
        for (const Blend& b : blends)
            for (DWORD address : {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP})
                for (DWORD dither : {FALSE, TRUE})
                    for (const Size& z : sizes) {
                        SCOPED_TRACE(std::string(b.name) + (dither ? " dithered " : " ") +
                                     (address == D3DTADDRESS_WRAP ? "wrapped " : "") +
                                     std::to_string(z.x1 - z.x0));
                        std::vector<uint32_t> drawn[2];
                        for (int t = 0; t < 2; ++t) {
                            // The adding blends read the target, so both draws must start from the
                            // same background.
                            ASSERT_TRUE(ddt::WritePixels(target.Get(), back));
                            ASSERT_EQ(device->SetTexture(0, t == 0 ? whole.Get() : sampled.Get()), D3D_OK);
                            device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
                            device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
                            device->SetTextureStageState(0, D3DTSS_ADDRESSU, address);
                            device->SetTextureStageState(0, D3DTSS_ADDRESSV, address);
                            device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, b.on);
                            device->SetRenderState(D3DRENDERSTATE_SRCBLEND, b.src);
                            device->SetRenderState(D3DRENDERSTATE_DESTBLEND, b.dst);
                            device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, dither);
                            d3dt::Vertex q[4];
                            d3dt::Quad(q, z.x0, z.y0, z.x1, z.y1, 0xFFFFFFFF);
                            for (d3dt::Vertex& v : q) {
                                v.u *= 0.25f;
                                v.v *= 0.25f;
                            }
                            ASSERT_EQ(device->BeginScene(), D3D_OK);
                            ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, d3dt::kFvf, q, 4, 0),
                                      D3D_OK);
                            ASSERT_EQ(device->EndScene(), D3D_OK);
                            drawn[t] = ddt::ReadPixels(target.Get());
                        }
                        ASSERT_EQ(drawn[0].size(), back.size());
                        // Without this check two draws that did nothing would compare as equal.
                        EXPECT_NE(drawn[1], back); // the quad drew
                        // Raw values are compared, top byte included, since both images come from
                        // the same target.
                        for (size_t i = 0; i < back.size(); ++i)
                            ASSERT_EQ(drawn[0][i], drawn[1][i]) << "pixel " << i % 48 << "," << i / 48;
                    }
        ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    }
}

// Whether a texture is one value comes from its pixels: one that is white but for its last texel,
// or white in memory under a fill of black that is still to land, draws those texels.
TEST_F(Direct3DTest, ATextureWhiteAlmostEverywhereDrawsWhatItHolds) {
    MakeDevice(8, 8, ddt::Xrgb8888());
    TComRef<IDirectDrawSurface7> tex;
    ASSERT_EQ(CreateTexture(4, 4, ddt::Xrgb8888(), tex), DD_OK);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    // Pixel (0, 0) samples half a texel before the texture's start. Clamping keeps it on texel 0;
    // wrapping would blend in the last column and row, and with them the black texel.
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    // Added to a target cleared to black, the result is the texel itself.
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    // Uses EXPECT because the lambda returns a value, and ASSERT compiles only in functions
    // returning void.
    auto draw = [&]() {
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        EXPECT_EQ(device->SetTexture(0, tex.Get()), D3D_OK);
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        EXPECT_EQ(DrawQuad(0.0f, 0.0f, 8.0f, 8.0f, 0xFFFFFFFF), D3D_OK); // each texel 2 x 2 pixels
        EXPECT_EQ(device->EndScene(), D3D_OK);
        EXPECT_EQ(device->SetTexture(0, nullptr), D3D_OK);
        return ddt::ReadPixels(target.Get());
    };

    std::vector<uint32_t> texels(16, 0xFFFFFF);
    // Index 15 is texel (3, 3), the last in memory, so a check that stops early would take the
    // texture for plain white. Pixel (7, 7) samples 7 / 8 * 4 = 3.5, the centre of that texel, and
    // so shows pure black.
    texels[15] = 0;
    ASSERT_TRUE(ddt::WritePixels(tex.Get(), texels));
    std::vector<uint32_t> px = draw();
    ASSERT_EQ(px.size(), 64u);
    EXPECT_EQ(px[0] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(px[63] & 0xFFFFFF, 0u) << "the corner shows the black texel";

    // The order matters: white pixels, then a black fill, then a single white texel written
    // through Lock. The fill must land before that write, or it would wipe out the texel, and it
    // must not be lost, or the old white would show.
    ASSERT_TRUE(ddt::WritePixels(tex.Get(), std::vector<uint32_t>(16, 0xFFFFFF)));
    ASSERT_EQ(ddt::FillRaw(tex.Get(), nullptr, 0), DD_OK);
    // Locks the top-left texel alone, so lpSurface points at it and the four bytes copied below
    // are exactly one 32-bit pixel.
    RECT one{0, 0, 1, 1};
    DDSURFACEDESC2 d = ddt::Desc();
    ASSERT_EQ(tex->Lock(&one, &d, DDLOCK_WAIT, nullptr), DD_OK);
    const uint32_t w = 0xFFFFFF;
    std::memcpy(d.lpSurface, &w, 4);
    // Unlock takes the same rectangle that was given to Lock.
    ASSERT_EQ(tex->Unlock(&one), DD_OK);
    px = draw();
    EXPECT_EQ(px[0] & 0xFFFFFF, 0xFFFFFFu) << "the texel written";
    EXPECT_EQ(px[63] & 0xFFFFFF, 0u) << "the fill";
    // Pixel (3, 3) samples 3 / 8 * 4 = 1.5, the centre of texel (1, 1), so the written texel does
    // not bleed into it.
    EXPECT_EQ(px[3 * 8 + 3] & 0xFFFFFF, 0u) << "the fill";
}

} // namespace
