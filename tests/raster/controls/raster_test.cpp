// The software rasterizer on its own: coverage rules, blending, sampling, colour keys, perspective.
#include "platform/raster/Raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

using namespace vx::raster;

namespace {

constexpr uint32_t kCullNone = 1, kCullCW = 2, kCullCCW = 3;
constexpr uint32_t kZero = 1, kOne = 2, kSrcColor = 3, kSrcAlpha = 5, kInvSrcAlpha = 6, kDestColor = 9;
constexpr uint32_t kWrap = 1, kMirror = 2, kClamp = 3;
constexpr uint32_t kPoint = 1, kLinear = 2;

// Pixel memory with a pitch wider than a row, so row addressing mistakes show.
struct Image {
    Format format;
    int width, height, pitch;
    std::vector<uint8_t> bytes;
    Image(Format f, int w, int h, uint32_t fill = 0)
        : format(f), width(w), height(h), pitch(w * BytesPerPixel(f) + 12),
          bytes(static_cast<size_t>(pitch) * h, 0) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                Set(x, y, fill);
    }
    uint8_t* At(int x, int y) { return bytes.data() + static_cast<size_t>(y) * pitch + x * BytesPerPixel(format); }
    uint32_t Get(int x, int y) {
        uint32_t v = 0;
        std::memcpy(&v, At(x, y), BytesPerPixel(format));
        return v;
    }
    void Set(int x, int y, uint32_t v) { std::memcpy(At(x, y), &v, BytesPerPixel(format)); }
    View AsView() {
        return View{bytes.data(), pitch, static_cast<uint32_t>(width), static_cast<uint32_t>(height), LayoutOf(format)};
    }
    Target AsTarget() { return Target(AsView()); }
    Texture AsTexture() { return Texture(AsView()); }
};

Vertex V(float x, float y, uint32_t color = 0xFFFFFFFF, float u = 0, float v = 0, float rhw = 1) {
    return Vertex{x, y, 0.5f, rhw, color, u, v};
}

// A screen-aligned quad as the engine sends it: a strip top-left, top-right, bottom-left, bottom-right.
void Quad(const DrawContext& ctx, float x0, float y0, float x1, float y1, uint32_t color = 0xFFFFFFFF,
          float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
    const Vertex q[4] = {V(x0, y0, color, u0, v0), V(x1, y0, color, u1, v0), V(x0, y1, color, u0, v1),
                         V(x1, y1, color, u1, v1)};
    DrawTriangle(ctx, q[0], q[1], q[2]);
    DrawTriangle(ctx, q[1], q[2], q[3]); // odd strip triangle keeps the strip's vertex order
}

States Additive() {
    States s;
    s.cullMode = kCullNone;
    s.alphaBlend = true;
    s.srcBlend = kOne;
    s.destBlend = kOne;
    return s;
}

int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

} // namespace

TEST(RasterCoverage, HalfPixelQuadCoversExactlyTheInnerPixels) {
    for (bool asStrip : {false, true}) {
        Image img(Format::X8R8G8B8, 170, 180);
        DrawContext ctx;
        ASSERT_TRUE(Prepare(ctx, img.AsTarget(), nullptr, Additive()));
        if (asStrip)
            DrawStripQuad(ctx, V(9.5f, 19.5f, 0x00010101), V(149.5f, 19.5f, 0x00010101), V(9.5f, 159.5f, 0x00010101),
                          V(149.5f, 159.5f, 0x00010101));
        else
            Quad(ctx, 9.5f, 19.5f, 149.5f, 159.5f, 0x00010101);
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const bool inside = x >= 10 && x <= 149 && y >= 20 && y <= 159;
                ASSERT_EQ(img.Get(x, y) & 0xFFFFFF, inside ? 0x010101u : 0u) << x << "," << y << " strip " << asStrip;
            }
    }
}

TEST(RasterCoverage, StripQuadsMatchTheirTwoTriangles) {
    // Rectangles at whole, half and odd fractional positions, mirrored and clipped, with the
    // filters, address modes, blends and targets the demo uses: the quad path gives the two
    // triangles' pixels (coverage exactly, colours within one step of the target's rounding).
    Image tex(Format::R5G6B5, 16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            tex.Set(x, y, static_cast<uint32_t>((x * 0x0841 + y * 0x1802) & 0xFFFF));
    const Texture plain = tex.AsTexture();
    Texture keyed = plain; // every third texel is the key
    keyed.hasColorKey = true;
    keyed.colorKey = 0x1234;
    Image keyedTex(Format::R5G6B5, 16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            keyedTex.Set(x, y, (x + y) % 3 == 0 ? 0x1234 : tex.Get(x, y));
    keyed.view.pixels = keyedTex.bytes.data();
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-20.f, 90.f), size(1.f, 60.f);
    const uint32_t blends[3][2] = {{kSrcColor, kOne}, {kOne, kOne}, {kOne, kZero}};
    for (int round = 0; round < 120; ++round) {
        float x0 = std::round(pos(rng) * 8) / 8, y0 = std::round(pos(rng) * 8) / 8;
        float x1 = x0 + (round % 5 == 0 ? -1.f : 1.f) * size(rng), y1 = y0 + size(rng);
        if (round % 8 == 7) { // one texel per pixel, centres on centres, as glyphs are drawn
            x0 = std::floor(x0) - 0.5f;
            y0 = std::floor(y0) - 0.5f;
            x1 = x0 + 16;
            y1 = y0 + 8;
        }
        const Texture& t = round % 4 == 3 ? keyed : plain;
        const Format format = round % 3 == 1 ? Format::R5G6B5 : Format::X8R8G8B8;
        const uint32_t background = format == Format::R5G6B5 ? 0x7BEF : 0x204060;
        States st;
        st.cullMode = round % 7 == 0 ? kCullCW : kCullNone;
        st.magFilter = st.minFilter = round % 2 ? kLinear : kPoint;
        st.addressU = st.addressV = round % 4 == 0 ? kWrap : kClamp;
        st.alphaBlend = round % 5 != 0;
        st.srcBlend = blends[round % 3][0];
        st.destBlend = blends[round % 3][1];
        st.dither = (round / 2) % 2 == 0;
        st.colorKey = true;
        const float u1 = round % 6 == 0 && round % 8 != 7 ? 3.f : 1.f;
        const Vertex q[4] = {V(x0, y0, 0xFFFFFFFF, 0, 0), V(x1, y0, 0xFFFFFFFF, u1, 0), V(x0, y1, 0xFFFFFFFF, 0, 1),
                             V(x1, y1, 0xFFFFFFFF, u1, 1)};
        Image a(format, 80, 70, background), b(format, 80, 70, background);
        DrawContext ca, cb;
        ASSERT_TRUE(Prepare(ca, a.AsTarget(), &t, st, ClipRect{0, 0, 75, 64}));
        ASSERT_TRUE(Prepare(cb, b.AsTarget(), &t, st, ClipRect{0, 0, 75, 64}));
        DrawStripQuad(ca, q[0], q[1], q[2], q[3]);
        DrawTriangle(cb, q[0], q[1], q[2]);
        DrawTriangle(cb, q[1], q[3], q[2]);
        const int step = format == Format::R5G6B5 ? 8 : 1;
        int covered = 0, differing = 0;
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 80; ++x) {
                const uint32_t ra = a.Get(x, y), rb = b.Get(x, y);
                ASSERT_EQ(ra == background, rb == background) << "round " << round << " at " << x << "," << y;
                covered += rb != background;
                differing += ra != rb;
                const uint32_t pa = UnpackColor(format, ra), pb = UnpackColor(format, rb);
                for (int sh = 0; sh < 24; sh += 8)
                    ASSERT_NEAR(Channel(pa, sh), Channel(pb, sh), step) << "round " << round << " at " << x << "," << y;
            }
        // Rounding apart, the paths compute the same: nearly every pixel is identical.
        EXPECT_LE(differing * 50, covered) << "round " << round << ": " << differing << " of " << covered;
    }
}

