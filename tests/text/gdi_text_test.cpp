// GDI text as the atlases use it, on the machine's own GDI (the stand-in on Linux, the real one on
// Windows): font sizes from a LOGFONTA, extents, and TextOutA into DIB sections of 8 and 32 bits in
// transparent and opaque mode.
#include "platform/Win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Width 0 leaves the character width to GDI, which picks it to suit the height.
LOGFONTA Logical(const char* face, LONG height, LONG width = 0, LONG weight = FW_NORMAL) {
    LOGFONTA lf;
    std::memset(&lf, 0, sizeof(lf));
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    // Copies at most LF_FACESIZE - 1 characters; the memset above has already put the terminating
    // zero behind them.
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

// A memory device context with a top-down DIB section of the given depth and a font selected.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    HFONT font = nullptr;
    HGDIOBJ oldFont = nullptr;
    uint8_t* bits = nullptr;
    int32_t width = 0, height = 0, stride = 0;

    Canvas(int32_t w, int32_t h, WORD bpp, const LOGFONTA& lf) : width(w), height(h) {
        struct {
            BITMAPINFOHEADER header;
            // Follows the header directly, as BITMAPINFO expects. The table matters for 8-bit
            // sections, where the ramp makes an index equal to its grey level.
            RGBQUAD colors[256];
        } info{};
        info.header.biSize = sizeof(BITMAPINFOHEADER);
        info.header.biWidth = w;
        // Negative height makes the section top-down, so row 0 is at bits and y * stride finds a
        // row without flipping.
        info.header.biHeight = -h;
        info.header.biPlanes = 1;
        info.header.biBitCount = bpp;
        info.header.biCompression = BI_RGB;
        for (int i = 0; i < 256; ++i)
            info.colors[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0}; // grey ramp
        dc = CreateCompatibleDC(nullptr);
        void* p = nullptr;
        bitmap = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &p, nullptr, 0);
        // The memory belongs to the bitmap and goes away with it; it is not freed separately.
        bits = static_cast<uint8_t*>(p);
        oldBitmap = SelectObject(dc, bitmap);
        font = CreateFontIndirectA(&lf);
        oldFont = SelectObject(dc, font);
        // Rows are padded to a multiple of 4 bytes: 5 pixels of 8 bits take 5 bytes, and (5 + 3) &
        // ~3 gives 8.
        stride = ((w * bpp / 8) + 3) & ~3;
    }
    ~Canvas() {
        // The old objects go back in first, because a bitmap still selected into a device context
        // cannot be deleted.
        SelectObject(dc, oldFont);
        DeleteObject(font);
        SelectObject(dc, oldBitmap);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    uint32_t At32(int32_t x, int32_t y) const {
        uint32_t v;
        std::memcpy(&v, bits + ptrdiff_t(y) * stride + x * 4, 4);
        // The top byte of a 32-bit BI_RGB pixel carries no colour and is masked off. What remains
        // reads 0xRRGGBB, the reverse of a COLORREF: text set with RGB(255, 0, 0) comes back as
        // 0xFF0000.
        return v & 0xFFFFFF;
    }
    uint8_t At8(int32_t x, int32_t y) const { return bits[ptrdiff_t(y) * stride + x]; }
    void Fill32(uint32_t rgb) {
        // GDI may batch drawing calls; flushing keeps a pending one from landing on top of the
        // pixels written here.
        GdiFlush();
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                std::memcpy(bits + ptrdiff_t(y) * stride + x * 4, &rgb, 4);
    }
    SIZE Extent(const std::string& s) const {
        SIZE size{};
        EXPECT_TRUE(GetTextExtentPoint32A(dc, s.data(), int(s.size()), &size));
        return size;
    }
};

// The narrowing keeps the low eight bits after the shift: Ch(0x203040, 8) is 0x30. Shift 16 is
// red, 8 green and 0 blue.
uint8_t Ch(uint32_t rgb, int shift) { return uint8_t(rgb >> shift); }

