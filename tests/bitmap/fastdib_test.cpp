// The bitmap class on GDI (the real one on Windows): DIB sections in memory device contexts, the
// palette gradient, clear, flip, copies between depths and the BMP file.
#include "bitmap/FastDIB.h"
#include "tests/bitmap/BitmapTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

uint32_t Pixel(const TFastDIB& b, int32_t x, int32_t row) {
    uint32_t v = 0;
    std::memcpy(&v, b.Row(row) + x * (b.Bpp / 8), size_t(b.Bpp / 8));
    return v;
}
void SetPixel(TFastDIB& b, int32_t x, int32_t row, uint32_t v) {
    std::memcpy(b.Row(row) + x * (b.Bpp / 8), &v, size_t(b.Bpp / 8));
}

TEST(FastDIB, StartsEmptyWithAZeroPalette) {
    TFastDIB b;
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.DC, nullptr);
    for (const RGBQUAD& q : b.Colors)
        EXPECT_EQ(q.rgbRed | q.rgbGreen | q.rgbBlue | q.rgbReserved, 0);
}

TEST(FastDIB, SetSizeMakesADibSectionWithPaddedRows) {
    struct Case {
        int32_t w, h, bpp, stride, gap;
        uint8_t r, g, b;
    } const cases[] = {
        {1, 1, 8, 4, 3, 0, 0, 0},     {5, 2, 8, 8, 3, 0, 0, 0},      {3, 3, 16, 8, 2, 5, 5, 5},
        {2, 4, 16, 4, 0, 5, 5, 5},    {1, 2, 24, 4, 1, 8, 8, 8},     {641, 3, 24, 1924, 1, 8, 8, 8},
        {3, -2, 32, 12, 0, 8, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.bpp);
        TFastDIB b;
        ASSERT_TRUE(b.SetSize(c.w, c.h, c.bpp));
        EXPECT_NE(b.DC, nullptr);
        EXPECT_NE(b.Handle, nullptr);
        ASSERT_NE(b.Bits, nullptr);
        EXPECT_EQ(b.Width, c.w);
        EXPECT_EQ(b.Height, c.h);
        EXPECT_EQ(b.AbsHeight, c.h < 0 ? -c.h : c.h);
        EXPECT_EQ(b.Stride, c.stride);
        EXPECT_EQ(b.Gap, c.gap);
        EXPECT_EQ(b.Size, uint32_t(c.stride * b.AbsHeight));
        EXPECT_EQ(b.RedBits, c.r);
        EXPECT_EQ(b.GreenBits, c.g);
        EXPECT_EQ(b.BlueBits, c.b);
        // The whole image can be written.
        std::memset(b.Bits, 0x5A, b.Size);
    }
    TFastDIB b;
    ASSERT_TRUE(b.SetSize(4, 4, 16));
    EXPECT_EQ(b.RedShift, 10);
    EXPECT_EQ(b.GreenShift, 5);
    EXPECT_EQ(b.BlueShift, 0);
    EXPECT_EQ(b.RedLoss, 3);
    EXPECT_EQ(b.RedMask, 0x7C00u);
    EXPECT_EQ(b.GreenMask, 0x03E0u);
    EXPECT_EQ(b.BlueMask, 0x001Fu);
}

TEST(FastDIB, TheSameSizeAgainKeepsTheMemoryAndAnotherMakesNew) {
    TFastDIB b;
    ASSERT_TRUE(b.SetSize(16, 8, 8));
    uint8_t* first = b.Bits;
    HBITMAP handle = b.Handle;
    HDC dc = b.DC;
    first[0] = 42;
    ASSERT_TRUE(b.SetSize(16, 8, 8));
    EXPECT_EQ(b.Bits, first);
    EXPECT_EQ(b.Handle, handle);
    EXPECT_EQ(b.Bits[0], 42);
    ASSERT_TRUE(b.SetSize(16, 8, 24));
    EXPECT_EQ(b.DC, dc); // the device context stays; only the section changes
    EXPECT_EQ(b.Bpp, 24);
    EXPECT_EQ(b.Stride, 48);
}