TEST(RasterCoverage, LargeStripQuadsMatchTheirTwoTrianglesInEveryLayout) {
    // Sprites and glyphs as the demo draws them, at the sizes it draws them: wide enough for the
    // vector loops and their leftovers, magnified, into targets whose pixels vary (every value of the
    // destination gets widened and saturated), from every texture layout. The quad path must leave
    // the pixels outside the rectangle alone and give the triangles' colours inside, within one step.
    const Format layouts[] = {Format::R5G6B5, Format::X8R8G8B8, Format::A8R8G8B8, Format::X1R5G5B5,
                              Format::A4R4G4B4};
    const Format targets[] = {Format::R5G6B5, Format::X8R8G8B8, Format::A8R8G8B8};
    const uint32_t blends[][2] = {{kSrcColor, kOne}, {kOne, kOne}, {kOne, kZero}, {kSrcAlpha, kInvSrcAlpha}};
    const uint32_t modes[] = {kClamp, kWrap, kMirror, 4 /* border */};
    auto hash = [](uint32_t x) {
        x ^= x >> 16;
        x *= 0x7FEB352Du;
        x ^= x >> 15;
        x *= 0x846CA68Bu;
        return x ^ (x >> 16);
    };
    std::mt19937 rng(23);
    int round = 0;
    for (Format layout : layouts)
        for (Format target : targets)
            for (int k = 0; k < 10; ++k, ++round) {
                Image tex(layout, 24, 20);
                for (int y = 0; y < 20; ++y)
                    for (int x = 0; x < 24; ++x)
                        tex.Set(x, y, hash(static_cast<uint32_t>(round * 1000 + y * 24 + x)));
                Texture t = tex.AsTexture();
                const bool glyph = k % 4 == 3; // one texel per pixel, keyed: the fonts
                t.hasColorKey = k % 2 == 1;
                t.colorKey = tex.Get(3, 2);
                if (glyph && t.hasColorKey) // strokes on a keyed background, as in a font atlas
                    for (int y = 0; y < 20; ++y)
                        for (int x = 0; x < 24; ++x)
                            if ((x * 7 + y * 3) % 5 < 3)
                                tex.Set(x, y, t.colorKey);
                States st;
                st.cullMode = kCullNone;
                st.magFilter = st.minFilter = k % 5 == 4 ? kPoint : kLinear;
                st.addressU = st.addressV = modes[k % 4];
                st.borderColor = 0x80C04020;
                st.alphaBlend = true;
                st.srcBlend = blends[(round + k) % 4][0];
                st.destBlend = blends[(round + k) % 4][1];
                st.dither = k % 3 != 0;
                st.colorKey = true;
                const float x0 = std::round(std::uniform_real_distribution<float>(-30.f, 100.f)(rng) * 8) / 8;
                const float y0 = std::round(std::uniform_real_distribution<float>(-30.f, 100.f)(rng) * 8) / 8;
                float w = std::uniform_real_distribution<float>(17.f, 230.f)(rng);
                float h = std::uniform_real_distribution<float>(5.f, 120.f)(rng);
                float u0 = 0, u1 = k % 6 == 5 ? 1.5f : 1, v0 = 0, v1 = 1;
                float qx0 = x0, qy0 = y0;
                if (k % 4 == 2) { // a texel per pixel between pixel centres: the widest texel windows
                    w = 24;
                    qx0 = std::floor(x0) + 0.25f;
                }
                if (glyph) { // 3 to 11 columns: every remainder of the eight-pixel steps
                    qx0 = std::floor(x0) - 0.5f;
                    qy0 = std::floor(y0) - 0.5f;
                    w = static_cast<float>(3 + round % 9);
                    h = 9;
                    u0 = 6.f / 24;
                    u1 = (6.f + w) / 24;
                    v0 = 9.f / 20;
                    v1 = 18.f / 20;
                }
                const float qx1 = qx0 + (k % 7 == 6 ? -w : w), qy1 = qy0 + h; // some mirrored
                const Vertex q[4] = {V(qx0, qy0, 0xFFFFFFFF, u0, v0), V(qx1, qy0, 0xFFFFFFFF, u1, v0),
                                     V(qx0, qy1, 0xFFFFFFFF, u0, v1), V(qx1, qy1, 0xFFFFFFFF, u1, v1)};
                Image original(target, 300, 240);
                for (int y = 0; y < 240; ++y)
                    for (int x = 0; x < 300; ++x)
                        original.Set(x, y, hash(static_cast<uint32_t>(y * 300 + x) + 77u));
                Image a = original, b = original;
                const ClipRect clip{3, 2, 290, 236};
                DrawContext ca, cb;
                ASSERT_TRUE(Prepare(ca, a.AsTarget(), &t, st, clip));
                ASSERT_TRUE(Prepare(cb, b.AsTarget(), &t, st, clip));
                DrawStripQuad(ca, q[0], q[1], q[2], q[3]);
                DrawTriangle(cb, q[0], q[1], q[2]);
                DrawTriangle(cb, q[1], q[3], q[2]);
                const int step = target == Format::R5G6B5 ? 8 : 1;
                const float left = std::min(qx0, qx1), right = std::max(qx0, qx1);
                int inside = 0, differing = 0;
                for (int y = 0; y < 240; ++y)
                    for (int x = 0; x < 300; ++x) {
                        const uint32_t ra = a.Get(x, y), rb = b.Get(x, y);
                        const bool covered = x >= left && x < right && y >= qy0 && y < qy1 && x >= clip.left &&
                                             x < clip.right && y >= clip.top && y < clip.bottom;
                        if (!covered) {
                            ASSERT_EQ(ra, original.Get(x, y)) << "round " << round << " at " << x << "," << y;
                            ASSERT_EQ(rb, original.Get(x, y)) << "round " << round << " at " << x << "," << y;
                            continue;
                        }
                        ++inside;
                        differing += ra != rb;
                        const uint32_t pa = UnpackColor(target, ra), pb = UnpackColor(target, rb);
                        for (int sh = 0; sh < 32; sh += 8)
                            ASSERT_NEAR(Channel(pa, sh), Channel(pb, sh), step)
                                << "round " << round << " at " << x << "," << y;
                    }
                EXPECT_LE(differing * 50, inside) << "round " << round << ": " << differing << " of " << inside;
            }
}

