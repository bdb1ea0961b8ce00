// Surface views, uploads and screenshots against a DirectDraw object in the normal cooperative
// level (the real DirectDraw on Windows).
#include "bitmap/DDrawFDIB.h"
#include "bitmap/FConvertEx.h"
#include "tests/bitmap/BitmapTestUtil.h"
#include "tests/ddraw/DDrawTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Gives the tests a DirectDraw object and surfaces in a numbered pixel format. The tests fill a
// surface with a known raw value, run an upload, view or save on it, then compare raw pixels or
// file bytes and often check that no lock was left behind.
class SurfaceBitmaps : public ::testing::Test {
  protected:
    TComRef<IDirectDraw7> dd;
    void SetUp() override {
        dd = bmt::NormalDirectDraw();
        // A fatal failure in SetUp makes the framework skip the test body, so the tests can use dd
        // without checking it.
        ASSERT_TRUE(dd);
    }
    // The format number is the index of a row in PixelFormats. A failure is only recorded here,
    // because the fatal assertions cannot be used in a function that returns a value; callers that
    // must not go on with a null surface assert it themselves.
    TComRef<IDirectDrawSurface7> Surface(int32_t w, int32_t h, uint8_t format) {
        TComRef<IDirectDrawSurface7> s = bmt::PlainSurface(dd.Get(), w, h, format);
        EXPECT_TRUE(s) << "format " << int(format);
        return s;
    }
};

// An 8-bit bitmap of two pixels per row: index 0 white, index 1 (0, 128, 0).
void TwoColourBitmap(TFastDIB& b, int32_t w = 2, int32_t h = 1) {
    // A failed assertion leaves only this helper, and the calling test runs on.
    ASSERT_TRUE(b.SetSize(w, h, 8));
    b.SetColor(0, PaletteEntry(255, 255, 255));
    b.SetColor(1, PaletteEntry(0, 128, 0));
    b.UpdateColors();
    // Even columns are white and odd ones green in all rows, so a wider bitmap repeats the pair.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.Row(y)[x] = uint8_t(x & 1);
}

TEST_F(SurfaceBitmaps, UploadPassesPaletteEntriesIntoTheSurfaceFormat) {
    struct Case {
        uint8_t format;
        // Green 128 loses its low bits in the 16-bit formats: with 6 bits it is 128 >> 2 = 32,
        // stored as 32 << 5 = 0x0400; with 5 bits it is 16, stored as 0x0200.
        uint32_t white, green;
    } const cases[] = {
        {4, 0xFFFF, 0x0400},
        {5, 0x7FFF, 0x0200},
        {2, 0x00FFFFFF, 0x00008000},
        {1, 0x00FFFFFF, 0x00008000}, // a plain conversion leaves alpha 0
        {3, 0xFFFFFF, 0x008000},
    };
    TFastDIB bitmap;
    TwoColourBitmap(bitmap);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        TComRef<IDirectDrawSurface7> s = Surface(2, 1, c.format);
        ASSERT_TRUE(s);
        for (uint8_t given : {c.format, uint8_t(0)}) { // 0: the surface's own format
            // Refilled before both uploads. Otherwise the second one, with format 0, would find
            // the right pixels already there and pass without writing.
            ddt::FillRaw(s.Get(), nullptr, 0x12345678);
            EXPECT_TRUE(UploadBitmap(bitmap, s.Get(), given));
            EXPECT_EQ(ddt::ReadPixels(s.Get()), (std::vector<uint32_t>{c.white, c.green}));
            EXPECT_TRUE(bmt::Unlocked(s.Get()));
        }
    }
}

