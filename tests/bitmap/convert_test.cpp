// The conversions between bitmap layouts and the alpha conversions, on bitmaps laid over small
// buffers of the test, so every byte around them can be checked.
#include "bitmap/FConvertEx.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

// Bits per pixel and the width of each colour channel, in the order Buffer hands them to Wrap.
// Bits left over, such as the top four of 4-4-4, belong to no colour channel; the alpha tests
// place alpha there through a loss and a shift.
struct Layout {
    int32_t bpp;
    uint8_t r, g, b;
};
// An 8-bit pixel is a palette index, so it has no channel widths.
constexpr Layout k8{8, 0, 0, 0};
constexpr Layout k565{16, 5, 6, 5};
constexpr Layout k555{16, 5, 5, 5};
constexpr Layout k4444{16, 4, 4, 4};
constexpr Layout k24{24, 8, 8, 8};
constexpr Layout k888{32, 8, 8, 8};
constexpr Layout k32As565{32, 5, 6, 5}; // a 32-bit layout whose channels are not 8-8-8

// Memory for a bitmap of w x h with a guard of 0xCD bytes after every row and after the last.
struct Buffer {
    static constexpr int32_t kGuard = 8;
    // The bitmap points into this storage without owning it, so the vector must not be resized
    // after the constructor.
    std::vector<uint8_t> bytes;
    int32_t stride = 0;
    TFastDIB bitmap;
    Buffer(const Layout& l, int32_t w, int32_t h, uint8_t fill = 0) {
        // The guard makes the stride differ from the row's pixel bytes, and often leaves it no
        // multiple of 4: three 24-bit pixels give 9 + 8 = 17. A loop that assumes packed or padded
        // rows lands on the wrong bytes.
        stride = w * (l.bpp / 8) + kGuard;
        // The extra guard at the end means the last row is followed by 16 guard bytes, its own 8
        // and these 8.
        bytes.assign(size_t(stride) * size_t(h) + kGuard, 0xCD);
        // Clears the pixel bytes of each row to the fill and leaves the guards at 0xCD.
        for (int32_t y = 0; y < h; ++y)
            std::memset(bytes.data() + size_t(y) * size_t(stride), fill, size_t(w) * size_t(l.bpp / 8));
        bitmap.Wrap(bytes.data(), stride, w, h, l.bpp, l.r, l.g, l.b);
    }
    // Gives the raw pixel in the low bytes, with the bytes a narrower depth lacks left at zero.
    // The copy goes through memcpy because a pixel may start at an unaligned address, as 24-bit
    // ones do.
    uint32_t Pixel(int32_t x, int32_t y) const {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + size_t(y) * size_t(stride) + size_t(x) * size_t(bitmap.Bpp / 8),
                    size_t(bitmap.Bpp / 8));
        return v;
    }
    // Stores the low Bpp / 8 bytes of the value, so 0xAB302010 written to a 24-bit bitmap becomes
    // 0x302010 and the neighbouring pixel stays untouched.
    void SetPixel(int32_t x, int32_t y, uint32_t v) {
        std::memcpy(bytes.data() + size_t(y) * size_t(stride) + size_t(x) * size_t(bitmap.Bpp / 8), &v,
                    size_t(bitmap.Bpp / 8));
    }
    // Every guard byte still 0xCD.
    bool GuardsIntact() const {
        const int32_t rowBytes = stride - kGuard;
        // The remainder finds the guard after each row. The tail needs its own test, since it
        // begins where another row would: at 3 x 2 in 24 bits the size is 42 and the tail starts
        // at 34, where 34 % 17 is 0 and looks like pixel data.
        for (size_t i = 0; i < bytes.size(); ++i)
            if (int32_t(i % size_t(stride)) >= rowBytes || i >= bytes.size() - kGuard)
                if (bytes[i] != 0xCD)
                    return false;
        return true;
    }
};