TEST(RasterCoverage, MagnifiedSpritesWithBlackAndWhiteAreasMatchTheirTwoTriangles) {
    // The demo's sprite: a white disc on black, magnified, over a target that is black on its left
    // half and varied on its right (where a dither threshold can carry into the destination's
    // bits). Wide areas of the sprite are all black or all white; the quad path must give the
    // triangles' pixels there too, for every blend the demo uses, with and without dither. Some
    // rows differ from their neighbours only in their first or last texel. The same disc inverted
    // (black on white) has rows that start white and change further on.
    const Format targets[] = {Format::R5G6B5, Format::X8R8G8B8, Format::A8R8G8B8};
    const uint32_t blends[][2] = {{kSrcColor, kOne}, {kOne, kOne}, {kOne, kZero}};
    for (bool inverse : {false, true}) {
        Image tex(Format::R5G6B5, 64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const int dx = x - 32, dy = y - 32, d2 = dx * dx + dy * dy;
                const bool mark = (x == 63 && y % 3 == 0) || (x == 0 && y % 5 == 0);
                const uint32_t c = d2 < 26 * 26 || mark ? 0xFFFF : d2 < 30 * 30 ? 0x8410 : 0;
                tex.Set(x, y, inverse ? 0xFFFF - c : c);
            }
        for (Format target : targets)
            for (const auto& blend : blends)
                for (bool dither : {false, true}) {
                    States st;
                    st.cullMode = kCullNone;
                    st.magFilter = st.minFilter = kLinear;
                    st.addressU = st.addressV = kClamp;
                    st.alphaBlend = true;
                    st.srcBlend = blend[0];
                    st.destBlend = blend[1];
                    st.dither = dither;
                    Image original(target, 300, 260);
                    for (int y = 0; y < 260; ++y)
                        for (int x = 150; x < 300; ++x)
                            original.Set(
                                x, y, static_cast<uint32_t>((x * 2654435761u) ^ (y * 40503u)) | 0x80000000u);
                    Image a = original, b = original;
                    const Texture t = tex.AsTexture();
                    DrawContext ca, cb;
                    ASSERT_TRUE(Prepare(ca, a.AsTarget(), &t, st));
                    ASSERT_TRUE(Prepare(cb, b.AsTarget(), &t, st));
                    const Vertex q[4] = {
                        V(30.3f, 10.7f, 0xFFFFFFFF, 0, 0), V(254.3f, 10.7f, 0xFFFFFFFF, 1, 0),
                        V(30.3f, 234.7f, 0xFFFFFFFF, 0, 1), V(254.3f, 234.7f, 0xFFFFFFFF, 1, 1)};
                    DrawStripQuad(ca, q[0], q[1], q[2], q[3]);
                    DrawTriangle(cb, q[0], q[1], q[2]);
                    DrawTriangle(cb, q[1], q[3], q[2]);
                    const int step = target == Format::R5G6B5 ? 8 : 1;
                    int inside = 0, differing = 0;
                    for (int y = 0; y < 260; ++y)
                        for (int x = 0; x < 300; ++x) {
                            const uint32_t ra = a.Get(x, y), rb = b.Get(x, y);
                            inside += rb != original.Get(x, y);
                            differing += ra != rb;
                            const uint32_t pa = UnpackColor(target, ra), pb = UnpackColor(target, rb);
                            for (int sh = 0; sh < 32; sh += 8)
                                ASSERT_NEAR(Channel(pa, sh), Channel(pb, sh), step)
                                    << static_cast<int>(target) << " " << blend[0] << "/" << blend[1]
                                    << " dither " << dither << " at " << x << "," << y;
                        }
                    EXPECT_LE(differing * 50, inside) << differing << " of " << inside;
                }
    }
}

