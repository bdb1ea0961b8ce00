// The blit library on its own views: fills of every pixel size at every start column and width
// (against a pixel-by-pixel reference, neighbours untouched) and of long blocks of whole rows,
// conversion between colour layouts (narrow channels to the nearest 8-bit level, alpha opaque from
// a layout without it, unused bits zero), colour-key ranges on either side, nearest stretching, a
// bottom-up view, conversions to and from palette indices, and the coverage blend of text into
// every layout it takes.
#include "platform/raster/Blit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace vx::raster;

uint32_t ReadPixel(const View& v, int32_t x, int32_t y) {
    uint32_t p = 0;
    std::memcpy(&p, v.At(x, y), v.layout.bytes);
    return p;
}

void WritePixel(const View& v, int32_t x, int32_t y, uint32_t p) { std::memcpy(v.At(x, y), &p, v.layout.bytes); }

// Palette entries as GDI's colour table holds them: blue, green, red, unused.
struct Entries {
    std::vector<uint8_t> bytes;
    explicit Entries(std::initializer_list<uint32_t> rgb) {
        for (uint32_t c : rgb)
            bytes.insert(bytes.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0x5A});
    }
    Palette AsPalette() const { return Palette{bytes.data(), uint32_t(bytes.size() / 4)}; }
};

struct Image {
    std::vector<uint8_t> memory;
    View view;
    Image(uint32_t w, uint32_t h, const Layout& l, uint8_t fill = 0xA5) {
        memory.assign(size_t(w) * h * l.bytes, fill);
        view = View{memory.data(), int32_t(w * l.bytes), w, h, l};
    }
};

TEST(Blit, FillOfEverySizeStartAndWidthTouchesOnlyTheRectangle) {
    const Layout layouts[] = {layouts::kIndex8, layouts::kRgb565, layouts::kRgb888, layouts::kArgb8888};
    // Values of one repeated byte take memset, over whole rows one for the block (width 48).
    const uint32_t values[] = {0x89ABCDEFu, 0x5A5A5A5Au, 0u};
    for (const Layout& l : layouts)
        for (const uint32_t full : values) {
            const uint32_t value = full & l.AllBits();
            for (int32_t left = 0; left < 5; ++left) {
                for (int32_t w = 0; w <= (left == 0 ? 48 : 37); ++w) {
                    Image img(48, 3, l);
                    Fill(img.view, Rect{left, 1, left + w, 3}, value);
                    SCOPED_TRACE(testing::Message() << "bytes " << int(l.bytes) << " value " << std::hex << value
                                                    << std::dec << " left " << left << " width " << w);
                    for (int32_t y = 0; y < 3; ++y)
                        for (int32_t x = 0; x < 48; ++x) {
                            const bool inside = y >= 1 && x >= left && x < left + w;
                            const uint32_t untouched = 0xA5A5A5A5u & l.AllBits();
                            ASSERT_EQ(ReadPixel(img.view, x, y), inside ? value : untouched) << "at " << x << "," << y;
                        }
                }
            }
        }
}

// Whole rows of 2- and 4-byte pixels are one block, which from 8 KiB on goes by the CPU's string
// store: every pixel of the block is the value, from starts of every alignment to ends that leave
// 0 to 6 bytes past the last whole 8, and the rows around it are untouched.
TEST(Blit, FillOfALongBlockOfRowsReachesExactlyItsPixels) {
    struct Case {
        Layout layout;
        int32_t width, top, rows;
    } cases[] = {
        {layouts::kRgb565, 1024, 0, 4},   // 8 KiB exactly
        {layouts::kRgb565, 1021, 1, 5},   // 2 bytes past the last 8, from a start 2 past a multiple of 8
        {layouts::kRgb565, 1022, 1, 5},   // 4 past
        {layouts::kRgb565, 1023, 3, 5},   // 6 past
        {layouts::kRgb565, 1023, 1, 4},   // just under 8 KiB: the loop
        {layouts::kArgb8888, 1024, 0, 2}, // 8 KiB exactly
        {layouts::kArgb8888, 1023, 1, 3}, // 4 past, from a start 4 past a multiple of 8
        {layouts::kArgb8888, 3001, 2, 1}, // one row
    };
    for (const Case& c : cases) {
        const uint32_t value = 0x89ABCDEFu & c.layout.AllBits();
        const uint32_t untouched = 0xA5A5A5A5u & c.layout.AllBits();
        const int32_t height = c.top + c.rows + 1;
        Image img(uint32_t(c.width), uint32_t(height), c.layout);
        Fill(img.view, Rect{0, c.top, c.width, c.top + c.rows}, value);
        SCOPED_TRACE(testing::Message() << "bytes " << int(c.layout.bytes) << " width " << c.width << " rows "
                                        << c.top << " to " << c.top + c.rows);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < c.width; ++x) {
                const bool inside = y >= c.top && y < c.top + c.rows;
                ASSERT_EQ(ReadPixel(img.view, x, y), inside ? value : untouched) << "at " << x << "," << y;
            }
    }
}