// The view's row 0 is the surface's top row, and a bitmap's first row in memory is its bottom
// one: the upload keeps memory order, so a GDI image lands upside down unless flipped first.
TEST_F(SurfaceBitmaps, UploadKeepsMemoryOrder) {
    TFastDIB bitmap;
    ASSERT_TRUE(bitmap.SetSize(1, 3, 8));
    for (int i = 0; i < 3; ++i) {
        // Each row has a palette entry of its own, with red 10, 20 and 30, so the pixels read back
        // tell which bitmap row landed where.
        bitmap.SetColor(i, PaletteEntry(uint8_t(10 * (i + 1)), 0, 0));
        bitmap.Row(i)[0] = uint8_t(i);
    }
    TComRef<IDirectDrawSurface7> s = Surface(1, 3, 2);
    ASSERT_TRUE(UploadBitmap(bitmap, s.Get(), 0));
    EXPECT_EQ(ddt::ReadPixels(s.Get()), (std::vector<uint32_t>{0x0A0000, 0x140000, 0x1E0000}));
    // Reverses the rows of the bitmap itself, so the same upload now puts its former last row at
    // the top.
    bitmap.FlipVertical();
    ASSERT_TRUE(UploadBitmap(bitmap, s.Get(), 0));
    EXPECT_EQ(ddt::ReadPixels(s.Get()), (std::vector<uint32_t>{0x1E0000, 0x140000, 0x0A0000}));
}

