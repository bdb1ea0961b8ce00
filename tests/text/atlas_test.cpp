// Font atlases on the machine's own GDI and DirectDraw (the stand-in on Linux, the real ones on
// Windows): measuring through GDI, ids and capacity, atlas sizes and formats, rebuilding, the
// glyph hook, and what drawing hands to the engine's hooks.
#include "tests/text/TextTestUtil.h"

#include "bitmap/FastDIB.h"

#include <cstring>
#include <vector>

namespace {

using vxt::Recorder;
using vxt::TextWindow;

// GDI's extent of one character in the font described by lf, measured on a device context of our own.
SIZE Extent(const LOGFONTA& lf, char c) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontIndirectA(&lf);
    // The previous font is kept so it can be selected back before the deletion: GDI objects must
    // not be deleted while selected into a device context.
    HGDIOBJ old = SelectObject(dc, font);
    SIZE s{};
    GetTextExtentPoint32A(dc, &c, 1, &s);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return s;
}

TEST_F(TextWindow, GlyphSizesAreTheGdiExtentsOfEachCharacter) {
    TTextBuffer& b = Buffer(1);
    ASSERT_EQ(AddAppFont(false), 0);
    const TFontLayout& f = b.Fonts[0];
    ASSERT_EQ(f.CharMap.Count, 1 + 14 + 13); // the space, ",-./0-9", "Windowed*VSync onoff" less repeats
    int32_t total = 0, maxW = 0, maxH = 0;
    for (int32_t i = 0; i < f.CharMap.Count; ++i) {
        const SIZE s = Extent(f.LogFont, char(f.CharMap.Chars[i]));
        EXPECT_EQ(f.GlyphSizes[size_t(i)].cx, s.cx) << f.CharMap.Chars[i];
        EXPECT_EQ(f.GlyphSizes[size_t(i)].cy, s.cy) << f.CharMap.Chars[i];
        EXPECT_GT(s.cx, 0);
        total += s.cx;
        maxW = std::max<int32_t>(maxW, s.cx);
        maxH = std::max<int32_t>(maxH, s.cy);
    }
    // The totals are rebuilt from extents measured in this test, so they do not depend on the
    // layout's own sums.
    EXPECT_EQ(f.TotalWidth, total);
    EXPECT_EQ(f.MaxWidth, maxW);
    EXPECT_EQ(f.MaxHeight, maxH);
    // The estimate aims at a square: total / sqrt(total / maxH) equals sqrt(total * maxH). With
    // total 196 and height 16 the root is 3.5, and 196 / 3.5 = 56, since 56 * 56 = 196 * 16. The
    // root is narrowed to float first, because a slightly different root could tip the rounded
    // width.
    const float s = float(std::sqrt(double(total) / maxH));
    EXPECT_EQ(f.AtlasWidth, RoundHalfEven(total / double(s)));
    EXPECT_STREQ(f.LogFont.lfFaceName, "MS Sans Serif");
    EXPECT_EQ(f.LogFont.lfWeight, 600);
    EXPECT_EQ(f.LogFont.lfCharSet, DEFAULT_CHARSET);
    // Measuring a string sums those extents.
    SIZE m{};
    b.MeasureText(0, "1024 * 768", 1.0f, m);
    int32_t expected = 0;
    for (char c : std::string("1024 * 768"))
        expected += f.GlyphSizes[f.CharMap.GlyphOf(uint8_t(c))].cx;
    EXPECT_EQ(m.cx, expected);
    EXPECT_EQ(m.cy, maxH);
}