TEST(Blit, ConversionWidensToTheNearestLevelAndKeepsAlphaApart) {
    struct Case {
        Layout from, to;
        uint32_t in, out;
    } cases[] = {
        {layouts::kRgb565, layouts::kXrgb8888, 28u << 11 | 56u << 5 | 1u, 0x00E6E308u},   // 230, 227, 8
        {layouts::kRgb565, layouts::kXrgb8888, 0xFFFFu, 0x00FFFFFFu},
        {layouts::kRgb565, layouts::kArgb8888, 0x0000u, 0xFF000000u},                       // opaque
        {layouts::kXrgb8888, layouts::kRgb565, 0x12E6E30Fu, 28u << 11 | 56u << 5 | 1u},    // top bits
        {layouts::kXrgb8888, layouts::kArgb8888, 0x00123456u, 0xFF123456u},
        {layouts::kArgb8888, layouts::kXrgb8888, 0x7F123456u, 0x00123456u},                 // unused byte 0
        {layouts::kXrgb1555, layouts::kRgb565, 0xFFFFu, 0xFFFFu},                           // X bit dropped
        {layouts::kRgb565, layouts::kXrgb1555, 0xFFFFu, 0x7FFFu},
        {layouts::kXrgb8888, layouts::kRgb888, 0xAB123456u, 0x00123456u},
    };
    for (const Case& c : cases) {
        Conversion conv;
        ASSERT_TRUE(MakeConversion(c.from, c.to, conv));
        EXPECT_EQ(conv.Convert(c.in), c.out) << std::hex << c.in;
    }
    // GDI's rule: narrow channels repeat their bits, 8 bits scale into a wider channel.
    const Layout x2r10g10b10{Layout::Kind::Rgb, 4, 0x3FF00000, 0x000FFC00, 0x000003FF, 0};
    const Case repeat[] = {
        {layouts::kRgb565, layouts::kXrgb8888, 28u << 11 | 56u << 5 | 1u, 0x00E7E308u}, // 231, 227, 8
        {layouts::kXrgb8888, x2r10g10b10, 0x00FF8000u, 0x3FF00000u | (513u << 10)},
        {x2r10g10b10, layouts::kXrgb8888, 0x3FF00000u | (513u << 10) | 3u, 0x00FF8000u},
    };
    for (const Case& c : repeat) {
        Conversion conv;
        ASSERT_TRUE(MakeConversion(c.from, c.to, conv, ChannelRule::Repeat));
        EXPECT_EQ(conv.Convert(c.in), c.out) << std::hex << c.in;
    }
    Conversion conv;
    EXPECT_FALSE(MakeConversion(layouts::kIndex8, layouts::kXrgb8888, conv));
    EXPECT_FALSE(MakeConversion(layouts::kRgb565, layouts::kIndex8, conv));
}

TEST(Blit, KeyRangesOnEitherSideAndAcrossLayouts) {
    // Source row 50..57, destination row 0..7 (16-bit); a source key takes 52..54, a
    // destination key 2..4, both as ranges.
    struct Case {
        KeyUse use;
        uint32_t low, high;
        uint32_t expected[8];
    } cases[] = {
        {KeyUse::Source, 52, 54, {50, 51, 2, 3, 4, 55, 56, 57}},
        {KeyUse::Destination, 2, 4, {0, 1, 52, 53, 54, 5, 6, 7}},
        {KeyUse::None, 0, 0, {50, 51, 52, 53, 54, 55, 56, 57}},
    };
    for (const Case& c : cases) {
        Image src(8, 1, layouts::kRgb565), dst(8, 1, layouts::kRgb565);
        for (int32_t x = 0; x < 8; ++x) {
            WritePixel(src.view, x, 0, uint32_t(50 + x));
            WritePixel(dst.view, x, 0, uint32_t(x));
        }
        Copy(dst.view, Rect{0, 0, 8, 1}, Rect{0, 0, 8, 1}, src.view, Rect{0, 0, 8, 1},
             Key{c.use, c.low, c.high, 0xFFFF});
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(ReadPixel(dst.view, x, 0), c.expected[x]) << "key use " << int(c.use) << " x " << x;
    }
    // A key compares the colour bits only: an XRGB source whose unused byte varies is still keyed,
    // and the converted pixels that pass are opaque.
    Image src(2, 1, layouts::kXrgb8888), dst(2, 1, layouts::kArgb8888, 0);
    WritePixel(src.view, 0, 0, 0x55FF00FFu);
    WritePixel(src.view, 1, 0, 0x55123456u);
    Conversion conv;
    ASSERT_TRUE(MakeConversion(src.view.layout, dst.view.layout, conv));
    Copy(dst.view, Rect{0, 0, 2, 1}, Rect{0, 0, 2, 1}, src.view, Rect{0, 0, 2, 1},
         Key{KeyUse::Source, 0xFF00FF, 0xFF00FF, layouts::kXrgb8888.KeyBits()}, &conv);
    EXPECT_EQ(ReadPixel(dst.view, 0, 0), 0u);
    EXPECT_EQ(ReadPixel(dst.view, 1, 0), 0xFF123456u);
}