TEST(ConvertBitmap, EveryPairOfTheDispatcher) {
    // Reducing a channel drops its low bits: green 128 becomes 128 >> 2 = 32 in 5-6-5, which is
    // 0x0400. Widening fills the low bits with ones: 0x8410 has channels 16, 32, 16 and becomes
    // 0x87, 0x83, 0x87. Zero therefore widens to 0x070307 at 24 bits, while the 32-bit destination
    // keeps it zero. The value before shows what happens to the top byte: 24 to 8-8-8 keeps 0xEE,
    // palette and 16-bit sources clear it.
    struct Case {
        const char* name;
        Layout dst, src;
        uint32_t source;   // raw source pixel; for 8 bits the index 1, whose palette entry is `entry`
        uint32_t entry;    // PaletteEntry value of index 1
        uint32_t before;   // destination pixel before the conversion
        uint32_t expected; // destination pixel after
    } const cases[] = {
        {"565 <- 8 white", k565, k8, 1, PaletteEntry(255, 255, 255), 0, 0xFFFF},
        {"565 <- 8 green 128", k565, k8, 1, PaletteEntry(0, 128, 0), 0, 0x0400},
        {"555 <- 8 white", k555, k8, 1, PaletteEntry(255, 255, 255), 0, 0x7FFF},
        {"555 <- 8 green 128", k555, k8, 1, PaletteEntry(0, 128, 0), 0, 0x0200},
        {"565 <- 555 white", k565, k555, 0x7FFF, 0, 0, 0xFFFF},
        {"565 <- 555 zero widens to 7, 7, 7", k565, k555, 0, 0, 0, 0x0020},
        {"555 <- 565 0x8410", k555, k565, 0x8410, 0, 0, 0x4210},
        {"565 <- 24", k565, k24, 0x302010, 0, 0, 0x3102},
        {"565 <- 32 ignores the top byte", k565, k888, 0xAB302010, 0, 0, 0x3102},
        {"4444 <- 32 leaves alpha 0", k4444, k888, 0xFF302010, 0, 0xFFFF, 0x0321},
        {"24 <- 8", k24, k8, 1, PaletteEntry(1, 2, 3), 0, 0x010203},
        {"24 <- 565 0x8410", k24, k565, 0x8410, 0, 0, 0x878387},
        {"24 <- 565 zero", k24, k565, 0, 0, 0, 0x070307},
        {"24 <- 24", k24, k24, 0x302010, 0, 0, 0x302010},
        {"24 <- 32 8-8-8 drops the top byte", k24, k888, 0xAB302010, 0, 0, 0x302010},
        {"24 <- 32 of other widths widens", k24, k32As565, 0x8410, 0, 0, 0x878387},
        {"32 <- 8 white", k888, k8, 1, PaletteEntry(255, 255, 255), 0xEE000000, 0x00FFFFFF},
        {"32 <- 8 green 128", k888, k8, 1, PaletteEntry(0, 128, 0), 0xEE000000, 0x00008000},
        {"32 <- 565 0x8410", k888, k565, 0x8410, 0, 0xEE000000, 0x00878387},
        {"32 <- 565 zero stays zero", k888, k565, 0, 0, 0xEE000000, 0},
        {"32 8-8-8 <- 24 keeps the top byte", k888, k24, 0x302010, 0, 0xEE000000, 0xEE302010},
        {"32 of other widths <- 24 reduces", k32As565, k24, 0x302010, 0, 0xEE000000, 0x3102},
        {"32 <- 32 equal widths copies the top byte", k888, k888, 0xAB302010, 0, 0, 0xAB302010},
        {"32 <- 32 other widths", k32As565, k888, 0xAB302010, 0, 0xEE000000, 0x3102},
        {"8 <- 24 writes nothing", k8, k24, 0x302010, 0, 0x5A, 0x5A},
        {"8 <- 8 writes nothing", k8, k8, 1, 0, 0x5A, 0x5A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer src(c.src, 3, 2), dst(c.dst, 3, 2);
        // Set for every source, but it matters just for 8-bit ones, whose pixel value 1 selects
        // this entry.
        src.bitmap.SetColor(1, c.entry);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x) {
                src.SetPixel(x, y, c.source);
                // A start value unlike the result tells a written pixel from a skipped one, and
                // shows which bits are kept.
                dst.SetPixel(x, y, c.before);
            }
        ConvertBitmap(src.bitmap, dst.bitmap);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                EXPECT_EQ(dst.Pixel(x, y), c.expected) << x << "," << y;
        EXPECT_TRUE(dst.GuardsIntact());
    }
}