TEST(GdiText, PositiveHeightIsTheCellNegativeTheCharacter) {
    for (LONG h : {9L, 12L, 16L, 25L}) {
        SCOPED_TRACE(h);
        Canvas cell(8, 8, 32, Logical("Tahoma", h));
        ASSERT_NE(cell.font, nullptr);
        // GDI rounds ascent and descent each on its own: the cell can miss by a pixel.
        EXPECT_NEAR(cell.Extent("Wg").cy, h, 1);
        Canvas chr(8, 8, 32, Logical("Tahoma", -h));
        // A negative height leaves out the internal leading, so the measured cell comes out taller
        // than h. The upper bound of twice h catches a height scaled wrongly.
        EXPECT_GT(chr.Extent("Wg").cy, h);
        EXPECT_LT(chr.Extent("Wg").cy, 2 * h);
    }
}

TEST(GdiText, ExtentsSumTheCharactersAndWidthStretches) {
    Canvas c(8, 8, 32, Logical("Tahoma", 16));
    const SIZE whole = c.Extent("Windowed");
    LONG sum = 0;
    for (char ch : std::string("Windowed"))
        sum += c.Extent(std::string(1, ch)).cx;
    // The extent includes no kerning, so a string is as wide as its characters measured one by
    // one.
    EXPECT_EQ(whole.cx, sum);
    EXPECT_GT(c.Extent("WW").cx, c.Extent("ii").cx);
    EXPECT_EQ(c.Extent("").cx, 0);
    Canvas narrow(8, 8, 32, Logical("Tahoma", 16, 5)), wide(8, 8, 32, Logical("Tahoma", 16, 10));
    // The average width doubles from 5 to 10, so the ratio should be near 2; the bounds leave room
    // for each character's width being rounded to whole pixels.
    const double ratio = double(wide.Extent("Windowed 1024").cx) / double(narrow.Extent("Windowed 1024").cx);
    EXPECT_GT(ratio, 1.6);
    EXPECT_LT(ratio, 2.4);
    EXPECT_NEAR(wide.Extent("W").cy, 16, 1); // the height stays
}

TEST(GdiText, UnknownFacesFallBackWithoutError) {
    // The font mapper picks a substitute for a name it does not know, and an empty name leaves the
    // choice to it altogether.
    for (const char* face : {"MS Sans Serif", "No Such Face At All 12345", ""}) {
        SCOPED_TRACE(face);
        Canvas c(8, 8, 32, Logical(face, 12, 0, FW_SEMIBOLD));
        ASSERT_NE(c.font, nullptr);
        EXPECT_GT(c.Extent("0123").cx, 0);
        EXPECT_GT(c.Extent("0123").cy, 0);
    }
}

TEST(GdiText, DeviceContextTextStateStartsAtGdiDefaults) {
    Canvas c(8, 8, 32, Logical("Tahoma", 12));
    EXPECT_NE(c.oldFont, nullptr); // a font was selected before ours: the stock one
    // Each setter returns the value it replaces, so the calls read the state as they change it and
    // their order matters: the second sees the first one's RGB(1, 2, 3).
    EXPECT_EQ(SetTextColor(c.dc, RGB(1, 2, 3)), RGB(0, 0, 0));
    EXPECT_EQ(SetTextColor(c.dc, RGB(4, 5, 6)), RGB(1, 2, 3));
    EXPECT_EQ(SetBkColor(c.dc, RGB(7, 8, 9)), RGB(255, 255, 255));
    EXPECT_EQ(SetBkMode(c.dc, TRANSPARENT), OPAQUE);
    EXPECT_EQ(SetBkMode(c.dc, OPAQUE), TRANSPARENT);
    EXPECT_EQ(SetBkMode(c.dc, 7), 0);
    EXPECT_EQ(SetBkMode(c.dc, TRANSPARENT), OPAQUE); // the refused mode changed nothing
}