TEST_F(SurfaceBitmaps, UploadWithAlpha) {
    TFastDIB bitmap;
    TwoColourBitmap(bitmap);
    TFastDIB full; // alpha 255 at both pixels, palette entry 255 with red 255
    ASSERT_TRUE(full.SetSize(2, 1, 8));
    full.Clear(255);
    full.SetColor(255, PaletteEntry(255, 0, 0));
    TFastDIB grey; // the grey palette of copy to: alpha 16 has red 15
    ASSERT_TRUE(bitmap.CopyTo(grey, false, -1, true));
    // Clearing after the copy keeps the copied size and palette but sets the pixels to index 16,
    // whose red is 15. Index and red now differ, which shows which of them an upload uses; in the
    // bitmap above both are 255.
    grey.Clear(16);

    struct Case {
        const char* name;
        uint8_t format;
        const TFastDIB* alpha;
        // In 4444 the alpha comes from the palette's red: 15 >> 4 = 0, so grey gives 0x0FFF like
        // no alpha at all, while 255 gives 0xF and green becomes 0xF080. In 8888 the index 16 is
        // stored directly as 0x10. In 1555, 255 sets the top bit: 0x0200 becomes 0x8200.
        std::vector<uint32_t> expected;
    } const cases[] = {
        {"4444 without an alpha bitmap: plain", 7, nullptr, {0x0FFF, 0x0080}},
        {"4444 with alpha 255", 7, &full, {0xFFFF, 0xF080}},
        {"4444 with grey alpha 16", 7, &grey, {0x0FFF, 0x0080}},
        {"8888 takes the alpha pixel itself", 1, &grey, {0x10FFFFFF, 0x10008000}},
        {"1555 with alpha 255", 6, &full, {0xFFFF, 0x8200}},
        {"565 has no alpha: plain", 4, &full, {0xFFFF, 0x0400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TComRef<IDirectDrawSurface7> s = Surface(2, 1, c.format);
        ASSERT_TRUE(s);
        ddt::FillRaw(s.Get(), nullptr, 0x5A5A5A5A);
        EXPECT_TRUE(UploadBitmapAlpha(bitmap, c.alpha, s.Get(), 0));
        EXPECT_EQ(ddt::ReadPixels(s.Get()), c.expected);
        EXPECT_TRUE(bmt::Unlocked(s.Get()));
    }
}

TEST_F(SurfaceBitmaps, UploadWithAlphaFromThe32BitSourcesTopByte) {
    TFastDIB bitmap;
    ASSERT_TRUE(bitmap.SetSize(2, 1, 32));
    // Half-transparent red and opaque blue. In 4444 the channels keep their top four bits, so
    // 0x80FF0000 becomes 0x8F00; 565 has no room for alpha and stores plain 0xF800.
    const uint32_t pixels[2] = {0x80FF0000, 0xFF0000FF};
    std::memcpy(bitmap.Bits, pixels, sizeof(pixels));
    TComRef<IDirectDrawSurface7> s4444 = Surface(2, 1, 7), s8888 = Surface(2, 1, 1), s565 = Surface(2, 1, 4);
    EXPECT_TRUE(UploadBitmapAlpha(bitmap, nullptr, s4444.Get(), 0));
    EXPECT_EQ(ddt::ReadPixels(s4444.Get()), (std::vector<uint32_t>{0x8F00, 0xF00F}));
    EXPECT_TRUE(UploadBitmapAlpha(bitmap, nullptr, s8888.Get(), 0));
    EXPECT_EQ(ddt::ReadPixels(s8888.Get()), (std::vector<uint32_t>{0x80FF0000, 0xFF0000FF}));
    EXPECT_TRUE(UploadBitmapAlpha(bitmap, nullptr, s565.Get(), 0));
    EXPECT_EQ(ddt::ReadPixels(s565.Get()), (std::vector<uint32_t>{0xF800, 0x001F}));
}

// An 8-bit destination is a pair the dispatcher does not convert: nothing is written, yet the
// surface could be viewed, so the upload reports true.
TEST_F(SurfaceBitmaps, AnAlphaOnlySurfaceReceivesNothing) {
    TFastDIB bitmap, alpha;
    TwoColourBitmap(bitmap);
    ASSERT_TRUE(alpha.SetSize(2, 1, 8));
    alpha.Clear(255);
    TComRef<IDirectDrawSurface7> s = Surface(2, 1, 10);
    ASSERT_TRUE(s);
    // The fill is what makes "nothing written" visible: both uploads must leave 0x5A in the two
    // pixels.
    ddt::FillRaw(s.Get(), nullptr, 0x5A);
    EXPECT_TRUE(UploadBitmapAlpha(bitmap, &alpha, s.Get(), 0));
    EXPECT_EQ(ddt::ReadPixels(s.Get()), (std::vector<uint32_t>{0x5A, 0x5A}));
    EXPECT_TRUE(UploadBitmap(bitmap, s.Get(), 0));
    EXPECT_EQ(ddt::ReadPixels(s.Get()), (std::vector<uint32_t>{0x5A, 0x5A}));
    EXPECT_TRUE(bmt::Unlocked(s.Get()));
}

TEST_F(SurfaceBitmaps, ViewTakesTheSurfacesSizeWhenAWidthOrHeightIs0) {
    TComRef<IDirectDrawSurface7> s = Surface(12, 7, 4);
    struct Case {
        // One 0 is enough to drop the other number too: 5x0 gives 12x7, not 5x7. Sizes that are
        // not 0 are cut per axis, so 40x3 becomes 12x3.
        int32_t w, h, expectW, expectH;
    } const cases[] = {{0, 3, 12, 7}, {5, 0, 12, 7}, {0, 0, 12, 7}, {5, 3, 5, 3}, {40, 3, 12, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        TFastDIB view;
        ASSERT_TRUE(LockSurfaceBitmap(view, s.Get(), c.w, c.h, 0, lkDefault));
        EXPECT_EQ(view.Width, c.expectW);
        EXPECT_EQ(view.Height, c.expectH);
        EXPECT_EQ(view.Bpp, 16);
        EXPECT_EQ(view.GreenBits, 6);
        EXPECT_EQ(view.RedShift, 11);
        // The view only describes the surface's memory: it has no device context to draw through
        // and does not own the pixels.
        EXPECT_EQ(view.DC, nullptr);
        EXPECT_FALSE(view.OwnsMemory);
        // The stride is that of the surface, at least 12 pixels of 2 bytes, even if the view is
        // only 5 wide. Gap is what remains after the view's own pixels: with a stride of 24 it is
        // 24 - 10 = 14.
        EXPECT_GE(view.Stride, 24);
        EXPECT_EQ(view.Gap, view.Stride - 2 * view.Width);
        EXPECT_EQ(view.Size, uint32_t(view.Stride * view.Height));
        EXPECT_FALSE(bmt::Unlocked(s.Get())); // left locked for the caller
        // The view goes before the lock, because its pointer into the surface is valid only while
        // the surface is locked.
        view.Free();
        EXPECT_EQ(UnlockSurface(s.Get()), DD_OK);
    }
}

// For every uncompressed RGB row the layout of a view equals the table's shifts and masks.
TEST_F(SurfaceBitmaps, ViewLayoutMatchesThePixelFormatTable) {
    for (uint8_t format : {1, 2, 3, 4, 5, 6, 7}) {
        SCOPED_TRACE(int(format));
        TComRef<IDirectDrawSurface7> s = Surface(4, 2, format);
        ASSERT_TRUE(s);
        TFastDIB view;
        ASSERT_TRUE(LockSurfaceBitmap(view, s.Get(), 0, 0, 0, lkReadOnly));
        // One number picks the surface's format, this row of shifts and losses, and the DirectDraw
        // description with the masks below. The tables must therefore keep the same order.
        const TPixelFormatInfo& row = PixelFormats[format];
        EXPECT_EQ(view.Bpp, row.BitsPerPixel);
        EXPECT_EQ(view.RedShift, row.RedShift);
        EXPECT_EQ(view.GreenShift, row.GreenShift);
        EXPECT_EQ(view.BlueShift, row.BlueShift);
        EXPECT_EQ(view.RedLoss, row.RedLoss);
        EXPECT_EQ(view.GreenLoss, row.GreenLoss);
        EXPECT_EQ(view.BlueLoss, row.BlueLoss);
        const DDPIXELFORMAT& desc = DDPixelFormats()[format];
        EXPECT_EQ(view.RedMask, desc.dwRBitMask);
        EXPECT_EQ(view.GreenMask, desc.dwGBitMask);
        EXPECT_EQ(view.BlueMask, desc.dwBBitMask);
        view.Free();
        UnlockSurface(s.Get());
    }
}

// The view is cut to the surface, so a bitmap larger than the surface cannot write past it.
TEST_F(SurfaceBitmaps, UploadOfALargerBitmapStaysInsideTheSurface) {
    TComRef<IDirectDrawSurface7> s = Surface(3, 2, 2);
    TFastDIB bitmap;
    // Three times the surface in both directions. The expected pixels are the first three columns,
    // white, green, white, in both rows: the bitmap is cropped and not scaled.
    TwoColourBitmap(bitmap, 9, 6);
    EXPECT_TRUE(UploadBitmap(bitmap, s.Get(), 0));
    EXPECT_EQ(ddt::ReadPixels(s.Get()),
              (std::vector<uint32_t>{0xFFFFFF, 0x8000, 0xFFFFFF, 0xFFFFFF, 0x8000, 0xFFFFFF}));
}

// A view asked in a format wider than the surface's own takes no more bytes per row than the
// surface's pixels hold: fewer pixels, never memory past the surface.
TEST_F(SurfaceBitmaps, AViewInAWiderFormatStaysInsideTheSurfacesRows) {
    struct Case {
        int32_t w, h;
        uint8_t own, asked;
        int32_t width; // of the view; 0: no view
    } const cases[] = {
        {4, 1, 4, 2, 2},  // 8 bytes of 5-6-5 seen as 32-bit pixels
        {4, 1, 4, 3, 2},  // ... as 24-bit pixels: 8 / 3
        {5, 2, 3, 2, 3},  // 15 bytes of 24-bit pixels as 32-bit ones
        {4, 3, 2, 4, 4},  // narrower: the surface's width still bounds it
        {1, 1, 4, 2, 0},  // 2 bytes hold no 32-bit pixel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " format " << int(c.own) << " as " << int(c.asked));
        TComRef<IDirectDrawSurface7> s = Surface(c.w, c.h, c.own);
        ASSERT_TRUE(s);
        TFastDIB view;
        const bool viewed = LockSurfaceBitmap(view, s.Get(), 0, 0, c.asked, lkReadOnly);
        ASSERT_EQ(viewed, c.width > 0);
        if (!viewed) {
            EXPECT_TRUE(bmt::Unlocked(s.Get()));
            continue;
        }
        EXPECT_EQ(view.Width, c.width);
        EXPECT_EQ(view.AbsHeight, c.h);
        EXPECT_LE(view.Width * (view.Bpp / 8), c.w * PixelFormats[c.own].BytesPerPixel);
        view.Free();
        EXPECT_EQ(UnlockSurface(s.Get()), DD_OK);
    }
}

// The three callers of the view: a 32-bit upload into two rows of 5-6-5 writes the first row's own
// bytes only, and a screenshot in the wider format holds as many pixels as the row has room for.
TEST_F(SurfaceBitmaps, UploadsAndScreenshotsInAWiderFormatStayInsideTheSurface) {
    TComRef<IDirectDrawSurface7> s = Surface(4, 2, 4);
    ASSERT_TRUE(s);
    TFastDIB bitmap;
    ASSERT_TRUE(bitmap.SetSize(4, 1, 32));
    for (int32_t x = 0; x < 4; ++x)
        reinterpret_cast<uint32_t*>(bitmap.Row(0))[x] = 0xFF00FF00u;
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "UploadBitmapAlpha" : "UploadBitmap");
        ddt::FillRaw(s.Get(), nullptr, 0x1234);
        EXPECT_TRUE(alpha ? UploadBitmapAlpha(bitmap, nullptr, s.Get(), 1) : UploadBitmap(bitmap, s.Get(), 2));
        EXPECT_EQ(ddt::ReadPixels(s.Get()), (std::vector<uint32_t>{0xFF00, 0xFF00, 0xFF00, 0xFF00, 0x1234, 0x1234,
                                                                   0x1234, 0x1234}));
        EXPECT_TRUE(bmt::Unlocked(s.Get()));
    }
    bmt::RemoveFile("wide.bmp");
    SaveSurfaceBitmap(s.Get(), "wide.bmp", 0, 0, 2, false);
    const std::vector<uint8_t> file = bmt::ReadFileBytes("wide.bmp");
    ASSERT_EQ(file.size(), 54u + 2u * 8u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 54), bmt::Bmp24Header(2, 2));
    bmt::RemoveFile("wide.bmp");
}