// Rows go in memory order, each stepped by its own stride; every pixel has its own value.
TEST(ConvertBitmap, WalksRowsByTheirOwnStrides) {
    // The strides are 15 + 8 = 23 and 20 + 8 = 28, so using one for both bitmaps would shift the
    // rows after the first. Row, column and a constant fill the three channels; pixel (4, 2) is
    // 0x030507.
    Buffer src(k24, 5, 3), dst(k888, 5, 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            src.SetPixel(x, y, uint32_t(0x10000 * (y + 1) + 0x100 * (x + 1) + 7));
    ConvertBitmap(src.bitmap, dst.bitmap);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(dst.Pixel(x, y), uint32_t(0x10000 * (y + 1) + 0x100 * (x + 1) + 7)) << x << "," << y;
    EXPECT_TRUE(dst.GuardsIntact());
}

// Callers convert between bitmaps of equal size; one that does not gets the overlap converted and
// nothing outside either bitmap touched.
TEST(ConvertBitmap, ConvertsOnlyTheOverlap) {
    struct Case {
        const char* name;
        int32_t sw, sh, dw, dh;
    } const cases[] = {
        {"destination smaller", 5, 4, 2, 3},
        {"destination narrower, taller", 5, 2, 3, 4},
        {"source smaller", 2, 2, 4, 3},
    };
    // White is nonzero in all three destination layouts and the destination starts at zero, so a
    // nonzero pixel means a converted one.
    for (const Layout& dstLayout : {k565, k24, k888}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Buffer src(k8, c.sw, c.sh, 1), dst(dstLayout, c.dw, c.dh);
            src.bitmap.SetColor(1, PaletteEntry(255, 255, 255));
            ConvertBitmap(src.bitmap, dst.bitmap);
            for (int32_t y = 0; y < c.dh; ++y)
                for (int32_t x = 0; x < c.dw; ++x) {
                    // With a 5 x 2 source and a 3 x 4 destination, rows 2 and 3 must stay zero.
                    // With 2 x 2 into 4 x 3, four of the twelve pixels change.
                    const bool inside = x < c.sw && y < c.sh;
                    EXPECT_EQ(dst.Pixel(x, y) != 0, inside) << dstLayout.bpp << ": " << x << "," << y;
                }
            EXPECT_TRUE(dst.GuardsIntact());
        }
    }
}

TEST(ConvertBitmap, EmptyBitmapsWriteNothing) {
    Buffer dst(k888, 2, 2, 0x11);
    TFastDIB empty;
    ConvertBitmap(empty, dst.bitmap);
    // Both calls run before the pixel is checked, so the one check covers both.
    ConvertWithSourceAlpha(empty, dst.bitmap, 0, 24);
    EXPECT_EQ(dst.Pixel(0, 0), 0x11111111u);
    Buffer src(k888, 2, 2, 0x22);
    // Now the destination is the empty one; the call must not give it a size or memory.
    ConvertBitmap(src.bitmap, empty);
    EXPECT_TRUE(empty.Empty());
}