TEST(Blit, StretchPicksTheNearestPixelAndClipsWithoutShifting) {
    // 3 x 1 source to 7 x 1: 16.16 steps of 3/7 from half a step in.
    Image src(3, 1, layouts::kXrgb8888), dst(7, 1, layouts::kXrgb8888, 0);
    for (int32_t x = 0; x < 3; ++x)
        WritePixel(src.view, x, 0, uint32_t(10 + x));
    const uint32_t whole[7] = {10, 10, 11, 11, 11, 12, 12};
    Copy(dst.view, Rect{0, 0, 7, 1}, Rect{0, 0, 7, 1}, src.view, Rect{0, 0, 3, 1}, Key{});
    for (int32_t x = 0; x < 7; ++x)
        EXPECT_EQ(ReadPixel(dst.view, x, 0), whole[x]) << x;
    // Clipped to columns 2..4: the same pixels there, nothing elsewhere.
    Image clipped(7, 1, layouts::kXrgb8888, 0);
    Copy(clipped.view, Rect{0, 0, 7, 1}, Rect{2, 0, 5, 1}, src.view, Rect{0, 0, 3, 1}, Key{});
    for (int32_t x = 0; x < 7; ++x)
        EXPECT_EQ(ReadPixel(clipped.view, x, 0), x >= 2 && x < 5 ? whole[x] : 0u) << x;
}

TEST(Blit, BottomUpViewCopiesRowsInPictureOrder) {
    // Memory holds row 2 first; the view starts at the last row with a negative pitch.
    std::vector<uint8_t> memory(3 * 4 * 4);
    View bottomUp{memory.data() + 2 * 16, -16, 4, 3, layouts::kXrgb8888};
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            WritePixel(bottomUp, x, y, uint32_t(y * 10 + x));
    Image top(4, 3, layouts::kXrgb8888, 0);
    Copy(top.view, Rect{0, 0, 4, 3}, Rect{0, 0, 4, 3}, bottomUp, Rect{0, 0, 4, 3}, Key{});
    uint32_t first = 0;
    std::memcpy(&first, memory.data(), 4);
    EXPECT_EQ(first, 20u); // memory's first row is the picture's last
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(ReadPixel(top.view, x, y), uint32_t(y * 10 + x));
    Fill(bottomUp, Rect{0, 0, 4, 1}, 7);
    std::memcpy(&first, memory.data() + 2 * 16, 4);
    EXPECT_EQ(first, 7u);
}

TEST(Blit, OverlappingCopiesWithinOneImageOfEitherRowOrder) {
    // A 6 x 6 image, top-down and bottom-up, moved by every offset of up to two pixels each way:
    // the result is what a copy from an untouched snapshot gives.
    for (const bool bottomUp : {false, true}) {
        for (int32_t dy = -2; dy <= 2; ++dy) {
            for (int32_t dx = -2; dx <= 2; ++dx) {
                std::vector<uint8_t> memory(6 * 6 * 4);
                const View v{memory.data() + (bottomUp ? 5 * 24 : 0), bottomUp ? -24 : 24, 6, 6, layouts::kXrgb8888};
                for (int32_t y = 0; y < 6; ++y)
                    for (int32_t x = 0; x < 6; ++x)
                        WritePixel(v, x, y, uint32_t(y * 16 + x));
                const std::vector<uint8_t> before = memory;
                const View snapshot{const_cast<uint8_t*>(before.data()) + (bottomUp ? 5 * 24 : 0), v.pitch, 6, 6,
                                    v.layout};
                const Rect to{2 + dx, 2 + dy, 4 + dx, 4 + dy};
                const Rect from{2, 2, 4, 4};
                Copy(v, to, to, v, from, Key{});
                SCOPED_TRACE(testing::Message() << (bottomUp ? "bottom-up" : "top-down") << " by " << dx << "," << dy);
                for (int32_t y = 0; y < 6; ++y)
                    for (int32_t x = 0; x < 6; ++x) {
                        const bool inside = x >= to.left && x < to.right && y >= to.top && y < to.bottom;
                        const uint32_t want = inside ? ReadPixel(snapshot, x - dx, y - dy) : ReadPixel(snapshot, x, y);
                        ASSERT_EQ(ReadPixel(v, x, y), want) << "at " << x << "," << y;
                    }
            }
        }
    }
}

