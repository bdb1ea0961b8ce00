// What the bitmap class relies on from GDI (the real one on Windows): DIB sections of each depth
// and orientation in memory device contexts, their colour tables, and BitBlt's conversions.
#include "platform/Win32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A DIB section selected into a memory device context of its own.
struct Section {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    // The bitmap that the device context was created with. It has to be selected back before the
    // context is deleted.
    HGDIOBJ old = nullptr;
    // Points into the section's own pixel memory, so it is valid only until the destructor deletes
    // the bitmap. It stays null when creation fails, which the tests check before they touch
    // pixels.
    uint8_t* bits = nullptr;
    int32_t stride = 0;
    int32_t bpp = 0;
    // The number of rows, positive even for a top-down section; the sign that gave the orientation
    // is not kept.
    int32_t height = 0;

    // A negative h makes a top-down section and a positive one bottom-up. Failure is not reported
    // here: bitmap and bits are left null for the caller to check.
    Section(int32_t w, int32_t h, int32_t bitCount, const uint32_t* masks = nullptr,
            const std::vector<RGBQUAD>& colors = {}) {
        // Laid out like BITMAPINFO but with room for a full table of 256 entries, since BITMAPINFO
        // itself declares only one. The cast below depends on the colours following the header
        // directly.
        struct {
            BITMAPINFOHEADER header;
            RGBQUAD colors[256];
        } info{};
        info.header.biSize = sizeof(BITMAPINFOHEADER);
        info.header.biWidth = w;
        info.header.biHeight = h;
        info.header.biPlanes = 1;
        info.header.biBitCount = WORD(bitCount);
        info.header.biCompression = masks ? BI_BITFIELDS : BI_RGB;
        // The three masks take the place where the colour table would start, so masks and colours
        // cannot be given together: the second copy would overwrite the first.
        if (masks)
            std::memcpy(info.colors, masks, 12);
        if (!colors.empty()) {
            // Without colours biClrUsed stays 0, which stands for the full table of the depth. At
            // most 256 colours may be passed, because the copy goes into a fixed array.
            info.header.biClrUsed = DWORD(colors.size());
            std::memcpy(info.colors, colors.data(), colors.size() * sizeof(RGBQUAD));
        }
        dc = CreateCompatibleDC(nullptr);
        void* p = nullptr;
        bitmap = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint8_t*>(p);
        if (bitmap)
            old = SelectObject(dc, bitmap);
        // Rows are padded to whole 32-bit units. Five pixels of 24 bits are 120 bits: (120 + 31) /
        // 32 = 4 units, so 16 bytes, of which 15 hold pixels.
        stride = (w * bitCount + 31) / 32 * 4;
        bpp = bitCount;
        height = h < 0 ? -h : h;
    }
    ~Section() {
        if (dc) {
            // A bitmap still selected into a device context cannot be deleted, so the old one goes
            // back first, then the context goes, then the bitmap.
            SelectObject(dc, old);
            DeleteDC(dc);
        }
        if (bitmap)
            DeleteObject(bitmap);
    }
    // The pixel at column x of memory row `row`.
    uint32_t At(int32_t x, int32_t row) const {
        // GDI may batch its drawing. Without the flush a read straight from memory could miss a
        // BitBlt that has been called but not carried out yet.
        GdiFlush();
        // Only bpp / 8 bytes are copied in, so the upper bytes must start at 0 for the result to
        // compare with a plain number.
        uint32_t v = 0;
        std::memcpy(&v, bits + row * stride + x * (bpp / 8), size_t(bpp / 8));
        return v;
    }
    // Stores the low bpp / 8 bytes of v. The row counts in memory order, as in At, so in a
    // bottom-up section row 0 is the bottom of the image.
    void Set(int32_t x, int32_t row, uint32_t v) { std::memcpy(bits + row * stride + x * (bpp / 8), &v, size_t(bpp / 8)); }
};

// Takes red, green, blue, while RGBQUAD stores blue first.
RGBQUAD Quad(uint8_t r, uint8_t g, uint8_t b) { return RGBQUAD{b, g, r, 0}; }

TEST(GdiSections, CreateEachDepthWithZeroedPaddedRows) {
    for (int32_t bpp : {8, 16, 24, 32}) {
        for (int32_t h : {3, -3}) {
            SCOPED_TRACE(testing::Message() << bpp << " bits, height " << h);
            Section s(5, h, bpp);
            ASSERT_NE(s.bitmap, nullptr);
            ASSERT_NE(s.bits, nullptr);
            EXPECT_NE(s.old, nullptr);
            // Both heights give three rows. The loop covers whole strides, so the padding is
            // checked as well: at 8 bits, 3 of the 8 bytes in a row.
            for (int32_t i = 0; i < s.stride * 3; ++i)
                ASSERT_EQ(s.bits[i], 0) << i;
            std::memset(s.bits, 0xAB, size_t(s.stride) * 3);
        }
    }
}