TEST_F(SurfaceBitmaps, ALockedSurfaceIsNotViewedAndStaysAsItWas) {
    TComRef<IDirectDrawSurface7> s = Surface(4, 4, 4);
    TFastDIB bitmap;
    TwoColourBitmap(bitmap, 4, 4);
    int32_t pitch = 0;
    // This lock is held until the end of the test. If one of the failing calls below unlocked the
    // surface on its way out, it would end this lock, and the first unlock at the end would no
    // longer succeed.
    ASSERT_NE(LockSurface(s.Get(), pitch, lkDefault), nullptr);
    TFastDIB view;
    EXPECT_FALSE(LockSurfaceBitmap(view, s.Get(), 0, 0, 0, lkDefault));
    EXPECT_TRUE(view.Empty());
    EXPECT_FALSE(UploadBitmap(bitmap, s.Get(), 0));
    EXPECT_FALSE(UploadBitmapAlpha(bitmap, nullptr, s.Get(), 0));
    // A file left by an earlier run would otherwise be taken for one written by the call below.
    bmt::RemoveFile("locked.bmp");
    SaveSurfaceBitmap(s.Get(), "locked.bmp", 0, 0, 0, true);
    EXPECT_FALSE(bmt::FileExists("locked.bmp"));
    // Only the test's own lock was held: one unlock, and the surface is free.
    EXPECT_EQ(UnlockSurface(s.Get()), DD_OK);
    EXPECT_EQ(UnlockSurface(s.Get()), DDERR_NOTLOCKED);
}