TEST(ConvertWithAlphaBitmap, AlphaFromThePaletteAt16BitsAndFromThePixelAt32) {
    TFastDIB grey; // the gradient copy to gives a grey alpha bitmap: entry j is j - 1
    const uint32_t stops[2] = {PaletteEntry(0, 0, 0), PaletteEntry(255, 255, 255)};
    grey.FillColors(0, 255, stops, 2);
    // The grey cases below depend on this offset of one, so the test stops here if the gradient
    // differs.
    ASSERT_EQ(grey.Colors[16].rgbRed, 15);

    // At 16 bits the alpha is the red of the palette entry, reduced and shifted. Grey alpha 16 has
    // red 15, and 15 >> 4 is 0, giving 0x0FFF; the raw 16 would give 0x1FFF. At 32 bits the alpha
    // byte is used directly: 200 gives 0xC8 in the top byte, where the grey entry would give 199,
    // or 0xC7.
    struct Case {
        const char* name;
        Layout dst;
        uint8_t alphaLoss, alphaShift;
        bool greyPalette; // else the alpha palette is all zero but entry 255 (red 255)
        uint8_t alpha;
        uint32_t expected;
    } const cases[] = {
        {"4444, alpha 255 with red 255", k4444, 4, 12, false, 255, 0xFFFF},
        {"4444, grey alpha 16 has red 15", k4444, 4, 12, true, 16, 0x0FFF},
        {"4444, alpha looked up in the palette", k4444, 4, 12, false, 200, 0x0FFF},
        {"1555, alpha 255", k555, 7, 15, false, 255, 0xFFFF},
        {"32-bit takes the pixel itself", k888, 0, 24, false, 16, 0x10FFFFFF},
        {"32-bit, grey palette not used", k888, 0, 24, true, 200, 0xC8FFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fill bytes are indices: 7 selects the white entry of the source's own palette, and
        // the case's alpha fills the other bitmap.
        Buffer src(k8, 3, 2, 7), alpha(k8, 3, 2, c.alpha), dst(c.dst, 3, 2);
        src.bitmap.SetColor(7, PaletteEntry(255, 255, 255));
        if (c.greyPalette)
            std::memcpy(alpha.bitmap.Colors, grey.Colors, sizeof(grey.Colors));
        else
            alpha.bitmap.SetColor(255, PaletteEntry(255, 0, 0));
        ConvertWithAlphaBitmap(src.bitmap, alpha.bitmap, dst.bitmap, c.alphaLoss, c.alphaShift);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                EXPECT_EQ(dst.Pixel(x, y), c.expected) << x << "," << y;
        EXPECT_TRUE(dst.GuardsIntact());
    }
}

TEST(ConvertWithAlphaBitmap, WalksTheAlphaBitmapByItsOwnStrideAndOnlyItsOverlap) {
    // The source stride is 12 and the alpha stride below is 11, so stepping both by the same
    // amount would read wrong alphas from row 1 on.
    Buffer src(k8, 4, 3, 1), dst(k888, 4, 3);
    src.bitmap.SetColor(1, PaletteEntry(0, 0, 255));
    Buffer alpha(k8, 3, 2); // smaller than the source
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            alpha.SetPixel(x, y, uint32_t(16 * y + x + 1));
    ConvertWithAlphaBitmap(src.bitmap, alpha.bitmap, dst.bitmap, 0, 24);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            // Pixel (2, 1) has alpha 16 + 2 + 1 = 19 and must be 0x130000FF. Where the alpha
            // bitmap has no pixel, the colour is not written either, so the destination stays 0
            // although the source is blue there.
            const uint32_t expected = x < 3 && y < 2 ? (uint32_t(16 * y + x + 1) << 24) | 0xFF : 0;
            EXPECT_EQ(dst.Pixel(x, y), expected) << x << "," << y;
        }
    EXPECT_TRUE(dst.GuardsIntact());
}

TEST(ConvertWithAlphaBitmap, OtherDepthsWriteNothing) {
    // First a 24-bit destination, then a 24-bit source; either one makes the call leave the
    // prefilled bytes alone.
    Buffer src(k8, 2, 2, 1), alpha(k8, 2, 2, 255), dst24(k24, 2, 2, 0x5A);
    ConvertWithAlphaBitmap(src.bitmap, alpha.bitmap, dst24.bitmap, 0, 24);
    EXPECT_EQ(dst24.Pixel(1, 1), 0x5A5A5Au);
    Buffer src24(k24, 2, 2, 1), dst(k888, 2, 2, 0x5A);
    ConvertWithAlphaBitmap(src24.bitmap, alpha.bitmap, dst.bitmap, 0, 24);
    EXPECT_EQ(dst.Pixel(1, 1), 0x5A5A5A5Au);
}