TEST(RasterCoverage, EdgesThroughPixelCentresFollowTheTopLeftRule) {
    // Left and top edges through centres include them; right and bottom edges exclude them.
    Image img(Format::X8R8G8B8, 32, 32);
    DrawContext ctx;
    ASSERT_TRUE(Prepare(ctx, img.AsTarget(), nullptr, Additive()));
    Quad(ctx, 10.f, 10.f, 20.f, 20.f, 0x00010101);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool inside = x >= 10 && x < 20 && y >= 10 && y < 20;
            ASSERT_EQ(img.Get(x, y) & 0xFFFFFF, inside ? 0x010101u : 0u) << x << "," << y;
        }
}

TEST(RasterCoverage, JitteredMeshCoversEveryPixelOnce) {
    // A grid of cells with fractional, jittered inner vertices, each cell split in two triangles and
    // half of them wound the other way: every pixel of the outline is drawn exactly once.
    constexpr int kCells = 8, kCell = 9;
    constexpr float kOrigin = 3.5f;
    Image img(Format::X8R8G8B8, 90, 90);
    DrawContext ctx;
    ASSERT_TRUE(Prepare(ctx, img.AsTarget(), nullptr, Additive()));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> jitter(-1.9f, 1.9f);
    float gx[kCells + 1][kCells + 1], gy[kCells + 1][kCells + 1];
    for (int j = 0; j <= kCells; ++j)
        for (int i = 0; i <= kCells; ++i) {
            const bool inner = i > 0 && j > 0 && i < kCells && j < kCells;
            // Snap some jitters to whole and half pixels, where the fill rule decides.
            float jx = inner ? jitter(rng) : 0.f, jy = inner ? jitter(rng) : 0.f;
            if ((i + j) % 3 == 0) {
                jx = std::round(jx * 2) / 2;
                jy = std::round(jy * 2) / 2;
            }
            gx[j][i] = kOrigin + i * kCell + jx;
            gy[j][i] = kOrigin + j * kCell + jy;
        }
    for (int j = 0; j < kCells; ++j)
        for (int i = 0; i < kCells; ++i) {
            const Vertex a = V(gx[j][i], gy[j][i], 0x00010101), b = V(gx[j][i + 1], gy[j][i + 1], 0x00010101),
                         c = V(gx[j + 1][i], gy[j + 1][i], 0x00010101),
                         d = V(gx[j + 1][i + 1], gy[j + 1][i + 1], 0x00010101);
            if ((i + j) % 2) {
                DrawTriangle(ctx, a, b, c);
                DrawTriangle(ctx, b, d, c);
            } else {
                DrawTriangle(ctx, a, d, b);
                DrawTriangle(ctx, a, c, d);
            }
        }
    const int last = static_cast<int>(kOrigin + kCells * kCell); // 75.5 -> columns 4..75
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const bool inside = x >= 4 && x <= last && y >= 4 && y <= last;
            ASSERT_EQ(img.Get(x, y) & 0xFFFFFF, inside ? 0x010101u : 0u) << x << "," << y;
        }
}

TEST(RasterCoverage, CullModes) {
    struct Case {
        uint32_t cull;
        bool clockwiseDrawn, counterClockwiseDrawn;
    } cases[] = {{kCullNone, true, true}, {kCullCW, false, true}, {kCullCCW, true, false}};
    for (const Case& c : cases) {
        Image img(Format::X8R8G8B8, 20, 10);
        States st;
        st.cullMode = c.cull;
        DrawContext ctx;
        ASSERT_TRUE(Prepare(ctx, img.AsTarget(), nullptr, st));
        // Clockwise on screen (y down) at the left, counter-clockwise at the right.
        DrawTriangle(ctx, V(0, 0, 0xFF0000), V(9, 0, 0xFF0000), V(0, 9, 0xFF0000));
        DrawTriangle(ctx, V(10, 0, 0x00FF00), V(10, 9, 0x00FF00), V(19, 0, 0x00FF00));
        EXPECT_EQ(img.Get(2, 2) & 0xFFFFFF, c.clockwiseDrawn ? 0xFF0000u : 0u) << c.cull;
        EXPECT_EQ(img.Get(12, 2) & 0xFFFFFF, c.counterClockwiseDrawn ? 0x00FF00u : 0u) << c.cull;
    }
}

TEST(RasterCoverage, ClipRectAndTargetBoundsAreNeverCrossed) {
    Image img(Format::R5G6B5, 16, 16, 0x1234);
    States st;
    st.cullMode = kCullNone;
    DrawContext ctx;
    ASSERT_TRUE(Prepare(ctx, img.AsTarget(), nullptr, st, ClipRect{4, 5, 12, 11}));
    Quad(ctx, -1000.f, -1000.f, 1000.f, 1000.f, 0xFFFFFFFF);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 4 && x < 12 && y >= 5 && y < 11;
            ASSERT_EQ(img.Get(x, y), inside ? 0xFFFFu : 0x1234u) << x << "," << y;
        }
    // The padding past each row stays untouched.
    for (int y = 0; y < 16; ++y)
        for (int b = 32; b < img.pitch; ++b)
            ASSERT_EQ(img.bytes[static_cast<size_t>(y) * img.pitch + b], 0);
    // Coordinates out of range or not finite draw nothing and do not crash.
    DrawTriangle(ctx, V(NAN, 0), V(10, 0), V(0, 10));
    DrawTriangle(ctx, V(-3e7f, 0), V(3e7f, 0), V(0, 3e7f));
    EXPECT_EQ(img.Get(0, 0), 0x1234u);
}