TEST(GdiText, TransparentTextBlendsTowardTheTextColourInsideItsBox) {
    Canvas c(64, 32, 32, Logical("Tahoma", 16));
    const uint32_t bg = 0x203040;
    c.Fill32(bg);
    SetTextColor(c.dc, RGB(255, 255, 255));
    SetBkMode(c.dc, TRANSPARENT);
    const SIZE box = c.Extent("HIH");
    ASSERT_TRUE(TextOutA(c.dc, 10, 5, "HIH", 3));
    GdiFlush();
    int changed = 0, bright = 0;
    for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x) {
            const uint32_t p = c.At32(x, y);
            if (p == bg)
                continue;
            ++changed;
            EXPECT_TRUE(x >= 10 && x < 10 + box.cx && y >= 5 && y < 5 + box.cy) << x << "," << y;
            // White is at least as large as the background in each channel, so blending can only
            // raise a channel. Checking them separately also allows for smoothing that colours the
            // edges.
            for (int s : {0, 8, 16})
                EXPECT_GE(Ch(p, s), Ch(bg, s)) << std::hex << p; // between the background and white
            // All three channels must be close to white, so faint edge pixels alone cannot satisfy
            // the count below.
            bright += Ch(p, 0) >= 0xC0 && Ch(p, 8) >= 0xC0 && Ch(p, 16) >= 0xC0;
        }
    EXPECT_GT(changed, 20);
    EXPECT_GT(bright, 10);
}

TEST(GdiText, OpaqueTextFillsItsBoxWithTheBackgroundColour) {
    Canvas c(64, 32, 32, Logical("Tahoma", 16));
    // Blue in the section's byte order. Its red channel is 0 while text and background colour both
    // have red at 255, so a leftover pixel inside the box is easy to tell.
    c.Fill32(0x0000FF);
    SetTextColor(c.dc, RGB(255, 255, 255));
    SetBkColor(c.dc, RGB(255, 0, 0));
    SetBkMode(c.dc, OPAQUE);
    const SIZE box = c.Extent("HIH");
    ASSERT_TRUE(TextOutA(c.dc, 10, 5, "HIH", 3));
    GdiFlush();
    int red = 0;
    for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x) {
            const uint32_t p = c.At32(x, y);
            const bool inside = x >= 10 && x < 10 + box.cx && y >= 5 && y < 5 + box.cy;
            if (!inside) {
                EXPECT_EQ(p, 0x0000FFu) << x << "," << y;
                continue;
            }
            EXPECT_NE(p, 0x0000FFu) << x << "," << y; // nothing of the old pixels shows
            EXPECT_EQ(Ch(p, 16), 0xFF) << std::hex << p; // red, or blended from red toward white
            red += p == 0xFF0000;
        }
    // The strokes cover the smaller part of the box, so more than half of it should be pure
    // background colour.
    EXPECT_GT(red, box.cx * box.cy / 2);
}

TEST(GdiText, EightBitSectionsTakePaletteEntries) {
    Canvas c(64, 32, 8, Logical("Tahoma", 16));
    // Index 0 is black in the ramp and serves as "untouched" below, where the loop skips it.
    std::memset(c.bits, 0, size_t(c.stride) * size_t(c.height));
    SetTextColor(c.dc, RGB(255, 255, 255));
    SetBkColor(c.dc, RGB(0, 0, 0));
    SetBkMode(c.dc, TRANSPARENT);
    const SIZE box = c.Extent("0123");
    ASSERT_TRUE(TextOutA(c.dc, 3, 4, "0123", 4));
    GdiFlush();
    int full = 0, ink = 0;
    for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x) {
            const uint8_t p = c.At8(x, y);
            if (!p)
                continue;
            ++ink;
            // Index 255 is the ramp's white, so this counts pixels that took the text colour
            // exactly.
            full += p == 255;
            EXPECT_TRUE(x >= 3 && x < 3 + box.cx && y >= 4 && y < 4 + box.cy) << x << "," << y;
        }
    EXPECT_GT(ink, 20);
    EXPECT_GT(full, 10); // white glyphs on index 0, at most grey edges between
}

} // namespace