class Screenshots : public SurfaceBitmaps {
  protected:
    // Runs after a failed assertion too, so a test does not find the files of the one before. The
    // test that expects no shot.bmp for a depth buffer depends on this.
    void TearDown() override {
        for (const char* name : {"shot.bmp", "shot.bmp.tmp"})
            bmt::RemoveFile(name);
    }
};

TEST_F(Screenshots, FileSizeAndRowPadding) {
    struct Case {
        int32_t w, h;
        uint32_t stride;
    } const cases[] = {{640, 480, 1920}, {641, 480, 1924}, {3, 2, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        TComRef<IDirectDrawSurface7> s = Surface(c.w, c.h, 2);
        ASSERT_TRUE(s);
        ddt::FillRaw(s.Get(), nullptr, 0x00102030);
        SaveSurfaceBitmap(s.Get(), "shot.bmp", 0, 0, 0, true);
        const std::vector<uint8_t> file = bmt::ReadFileBytes("shot.bmp");
        ASSERT_EQ(file.size(), 54u + c.h * c.stride);
        EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 54), bmt::Bmp24Header(c.w, c.h));
        // Every pixel blue 0x30, green 0x20, red 0x10; the padding bytes 0.
        for (uint32_t y = 0; y < uint32_t(c.h); ++y) {
            const uint8_t* row = file.data() + 54 + y * c.stride;
            for (uint32_t x = 0; x < uint32_t(c.w); ++x)
                ASSERT_TRUE(row[3 * x] == 0x30 && row[3 * x + 1] == 0x20 && row[3 * x + 2] == 0x10) << x << "," << y;
            for (uint32_t i = uint32_t(c.w) * 3; i < c.stride; ++i)
                EXPECT_EQ(row[i], 0);
        }
        EXPECT_TRUE(bmt::Unlocked(s.Get()));
        EXPECT_TRUE(bmt::TemporariesOf("shot.bmp").empty());
    }
}