TEST(RasterBlend, PresetsOnKnownColours) {
    // Source 0x80C06040 (alpha 128) over destination 0x4080C0; results per channel r, g, b.
    struct Case {
        uint32_t src, dst;
        int r, g, b;
    } cases[] = {
        {kOne, kZero, 192, 96, 64},         // copy
        {kOne, kOne, 255, 224, 255},        // source + destination, saturated
        {kDestColor, kZero, 48, 48, 48},    // source x destination
        {kDestColor, kSrcColor, 96, 96, 96}, // 2 x source x destination
        {kDestColor, kOne, 112, 176, 240},  // destination x (source + 1)
        {kSrcAlpha, kInvSrcAlpha, 128, 112, 128},
        {kSrcColor, kOne, 209, 164, 208},   // source x source + destination
        {kSrcAlpha, kOne, 160, 176, 224},   // source x alpha + destination
    };
    for (const Case& c : cases) {
        Image img(Format::X8R8G8B8, 8, 8, 0x004080C0);
        States st;
        st.cullMode = kCullNone;
        st.alphaBlend = true;
        st.srcBlend = c.src;
        st.destBlend = c.dst;
        DrawContext ctx;
        ASSERT_TRUE(Prepare(ctx, img.AsTarget(), nullptr, st));
        Quad(ctx, -0.5f, -0.5f, 7.5f, 7.5f, 0x80C06040);
        const uint32_t got = img.Get(3, 3);
        EXPECT_NEAR(Channel(got, 16), c.r, 1) << c.src << "/" << c.dst;
        EXPECT_NEAR(Channel(got, 8), c.g, 1) << c.src << "/" << c.dst;
        EXPECT_NEAR(Channel(got, 0), c.b, 1) << c.src << "/" << c.dst;
    }
}

TEST(RasterBlend, EveryFactorAgainstItsDefinition) {
    // All factors ZERO..INVDESTCOLOR and SRCALPHASAT as source and destination, against an
    // A8R8G8B8 target so the destination alpha takes part.
    const uint32_t s = 0x60B04020, d = 0xA0306090;
    auto ch = [](uint32_t c, int i) { return static_cast<double>((c >> (8 * i)) & 0xFF) / 255.0; };
    auto factor = [&](uint32_t kind, int i) -> double {
        const double sa = ch(s, 3), da = ch(d, 3);
        switch (kind) {
        case 1: return 0;
        case 2: return 1;
        case 3: return ch(s, i);
        case 4: return 1 - ch(s, i);
        case 5: return sa;
        case 6: return 1 - sa;
        case 7: return da;
        case 8: return 1 - da;
        case 9: return ch(d, i);
        case 10: return 1 - ch(d, i);
        case 11: return i == 3 ? 1 : std::min(sa, 1 - da);
        }
        return -1;
    };
    for (uint32_t fs = 1; fs <= 11; ++fs)
        for (uint32_t fd = 1; fd <= 11; ++fd) {
            Image img(Format::A8R8G8B8, 4, 4, d);
            States st;
            st.cullMode = kCullNone;
            st.alphaBlend = true;
            st.srcBlend = fs;
            st.destBlend = fd;
            DrawContext ctx;
            ASSERT_TRUE(Prepare(ctx, img.AsTarget(), nullptr, st));
            Quad(ctx, -0.5f, -0.5f, 3.5f, 3.5f, s);
            const uint32_t got = img.Get(1, 1);
            for (int i = 0; i < 4; ++i) {
                const double want = std::min(1.0, ch(s, i) * factor(fs, i) + ch(d, i) * factor(fd, i)) * 255.0;
                ASSERT_NEAR(Channel(got, 8 * i), want, 1.5) << "src " << fs << " dst " << fd << " channel " << i;
            }
        }
}

TEST(RasterBlend, SixteenBitTargetsSaturateAndWidenTheDestination) {
    struct Case {
        Format format;
        uint32_t once, twice;
    } cases[] = {
        // 0xFF8040 truncated: 565 -> 31, 32, 8; added again to the widened 255, 130, 66: 31, 63, 16.
        {Format::R5G6B5, 0xFC08, 0xFFF0},
        // 555 -> 31, 16, 8; again: 255 + 255, 132 + 128, 66 + 64 -> 31, 31, 16.
        {Format::X1R5G5B5, 0x7E08, 0x7FF0},
    };
    for (const Case& c : cases) {
        Image img(c.format, 6, 6, 0);
        DrawContext ctx;
        ASSERT_TRUE(Prepare(ctx, img.AsTarget(), nullptr, Additive()));
        Quad(ctx, -0.5f, -0.5f, 5.5f, 5.5f, 0xFFFF8040);
        EXPECT_EQ(img.Get(2, 2), c.once);
        Quad(ctx, -0.5f, -0.5f, 5.5f, 5.5f, 0xFFFF8040);
        EXPECT_EQ(img.Get(2, 2), c.twice);
    }
}

TEST(RasterBlend, DitherSpreadsAnInBetweenLevelOverTheBlock) {
    // Red 4 lies halfway between the 5-bit levels 0 and 8: dithered, half of a 4x4 block rounds up.
    for (bool dither : {false, true}) {
        Image img(Format::R5G6B5, 4, 4, 0);
        States st;
        st.cullMode = kCullNone;
        st.dither = dither;
        DrawContext ctx;
        ASSERT_TRUE(Prepare(ctx, img.AsTarget(), nullptr, st));
        Quad(ctx, -0.5f, -0.5f, 3.5f, 3.5f, 0xFF040000);
        int up = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                up += (img.Get(x, y) >> 11) == 1;
        EXPECT_EQ(up, dither ? 8 : 0);
    }
}