// No DIB section for a size GDI cannot have or whose bytes do not fit 32 bits: the bitmap is
// empty, and the operations that write pixels write nothing.
TEST(FastDIB, SizesWithoutPixelsLeaveTheBitmapEmpty) {
    struct Case {
        const char* name;
        int32_t w, h, bpp;
    } const cases[] = {
        {"width 0", 0, 10, 8},
        {"height 0", 10, 0, 32},
        {"negative width", -4, 4, 8},
        {"depth 12", 4, 4, 12},
        {"stride x height beyond 32 bits", 65536, 16385, 32},
        {"stride beyond 32 bits", 0x7FFFFFFF, 1, 32},
        {"bottom-up beyond 32 bits", 40000, 40000, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFastDIB b;
        ASSERT_TRUE(b.SetSize(8, 8, 8)); // a valid size before
        EXPECT_FALSE(b.SetSize(c.w, c.h, c.bpp));
        EXPECT_TRUE(b.Empty());
        EXPECT_EQ(b.Width, 0);
        EXPECT_EQ(b.Size, 0u);
        b.Clear(0xFF);
        b.FlipVertical();
        TFastDIB copy;
        EXPECT_FALSE(b.CopyTo(copy, true));
        EXPECT_TRUE(copy.Empty());
        EXPECT_FALSE(b.SaveToFile("empty.bmp"));
        EXPECT_FALSE(bmt::FileExists("empty.bmp"));
        EXPECT_FALSE(b.SetSizeMemory(c.w, c.h, c.bpp));
        EXPECT_TRUE(b.Empty());
        // A later valid size works again.
        EXPECT_TRUE(b.SetSize(2, 2, 32));
    }
}

TEST(FastDIB, PaletteEntryFromChannels) {
    EXPECT_EQ(PaletteEntry(0x11, 0x22, 0x33, 0x44), 0x44112233u);
    EXPECT_EQ(PaletteEntry(255, 0, 0), 0x00FF0000u);
    TFastDIB b;
    b.SetColor(3, PaletteEntry(1, 2, 3, 4));
    EXPECT_EQ(b.Colors[3].rgbRed, 1);
    EXPECT_EQ(b.Colors[3].rgbGreen, 2);
    EXPECT_EQ(b.Colors[3].rgbBlue, 3);
    EXPECT_EQ(b.Colors[3].rgbReserved, 4);
}

TEST(FastDIB, GradientFromBlackToWhiteGivesJMinusOne) {
    TFastDIB b;
    ASSERT_TRUE(b.SetSize(4, 4, 8));
    const uint32_t stops[2] = {PaletteEntry(0, 0, 0), PaletteEntry(255, 255, 255)};
    b.FillColors(0, 255, stops, 2);
    EXPECT_EQ(b.Colors[0].rgbRed, 0);
    EXPECT_EQ(b.Colors[255].rgbRed, 255);
    for (int j = 1; j <= 254; ++j) {
        EXPECT_EQ(b.Colors[j].rgbRed, j - 1) << j;
        EXPECT_EQ(b.Colors[j].rgbGreen, j - 1) << j;
        EXPECT_EQ(b.Colors[j].rgbBlue, j - 1) << j;
    }
    // Handed to the DIB section: GDI reads the same table back.
    RGBQUAD table[256] = {};
    ASSERT_EQ(GetDIBColorTable(b.DC, 0, 256, table), 256u);
    EXPECT_EQ(table[100].rgbGreen, 99);
    EXPECT_EQ(table[255].rgbBlue, 255);
}

// The sprite's four stops: entries near a stop take it exactly, the others mix by the weights.
TEST(FastDIB, GradientOverFourStops) {
    TFastDIB b;
    const uint32_t stops[4] = {PaletteEntry(0, 0, 0), PaletteEntry(0, 128, 0), PaletteEntry(255, 255, 0),
                               PaletteEntry(255, 255, 255)};
    b.FillColors(0, 255, stops, 4);
    struct Case {
        int entry;
        uint32_t value;
    } const cases[] = {
        {0, PaletteEntry(0, 0, 0)},      {1, PaletteEntry(0, 1, 0)},       {85, PaletteEntry(0, 128, 0)},
        {86, PaletteEntry(2, 129, 0)},   {255, PaletteEntry(255, 255, 255)},
    };
    for (const Case& c : cases) {
        const RGBQUAD& q = b.Colors[c.entry];
        EXPECT_EQ(PaletteEntry(q.rgbRed, q.rgbGreen, q.rgbBlue, q.rgbReserved), c.value) << c.entry;
    }
    // Part of the table only: the entries outside stay as they were.
    TFastDIB part;
    part.SetColor(10, PaletteEntry(9, 9, 9));
    part.FillColors(20, 30, stops, 2);
    EXPECT_EQ(part.Colors[10].rgbRed, 9);
    EXPECT_EQ(part.Colors[20].rgbGreen, 0);
    EXPECT_EQ(part.Colors[30].rgbGreen, 128);
}

TEST(FastDIB, ClearSetsEveryPixelAndThePadding) {
    struct Case {
        int32_t w, bpp;
        uint32_t value;
        std::vector<uint8_t> row; // one whole row, padding included
    } const cases[] = {
        {3, 8, 0x7F, {0x7F, 0x7F, 0x7F, 0x7F}},
        {3, 16, 0x1234, {0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12}},
        {1, 24, 0x112233, {0x33, 0x22, 0x11, 0x33}},
        {2, 24, 0x112233, {0x33, 0x22, 0x11, 0x33, 0x22, 0x11, 0x33, 0x22}},
        {1, 32, 0xA1B2C3D4, {0xD4, 0xC3, 0xB2, 0xA1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " at " << c.bpp);
        TFastDIB b;
        ASSERT_TRUE(b.SetSize(c.w, 3, c.bpp));
        ASSERT_EQ(size_t(b.Stride), c.row.size());
        b.Clear(c.value);
        for (int32_t y = 0; y < 3; ++y)
            EXPECT_EQ(std::vector<uint8_t>(b.Row(y), b.Row(y) + b.Stride), c.row) << y;
    }
    // A view whose rows are no multiple of 4 bytes: each row starts with a whole pixel, and
    // nothing past the last row is written.
    uint8_t memory[2 * 6 + 1] = {};
    memory[12] = 0xEE;
    TFastDIB view;
    view.Wrap(memory, 6, 2, 2, 16, 5, 6, 5);
    view.Clear(0x1234);
    const uint8_t expected[13] = {0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0xEE};
    EXPECT_EQ(std::memcmp(memory, expected, sizeof(expected)), 0);
}

TEST(FastDIB, FlipReversesTheRowsInPlace) {
    for (int32_t rows : {1, 2, 3, 4}) {
        TFastDIB b;
        ASSERT_TRUE(b.SetSize(300, rows, 32)); // rows longer than one piece of the swap
        for (int32_t y = 0; y < rows; ++y)
            for (int32_t x = 0; x < 300; ++x)
                SetPixel(b, x, y, uint32_t(y * 1000 + x));
        uint8_t* bits = b.Bits;
        b.FlipVertical();
        EXPECT_EQ(b.Bits, bits);
        for (int32_t y = 0; y < rows; ++y)
            for (int32_t x = 0; x < 300; x += 37)
                EXPECT_EQ(Pixel(b, x, y), uint32_t((rows - 1 - y) * 1000 + x)) << rows << ": " << x << "," << y;
    }
}

TEST(FastDIB, CopyToOfEqualDepthCopiesMemoryAndPalette) {
    TFastDIB src, dst;
    ASSERT_TRUE(src.SetSize(5, 3, 8));
    for (int i = 0; i < 256; ++i)
        src.SetColor(i, PaletteEntry(uint8_t(i), uint8_t(255 - i), 7));
    src.UpdateColors();
    for (uint32_t i = 0; i < src.Size; ++i)
        src.Bits[i] = uint8_t(i * 7);
    ASSERT_TRUE(src.CopyTo(dst, true));
    EXPECT_NE(dst.DC, nullptr);
    EXPECT_EQ(dst.Width, 5);
    EXPECT_EQ(dst.Height, 3);
    EXPECT_EQ(dst.Bpp, 8);
    EXPECT_EQ(std::memcmp(dst.Bits, src.Bits, src.Size), 0);
    EXPECT_EQ(std::memcmp(dst.Colors, src.Colors, sizeof(src.Colors)), 0);

    // With the grey palette the pixels stay and the palette is the gradient.
    TFastDIB grey;
    ASSERT_TRUE(src.CopyTo(grey, true, -1, true));
    EXPECT_EQ(std::memcmp(grey.Bits, src.Bits, src.Size), 0);
    EXPECT_EQ(grey.Colors[16].rgbRed, 15);
    EXPECT_EQ(grey.Colors[16].rgbBlue, 15);

    // Without copy pixels only the size and palette follow.
    TFastDIB sized;
    ASSERT_TRUE(src.CopyTo(sized, false));
    EXPECT_EQ(sized.Width, 5);
    EXPECT_EQ(sized.Bits[0], 0);
    EXPECT_EQ(std::memcmp(sized.Colors, src.Colors, sizeof(src.Colors)), 0);
}

// Between depths GDI draws the source onto the copy: palette colours into RGB, RGB into the
// nearest entry of an 8-bit copy's palette, 16 bits as 5-6-5.
TEST(FastDIB, CopyToBetweenDepthsDrawsThroughGdi) {
    TFastDIB src;
    ASSERT_TRUE(src.SetSize(3, 2, 8));
    src.SetColor(1, PaletteEntry(248, 132, 8));
    src.SetColor(2, PaletteEntry(16, 32, 64));
    src.UpdateColors();
    src.Clear(1);
    src.Bits[0] = 2; // memory row 0, column 0

    TFastDIB rgb;
    ASSERT_TRUE(src.CopyTo(rgb, true, 24));
    EXPECT_EQ(rgb.Bpp, 24);
    EXPECT_EQ(Pixel(rgb, 0, 0) & 0xFFFFFF, 0x102040u);
    EXPECT_EQ(Pixel(rgb, 1, 0) & 0xFFFFFF, 0xF88408u);
    EXPECT_EQ(Pixel(rgb, 2, 1) & 0xFFFFFF, 0xF88408u);

    TFastDIB r565;
    ASSERT_TRUE(src.CopyTo(r565, true, 16));
    EXPECT_EQ(r565.GreenBits, 6);
    EXPECT_EQ(r565.RedShift, 11);
    EXPECT_EQ(Pixel(r565, 0, 0), uint32_t((2u << 11) | (8u << 5) | 8u));
    EXPECT_EQ(Pixel(r565, 1, 1), uint32_t((31u << 11) | (33u << 5) | 1u));

    TFastDIB x32;
    ASSERT_TRUE(rgb.CopyTo(x32, true, 32));
    EXPECT_EQ(Pixel(x32, 0, 0), 0x102040u);
    EXPECT_EQ(Pixel(x32, 1, 0), 0xF88408u);

    // Back to 8 bits with a grey palette: greys land on their own entries.
    TFastDIB greys;
    ASSERT_TRUE(greys.SetSize(4, 1, 24));
    // (Greys in the middle of each 8-step, where GDIs that match by 5-bit cells agree with the
    // exact nearest entry.)
    const uint32_t values[4] = {0x040404, 0x646464, 0xCCCCCC, 0xFCFCFC};
    for (int32_t x = 0; x < 4; ++x)
        SetPixel(greys, x, 0, values[x]);
    TFastDIB index;
    ASSERT_TRUE(greys.CopyTo(index, true, 8, true));
    // The gradient holds j - 1 at entry j: grey 100 is entry 101.
    EXPECT_EQ(Pixel(index, 0, 0), 5u);
    EXPECT_EQ(Pixel(index, 1, 0), 101u);
    EXPECT_EQ(Pixel(index, 2, 0), 205u);
    EXPECT_EQ(Pixel(index, 3, 0), 253u);
}

// A view (no device context) copies into plain memory, converted without GDI.
TEST(FastDIB, CopyOfAViewIsPlainMemory) {
    uint16_t pixels[2][4] = {{0x8410, 0, 0xFFFF, 0xF800}, {0x001F, 0x07E0, 0, 0}};
    TFastDIB view;
    view.Wrap(pixels, 8, 4, 2, 16, 5, 6, 5);
    ASSERT_FALSE(view.Empty());
    EXPECT_EQ(view.DC, nullptr);
    EXPECT_FALSE(view.OwnsMemory);
    TFastDIB copy;
    ASSERT_TRUE(copy.MakeCopy(view, true, 24));
    EXPECT_EQ(copy.DC, nullptr);
    EXPECT_TRUE(copy.OwnsMemory);
    EXPECT_EQ(copy.Stride, 12);
    EXPECT_EQ(Pixel(copy, 0, 0), 0x878387u);
    EXPECT_EQ(Pixel(copy, 1, 0), 0x070307u);
    EXPECT_EQ(Pixel(copy, 2, 0), 0xFFFFFFu);
    EXPECT_EQ(Pixel(copy, 3, 0), 0xFF0307u);
    EXPECT_EQ(Pixel(copy, 0, 1), 0x0703FFu);
    // Freeing a view leaves the memory it was laid over alone.
    view.Free();
    EXPECT_EQ(pixels[0][0], 0x8410);
}

TEST(FastDIB, SavesA24BitFileByteForByte) {
    TFastDIB b;
    ASSERT_TRUE(b.SetSize(2, 2, 24));
    b.Clear(0);
    SetPixel(b, 0, 0, 0x010203);
    SetPixel(b, 1, 0, 0x040506);
    SetPixel(b, 0, 1, 0x0A0B0C);
    SetPixel(b, 1, 1, 0x0D0E0F);
    bmt::RemoveFile("two.bmp");
    ASSERT_TRUE(b.SaveToFile("two.bmp"));
    std::vector<uint8_t> expected = bmt::Bmp24Header(2, 2);
    const uint8_t rows[] = {0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0, 0, 0x0C, 0x0B, 0x0A, 0x0F, 0x0E, 0x0D, 0, 0};
    expected.insert(expected.end(), std::begin(rows), std::end(rows));
    EXPECT_EQ(bmt::ReadFileBytes("two.bmp"), expected);
    EXPECT_TRUE(bmt::TemporariesOf("two.bmp").empty());
    bmt::RemoveFile("two.bmp");
}

TEST(FastDIB, SavingReplacesAnOldFileWholeAndLeavesNoTemporaryFile) {
    bmt::WriteFileBytes("again.bmp", std::vector<uint8_t>(5000, 0x77));
    TFastDIB b;
    ASSERT_TRUE(b.SetSize(3, 1, 24));
    b.Clear(0x112233);
    ASSERT_TRUE(b.SaveToFile("again.bmp"));
    const std::vector<uint8_t> first = bmt::ReadFileBytes("again.bmp");
    EXPECT_EQ(first.size(), 54u + 12u);
    b.Clear(0x445566);
    ASSERT_TRUE(b.SaveToFile("again.bmp"));
    const std::vector<uint8_t> second = bmt::ReadFileBytes("again.bmp");
    ASSERT_EQ(second.size(), 54u + 12u);
    EXPECT_EQ(second[54], 0x66);
    EXPECT_TRUE(bmt::TemporariesOf("again.bmp").empty());
    bmt::RemoveFile("again.bmp");
}

// The temporary file is a new one of the save's own: a file that stands at the fixed name an
// earlier writer used (or at any name beside it) is neither written nor removed.
TEST(FastDIB, SavingLeavesFilesBesideItAlone) {
    const std::vector<uint8_t> planted(300, 0x5A);
    bmt::WriteFileBytes("beside.bmp.tmp", planted);
    TFastDIB b;
    ASSERT_TRUE(b.SetSize(3, 1, 24));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(b.SaveToFile("beside.bmp"));
        EXPECT_EQ(bmt::ReadFileBytes("beside.bmp").size(), 54u + 12u);
        EXPECT_EQ(bmt::ReadFileBytes("beside.bmp.tmp"), planted);
        EXPECT_TRUE(bmt::TemporariesOf("beside.bmp").empty());
    }
    bmt::RemoveFile("beside.bmp");
    bmt::RemoveFile("beside.bmp.tmp");
}

TEST(FastDIB, AFileThatCannotBeCreatedSavesNothing) {
    TFastDIB b;
    ASSERT_TRUE(b.SetSize(3, 1, 24));
    EXPECT_FALSE(b.SaveToFile("no such folder/shot.bmp"));
    EXPECT_FALSE(bmt::FileExists("no such folder/shot.bmp"));
    EXPECT_FALSE(bmt::FileExists("no such folder/shot.bmp.tmp"));
}

TEST(FastDIB, FreeLeavesAnEmptyBitmapThatCanBeSizedAgain) {
    TFastDIB b;
    ASSERT_TRUE(b.SetSize(8, 8, 8));
    b.SetColor(5, PaletteEntry(1, 1, 1));
    b.Free();
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.DC, nullptr);
    EXPECT_EQ(b.Handle, nullptr);
    EXPECT_EQ(b.Colors[5].rgbRed, 0);
    ASSERT_TRUE(b.SetSize(4, 4, 32));
    EXPECT_NE(b.DC, nullptr);
}

} // namespace