TEST(Blit, PaletteIndicesConvertThroughTheirEntries) {
    // Entries 1 and 3 are equally near to grey 0x808080: the lower index wins.
    const Entries from{0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x7F7F7F};
    const Entries to{0x101010, 0x7F7F7F, 0xF0F0F0, 0x818181, 0xFF0000};
    const Palette pf = from.AsPalette(), pt = to.AsPalette();
    struct Case {
        const char* name;
        Layout fromLayout, toLayout;
        const Palette *fromPalette, *toPalette;
        uint32_t in, out;
    } cases[] = {
        {"index to 565", layouts::kIndex8, layouts::kRgb565, &pf, nullptr, 1, 0xF800},
        {"index to XRGB, unused byte 0", layouts::kIndex8, layouts::kXrgb8888, &pf, nullptr, 4, 0x007F7F7F},
        {"index to ARGB, opaque", layouts::kIndex8, layouts::kArgb8888, &pf, nullptr, 2, 0xFF00FF00},
        {"index to 24 bits", layouts::kIndex8, layouts::kRgb888, &pf, nullptr, 3, 0x0000FF},
        {"index beyond the table reads black", layouts::kIndex8, layouts::kRgb565, &pf, nullptr, 200, 0},
        {"24 bits to the nearest index", layouts::kRgb888, layouts::kIndex8, nullptr, &pt, 0xEE0A0A, 4},
        {"equals take the lowest index", layouts::kXrgb8888, layouts::kIndex8, nullptr, &pt, 0xFF808080, 1},
        {"565 widens before the search", layouts::kRgb565, layouts::kIndex8, nullptr, &pt, 0xFFFF, 2},
        {"index to index", layouts::kIndex8, layouts::kIndex8, &pf, &pt, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Conversion conv;
        ASSERT_TRUE(MakeConversion(c.fromLayout, c.toLayout, conv, ChannelRule::Repeat, c.fromPalette, c.toPalette));
        EXPECT_EQ(conv.Convert(c.in), c.out);
        // The copy's own loop (with its cache of nearest entries) gives the same pixel.
        Image src(1, 1, c.fromLayout, 0), dst(1, 1, c.toLayout, 0);
        WritePixel(src.view, 0, 0, c.in & c.fromLayout.AllBits());
        Copy(dst.view, Rect{0, 0, 1, 1}, Rect{0, 0, 1, 1}, src.view, Rect{0, 0, 1, 1}, Key{}, &conv);
        EXPECT_EQ(ReadPixel(dst.view, 0, 0), c.out);
    }
    Conversion conv;
    EXPECT_FALSE(MakeConversion(layouts::kIndex8, layouts::kRgb565, conv, ChannelRule::Repeat, nullptr, &pt));
    EXPECT_FALSE(MakeConversion(layouts::kRgb565, layouts::kIndex8, conv, ChannelRule::Repeat, &pf, nullptr));
}

TEST(Blit, CopyIntoIndicesFindsTheNearestEntryForEveryColour) {
    // 4096 colours through the copy's cache (slots shared by many colours), stretched and keyed.
    std::vector<uint8_t> table;
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t c = (i * 2654435761u) >> 8;
        table.insert(table.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
    }
    const Palette palette{table.data(), 256};
    Image src(64, 64, layouts::kXrgb8888, 0), dst(128, 64, layouts::kIndex8, 7);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            WritePixel(src.view, x, y, ((uint32_t(x) * 4u) << 16) | ((uint32_t(y) * 4u) << 8) | uint32_t(x ^ y) * 4u);
    Conversion conv;
    ASSERT_TRUE(MakeConversion(src.view.layout, dst.view.layout, conv, ChannelRule::Repeat, nullptr, &palette));
    const uint32_t keyed = 0x040400; // the colour of (1, 1)
    Copy(dst.view, Rect{0, 0, 128, 64}, Rect{0, 0, 128, 64}, src.view, Rect{0, 0, 64, 64},
         Key{KeyUse::Source, keyed, keyed, 0xFFFFFF}, &conv);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 128; ++x) {
            const uint32_t c = ReadPixel(src.view, x / 2, y);
            ASSERT_EQ(ReadPixel(dst.view, x, y), c == keyed ? 7u : palette.Nearest(c)) << "at " << x << "," << y;
        }
}