TEST(GdiSections, RefusesWhatIsNoBitmap) {
    struct Case {
        const char* name;
        LONG w, h;
        WORD bpp;
        DWORD compression;
    } const cases[] = {
        {"width 0", 0, 4, 24, BI_RGB},
        {"height 0", 4, 0, 24, BI_RGB},
        {"24 bits with bit fields", 4, 4, 24, BI_BITFIELDS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct {
            BITMAPINFOHEADER header;
            DWORD masks[3];
        } info{};
        info.header.biSize = sizeof(BITMAPINFOHEADER);
        info.header.biWidth = c.w;
        info.header.biHeight = c.h;
        info.header.biPlanes = 1;
        info.header.biBitCount = c.bpp;
        info.header.biCompression = c.compression;
        // These are ordinary 8-8-8 masks, so the bit-field case is refused for its depth and not
        // for odd masks.
        info.masks[0] = 0xFF0000, info.masks[1] = 0xFF00, info.masks[2] = 0xFF;
        // Starts as a non-null value, so that the null expected below can only have been stored by
        // the call.
        void* bits = reinterpret_cast<void*>(uintptr_t(1));
        HBITMAP b = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
        EXPECT_EQ(b, nullptr);
        EXPECT_EQ(bits, nullptr);
        if (b)
            DeleteObject(b);
    }
}

// A positive height stores the bottom row first, a negative one the top row first; BitBlt copies
// the image, so the memory order turns over between the two.
TEST(GdiSections, OrientationFollowsTheHeightsSign) {
    Section bottomUp(1, 2, 24), topDown(1, -2, 24);
    bottomUp.Set(0, 0, 0x0000FF); // bottom row blue
    bottomUp.Set(0, 1, 0xFF0000); // top row red
    ASSERT_TRUE(BitBlt(topDown.dc, 0, 0, 1, 2, bottomUp.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(topDown.At(0, 0), 0xFF0000u);
    EXPECT_EQ(topDown.At(0, 1), 0x0000FFu);
}

TEST(GdiSections, ConversionsBetweenDepths) {
    const uint32_t masks565[3] = {0xF800, 0x07E0, 0x001F};
    struct Case {
        const char* name;
        int32_t srcBpp;
        const uint32_t* srcMasks;
        uint32_t source;
        int32_t dstBpp;
        const uint32_t* dstMasks;
        // Narrowing drops the low bits. 0xF80808 into 5-5-5 gives red 31, green 1, blue 1: 0x7C00
        // + 0x20 + 1 = 0x7C21. 0xF88408 into 5-6-5 has green 0x84 >> 2 = 33: 0xF800 + 0x420 + 1 =
        // 0xFC21.
        uint32_t expected;
    } const cases[] = {
        {"16 bits are 5-5-5 without masks", 16, nullptr, 0x7C00, 24, nullptr, 0xFF0000},
        {"5-5-5 into 32 bits", 16, nullptr, 0x03FF, 32, nullptr, 0x00FFFF},
        {"5-6-5 with masks", 16, masks565, 0x07E0, 24, nullptr, 0x00FF00},
        {"24 into 5-5-5", 24, nullptr, 0xF80808, 16, nullptr, 0x7C21},
        {"24 into 5-6-5", 24, nullptr, 0xF88408, 16, masks565, 0xFC21},
        {"32 into 24", 32, nullptr, 0x00123456, 24, nullptr, 0x123456},
        {"24 into 32: top byte 0", 24, nullptr, 0x123456, 32, nullptr, 0x00123456},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two equal pixels also show that the second column is found at both depths. With a single
        // row, orientation plays no part.
        Section src(2, 1, c.srcBpp, c.srcMasks), dst(2, 1, c.dstBpp, c.dstMasks);
        ASSERT_NE(src.bits, nullptr);
        ASSERT_NE(dst.bits, nullptr);
        src.Set(0, 0, c.source);
        src.Set(1, 0, c.source);
        ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, SRCCOPY));
        EXPECT_EQ(dst.At(0, 0), c.expected);
        EXPECT_EQ(dst.At(1, 0), c.expected);
    }
}

TEST(GdiSections, EightBitTargetsTakeTheNearestPaletteEntry) {
    // The unused entries are pure green, which is far from the four source colours, so none of
    // them can win over entries 0 to 3.
    std::vector<RGBQUAD> palette(256, Quad(0, 255, 0));
    palette[0] = Quad(0, 0, 0);
    palette[1] = Quad(255, 0, 0);
    palette[2] = Quad(0, 0, 255);
    palette[3] = Quad(200, 200, 200);
    Section dst(4, 1, 8, nullptr, palette), src(4, 1, 24);
    // Each colour is a little off one entry: 0xBED2BE is (190, 210, 190), 10 away from entry 3 in
    // each channel.
    const uint32_t colours[4] = {0xFA0A0A, 0x0A0AF0, 0xBED2BE, 0x141414};
    for (int32_t x = 0; x < 4; ++x)
        src.Set(x, 0, colours[x]);
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(dst.At(0, 0), 1u);
    EXPECT_EQ(dst.At(1, 0), 2u);
    EXPECT_EQ(dst.At(2, 0), 3u);
    EXPECT_EQ(dst.At(3, 0), 0u);

    // From 8 bits the source's colour table gives the colours.
    Section rgb(4, 1, 24);
    ASSERT_TRUE(BitBlt(rgb.dc, 0, 0, 4, 1, dst.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(rgb.At(0, 0), 0xFF0000u);
    // The pixel comes back as entry 3, (200, 200, 200), and not as the 0xBED2BE it was made from:
    // the way through the palette loses the difference.
    EXPECT_EQ(rgb.At(2, 0), 0xC8C8C8u);
}

TEST(GdiSections, ColourTableOfTheSelectedSection) {
    Section s(2, 2, 8);
    const RGBQUAD set[3] = {Quad(1, 2, 3), Quad(4, 5, 6), Quad(7, 8, 9)};
    EXPECT_EQ(SetDIBColorTable(s.dc, 10, 3, set), 3u);
    EXPECT_EQ(SetDIBColorTable(s.dc, 254, 3, set), 2u); // cut to the table
    RGBQUAD got[3] = {};
    EXPECT_EQ(GetDIBColorTable(s.dc, 10, 3, got), 3u);
    EXPECT_EQ(got[2].rgbRed, 7);
    EXPECT_EQ(got[2].rgbBlue, 9);
    // Only entry 255 is left to read from there. The cut write put set[0] into 254 and set[1] into
    // 255, hence the red of 4.
    EXPECT_EQ(GetDIBColorTable(s.dc, 255, 3, got), 1u);
    EXPECT_EQ(got[0].rgbRed, 4);
    Section rgb(2, 2, 24);
    // A 24-bit section has no colour table, so no entries are set.
    EXPECT_EQ(SetDIBColorTable(rgb.dc, 0, 3, set), 0u);
}

TEST(GdiSections, BitBltIsCutToBothBitmaps) {
    Section src(3, -3, 32), dst(4, -4, 32);
    // The values are distinct and non-zero, so a 0 in the destination means that nothing was
    // copied there. Both sections are top-down, which makes memory rows and image rows the same.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x)
            src.Set(x, y, uint32_t(0x100 * (y + 1) + x + 1));
    // Two columns and rows reach past the source, one past the destination.
    ASSERT_TRUE(BitBlt(dst.dc, 2, -1, 4, 4, src.dc, 1, 0, SRCCOPY));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            // Undoes the offsets of the copy: destination (2, 0) takes source (1, 1), which is
            // 0x202. Source row 0 would land on row -1 and is lost.
            const int32_t sx = x - 2 + 1, sy = y + 1;
            const uint32_t expected = x >= 2 && sx < 3 && sy < 3 ? uint32_t(0x100 * (sy + 1) + sx + 1) : 0;
            EXPECT_EQ(dst.At(x, y), expected) << x << "," << y;
        }
}

// A copy within one section whose rectangles overlap takes the source as it was before the copy,
// in either orientation and either direction.
TEST(GdiSections, BitBltWithinOneSectionOverlapping) {
    struct Case {
        int32_t height; // bitmap height as created: positive bottom-up
        int32_t dx, dy; // destination minus source
    } cases[] = {{5, 1, 1}, {5, -1, -1}, {-5, 1, 1}, {-5, -1, -1}, {5, 0, 2}, {-5, 0, -2}, {5, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height << " by " << c.dx << "," << c.dy);
        Section s(5, c.height, 32);
        // Rows as GDI addresses them (row 0 at the top): memory row for a bottom-up section is 4 - y.
        auto row = [&](int32_t y) { return c.height > 0 ? 4 - y : y; };
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 5; ++x)
                s.Set(x, row(y), uint32_t(0x10 * y + x));
        // The size shrinks by the shift. For (1, 1) the 2x2 block at (1, 1) goes to (2, 2), so
        // pixel (2, 2) is source and destination: its old 0x22 must reach (3, 3) although it is
        // itself overwritten with 0x11.
        ASSERT_TRUE(BitBlt(s.dc, 1 + c.dx, 1 + c.dy, 3 - std::abs(c.dx), 3 - std::abs(c.dy), s.dc, 1, 1, SRCCOPY));
        const int32_t w = 3 - std::abs(c.dx), h = 3 - std::abs(c.dy);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 5; ++x) {
                const bool inside = x >= 1 + c.dx && x < 1 + c.dx + w && y >= 1 + c.dy && y < 1 + c.dy + h;
                const uint32_t expected = inside ? uint32_t(0x10 * (y - c.dy) + (x - c.dx)) : uint32_t(0x10 * y + x);
                EXPECT_EQ(s.At(x, row(y)), expected) << x << "," << y;
            }
    }
}

} // namespace