TEST(ConvertWithSourceAlpha, TopByteBecomesTheAlphaChannel) {
    // The alpha is (top byte >> loss) << shift: 0x80 >> 4 is 8, giving 0x8321. With a loss of 7
    // just the top bit survives, so 0x7F gives 0 and the alpha bit already set in the destination
    // must be cleared. Between equal 32-bit widths the loss and shift have no effect, which the
    // case shows by passing 4 and 12.
    struct Case {
        const char* name;
        Layout dst;
        uint8_t alphaLoss, alphaShift;
        uint32_t source, before, expected;
    } const cases[] = {
        {"4444", k4444, 4, 12, 0x80302010, 0, 0x8321},
        {"1555 with alpha above half", k555, 7, 15, 0x80FFFFFF, 0, 0xFFFF},
        {"1555 with alpha below half", k555, 7, 15, 0x7FFFFFFF, 0xFFFF, 0x7FFF},
        {"32-bit of equal widths copies the pixel", k888, 4, 12, 0x80302010, 0, 0x80302010},
        {"32-bit of other widths", k32As565, 0, 24, 0x80302010, 0, 0x80003102},
        {"24-bit writes nothing", k24, 0, 24, 0x80302010, 0x5A5A5A, 0x5A5A5A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer src(k888, 3, 2), dst(c.dst, 3, 2);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x) {
                src.SetPixel(x, y, c.source);
                dst.SetPixel(x, y, c.before);
            }
        ConvertWithSourceAlpha(src.bitmap, dst.bitmap, c.alphaLoss, c.alphaShift);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                EXPECT_EQ(dst.Pixel(x, y), c.expected) << x << "," << y;
        EXPECT_TRUE(dst.GuardsIntact());
    }
}

TEST(ConvertWithSourceAlpha, ConvertsOnlyTheOverlap) {
    // A third pixel in a row or a fourth row would fall on guard bytes, so the guard check catches
    // an overrun in either direction.
    Buffer src(k888, 4, 4, 0xFF), dst(k4444, 2, 3);
    ConvertWithSourceAlpha(src.bitmap, dst.bitmap, 4, 12);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 2; ++x)
            EXPECT_EQ(dst.Pixel(x, y), 0xFFFFu);
    EXPECT_TRUE(dst.GuardsIntact());
}

} // namespace

namespace {

// Large images take other loops (two pixels per lookup into 16 bits, flat stretches at once);
// every pixel must still be its palette entry, the row tails included.
TEST(ConvertBitmap, LargeImagesConvertLikeSmallOnes) {
    // 515 x 260 is 133,900 pixels against 131,072, and each row has 3 pixels left over after
    // groups of 8.
    constexpr int32_t w = 515, h = 260; // above 128 K pixels, rows not a multiple of 8
    Buffer src(k8, w, h);
    // The three channels follow different formulas, so swapped channels or a neighbouring index
    // show up as a wrong colour.
    for (int i = 0; i < 256; ++i)
        src.bitmap.SetColor(i, PaletteEntry(uint8_t(i * 37), uint8_t(255 - i), uint8_t(i * 11 + 5)));
    // Columns 504 to 514 lie in a flat stretch, so each row ends inside one, and its index changes
    // from row to row.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            // Stretches of one index (flat areas take their own path) between scattered ones.
            src.SetPixel(x, y, (x / 24) % 2 ? uint32_t(y & 255) : uint32_t((x * 7 + y * 13) & 255));
    for (const Layout& l : {k565, k555, k4444, k888}) {
        SCOPED_TRACE(l.bpp);
        Buffer dst(l, w, h);
        ConvertBitmap(src.bitmap, dst.bitmap);
        const TFastDIB& d = dst.bitmap;
        // Ends both loops after the first wrong pixel, so that a broken loop does not report
        // thousands of failures.
        bool same = true;
        for (int32_t y = 0; y < h && same; ++y)
            for (int32_t x = 0; x < w && same; ++x) {
                const RGBQUAD& q = src.bitmap.Colors[src.Pixel(x, y)];
                // Computed from the destination's own losses and shifts, so one formula serves all
                // four layouts. Index 1 has colour 37, 254, 16; in 5-6-5 that is 4, 63, 2, or
                // 0x27E2. Bits outside the colour channels are expected to be zero.
                const uint32_t expected = (uint32_t(q.rgbRed >> d.RedLoss) << d.RedShift) |
                                          (uint32_t(q.rgbGreen >> d.GreenLoss) << d.GreenShift) |
                                          (uint32_t(q.rgbBlue >> d.BlueLoss) << d.BlueShift);
                same = dst.Pixel(x, y) == expected;
                EXPECT_EQ(dst.Pixel(x, y), expected) << x << "," << y;
            }
        EXPECT_TRUE(dst.GuardsIntact());
    }
}

} // namespace