TEST(RasterStage, DefaultsAndSelections) {
    // Texel 0x40FF8040 (alpha 0x40), diffuse 0x80808080.
    struct Case {
        bool textured;
        uint32_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
        uint32_t want;
    } cases[] = {
        {true, 4, 2, 1, 2, 2, 1, 0x40804020},  // defaults: colour texture x diffuse, alpha texture
        {false, 4, 2, 1, 2, 2, 1, 0x80808080}, // no texture: diffuse
        {true, 2, 2, 1, 2, 2, 1, 0x40FF8040},  // texture only
        {true, 3, 2, 1, 3, 2, 1, 0x80808080},  // diffuse only
        {true, 4, 2, 0, 4, 2, 0, 0x20804020},  // modulate alpha too
        {true, 1, 2, 1, 2, 2, 1, 0x80808080},  // stage disabled: diffuse
        {true, 7, 2, 1, 2, 2, 1, 0x40FFFFC0},  // add, saturated
    };
    Image tex(Format::A8R8G8B8, 2, 2, 0x40FF8040);
    const Texture t = tex.AsTexture();
    for (const Case& c : cases) {
        Image img(Format::A8R8G8B8, 4, 4, 0);
        States st;
        st.cullMode = kCullNone;
        st.colorOp = c.colorOp;
        st.colorArg1 = c.colorArg1;
        st.colorArg2 = c.colorArg2;
        st.alphaOp = c.alphaOp;
        st.alphaArg1 = c.alphaArg1;
        st.alphaArg2 = c.alphaArg2;
        DrawContext ctx;
        ASSERT_TRUE(Prepare(ctx, img.AsTarget(), c.textured ? &t : nullptr, st));
        Quad(ctx, -0.5f, -0.5f, 3.5f, 3.5f, 0x80808080);
        const uint32_t got = img.Get(1, 1);
        for (int sh = 0; sh < 32; sh += 8)
            EXPECT_NEAR(Channel(got, sh), Channel(c.want, sh), 1)
                << "op " << c.colorOp << "/" << c.alphaOp << " got " << std::hex << got;
    }
}

