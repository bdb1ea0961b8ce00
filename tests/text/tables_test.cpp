// The text buffer's tables without a device: character sets and maps, the GDI font description,
// atlas layout, texture coordinates and measuring, on fonts whose glyph sizes a test sets by hand.
#include "text/TextBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TCharSet SetOf(std::initializer_list<int> codes) {
    TCharSet s;
    for (int c : codes)
        s.Add(uint8_t(c));
    return s;
}

TEST(CharSets, StringToCharSetTakesCodesAboveTheSpaceOnly) {
    TCharSet s = SetOf({65, 66});
    StringToCharSet(std::string("\x01\t !zz\xE0", 7), s);
    EXPECT_EQ(s, SetOf({'!', 'z', 0xE0})); // emptied first; controls and the space left out
    EXPECT_EQ(StringToCharSet(""), TCharSet{});
    // Sets are joined by callers: the engine's digits with the application's words.
    const TCharSet joined = StringToCharSet(",-./0123456789") | StringToCharSet("Windowed*VSync onoff");
    for (char c : std::string(",-./0123456789Windowed*VSyncnf"))
        EXPECT_TRUE(joined.Has(uint8_t(c))) << c;
    EXPECT_FALSE(joined.Has(' '));
    EXPECT_FALSE(joined.Has('x'));
    // Bit c mod 8 of byte c / 8.
    EXPECT_EQ(SetOf({0x41}).Bits[8], 0x02);
}

