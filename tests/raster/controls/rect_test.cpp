// The rectangle engine's point-sampled rows at every processor level: the vector rows must give the
// scalar pixels bit for bit, through every texture layout, border column and row, colour key,
// dither and row length (whole vectors and every remainder).
#include "platform/raster/Raster.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using namespace vx::raster;

namespace {

constexpr uint32_t kCullNone = 1, kOne = 2, kZero = 1;
constexpr uint32_t kWrap = 1, kClamp = 3, kBorder = 4;
constexpr uint32_t kPoint = 1;

struct Image {
    Format format;
    int width, height, pitch;
    std::vector<uint8_t> bytes;
    Image(Format f, int w, int h) : format(f), width(w), height(h), pitch(w * BytesPerPixel(f) + 8) {
        // Exactly the rows' bytes, so a read past the last texel of the last row is out of bounds.
        bytes.assign(static_cast<size_t>(pitch) * (h - 1) + static_cast<size_t>(w) * BytesPerPixel(f), 0);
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
};

Vertex V(float x, float y, float u, float v) { return Vertex{x, y, 0.5f, 1.0f, 0xFFFFFFFF, u, v}; }

} // namespace

TEST(RasterRect, PointRowsGiveTheScalarPixelsAtEveryLevel) {
    const Format layouts[] = {Format::A8R8G8B8, Format::X8R8G8B8, Format::R5G6B5,
                              Format::X1R5G5B5, Format::A1R5G5B5, Format::A4R4G4B4};
    // The first three take the rows written straight into the target, the last the general rows.
    const Format targets[] = {Format::A8R8G8B8, Format::X8R8G8B8, Format::R5G6B5, Format::X1R5G5B5};
    const KernelLevel before = ActiveKernelLevel();
    std::mt19937 rng(22);
    int round = 0;
    for (Format layout : layouts)
        for (Format target : targets)
            for (int k = 0; k < 12; ++k, ++round) {
                Image tex(layout, 13 + k % 5, 11);
                for (int y = 0; y < tex.height; ++y)
                    for (int x = 0; x < tex.width; ++x)
                        tex.Set(x, y, static_cast<uint32_t>(rng()));
                const uint32_t key = static_cast<uint32_t>(rng()) & (BytesPerPixel(layout) == 2 ? 0xFFFFu : ~0u);
                for (int y = 0; y < tex.height; ++y) // strokes on a keyed background
                    for (int x = 0; x < tex.width; ++x)
                        if ((x * 5 + y * 3) % 4 < 2)
                            tex.Set(x, y, key);
                const Texture texture(tex.AsView(), k % 3 != 0, key);
                States st;
                st.cullMode = kCullNone;
                st.magFilter = st.minFilter = kPoint;
                st.colorKey = true;
                st.dither = k % 2 == 1;
                // Copy takes the rows into the target; ONE/ONE samples the row and blends it.
                st.alphaBlend = k % 4 >= 2;
                st.srcBlend = kOne;
                st.destBlend = k % 4 == 3 ? kOne : kZero;
                const uint32_t modes[] = {kClamp, kWrap, kBorder};
                st.addressU = modes[k % 3];
                st.addressV = modes[(k / 3) % 3];
                st.borderColor = 0x80C04020;
                // Widths 1 to 40 (every remainder of four and eight columns), magnified or
                // minified, reaching beyond the texture on both sides in u and v.
                const float w = static_cast<float>(1 + (round * 7) % 40), h = 9;
                const float x0 = 3.5f + static_cast<float>(k), y0 = 2.5f;
                const float u0 = -0.3f + 0.05f * static_cast<float>(k % 4), u1 = 1.4f - 0.1f * static_cast<float>(k % 3);
                const float v0 = -0.2f, v1 = 1.3f;
                // The X bits of a target pixel are undefined: the colour bits are compared.
                const uint32_t significant = target == Format::X8R8G8B8   ? 0x00FFFFFFu
                                             : target == Format::X1R5G5B5 ? 0x7FFFu
                                                                          : ~0u;
                std::vector<uint32_t> reference;
                for (KernelLevel level : {KernelLevel::Scalar, KernelLevel::Sse2, KernelLevel::Avx2}) {
                    if (level > BestKernelLevel())
                        continue;
                    ForceKernelLevel(level);
                    Image img(target, 64, 16);
                    std::mt19937 fill(static_cast<uint32_t>(round));
                    for (uint8_t& b : img.bytes)
                        b = static_cast<uint8_t>(fill());
                    DrawContext ctx;
                    ASSERT_TRUE(Prepare(ctx, Target(img.AsView()), &texture, st));
                    DrawStripQuad(ctx, V(x0, y0, u0, v0), V(x0 + w, y0, u1, v0), V(x0, y0 + h, u0, v1),
                                  V(x0 + w, y0 + h, u1, v1));
                    std::vector<uint32_t> pixels;
                    for (int y = 0; y < img.height; ++y)
                        for (int x = 0; x < img.width; ++x)
                            pixels.push_back(img.Get(x, y) & significant);
                    if (level == KernelLevel::Scalar)
                        reference = pixels;
                    else
                        EXPECT_TRUE(pixels == reference)
                            << "round " << round << " layout " << int(layout) << " target " << int(target)
                            << " width " << w << " level " << int(level);
                }
            }
    ForceKernelLevel(before);
}

TEST(RasterRect, GlyphsReachingPastTheTexturesEdgesGiveTheirTrianglesPixels) {
    // Quads of one texel a pixel, as glyphs are drawn, whose texel windows start before the
    // texture, inside it, at its last columns or rows, or past it: in every address mode, point
    // sampled and filtered at the texels' centres, the rectangle engine gives the pixels of the
    // quad's two triangles exactly.
    constexpr uint32_t kMirror = 2, kLinear = 2;
    const Format targets[] = {Format::R5G6B5, Format::X8R8G8B8};
    const int starts[] = {-9, -3, -1, 0, 2, 8, 11, 14, 16, 19};
    std::mt19937 rng(31);
    Image tex(Format::R5G6B5, 16, 8); // sizes of two's powers, as atlases have: exact coordinates
    for (int y = 0; y < tex.height; ++y)
        for (int x = 0; x < tex.width; ++x)
            tex.Set(x, y, static_cast<uint32_t>(rng()) & 0xFFFFu);
    int round = 0;
    for (Format target : targets)
        for (uint32_t mode : {kClamp, kWrap, kMirror, kBorder})
            for (uint32_t filter : {kPoint, kLinear})
                for (int start : starts) {
                    ++round;
                    const Texture texture(tex.AsView(), false, 0);
                    States st;
                    st.cullMode = kCullNone;
                    st.magFilter = st.minFilter = filter;
                    st.addressU = st.addressV = mode;
                    st.borderColor = 0x80C04020;
                    st.dither = round % 2 == 1;
                    const int w = 1 + round % 12, h = 7;
                    const float tw = static_cast<float>(tex.width), th = static_cast<float>(tex.height);
                    const float x0 = 4.5f, y0 = 2.5f; // pixel centres on texel centres
                    const float u0 = static_cast<float>(start) / tw, u1 = static_cast<float>(start + w) / tw;
                    const float v0 = static_cast<float>(start / 2) / th, v1 = static_cast<float>(start / 2 + h) / th;
                    const Vertex a = V(x0, y0, u0, v0), b = V(x0 + static_cast<float>(w), y0, u1, v0),
                                 c = V(x0, y0 + h, u0, v1), d = V(x0 + static_cast<float>(w), y0 + h, u1, v1);
                    Image quad(target, 24, 12), triangles(target, 24, 12);
                    DrawContext cq, ct;
                    ASSERT_TRUE(Prepare(cq, Target(quad.AsView()), &texture, st));
                    ASSERT_TRUE(Prepare(ct, Target(triangles.AsView()), &texture, st));
                    DrawStripQuad(cq, a, b, c, d);
                    DrawTriangle(ct, a, b, c);
                    DrawTriangle(ct, b, d, c);
                    EXPECT_TRUE(quad.bytes == triangles.bytes)
                        << "round " << round << " target " << int(target) << " mode " << mode << " filter " << filter
                        << " start " << start << " width " << w;
                }
}

// A quad that the rectangle engine writes whole asks what the target holds there (Underneath).
// Drawn over memory of garbage that is known to hold one pixel, it must give exactly the pixels it
// gives over memory that holds that pixel, inside the rectangle it names, and leave the rest; where
// it cannot do without the memory it asks ready() instead. Magnified sprites of a disc, its inverse
// and plain white, as copies, additions and squares added, with and without dither; one rectangle
// has more filtered rows than there is room for, so that other row paths take over part way down.
TEST(RasterRect, QuadsOverAKnownPixelGiveThePixelsDrawnOverIt) {
    constexpr uint32_t kSrcColor = 3, kLinear = 2;
    struct Known {
        uint32_t pixel = 0;
        int asked = 0, readied = 0;
        bool named = false; // ready() was given the rectangle
        Rect r;
    };
    auto known = [](void* self, const Rect& r, uint32_t& pixel) {
        Known& k = *static_cast<Known*>(self);
        ++k.asked;
        k.r = r;
        pixel = k.pixel;
        return true;
    };
    auto ready = [](void* self, const Rect* r) {
        Known& k = *static_cast<Known*>(self);
        ++k.readied;
        k.named = r != nullptr;
        if (r)
            k.r = *r;
    };
    struct Sprite {
        int texW, texH;
        float x0, y0, x1, y1;
    };
    const Sprite sprites[] = {{64, 64, 30.5f, 10.25f, 250.5f, 200.75f}, {64, 64, -40.f, 5.5f, 97.3f, 143.1f},
                              {256, 256, 0.f, 0.f, 4000.f, 150.f}};
    const Format targets[] = {Format::R5G6B5, Format::X8R8G8B8, Format::A8R8G8B8};
    const uint32_t blends[][2] = {{kOne, kZero}, {kOne, kOne}, {kSrcColor, kOne}};
    const uint32_t holds[] = {0xFF000000u, 0xFF081018u};
    int heldDraws = 0;
    for (const Sprite& sp : sprites)
        for (int look = 0; look < (sp.texH > 64 ? 1 : 3); ++look) {
            Image tex(Format::R5G6B5, sp.texW, sp.texH);
            for (int y = 0; y < sp.texH; ++y)
                for (int x = 0; x < sp.texW; ++x) {
                    const int dx = x - sp.texW / 2, dy = y - sp.texH / 2, d2 = dx * dx + dy * dy;
                    const int rim = sp.texW * 13 / 32;
                    uint32_t c = d2 < rim * rim ? 0xFFFF : d2 < (rim + 2) * (rim + 2) ? 0x8410 : 0;
                    if (sp.texH > 64)
                        c ^= static_cast<uint32_t>(y * 0x0841); // every row another
                    tex.Set(x, y, look == 0 ? c : look == 1 ? 0xFFFF - c : 0xFFFF);
                }
            const Texture t(tex.AsView());
            for (Format target : targets)
                for (const auto& blend : blends)
                    for (uint32_t hold : holds)
                        for (bool dither : {false, true}) {
                            States st;
                            st.cullMode = kCullNone;
                            st.magFilter = st.minFilter = kLinear;
                            st.addressU = st.addressV = kClamp;
                            st.alphaBlend = blend[1] != kZero;
                            st.srcBlend = blend[0];
                            st.destBlend = blend[1];
                            st.dither = dither;
                            const int w = sp.texH > 64 ? 4000 : 300, h = sp.texH > 64 ? 160 : 240;
                            Known k;
                            k.pixel = PackColor(target, hold);
                            Image plain(target, w, h), garbage(target, w, h);
                            for (int y = 0; y < h; ++y)
                                for (int x = 0; x < w; ++x) {
                                    plain.Set(x, y, k.pixel);
                                    garbage.Set(x, y, static_cast<uint32_t>((x * 2654435761u) ^ (y * 40503u)));
                                }
                            Image before = garbage;
                            DrawContext cp, cg;
                            ASSERT_TRUE(Prepare(cp, Target(plain.AsView()), &t, st));
                            ASSERT_TRUE(Prepare(cg, Target(garbage.AsView()), &t, st));
                            const Vertex q[4] = {V(sp.x0, sp.y0, 0, 0), V(sp.x1, sp.y0, 1, 0), V(sp.x0, sp.y1, 0, 1),
                                                 V(sp.x1, sp.y1, 1, 1)};
                            const Underneath under{&k, known, ready};
                            DrawStripQuad(cp, q[0], q[1], q[2], q[3]);
                            DrawStripQuad(cg, q[0], q[1], q[2], q[3], &under);
                            ASSERT_EQ(k.asked + k.readied, 1);
                            if (!k.asked) {
                                // The rectangle it names holds every pixel the draw changed.
                                ASSERT_TRUE(k.named);
                                for (int y = 0; y < h; ++y)
                                    for (int x = 0; x < w; ++x)
                                        if (garbage.Get(x, y) != before.Get(x, y)) {
                                            ASSERT_TRUE(x >= k.r.left && x < k.r.right && y >= k.r.top && y < k.r.bottom)
                                                << x << "," << y;
                                        }
                                continue;
                            }
                            ++heldDraws;
                            for (int y = 0; y < h; ++y)
                                for (int x = 0; x < w; ++x) {
                                    const bool inside = x >= k.r.left && x < k.r.right && y >= k.r.top && y < k.r.bottom;
                                    ASSERT_EQ(garbage.Get(x, y), inside ? plain.Get(x, y) : before.Get(x, y))
                                        << "look " << look << " format " << static_cast<int>(target) << " blend "
                                        << blend[0] << "/" << blend[1] << " dither " << dither << " at " << x << ","
                                        << y;
                                    if (!inside) {
                                        ASSERT_EQ(plain.Get(x, y), k.pixel) << x << "," << y;
                                    }
                                }
                        }
        }
    // Where the processor has the planes, the engine took the known pixel.
    if (ActiveKernelLevel() == KernelLevel::Avx2) {
        EXPECT_GT(heldDraws, 0);
    }
}