TEST(FastDIB, TextThroughGdiOnTransparentAndOpaqueBackgrounds) {
    LOGFONTA lf{};
    lf.lfHeight = 20;
    lf.lfWeight = FW_BOLD;
    std::strcpy(lf.lfFaceName, "Arial");
    for (bool transparent : {true, false}) {
        TFastDIB b;
        ASSERT_TRUE(b.SetSize(40, 30, 32));
        ASSERT_TRUE(b.SetFont(CreateFontIndirectA(&lf)));
        b.Clear(0x0000FF); // blue
        ASSERT_TRUE(b.DrawTextAt(4, 2, "H", 1, RGB(255, 0, 0), transparent, RGB(0, 255, 0)));
        GdiFlush();
        int red = 0, green = 0, blue = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const uint32_t v = Pixel(b, x, y) & 0xFFFFFF;
                red += v == 0xFF0000;
                green += v == 0x00FF00;
                blue += v == 0x0000FF;
            }
        EXPECT_GT(red, 20) << transparent;
        EXPECT_GT(blue, 200) << transparent; // outside the text cell
        if (transparent) {
            EXPECT_EQ(green, 0) << "a transparent background was painted";
        } else {
            EXPECT_GT(green, 20) << "no opaque background in the text cell";
        }
    }
    // Without a device context there is nothing to draw with.
    TFastDIB memory;
    ASSERT_TRUE(memory.SetSizeMemory(8, 8, 32));
    EXPECT_FALSE(memory.DrawTextAt(0, 0, "H", 1, RGB(255, 255, 255), true, 0));
}