TEST(CharMaps, GlyphsInCodeOrderAfterTheSpace) {
    struct Case {
        TCharSet set;
        int count, last;
        std::vector<int> chars; // after the space
    } const cases[] = {
        {TCharSet{}, 1, 0, {}},
        {SetOf({0, 10, 31, 32}), 1, 0, {}}, // codes up to 32 are ignored
        {SetOf({255, 33, 'A'}), 4, 255, {33, 'A', 255}},
        {StringToCharSet("0123456789"), 11, '9', {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const TCharMap m = BuildCharMap(c.set);
        EXPECT_EQ(m.Count, c.count);
        EXPECT_EQ(m.FirstChar, 32);
        EXPECT_EQ(m.LastChar, c.last);
        EXPECT_EQ(m.Chars[0], 32);
        EXPECT_EQ(m.GlyphOf(32), 0);
        for (size_t i = 0; i < c.chars.size(); ++i) {
            EXPECT_EQ(m.Chars[i + 1], c.chars[i]);
            EXPECT_EQ(m.GlyphOf(uint8_t(c.chars[i])), i + 1);
        }
        int mapped = 0;
        for (int code = 0; code < 256; ++code)
            mapped += m.GlyphOf(uint8_t(code)) != 255;
        EXPECT_EQ(mapped, c.count); // everything else has no glyph, codes below 32 included
    }
    TCharSet all;
    for (int c = 0; c < 256; ++c)
        all.Add(uint8_t(c));
    const TCharMap full = BuildCharMap(all);
    EXPECT_EQ(full.Count, 224);
    EXPECT_EQ(full.GlyphOf(255), 223);
    EXPECT_EQ(full.GlyphOf(31), 255);
}

// A buffer without an engine: enough for the steps that only compute.
class Tables : public testing::Test {
  protected:
    TTextBuffer buffer{nullptr, 2};

    // A font with the given glyph widths (the space first) and one height.
    TFontLayout& Font(const std::vector<int32_t>& widths, int32_t height) {
        TFontLayout& f = buffer.Fonts[0];
        TCharSet set;
        for (size_t i = 1; i < widths.size(); ++i)
            set.Add(uint8_t('A' + i - 1));
        f.CharMap = BuildCharMap(set);
        f.GlyphSizes.clear();
        for (int32_t w : widths)
            f.GlyphSizes.push_back({w, height});
        f.GlyphRects.assign(widths.size(), RECT{});
        f.TexCoords.assign(widths.size(), TTexCoords{});
        f.MaxWidth = 0;
        for (int32_t w : widths)
            f.MaxWidth = std::max(f.MaxWidth, w);
        f.MaxHeight = height;
        buffer.Count = 1;
        return f;
    }
    static void ExpectRect(const RECT& r, LONG l, LONG t, LONG rr, LONG b) {
        EXPECT_EQ(r.left, l);
        EXPECT_EQ(r.top, t);
        EXPECT_EQ(r.right, rr);
        EXPECT_EQ(r.bottom, b);
    }
};

TEST_F(Tables, FillLogFontCharsetRuleAndFields) {
    struct Case {
        TCharSet set;
        BYTE charSet;
    } const cases[] = {
        {SetOf({'A'}), DEFAULT_CHARSET}, {SetOf({192}), DEFAULT_CHARSET}, {SetOf({'A', 192}), DEFAULT_CHARSET},
        {SetOf({193}), RUSSIAN_CHARSET}, {SetOf({'A', 255}), RUSSIAN_CHARSET}, {TCharSet{}, DEFAULT_CHARSET},
    };
    TFontLayout& f = buffer.Fonts[0];
    for (const Case& c : cases) {
        f.CharMap = BuildCharMap(c.set);
        std::memset(&f.LogFont, 0xCC, sizeof(f.LogFont));
        buffer.FillLogFont(f, "MS Sans Serif", 6, 9, 600, 1, 1);
        EXPECT_EQ(f.LogFont.lfCharSet, c.charSet) << f.CharMap.LastChar;
        EXPECT_EQ(f.LogFont.lfHeight, 9);
        EXPECT_EQ(f.LogFont.lfWidth, 6);
        EXPECT_EQ(f.LogFont.lfWeight, 600);
        EXPECT_EQ(f.LogFont.lfItalic, 1);
        EXPECT_EQ(f.LogFont.lfUnderline, 1);
        EXPECT_EQ(f.LogFont.lfEscapement, 0);
        EXPECT_EQ(f.LogFont.lfOrientation, 0);
        EXPECT_EQ(f.LogFont.lfStrikeOut, 0);
        EXPECT_EQ(f.LogFont.lfOutPrecision, 0);
        EXPECT_EQ(f.LogFont.lfClipPrecision, 0);
        EXPECT_EQ(f.LogFont.lfQuality, 0);
        EXPECT_EQ(f.LogFont.lfPitchAndFamily, 0);
        EXPECT_STREQ(f.LogFont.lfFaceName, "MS Sans Serif");
        for (size_t i = std::strlen("MS Sans Serif"); i < sizeof(f.LogFont.lfFaceName); ++i)
            EXPECT_EQ(f.LogFont.lfFaceName[i], 0) << i;
    }
}

TEST_F(Tables, FaceNamesKeepTheirFirst31Characters) {
    TFontLayout& f = buffer.Fonts[0];
    const std::string n31(31, 'x'), n40 = std::string(31, 'y') + "ZZZZZZZZZ";
    buffer.FillLogFont(f, n31, 0, -12, 400, 0, 0);
    EXPECT_EQ(std::string(f.LogFont.lfFaceName), n31);
    buffer.FillLogFont(f, n40, 0, -12, 400, 0, 0);
    EXPECT_EQ(std::string(f.LogFont.lfFaceName), std::string(31, 'y'));
    EXPECT_EQ(f.LogFont.lfFaceName[31], 0);
    EXPECT_EQ(f.LogFont.lfHeight, -12); // a negative height goes through unchanged
}

TEST_F(Tables, LayoutPacksRowsLeftToRight) {
    TFontLayout& f = Font({3, 4, 5, 6, 2}, 7);
    // Width 12: 0+4 and 4+5 fit (<= 11), 9+6 does not; 6 then 2: 6+2 = 8 fits.
    EXPECT_EQ(buffer.LayoutGlyphs(f, 12), 14);
    ExpectRect(f.GlyphRects[1], 0, 0, 4, 7);
    ExpectRect(f.GlyphRects[2], 4, 0, 9, 7);
    ExpectRect(f.GlyphRects[3], 0, 7, 6, 14);
    ExpectRect(f.GlyphRects[4], 6, 7, 8, 14);
    // A cell ending exactly at W - 1 stays; one more pixel opens a row.
    EXPECT_EQ(buffer.LayoutGlyphs(f, 10), 14);
    ExpectRect(f.GlyphRects[2], 4, 0, 9, 7);
    EXPECT_EQ(buffer.LayoutGlyphs(f, 9), 21);
    ExpectRect(f.GlyphRects[2], 0, 7, 5, 14);
}

TEST_F(Tables, SpacingMarginsAndGaps) {
    TFontLayout& f = Font({3, 4, 5, 6}, 7);
    f.Options.SpacingX = 2;
    f.Options.SpacingY = 3;
    // x starts at 2; advances 6, 7, 8.
    EXPECT_EQ(buffer.LayoutGlyphs(f, 16), 17);
    ExpectRect(f.GlyphRects[1], 2, 0, 6, 7);
    ExpectRect(f.GlyphRects[2], 8, 0, 13, 7);
    ExpectRect(f.GlyphRects[3], 2, 10, 8, 17);
}

TEST_F(Tables, AGlyphWiderThanTheAtlasOpensARowEvenTheFirst) {
    TFontLayout& f = Font({3, 9, 2}, 5);
    EXPECT_EQ(buffer.LayoutGlyphs(f, 6), 15);
    ExpectRect(f.GlyphRects[1], 0, 5, 9, 10); // the first row stays empty; the cell is cut at the edge
    ExpectRect(f.GlyphRects[2], 0, 10, 2, 15);
    TFontLayout& g = Font({3, 2, 9, 2}, 5);
    EXPECT_EQ(buffer.LayoutGlyphs(g, 6), 15);
    ExpectRect(g.GlyphRects[1], 0, 0, 2, 5);
    ExpectRect(g.GlyphRects[2], 0, 5, 9, 10);
    ExpectRect(g.GlyphRects[3], 0, 10, 2, 15);
}

TEST_F(Tables, FixedCellsAdvanceByTheWidestButKeepTheirWidth) {
    TFontLayout& f = Font({3, 2, 6, 4}, 8);
    f.Options.FixedCells = true;
    f.Options.SpacingX = 1;
    // Advance 7 each: 1, 8, then 15 + 7 > 19 opens a row.
    EXPECT_EQ(buffer.LayoutGlyphs(f, 20), 16);
    ExpectRect(f.GlyphRects[1], 1, 0, 3, 8);
    ExpectRect(f.GlyphRects[2], 8, 0, 14, 8);
    ExpectRect(f.GlyphRects[3], 1, 8, 5, 16);
}

TEST_F(Tables, OnlyTheSpaceIsOneRowHigh) {
    TFontLayout& f = Font({4}, 11);
    EXPECT_EQ(buffer.LayoutGlyphs(f, 1), 11);
}

TEST_F(Tables, TextureCoordinatesAreCellsOverTheAtlasSize) {
    TFontLayout& f = Font({3, 4, 5}, 8);
    buffer.LayoutGlyphs(f, 8);
    buffer.ComputeTexCoords(f, 8, 16);
    EXPECT_EQ(f.TexCoords[1].uLeft, 0.0f);
    EXPECT_EQ(f.TexCoords[1].vTop, 0.0f);
    EXPECT_EQ(f.TexCoords[1].uRight, 0.5f);
    EXPECT_EQ(f.TexCoords[1].vBottom, 0.5f);
    EXPECT_EQ(f.TexCoords[2].uLeft, 0.0f);
    EXPECT_EQ(f.TexCoords[2].vTop, 0.5f);
    EXPECT_EQ(f.TexCoords[2].uRight, 0.625f);
    EXPECT_EQ(f.TexCoords[2].vBottom, 1.0f);
}

TEST_F(Tables, MeasureSumsWidthsSkipsUnknownsAndRoundsOnceHalfToEven) {
    Font({4, 5, 7, 3}, 9); // space, A, B, C
    buffer.Fonts[0].GlyphSizes[3].cy = 11;
    struct Case {
        const char* text;
        float scale;
        LONG cx, cy;
    } const cases[] = {
        {"", 1.0f, 0, 0},
        {"xyz\x01\n", 1.0f, 0, 0}, // nothing of the font: nothing measured
        {"A", 1.0f, 5, 9},
        {"A B", 1.0f, 16, 9},  // the space counts like a glyph
        {"AzB", 1.0f, 12, 9},  // unknown characters leave no gap
        {"C", 1.0f, 3, 11},    // the tallest glyph gives the height
        {"A", 0.5f, 2, 4},     // 2.5 -> 2, 4.5 -> 4
        {"B", 0.5f, 4, 4},     // 3.5 -> 4
        {"AA", 0.5f, 5, 4},    // the sum is scaled once: 5, not 2 + 2
        {"A B", 2.0f, 32, 18},
    };
    for (const Case& c : cases) {
        SIZE s{-1, -1};
        buffer.MeasureText(0, c.text, c.scale, s);
        EXPECT_EQ(s.cx, c.cx) << '"' << c.text << "\" at " << c.scale;
        EXPECT_EQ(s.cy, c.cy) << '"' << c.text << "\" at " << c.scale;
    }
}

} // namespace