TEST(Blit, CoverageBlendIntoEveryLayoutItTakes) {
    // Coverage 0, 128 and 255 over three pixels of a one-row view, the colour 0x00FF40 over a
    // pixel of 0x8040C0 (in each layout's own terms).
    const Entries greys{0x000000, 0x404040, 0x808080, 0xC0C0C0, 0x40C060, 0x40FF60};
    const Palette palette = greys.AsPalette();
    uint8_t bytes[3] = {0, 128, 255};
    const View coverage{bytes, 3, 3, 1, layouts::kAlpha8};
    struct Case {
        const char* name;
        Layout layout;
        uint32_t before;
        uint32_t half, full; // the pixels covered by 128 and 255
    } cases[] = {
        // Half coverage: each channel (pixel * 127 + colour * 128) / 255, rounded once.
        {"X8R8G8B8: unused byte becomes 0xFF", layouts::kXrgb8888, 0x008040C0, 0xFF40A080, 0xFF00FF40},
        {"A8R8G8B8 keeps alpha", layouts::kArgb8888, 0x3C8040C0, 0x3C40A080, 0x3C00FF40},
        {"R8G8B8", layouts::kRgb888, 0x8040C0, 0x40A080, 0x00FF40},
        {"R5G6B5", layouts::kRgb565, (16u << 11) | (16u << 5) | 24u, (8u << 11) | (40u << 5) | 16u, (0u << 11) | (63u << 5) | 8u},
        {"palette: the entry nearest to the blend", layouts::kIndex8, 2, 4, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image img(4, 1, c.layout, 0);
        for (int32_t x = 0; x < 4; ++x)
            WritePixel(img.view, x, 0, c.before);
        ASSERT_TRUE(BlendCoverage(img.view, 0, 0, coverage, 0x00FF40, &palette));
        EXPECT_EQ(ReadPixel(img.view, 0, 0), c.before);
        EXPECT_EQ(ReadPixel(img.view, 1, 0), c.half);
        EXPECT_EQ(ReadPixel(img.view, 2, 0), c.full);
        EXPECT_EQ(ReadPixel(img.view, 3, 0), c.before);
    }
    // Layouts it does not take draw nothing and say so.
    const Layout bgr{Layout::Kind::Rgb, 4, 0x000000FF, 0x0000FF00, 0x00FF0000, 0};
    for (const Layout& l : {bgr, layouts::kIndex8}) {
        Image img(3, 1, l, 0x11);
        EXPECT_FALSE(BlendCoverage(img.view, 0, 0, coverage, 0x00FF40));
        EXPECT_EQ(img.memory, std::vector<uint8_t>(img.memory.size(), 0x11));
    }
}

TEST(Blit, CoverageBlendIsCutToABottomUpView) {
    // A 4 x 3 bottom-up R8G8B8 view (rows padded to 16 bytes) and 3 x 3 coverage placed at (2, -1):
    // coverage rows 1 and 2 land on picture rows 0 and 1, columns 0 and 1 of coverage on 2 and 3.
    std::vector<uint8_t> memory(3 * 16, 0);
    const View v{memory.data() + 2 * 16, -16, 4, 3, layouts::kRgb888};
    uint8_t bytes[9] = {255, 255, 255, 255, 0, 255, 255, 255, 255};
    ASSERT_TRUE(BlendCoverage(v, 2, -1, View{bytes, 3, 3, 3, layouts::kAlpha8}, 0xABCDEF));
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const bool covered = x >= 2 && y <= 1 && bytes[(y + 1) * 3 + (x - 2)] != 0;
            EXPECT_EQ(ReadPixel(v, x, y), covered ? 0xABCDEFu : 0u) << "at " << x << "," << y;
        }
    // Memory's first row is the picture's last, untouched; the padding of every row too.
    for (size_t row = 0; row < 3; ++row)
        for (size_t i = row == 0 ? 0 : 12; i < 16; ++i)
            EXPECT_EQ(memory[row * 16 + i], 0) << "row " << row << " byte " << i;
}

} // namespace