// A TrueType face asked for with a width: each advance is the face's own at that height, widened by
// the width over the face's average and rounded up. The average is the width at which every advance
// stays the face's own. Wide and narrow letters, bold and regular, three heights.
TEST(GdiWidth, AdvancesOfAWidenedFaceAreItsOwnScaledAndRoundedUp) {
    const char probes[] = "0Wi.aMVS";
    for (int32_t weight : {400, 600})
        for (int32_t height : {9, 13, 20}) {
            SCOPED_TRACE(testing::Message() << "weight " << weight << ", height " << height);
            LOGFONTA lf{};
            lf.lfHeight = height;
            lf.lfWeight = weight;
            std::strcpy(lf.lfFaceName, "DejaVu Sans");
            // Captures lf by reference and sets its width on each call, so calls differ in width
            // alone; width 0 asks for the face's default proportions.
            auto advances = [&](int32_t width) {
                lf.lfWidth = width;
                std::vector<int32_t> a;
                for (const char* c = probes; *c; ++c)
                    a.push_back(Extent(lf, *c).cx);
                return a;
            };
            const std::vector<int32_t> own = advances(0);
            int32_t average = 0;
            // Searches upward and stops at the first width that reproduces the default advances,
            // because average is then no longer 0.
            for (int32_t w = 1; w <= height && average == 0; ++w)
                if (advances(w) == own)
                    average = w;
            // Has to stop the test on failure, as average is the divisor in the expected advances
            // below.
            ASSERT_GT(average, 0) << "no width keeps the face's own advances";
            for (int32_t width : {average - 1, average + 1, average + 3, 2 * average}) {
                const std::vector<int32_t> got = advances(width);
                // Adding average - 1 before the integer division rounds up. An advance of 7 at
                // width 9 over an average of 6 is 63 / 6 = 10.5, and (63 + 5) / 6 gives 11.
                for (size_t i = 0; i < own.size(); ++i)
                    EXPECT_EQ(got[i], (own[i] * width + average - 1) / average)
                        << "'" << probes[i] << "' at width " << width;
            }
        }
}

TEST_F(TextWindow, CapacityGivesIdsThenMinusOneWithNothingChanged) {
    TTextBuffer& b = Buffer(3);
    // The id is put in front of the letters so each font has its own character set, which later
    // tells whether font 2 was overwritten.
    for (int32_t id = 0; id < 3; ++id)
        EXPECT_EQ(b.AddFont("MS Sans Serif", StringToCharSet(std::to_string(id) + "ab"), 0, 12, 0xFFFFFF,
                            amColorKey, false),
                  id);
    // The rectangles are copied before the refused call, so a layout changed in place would show
    // up; the surface is remembered by address without taking a reference.
    const std::vector<RECT> rects = b.Fonts[2].GlyphRects;
    IDirectDrawSurface7* surface = b.Fonts[2].Surface.Get();
    EXPECT_EQ(b.AddFont("MS Sans Serif", StringToCharSet("xyz"), 0, 20, 0xFFFFFF, amColorKey, false), -1);
    EXPECT_EQ(b.Count, 3);
    EXPECT_EQ(b.Fonts.size(), 3u);
    EXPECT_EQ(b.Fonts[2].Surface.Get(), surface);
    // Index 0 is the space and the digit sorts before the letters, so font 2 still has its own '2'
    // at index 1.
    EXPECT_EQ(b.Fonts[2].CharMap.Chars[1], '2');
    ASSERT_EQ(b.Fonts[2].GlyphRects.size(), rects.size());
    TTextBuffer& none = Buffer(0);
    EXPECT_EQ(none.AddFont("MS Sans Serif", StringToCharSet("a"), 0, 12, 0xFFFFFF, amColorKey, false), -1);
    EXPECT_EQ(none.Count, 0);
}