// A red top row and black below: with Flip the red row is the last stored one (BMP rows go
// bottom-up), without it the first.
TEST_F(Screenshots, FlipPutsTheTopRowLast) {
    for (uint8_t format : {2, 4}) {
        SCOPED_TRACE(int(format));
        TComRef<IDirectDrawSurface7> s = Surface(2, 3, format);
        ASSERT_TRUE(s);
        ddt::FillRaw(s.Get(), nullptr, 0);
        // The right and bottom edges are exclusive, so this covers just the two pixels of row 0.
        RECT top{0, 0, 2, 1};
        ddt::FillRaw(s.Get(), &top, format == 2 ? 0x00FF0000 : 0xF800);
        // Two pixels are 6 bytes, so both kinds of row end in two padding bytes. From 565, black
        // is not 0 but 7, 3, 7, and the full red of 31 is 255.
        const std::vector<uint8_t> black = format == 2 ? std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0}
                                                       : std::vector<uint8_t>{7, 3, 7, 7, 3, 7, 0, 0};
        const std::vector<uint8_t> red = format == 2 ? std::vector<uint8_t>{0, 0, 255, 0, 0, 255, 0, 0}
                                                     : std::vector<uint8_t>{7, 3, 255, 7, 3, 255, 0, 0};
        for (bool flip : {true, false}) {
            SaveSurfaceBitmap(s.Get(), "shot.bmp", 0, 0, 0, flip);
            // The header is the same for both values of flip: only the order of the stored rows
            // changes, not the sign of the height.
            std::vector<uint8_t> expected = bmt::Bmp24Header(2, 3);
            const std::vector<uint8_t>* rows[3] = {&red, &black, &black};
            if (flip)
                std::swap(rows[0], rows[2]);
            for (const std::vector<uint8_t>* row : rows)
                expected.insert(expected.end(), row->begin(), row->end());
            EXPECT_EQ(bmt::ReadFileBytes("shot.bmp"), expected) << "flip " << flip;
        }
    }
}