TEST(RasterStage, GouraudColoursInterpolateAcrossTheSpan) {
    Image img(Format::X8R8G8B8, 256, 1);
    States st;
    st.cullMode = kCullNone;
    DrawContext ctx;
    ASSERT_TRUE(Prepare(ctx, img.AsTarget(), nullptr, st));
    const Vertex q[4] = {V(-0.5f, -0.5f, 0xFF000000), V(255.5f, -0.5f, 0xFFFFFFFF), V(-0.5f, 0.5f, 0xFF000000),
                         V(255.5f, 0.5f, 0xFFFFFFFF)};
    DrawTriangle(ctx, q[0], q[1], q[2]);
    DrawTriangle(ctx, q[1], q[2], q[3]);
    for (int x = 0; x < 256; x += 15)
        EXPECT_NEAR(Channel(img.Get(x, 0), 8), (x + 0.5) * 255.0 / 256.0, 1) << x;
    // Flat shading takes the first vertex's colour.
    st.shadeMode = 1;
    ASSERT_TRUE(Prepare(ctx, img.AsTarget(), nullptr, st));
    DrawTriangle(ctx, q[1], q[2], q[3]);
    EXPECT_EQ(img.Get(200, 0) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(RasterTexture, AddressModesWithPointSampling) {
    // Texture [red, blue]; u runs 0..2 over 8 pixels, so each texel spans two pixels.
    const uint32_t R = 0xFFFF0000, B = 0xFF0000FF;
    struct Case {
        uint32_t mode;
        uint32_t want[8];
    } cases[] = {
        {kWrap, {R, R, B, B, R, R, B, B}},
        {kMirror, {R, R, B, B, B, B, R, R}},
        {kClamp, {R, R, B, B, B, B, B, B}},
    };
    Image tex(Format::A8R8G8B8, 2, 1);
    tex.Set(0, 0, R);
    tex.Set(1, 0, B);
    const Texture t = tex.AsTexture();
    for (const Case& c : cases) {
        Image img(Format::A8R8G8B8, 8, 1);
        States st;
        st.cullMode = kCullNone;
        st.addressU = st.addressV = c.mode;
        DrawContext ctx;
        ASSERT_TRUE(Prepare(ctx, img.AsTarget(), &t, st));
        Quad(ctx, -0.5f, -0.5f, 7.5f, 0.5f, 0xFFFFFFFF, 0, 0, 2, 1);
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(img.Get(x, 0), c.want[x]) << "mode " << c.mode << " x " << x;
    }
}

TEST(RasterTexture, BilinearClampHoldsTheEdgeTexelWrapBlendsTheOppositeOne) {
    // [red, blue] over 8 pixels: texel positions (x + 0.5) / 4 - 0.5 run from -0.375 to 1.375.
    Image tex(Format::X8R8G8B8, 2, 1);
    tex.Set(0, 0, 0xFF0000);
    tex.Set(1, 0, 0x0000FF);
    const Texture t = tex.AsTexture();
    struct Case {
        uint32_t mode;
        int leftBlue, rightRed; // blue in pixel 0 and red in pixel 7
    } cases[] = {{kClamp, 0, 0}, {kWrap, 96, 96}};
    for (const Case& c : cases) {
        Image img(Format::X8R8G8B8, 8, 1);
        States st;
        st.cullMode = kCullNone;
        st.addressU = st.addressV = c.mode;
        st.magFilter = kLinear;
        DrawContext ctx;
        ASSERT_TRUE(Prepare(ctx, img.AsTarget(), &t, st));
        Quad(ctx, -0.5f, -0.5f, 7.5f, 0.5f);
        EXPECT_NEAR(Channel(img.Get(0, 0), 0), c.leftBlue, 1) << c.mode;
        EXPECT_NEAR(Channel(img.Get(0, 0), 16), 255 - c.leftBlue, 1) << c.mode;
        EXPECT_NEAR(Channel(img.Get(7, 0), 16), c.rightRed, 1) << c.mode;
        EXPECT_NEAR(Channel(img.Get(7, 0), 0), 255 - c.rightRed, 1) << c.mode;
        // Halfway between the texel centres: an even mix.
        EXPECT_NEAR(Channel(img.Get(3, 0), 16), 159, 1) << c.mode; // position 0.375
    }
}

TEST(RasterTexture, ColourKeyDropsKeyedTexelsWithPointAndBilinear) {
    // A 4444 atlas like the fonts': key black (0x0000); the glyph texel is white.
    Image tex(Format::A4R4G4B4, 4, 4, 0x0000);
    tex.Set(1, 1, 0xFFFF);
    tex.Set(2, 1, 0xFFFF);
    tex.Set(1, 2, 0xFFFF);
    Texture t = tex.AsTexture();
    t.hasColorKey = true;
    t.colorKey = 0x0000;
    for (uint32_t filter : {kPoint, kLinear}) {
        for (bool keyOn : {true, false}) {
            Image img(Format::X8R8G8B8, 8, 8, 0x123456);
            States st;
            st.cullMode = kCullNone;
            st.colorKey = keyOn;
            st.minFilter = st.magFilter = filter;
            DrawContext ctx;
            ASSERT_TRUE(Prepare(ctx, img.AsTarget(), &t, st));
            // One texel per pixel, texel centres on pixel centres, as glyphs are drawn.
            Quad(ctx, 1.5f, 1.5f, 5.5f, 5.5f);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    const bool glyph = tex.Get(x, y) == 0xFFFF;
                    const uint32_t want = glyph ? 0xFFFFFF : (keyOn ? 0x123456 : 0x000000);
                    EXPECT_EQ(img.Get(x + 2, y + 2) & 0xFFFFFF, want)
                        << "filter " << filter << " key " << keyOn << " at " << x << "," << y;
                }
            EXPECT_EQ(img.Get(0, 0) & 0xFFFFFF, 0x123456u);
        }
    }
}

TEST(RasterTexture, BilinearColourKeyWeighsOnlyUnkeyedTexels) {
    // [key, key, red, red] magnified to 16 pixels: position (x + 0.5) / 4 - 0.5. Pixels whose red
    // texels carry less than half the weight (x < 8) are dropped; the rest are pure red, not a
    // darkened mix with the key colour.
    Image tex(Format::A4R4G4B4, 4, 1, 0x0000);
    tex.Set(2, 0, 0xFF00);
    tex.Set(3, 0, 0xFF00);
    Texture t = tex.AsTexture();
    t.hasColorKey = true;
    t.colorKey = 0x0000;
    Image img(Format::X8R8G8B8, 16, 1, 0x00FF00);
    States st;
    st.cullMode = kCullNone;
    st.colorKey = true;
    st.magFilter = kLinear;
    st.addressU = st.addressV = kClamp;
    DrawContext ctx;
    ASSERT_TRUE(Prepare(ctx, img.AsTarget(), &t, st));
    Quad(ctx, -0.5f, -0.5f, 15.5f, 0.5f);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(img.Get(x, 0) & 0xFFFFFF, x < 8 ? 0x00FF00u : 0xFF0000u) << x;
}

TEST(RasterTexture, PerspectiveCorrectCoordinates) {
    // A span whose right end is four times as far (RHW 0.25): u follows the perspective formula,
    // not the linear one. Texel i of the 256-texel ramp holds blue = i.
    Image tex(Format::X8R8G8B8, 256, 1);
    for (int i = 0; i < 256; ++i)
        tex.Set(i, 0, static_cast<uint32_t>(i));
    const Texture t = tex.AsTexture();
    Image img(Format::X8R8G8B8, 200, 1);
    States st;
    st.cullMode = kCullNone;
    DrawContext ctx;
    ASSERT_TRUE(Prepare(ctx, img.AsTarget(), &t, st));
    const Vertex q[4] = {V(-0.5f, -0.5f, 0xFFFFFFFF, 0, 0, 1.f), V(199.5f, -0.5f, 0xFFFFFFFF, 1, 0, 0.25f),
                         V(-0.5f, 0.5f, 0xFFFFFFFF, 0, 1, 1.f), V(199.5f, 0.5f, 0xFFFFFFFF, 1, 1, 0.25f)};
    DrawTriangle(ctx, q[0], q[1], q[2]);
    DrawTriangle(ctx, q[1], q[2], q[3]);
    for (int x = 0; x < 200; x += 13) {
        const double s = (x + 0.5) / 200.0;
        const double u = 0.25 * s / (1.0 - 0.75 * s);
        EXPECT_NEAR(Channel(img.Get(x, 0), 0), std::floor(u * 256), 1) << x;
    }
    // Halfway across the screen the texture is only a fifth of the way along.
    EXPECT_NEAR(Channel(img.Get(100, 0), 0), 51, 1);
}

TEST(RasterFormats, PackAndUnpack) {
    struct Case {
        Format f;
        uint32_t argb, pixel, back;
    } cases[] = {
        {Format::R5G6B5, 0xFF804020, 0x8204, 0xFF844121},
        {Format::X1R5G5B5, 0xFF804020, 0x4104, 0xFF844221},
        {Format::A1R5G5B5, 0x80804020, 0xC104, 0xFF844221},
        {Format::A4R4G4B4, 0xFF804020, 0xF842, 0xFF884422},
        {Format::X8R8G8B8, 0x12345678, 0x12345678, 0xFF345678},
        {Format::A8R8G8B8, 0x12345678, 0x12345678, 0x12345678},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PackColor(c.f, c.argb), c.pixel) << static_cast<int>(c.f);
        EXPECT_EQ(UnpackColor(c.f, c.pixel), c.back) << static_cast<int>(c.f);
    }
    EXPECT_EQ(FormatFromMasks(16, 0xF800, 0x07E0, 0x001F, 0), Format::R5G6B5);
    EXPECT_EQ(FormatFromMasks(16, 0x0F00, 0x00F0, 0x000F, 0xF000), Format::A4R4G4B4);
    EXPECT_EQ(FormatFromMasks(24, 0xFF0000, 0xFF00, 0xFF, 0), Format::Unknown);
}