TEST_F(TextWindow, PlainAtlasIsAnOffscreenSurfaceOfTheEstimatedWidth) {
    TTextBuffer& b = Buffer(1);
    ASSERT_EQ(AddAppFont(false), 0);
    TFontLayout& f = b.Fonts[0];
    EXPECT_FALSE(f.Options.Textured);
    ASSERT_TRUE(f.Surface);
    int32_t w = 0, h = 0;
    vxt::SurfaceSize(f.Surface.Get(), w, h);
    EXPECT_EQ(w, f.AtlasWidth);
    // LayoutGlyphs returns the height needed at a given width, so the surface must be exactly as
    // tall as the rows at its actual width; the next check confirms that these are whole rows.
    EXPECT_EQ(h, b.LayoutGlyphs(f, w));
    EXPECT_EQ(h % f.MaxHeight, 0);
    EXPECT_TRUE(vxt::SurfaceCaps(f.Surface.Get()) & DDSCAPS_OFFSCREENPLAIN);
    EXPECT_FALSE(vxt::SurfaceCaps(f.Surface.Get()) & DDSCAPS_TEXTURE);
    EXPECT_EQ(GetSurfaceFormat(f.Surface.Get()), 4); // R5G6B5
    // Preset to a nonzero key so that the zeros checked below must have come from the surface.
    DDCOLORKEY key{1, 1};
    ASSERT_EQ(f.Surface->GetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    EXPECT_EQ(key.dwColorSpaceLowValue, 0u);
    EXPECT_EQ(key.dwColorSpaceHighValue, 0u);
    // Every cell lies inside the atlas, at most MaxHeight high, in glyph order row by row.
    for (int32_t i = 1; i < f.CharMap.Count; ++i) {
        // The loop leaves out glyph 0, the space, and checks the glyphs that have ink to place.
        const RECT& r = f.GlyphRects[size_t(i)];
        EXPECT_GE(r.left, 0);
        EXPECT_LE(r.right, w);
        EXPECT_EQ(r.bottom - r.top, f.MaxHeight);
        EXPECT_LE(r.bottom, h);
        EXPECT_EQ(r.right - r.left, f.GlyphSizes[size_t(i)].cx);
    }
    // The atlas shows the glyphs in the font's colour (R5G6B5 of 0x80CAFF) on black.
    int32_t pw = 0, ph = 0;
    const std::vector<uint16_t> px = vxt::Pixels16(f.Surface.Get(), pw, ph);
    ASSERT_FALSE(px.empty());
    // The channels drop their low bits: 0x80 >> 3 = 16, 0xCA >> 2 = 50 and 0xFF >> 3 = 31, which
    // pack to 0x865F.
    const uint16_t full = uint16_t(((0x80 >> 3) << 11) | ((0xCA >> 2) << 5) | (0xFF >> 3));
    int inked = 0, fullColour = 0;
    for (uint16_t p : px) {
        inked += p != 0;
        fullColour += p == full;
    }
    // Loose lower bounds, because the exact number of inked pixels depends on how GDI rasterises
    // the face on the machine.
    EXPECT_GT(inked, 20);
    EXPECT_GT(fullColour, 0);
}

TEST_F(TextWindow, TexturedAtlasHasPowerOfTwoSidesAndCellCoordinates) {
    if (!Hardware())
        GTEST_SKIP() << "no hardware Direct3D device here";
    TTextBuffer& b = Buffer(1);
    ASSERT_EQ(AddAppFont(true), 0);
    TFontLayout& f = b.Fonts[0];
    ASSERT_TRUE(f.Options.Textured);
    ASSERT_TRUE(f.Surface);
    int32_t w = 0, h = 0;
    vxt::SurfaceSize(f.Surface.Get(), w, h);
    // Width is settled first and the height follows from it: the layout is redone at the widened
    // width, which can need fewer rows than the estimate, and that height is then raised to a
    // power of two.
    EXPECT_EQ(uint32_t(w), NextPowerOfTwo(uint32_t(f.AtlasWidth)));
    EXPECT_EQ(uint32_t(h), NextPowerOfTwo(uint32_t(b.LayoutGlyphs(f, w))));
    EXPECT_TRUE(vxt::SurfaceCaps(f.Surface.Get()) & DDSCAPS_TEXTURE);
    EXPECT_EQ(GetSurfaceFormat(f.Surface.Get()), 4);
    for (int32_t i = 1; i < f.CharMap.Count; ++i) {
        const RECT& r = f.GlyphRects[size_t(i)];
        const TTexCoords& t = f.TexCoords[size_t(i)];
        // Divided in double and then narrowed, in the same order as the expected result, since the
        // comparison is exact. A cell starting at 64 in an atlas 256 wide gives 0.25.
        EXPECT_EQ(t.uLeft, float(double(r.left) / w));
        EXPECT_EQ(t.vTop, float(double(r.top) / h));
        EXPECT_EQ(t.uRight, float(double(r.right) / w));
        EXPECT_EQ(t.vBottom, float(double(r.bottom) / h));
    }
}

// Colour key 0 on the textured atlas: drawn with the text's blend over white, the cells' black
// background stays out and only the ink shows.
TEST_F(TextWindow, TexturedTextOverWhiteShowsNoCellBackground) {
    if (!Hardware())
        GTEST_SKIP() << "no hardware Direct3D device here";
    TTextBuffer& b = Buffer(1);
    ASSERT_EQ(AddAppFont(true), 0);
    ASSERT_TRUE(b.Fonts[0].Options.Textured);
    DDCOLORKEY key{1, 1};
    EXPECT_EQ(b.Fonts[0].Surface->GetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    EXPECT_EQ(key.dwColorSpaceLowValue, 0u);
    EXPECT_EQ(key.dwColorSpaceHighValue, 0u);

    // A white clear makes a leaked cell background stand out as black, which the text colour
    // itself is not.
    engine->Settings.ClearColor = 0x00FFFFFF;
    ASSERT_TRUE(engine->BeginFrame(true, false));
    b.DrawText(0, "1024 * 768", 20.0f, 30.0f, 1.0f, 1);
    ASSERT_EQ(engine->EndFrame(true), prOk);
    // The scene is ended here, after EndFrame(true), before the back buffer is locked for reading.
    ASSERT_EQ(engine->Device->EndScene(), D3D_OK);

    SIZE m{};
    b.MeasureText(0, "1024 * 768", 1.0f, m);
    IDirectDrawSurface7* back = engine->Main.BackBuffer.Get();
    const uint8_t fmt = GetSurfaceFormat(back);
    const uint8_t bytes = PixelFormats[fmt].BytesPerPixel;
    const DDPIXELFORMAT& pf = DDPixelFormats()[fmt];
    // The union of the channel masks drops alpha and unused bits, whose contents would otherwise
    // spoil the comparisons with black and white.
    const uint32_t rgb = pf.dwRBitMask | pf.dwGBitMask | pf.dwBBitMask;
    ASSERT_GE(bytes, 2);
    int32_t pitch = 0;
    // Nothing between this lock and the unlock can leave the test, so the counts are gathered
    // first and judged after the surface is released.
    auto* p = static_cast<const uint8_t*>(LockSurface(back, pitch, lkReadOnly));
    ASSERT_NE(p, nullptr);
    int black = 0, ink = 0;
    for (int32_t y = 30; y < 30 + m.cy; ++y)
        for (int32_t x = 20; x < 20 + m.cx; ++x) {
            // Cleared for each pixel because memcpy fills just the low bytes on a little-endian
            // machine; the upper ones must not carry over from elsewhere.
            uint32_t v = 0;
            std::memcpy(&v, p + ptrdiff_t(y) * pitch + x * bytes, bytes);
            black += (v & rgb) == 0;
            ink += (v & rgb) != rgb;
        }
    UnlockSurface(back);
    EXPECT_EQ(black, 0);
    EXPECT_GT(ink, 20);
}

TEST_F(TextWindow, AlphaChannelOnHardwareGivesA4R4G4B4WithCoverageAlpha) {
    if (!Hardware())
        GTEST_SKIP() << "no hardware Direct3D device here";
    TTextBuffer& b = Buffer(1);
    ASSERT_EQ(AddAppFont(true, amAlphaChannel), 0);
    TFontLayout& f = b.Fonts[0];
    ASSERT_TRUE(f.Surface);
    EXPECT_EQ(GetSurfaceFormat(f.Surface.Get()), 7);
    DDCOLORKEY key{};
    EXPECT_NE(f.Surface->GetColorKey(DDCKEY_SRCBLT, &key), DD_OK); // no colour key in this mode
    ASSERT_NE(b.AlphaBitmap, nullptr);
    int32_t w = 0, h = 0;
    const std::vector<uint16_t> px = vxt::Pixels16(f.Surface.Get(), w, h);
    ASSERT_FALSE(px.empty());
    int opaque = 0, colour = 0;
    for (uint16_t p : px) {
        // The top four bits hold alpha and the low twelve hold colour, four bits for each channel.
        const uint16_t a = p >> 12;
        if ((p & 0x0FFF) == 0) {
            EXPECT_EQ(a, 0) << std::hex << p; // background: transparent
        }
        opaque += a == 15;
        // Full coverage is the font's colour; the greys just below it are near white.
        if (a == 15) {
            EXPECT_TRUE((p & 0x0FFF) == 0x8CF || (p & 0x0FFF) == 0xFFF) << std::hex << p;
        }
        // Opaque alpha F followed by the font's 0x80CAFF cut to its high four bits per channel, 8,
        // C and F.
        colour += p == 0xF8CF;
    }
    EXPECT_GT(opaque, 10);
    EXPECT_GT(colour, 0);
}

TEST_F(TextWindow, OnlyTheSpaceGivesOneRowWithoutCells) {
    TTextBuffer& b = Buffer(3);
    // The character \x01 lies below the space and gets no glyph, so the count stays at 1.
    ASSERT_EQ(b.AddFont("MS Sans Serif", StringToCharSet(" \x01"), 6, 9, 0xFFFFFF, amColorKey, false), 0);
    const TFontLayout& f = b.Fonts[0];
    EXPECT_EQ(f.CharMap.Count, 1);
    EXPECT_EQ(f.GlyphRects.size(), 1u);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(f.Surface);
    vxt::SurfaceSize(f.Surface.Get(), w, h);
    EXPECT_EQ(w, f.AtlasWidth);
    EXPECT_EQ(h, f.MaxHeight);
    SIZE m{};
    b.MeasureText(0, "  x", 1.0f, m);
    // The 'x' is not in this font and adds nothing, leaving the width of two spaces.
    EXPECT_EQ(m.cx, 2 * f.GlyphSizes[0].cx);
    if (Hardware()) {
        ASSERT_EQ(b.AddFont("MS Sans Serif", TCharSet{}, 6, 9, 0xFFFFFF, amColorKey, true), 1);
        vxt::SurfaceSize(b.Fonts[1].Surface.Get(), w, h);
        EXPECT_EQ(uint32_t(h), NextPowerOfTwo(uint32_t(b.Fonts[1].MaxHeight)));
    }
    // Fixed cells and nothing above the space: no width to estimate from; one pixel.
    TFontOptions fixed;
    fixed.FixedCells = true;
    // The next id depends on whether the textured font above was added, so it is read from the
    // count: 1 without hardware, 2 with it.
    const int32_t next = b.Count;
    ASSERT_EQ(b.AddFontEx("MS Sans Serif", TCharSet{}, 6, 9, 400, 0, 0, fixed), next);
    const TFontLayout& g = b.Fonts[size_t(b.Count - 1)];
    EXPECT_EQ(g.TotalWidth, 0);
    EXPECT_EQ(g.AtlasWidth, 1);
    ASSERT_TRUE(g.Surface);
    vxt::SurfaceSize(g.Surface.Get(), w, h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, g.MaxHeight);
}

TEST_F(TextWindow, RebuildKeepsCellsCoordinatesAndIds) {
    TTextBuffer& b = Buffer(3);
    ASSERT_EQ(AddAppFont(true), 0);
    ASSERT_EQ(b.AddFont("MS Sans Serif", StringToCharSet("ABCxyz"), 0, 16, 0xFF0000, amOpaque, false), 1);
    TFontOptions spaced;
    spaced.SpacingX = 2;
    spaced.SpacingY = 1;
    // Spacing and fixed cells take part in the layout, so this font shows that a rebuild reuses
    // its options and not just its characters.
    spaced.FixedCells = true;
    ASSERT_EQ(b.AddFontEx("MS Sans Serif", StringToCharSet("0123"), 0, 12, 400, 1, 0, spaced), 2);
    // Holds full copies, not references, because the rebuild writes into the same layouts. The
    // textured flag is copied rather than assumed, as a machine without hardware may not grant it.
    struct Copy {
        std::vector<RECT> rects;
        std::vector<TTexCoords> tex;
        TCharMap map;
        bool textured;
        int32_t atlasWidth;
    };
    std::vector<Copy> before;
    for (int32_t i = 0; i < 3; ++i)
        before.push_back({b.Fonts[size_t(i)].GlyphRects, b.Fonts[size_t(i)].TexCoords, b.Fonts[size_t(i)].CharMap,
                          b.Fonts[size_t(i)].Options.Textured, b.Fonts[size_t(i)].AtlasWidth});
    // Both kinds of rebuild are held against the same first snapshot, so a small drift from one
    // round to the next cannot go unnoticed.
    for (bool force : {false, true}) {
        b.RebuildFonts(force);
        EXPECT_EQ(b.Count, 3);
        for (int32_t i = 0; i < 3; ++i) {
            const TFontLayout& f = b.Fonts[size_t(i)];
            SCOPED_TRACE(i);
            ASSERT_TRUE(f.Surface);
            EXPECT_EQ(f.Options.Textured, before[size_t(i)].textured);
            EXPECT_EQ(f.AtlasWidth, before[size_t(i)].atlasWidth);
            EXPECT_EQ(std::memcmp(&f.CharMap, &before[size_t(i)].map, sizeof(TCharMap)), 0);
            ASSERT_EQ(f.GlyphRects.size(), before[size_t(i)].rects.size());
            for (size_t g = 1; g < f.GlyphRects.size(); ++g) {
                EXPECT_EQ(std::memcmp(&f.GlyphRects[g], &before[size_t(i)].rects[g], sizeof(RECT)), 0) << g;
                EXPECT_EQ(std::memcmp(&f.TexCoords[g], &before[size_t(i)].tex[g], sizeof(TTexCoords)), 0) << g;
            }
        }
    }
}

// Records what the glyph hook is handed. The buffer and font fields must be set before the font is
// added, since the hook runs inside AddFontEx and looks up that font's rectangles before its id
// has been returned. The log must also stay alive as long as the font may be rebuilt, because a
// rebuild calls the hook with the same pointer.
struct HookLog {
    struct Entry {
        TFastDIB* glyphs;
        TFastDIB* alpha;
        int32_t width, height, bpp;
        uint32_t entry0, entry255, alpha255;
        uint8_t firstCellPixel; // the top-left pixel row of glyph 1's cell, before the flip
        bool inkInFirstCell;
    };
    std::vector<Entry> entries;
    const TTextBuffer* buffer = nullptr;
    int32_t font = 0;
    bool wipe = false;

    // Static so it can be passed as a plain function; the log itself comes back through self.
    static void Hook(void* self, TFastDIB* glyphs, TFastDIB* alpha) {
        auto* log = static_cast<HookLog*>(self);
        Entry e{glyphs, alpha, glyphs->Width, glyphs->AbsHeight, glyphs->Bpp, 0, 0, 0, 0, false};
        auto entry = [](const RGBQUAD& q) { return PaletteEntry(q.rgbRed, q.rgbGreen, q.rgbBlue); };
        e.entry0 = entry(glyphs->Colors[0]);
        e.entry255 = entry(glyphs->Colors[255]);
        if (alpha)
            e.alpha255 = entry(alpha->Colors[255]);
        // Where glyph 1's cell lies in the GDI image (row 0 at the top): rows of a bottom-up
        // section are stored last first.
        const RECT& r = log->buffer->Fonts[size_t(log->font)].GlyphRects[1];
        for (int32_t y = r.top; y < r.bottom; ++y) {
            // A positive height means the bottom row is stored first, so the row index is
            // mirrored: in a bitmap 64 high, y = 0 is read from row 63. A top-down bitmap uses y
            // as it is.
            const int32_t row = glyphs->Height > 0 ? glyphs->AbsHeight - 1 - y : y;
            for (int32_t x = r.left; x < r.right; ++x)
                e.inkInFirstCell = e.inkInFirstCell || glyphs->Row(row)[x] != 0;
        }
        // The entry is stored before the wipe, so it describes the bitmap as the hook received it.
        log->entries.push_back(e);
        if (log->wipe)
            glyphs->Clear(0);
    }
};

TEST_F(TextWindow, GlyphHookSeesTheGlyphBitmapsBeforeTheUpload) {
    TTextBuffer& b = Buffer(3);
    HookLog log;
    log.buffer = &b;
    TFontOptions options;
    options.Color = 0x123456;
    options.GlyphHook = TGlyphHook::FromFunction(&HookLog::Hook, &log);
    // Glyph 1 is 'H', the first character after the space, which is the cell the hook inspects.
    ASSERT_EQ(b.AddFontEx("MS Sans Serif", StringToCharSet("HI"), 0, 14, 400, 0, 0, options), 0);
    ASSERT_EQ(log.entries.size(), 1u);
    const HookLog::Entry& e = log.entries[0];
    EXPECT_EQ(e.glyphs, b.WorkBitmap);
    EXPECT_EQ(e.alpha, nullptr); // no alpha bitmap exists yet
    EXPECT_EQ(e.bpp, 8);
    int32_t w = 0, h = 0;
    vxt::SurfaceSize(b.Fonts[0].Surface.Get(), w, h);
    // The work bitmap matches the surface in size, so cell rectangles are valid in both.
    EXPECT_EQ(e.width, w);
    EXPECT_EQ(e.height, h);
    EXPECT_EQ(e.entry0, 0u);
    EXPECT_EQ(e.entry255, 0x123456u); // glyph pixels stand for the font's colour
    // Reading the cell through the mirrored rows finds ink, which ties the bitmap's orientation to
    // GlyphRects.
    EXPECT_TRUE(e.inkInFirstCell);    // 'H' drawn in its cell, upright
    // A rebuild calls the hook again; what the hook changes is what is uploaded.
    log.wipe = true;
    b.RebuildFonts(false);
    ASSERT_EQ(log.entries.size(), 2u);
    const std::vector<uint16_t> px = vxt::Pixels16(b.Fonts[0].Surface.Get(), w, h);
    ASSERT_FALSE(px.empty());
    // Index 0 is black in the palette, so a cleared bitmap must reach the surface as zeros
    // throughout.
    for (uint16_t p : px)
        ASSERT_EQ(p, 0);
    log.wipe = false;

    if (!Hardware())
        return;
    // An alpha-channel font hands over the alpha copy, grey where the glyph bitmap has the colour;
    // a later font without one gets the buffer's alpha bitmap as it stands.
    options.AlphaMode = amAlphaChannel;
    options.Textured = true;
    // Moved on before the call, because the hook reads font 1's rectangles while that font is
    // still being added.
    log.font = 1;
    ASSERT_EQ(b.AddFontEx("MS Sans Serif", StringToCharSet("HI"), 0, 14, 400, 0, 0, options), 1);
    ASSERT_EQ(log.entries.size(), 3u);
    ASSERT_NE(b.AlphaBitmap, nullptr);
    EXPECT_EQ(log.entries[2].alpha, b.AlphaBitmap);
    // Full coverage is white in the alpha copy while the glyph bitmap has the font's colour at the
    // same index, so coverage and colour stay separate.
    EXPECT_EQ(log.entries[2].alpha255, 0xFFFFFFu);
    EXPECT_EQ(log.entries[2].entry255, 0x123456u);
    options.AlphaMode = amColorKey;
    log.font = 2;
    ASSERT_EQ(b.AddFontEx("MS Sans Serif", StringToCharSet("HI"), 0, 14, 400, 0, 0, options), 2);
    EXPECT_EQ(log.entries.back().alpha, b.AlphaBitmap);
}

TEST_F(TextWindow, FrameRateShowsThroughTheEngine) {
    engine->Settings.FpsDisplay = 1;
    engine->Settings.FpsColor = 0xFFFFFF;
    engine->Settings.FpsBlend = 1;
    engine->Settings.ClearColor = 0;
    // A capacity of 0 still ends with one font, the one used for the frame rate, so the settings
    // that ask for that display are filled in beforehand.
    engine->CreateTextBuffer(0);
    ASSERT_NE(engine->TextBuffer, nullptr);
    ASSERT_EQ(engine->TextBuffer->Count, 1);
    engine->FrameRate = 88;
    ASSERT_TRUE(engine->BeginFrame(true, false));
    ASSERT_EQ(engine->EndFrame(false), prOk);
    // The back buffer keeps the frame after a windowed present: "88" at (10, 10) on black.
    IDirectDrawSurface7* back = engine->Main.BackBuffer.Get();
    ASSERT_NE(back, nullptr);
    const TFontLayout& f = engine->TextBuffer->Fonts[0];
    SIZE m{};
    engine->TextBuffer->MeasureText(0, "88", 1.0f, m);
    int32_t pitch = 0, w = 0, h = 0;
    GetSurfaceSize(back, w, h);
    const uint8_t bytes = PixelFormats[GetSurfaceFormat(back)].BytesPerPixel;
    ASSERT_GE(bytes, 2);
    auto* p = static_cast<uint8_t*>(LockSurface(back, pitch, lkReadOnly));
    ASSERT_NE(p, nullptr);
    int inside = 0, outside = 0;
    for (int32_t y = 0; y < std::min(h, 40); ++y)
        for (int32_t x = 0; x < std::min(w, 80); ++x) {
            uint32_t v = 0;
            std::memcpy(&v, p + ptrdiff_t(y) * pitch + x * bytes, bytes);
            // For two bytes the mask is (1 << 16) - 1 = 0xFFFF. Four bytes need their own branch,
            // since shifting a 32-bit value by 32 is undefined; that branch also drops the top
            // byte, which holds no colour.
            if (bytes < 4)
                v &= (1u << (8 * bytes)) - 1;
            else
                v &= 0xFFFFFF;
            // The box starts one pixel before the text's origin at 10,10 and includes its far
            // edge, leaving room for rounding at the borders; ink further out counts as stray.
            const bool box = x >= 9 && x <= 10 + m.cx && y >= 9 && y <= 10 + f.MaxHeight;
            (box ? inside : outside) += v != 0;
        }
    UnlockSurface(back);
    EXPECT_GT(inside, 10);
    EXPECT_EQ(outside, 0);
}

// ---- Drawing through the hooks -------------------------------------------------------------------

class TextDraw : public TextWindow {
  protected:
    void SetUp() override {
        TextWindow::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked before anything here uses the engine.
        if (HasFatalFailure())
            return;
        if (!Hardware())
            GTEST_SKIP() << "no hardware Direct3D device here";
        Buffer(2);
        ASSERT_EQ(AddAppFont(true), 0);
        // Attached last, after the font exists, so the tests begin with an empty record of binds
        // and quads.
        rec.Attach(*engine);
    }
    const TFontLayout& F() const { return buffer->Fonts[0]; }
    const TGlyphSize& G(char c) const { return F().GlyphSizes[F().CharMap.GlyphOf(uint8_t(c))]; }
    Recorder rec;
};

TEST_F(TextDraw, OneBindAndOneQuadPerVisibleGlyph) {
    buffer->DrawText(0, "VSync on", 20.0f, 10.0f, 1.0f, 1);
    ASSERT_EQ(rec.binds.size(), 1u);
    EXPECT_EQ(rec.binds[0].texture, F().Surface.Get());
    EXPECT_EQ(rec.binds[0].blend, 1);
    // Eight characters, one of them a space, leave seven quads.
    ASSERT_EQ(rec.quads.size(), 7u); // the space is not drawn
    float pen = 20.0f;
    size_t q = 0;
    for (char c : std::string("VSync on")) {
        if (c != ' ') {
            const uint8_t g = F().CharMap.GlyphOf(uint8_t(c));
            const std::vector<TSpriteVertex>& v = rec.quads[q++];
            // Corners sit half a pixel up and left because Direct3D 7 places pixel centres on
            // whole coordinates; the shift lines texels up with pixels. Vertex 0 is the top-left
            // corner and vertex 3 the bottom-right.
            EXPECT_FLOAT_EQ(v[0].X, pen - 0.5f) << c;
            EXPECT_FLOAT_EQ(v[0].Y, 9.5f) << c;
            EXPECT_FLOAT_EQ(v[3].X, pen + float(G(c).cx) - 0.5f) << c;
            EXPECT_FLOAT_EQ(v[3].Y, 10.0f + float(G(c).cy) - 0.5f) << c;
            const TTexCoords& t = F().TexCoords[g];
            EXPECT_EQ(v[0].U, t.uLeft);
            EXPECT_EQ(v[0].V, t.vTop);
            EXPECT_EQ(v[3].U, t.uRight);
            EXPECT_EQ(v[3].V, t.vBottom);
        }
        // Advances for the space too, although it has no quad; otherwise the characters after it
        // would be expected too far left.
        pen += float(G(c).cx);
    }
    // At scale 1 the pen travels what MeasureText gives.
    SIZE m{};
    buffer->MeasureText(0, "VSync on", 1.0f, m);
    EXPECT_FLOAT_EQ(pen - 20.0f, float(m.cx));
}

TEST_F(TextDraw, SkippedCharactersEmptyTextAndTheBlendGoThrough) {
    buffer->DrawText(0, "", 0.0f, 0.0f, 1.0f, 7);
    ASSERT_EQ(rec.binds.size(), 1u); // the selection is made even for nothing to draw
    EXPECT_EQ(rec.binds[0].blend, 7);
    EXPECT_TRUE(rec.quads.empty());
    rec.Clear();
    buffer->DrawText(0, "qz\t\x01", 0.0f, 0.0f, 1.0f, 1); // none of these has a glyph
    EXPECT_EQ(rec.binds.size(), 1u);
    EXPECT_TRUE(rec.quads.empty());
    rec.Clear();
    buffer->DrawText(0, "1x\n2", 5.0f, 0.0f, 1.0f, 1);
    ASSERT_EQ(rec.quads.size(), 2u);
    // The '2' directly follows the '1': neither 'x' nor the line break moves the pen, and the line
    // break does not start a new line.
    EXPECT_FLOAT_EQ(rec.quads[1][0].X, 5.0f + float(G('1').cx) - 0.5f); // no gap for the skipped ones
}

TEST_F(TextDraw, ScaleTwoDoublesSizesAndAdvances) {
    buffer->DrawText(0, "1 0", 3.0f, 4.0f, 2.0f, 1);
    ASSERT_EQ(rec.quads.size(), 2u);
    const float w1 = float(2 * G('1').cx), h1 = float(2 * G('1').cy);
    EXPECT_FLOAT_EQ(rec.quads[0][0].X, 2.5f);
    EXPECT_FLOAT_EQ(rec.quads[0][3].X, 2.5f + w1);
    EXPECT_FLOAT_EQ(rec.quads[0][3].Y, 3.5f + h1);
    // The second quad lies past both the '1' and the space, so the advance of an undrawn space is
    // scaled as well.
    EXPECT_FLOAT_EQ(rec.quads[1][0].X, 2.5f + w1 + float(2 * G(' ').cx));
    // A fractional scale rounds every glyph's size on its own, halves to even.
    rec.Clear();
    buffer->DrawText(0, "11", 0.0f, 0.0f, 0.5f, 1);
    ASSERT_EQ(rec.quads.size(), 2u);
    // The rounded size is also the advance, so errors add up per glyph instead of being rounded
    // once for the string: a width of 5 gives 2.5 and so 2, and two such glyphs span 4, not 5.
    const int32_t half = RoundHalfEven(G('1').cx * 0.5);
    EXPECT_FLOAT_EQ(rec.quads[1][0].X, float(half) - 0.5f);
    // Taking the difference of two corners cancels the half-pixel shift and leaves the drawn
    // width.
    EXPECT_FLOAT_EQ(rec.quads[0][3].X - rec.quads[0][0].X, float(half));
}

} // namespace