TEST_F(Screenshots, ZeroPixelsSaveAsTheirWidenedValues) {
    struct Case {
        const char* name;
        uint8_t format;
        // In file order, blue first. The bits a channel lacks come out as ones: three for a 5-bit
        // channel, so 0 becomes 7, and two for a 6-bit one, so 0 becomes 3. Formats with 8 bits
        // per channel have nothing to fill.
        uint8_t b, g, r;
    } const cases[] = {
        {"565 of 0 saves 7, 3, 7", 4, 7, 3, 7},
        {"555 of 0 saves 7, 7, 7", 5, 7, 7, 7},
        {"32-bit of 0 saves black", 2, 0, 0, 0},
        {"24-bit of 0 saves black", 3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TComRef<IDirectDrawSurface7> s = Surface(4, 2, c.format);
        ASSERT_TRUE(s);
        ddt::FillRaw(s.Get(), nullptr, 0);
        SaveSurfaceBitmap(s.Get(), "shot.bmp", 0, 0, 0, true);
        std::vector<uint8_t> expected = bmt::Bmp24Header(4, 2);
        // Four pixels are 12 bytes, already a multiple of four, so the eight pixels follow each
        // other without padding.
        for (int i = 0; i < 8; ++i)
            expected.insert(expected.end(), {c.b, c.g, c.r});
        EXPECT_EQ(bmt::ReadFileBytes("shot.bmp"), expected);
    }
}

TEST_F(Screenshots, SavingTwiceReplacesTheFile) {
    TComRef<IDirectDrawSurface7> s = Surface(4, 4, 2);
    ddt::FillRaw(s.Get(), nullptr, 0x00FFFFFF);
    SaveSurfaceBitmap(s.Get(), "shot.bmp", 0, 0, 0, true);
    ddt::FillRaw(s.Get(), nullptr, 0x00000080);
    SaveSurfaceBitmap(s.Get(), "shot.bmp", 0, 0, 0, true);
    const std::vector<uint8_t> file = bmt::ReadFileBytes("shot.bmp");
    ASSERT_EQ(file.size(), 54u + 48u);
    EXPECT_EQ(file[54], 0x80);
    EXPECT_EQ(file[55], 0);
    EXPECT_TRUE(bmt::TemporariesOf("shot.bmp").empty());
}

TEST_F(Screenshots, AskedSizeAndFormat) {
    TComRef<IDirectDrawSurface7> s = Surface(8, 6, 4);
    ddt::FillRaw(s.Get(), nullptr, 0xFFFF);
    // Asks for a part of the 8x6 surface and names its format instead of passing 0. The file has
    // the asked size: 3 pixels are 9 bytes, padded to 12, in 2 rows.
    SaveSurfaceBitmap(s.Get(), "shot.bmp", 3, 2, 4, false);
    const std::vector<uint8_t> file = bmt::ReadFileBytes("shot.bmp");
    ASSERT_EQ(file.size(), 54u + 2u * 12u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 54), bmt::Bmp24Header(3, 2));
    // Byte 8 is the red of the third pixel, the last one before the padding. The full 5-bit value
    // of 31 is saved as 255.
    EXPECT_EQ(file[54 + 8], 255);
}

// A surface whose format is not in the table (here a depth buffer) is not viewed: no file, and an
// old one keeps its contents.
TEST_F(Screenshots, ASurfaceOfNoTableFormatWritesNoFile) {
    DDPIXELFORMAT depth = DDDepthFormats()[4];
    TComRef<IDirectDrawSurface7> z;
    ASSERT_EQ(ddt::CreatePlain(dd.Get(), 8, 8, &depth, z, DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY), DD_OK);
    // The condition the test rests on: 0 means that no row of the table fits, so the calls below,
    // which pass format 0, have no format to fall back on.
    ASSERT_EQ(GetSurfaceFormat(z.Get()), 0);
    SaveSurfaceBitmap(z.Get(), "shot.bmp", 0, 0, 0, true);
    EXPECT_FALSE(bmt::FileExists("shot.bmp"));
    // Any rewriting, truncation or removal of the file would differ from these 100 equal bytes.
    const std::vector<uint8_t> old(100, 0x42);
    bmt::WriteFileBytes("shot.bmp", old);
    SaveSurfaceBitmap(z.Get(), "shot.bmp", 0, 0, 0, true);
    EXPECT_EQ(bmt::ReadFileBytes("shot.bmp"), old);
    TFastDIB bitmap;
    TwoColourBitmap(bitmap);
    EXPECT_FALSE(UploadBitmap(bitmap, z.Get(), 0));
}

TEST_F(Screenshots, AFileThatCannotBeCreatedLeavesTheSurfaceUnlocked) {
    TComRef<IDirectDrawSurface7> s = Surface(4, 4, 2);
    // The folder does not exist, so the file cannot be created. The call returns nothing, so the
    // missing file and the state of the lock are all that can be checked.
    SaveSurfaceBitmap(s.Get(), "no such folder/shot.bmp", 0, 0, 0, true);
    EXPECT_FALSE(bmt::FileExists("no such folder/shot.bmp"));
    EXPECT_TRUE(bmt::Unlocked(s.Get()));
}

} // namespace