TEST(RasterFormats, EachLayoutIsOneRow) {
    // The enum, the tables and the masks come from one list: each name must find its own layout,
    // size and roles again (A4R4G4B4 is sampled, never drawn into).
    struct Case {
        Format f;
        uint32_t bits, r, g, b, a;
        bool target;
    } cases[] = {
        {Format::A8R8G8B8, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, true},
        {Format::X8R8G8B8, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, true},
        {Format::R5G6B5, 16, 0xF800, 0x07E0, 0x001F, 0, true},
        {Format::X1R5G5B5, 16, 0x7C00, 0x03E0, 0x001F, 0, true},
        {Format::A1R5G5B5, 16, 0x7C00, 0x03E0, 0x001F, 0x8000, true},
        {Format::A4R4G4B4, 16, 0x0F00, 0x00F0, 0x000F, 0xF000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.f));
        EXPECT_EQ(FormatFromMasks(c.bits, c.r, c.g, c.b, c.a), c.f);
        EXPECT_EQ(FormatOf(LayoutOf(c.f)), c.f);
        EXPECT_EQ(BytesPerPixel(c.f) * 8, static_cast<int>(c.bits));
        EXPECT_EQ(LayoutOf(c.f).a, c.a);
        EXPECT_EQ(IsTarget(c.f), c.target);
        EXPECT_TRUE(IsTexture(c.f));
    }
    EXPECT_EQ(static_cast<size_t>(Format::Count), std::size(cases) + 1);
    EXPECT_FALSE(IsTarget(Format::Unknown) || IsTexture(Format::Unknown) || BytesPerPixel(Format::Unknown) != 0);
}

// The run's level is the one VX_RASTER_LEVEL names (capped at what the processor has): the tables
// above run once per level (tests/raster/extra.cmake).
TEST(RasterKernels, TheEnvironmentChoosesTheLevel) {
    const KernelLevel best = BestKernelLevel();
    const char* name = std::getenv("VX_RASTER_LEVEL");
    KernelLevel expected = best;
    if (name && std::strcmp(name, "scalar") == 0)
        expected = KernelLevel::Scalar;
    else if (name && std::strcmp(name, "sse2") == 0 && best >= KernelLevel::Sse2)
        expected = KernelLevel::Sse2;
    EXPECT_EQ(ActiveKernelLevel(), expected) << (name ? name : "(unset)");
    EXPECT_EQ(ForceKernelLevel(KernelLevel::Avx2), best) << "a level is capped at the processor's";
    EXPECT_EQ(ForceKernelLevel(KernelLevel::Scalar), KernelLevel::Scalar);
    ForceKernelLevel(expected);
}

// Triangles (the span path, not the rectangle engine) draw the same pixels at every level: the
// vector writes into 32-bit and R5G6B5 targets are the scalar arithmetic, dither included.
TEST(RasterKernels, EveryLevelWritesTheScalarPixels) {
    Image tex(Format::X8R8G8B8, 8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            tex.Set(x, y, 0xFF000000u | static_cast<uint32_t>(x * 0x1F2F3F + y * 0x3A0B17));
    const Texture texture = tex.AsTexture();
    const uint32_t blends[][2] = {{kOne, kZero}, {kOne, kOne}, {kSrcColor, kOne}, {kSrcAlpha, kInvSrcAlpha}};
    const KernelLevel before = ActiveKernelLevel();
    for (Format format : {Format::R5G6B5, Format::X8R8G8B8, Format::X1R5G5B5})
        for (bool dither : {false, true})
            for (const auto& blend : blends)
                for (bool textured : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "format " << int(format) << " dither " << dither << " blend "
                                                    << blend[0] << "/" << blend[1] << " textured " << textured);
                    States st;
                    st.cullMode = kCullNone;
                    st.alphaBlend = true;
                    st.srcBlend = blend[0];
                    st.destBlend = blend[1];
                    st.dither = dither;
                    st.magFilter = st.minFilter = kLinear;
                    // The X bits of a pixel are undefined: the colour bits are compared.
                    const uint32_t significant = format == Format::X8R8G8B8   ? 0x00FFFFFFu
                                                 : format == Format::X1R5G5B5 ? 0x7FFFu
                                                                              : 0xFFFFu;
                    std::vector<uint32_t> reference;
                    for (KernelLevel level : {KernelLevel::Scalar, KernelLevel::Sse2, KernelLevel::Avx2}) {
                        if (level > BestKernelLevel())
                            continue;
                        ForceKernelLevel(level);
                        Image img(format, 61, 47);
                        for (int y = 0; y < img.height; ++y)
                            for (int x = 0; x < img.width; ++x)
                                img.Set(x, y, static_cast<uint32_t>((x * 2654435761u) ^ (y * 40503u)));
                        DrawContext ctx;
                        ASSERT_TRUE(Prepare(ctx, img.AsTarget(), textured ? &texture : nullptr, st));
                        // Gouraud colours with every channel moving, and odd span lengths.
                        DrawTriangle(ctx, V(0.3f, 0.7f, 0x80FF2010, 0.1f, 0.2f), V(60.2f, 5.1f, 0x2010FFC0, 1.3f, 0.1f),
                                     V(13.7f, 46.6f, 0xC040A0FF, 0.4f, 1.7f));
                        DrawTriangle(ctx, V(58.f, 44.f, 0xFFFFFFFF, 0.9f, 0.9f), V(20.f, 40.f, 0x7F7F7F7F, 0.f, 0.5f),
                                     V(59.f, 10.f, 0x10203040, 0.5f, 0.f));
                        std::vector<uint32_t> pixels;
                        for (int y = 0; y < img.height; ++y)
                            for (int x = 0; x < img.width; ++x)
                                pixels.push_back(img.Get(x, y) & significant);
                        if (level == KernelLevel::Scalar)
                            reference = pixels;
                        else
                            EXPECT_TRUE(pixels == reference) << "level " << int(level);
                    }
                }
    ForceKernelLevel(before);
}
