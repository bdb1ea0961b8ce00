/*
 * Renders GDI fonts into glyph atlases on DirectDraw surfaces, and measures and draws text from
 * them. AddFontEx takes the next slot, numbers the characters, measures them and picks an atlas
 * width; BuildFont then places the cells, renders them and uploads the result. RebuildFonts
 * repeats only that second part from the stored measurements, so font ids stay valid. Measuring
 * and drawing look characters up in the same map and sizes. The work and alpha bitmaps are shared
 * scratch space, overwritten by the builds, so nothing may rely on their content afterwards.
 */
#include "text/TextBuffer.h"

#include "bitmap/DDrawFDIB.h"
#include "bitmap/FastDIB.h"
#include "dx/DX7_Utils.h"
#include "engine/Engine_DX.h"
#include "support/my_sysutils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Glyph numbers end at 223 even when all codes from 33 to 255 are present, so 255 cannot collide
// with one.
constexpr uint8_t kNoGlyph = 255;
// Index tables start at the space: code 65 is looked up at 33.
constexpr int32_t kFirstChar = 32;
constexpr uint8_t kRussianCharSet = 204; // RUSSIAN_CHARSET
constexpr uint8_t kDefaultCharSet = 1;   // DEFAULT_CHARSET
constexpr uint8_t kFormatR5G6B5 = 4;     // rows of the pixel-format table
constexpr uint8_t kFormatA4R4G4B4 = 7;
constexpr const char* kBadFontId = "DrawText: FontID out of range";

} // namespace

void StringToCharSet(const std::string& s, TCharSet& chars) {
    // Emptied first, so characters from an earlier call do not stay. The space and control codes
    // are left out, because BuildCharMap adds the space itself.
    chars = TCharSet{};
    for (char c : s)
        if (uint8_t(c) > 32) chars.Add(uint8_t(c));
}

TCharSet StringToCharSet(const std::string& s) {
    TCharSet chars;
    StringToCharSet(s, chars);
    return chars;
}

// Numbers the glyphs in ascending character code, with the space always glyph 0. For a set of b
// and A, A becomes 1, b becomes 2, Count is 3 and LastChar is 98.
TCharMap BuildCharMap(const TCharSet& chars) {
    TCharMap map;
    std::memset(map.Index, kNoGlyph, sizeof(map.Index));
    map.Count = 1;
    map.FirstChar = kFirstChar;
    map.Index[0] = 0;
    map.Chars[0] = kFirstChar;
    // The counter is wider than a byte, as a uint8_t could never pass 255 and end the loop.
    for (int32_t c = 33; c <= 255; ++c) {
        if (!chars.Has(uint8_t(c))) continue;
        map.LastChar = c;
        map.Index[c - kFirstChar] = uint8_t(map.Count);
        map.Chars[map.Count] = uint8_t(c);
        ++map.Count;
    }
    return map;
}

// ---- Lifetime ------------------------------------------------------------------------------------

TTextBuffer::TTextBuffer(TEngineDX* engine, int32_t capacity)
    : Engine(engine), Fonts(size_t(std::max(capacity, 0))), Capacity(capacity) {
    WorkBitmap = new TFastDIB;
    // Only a starting size; BuildFont gives the bitmap each atlas's size at 8 bits.
    WorkBitmap->SetSize(16, 16, 24);
}

TTextBuffer::~TTextBuffer() {
    // Surfaces and tables go with Fonts; freeing the work bitmap deletes the buffer's last GDI font.
    Fonts.clear();
    delete WorkBitmap;
    delete AlphaBitmap;
}

// ---- Adding and building -------------------------------------------------------------------------

int32_t TTextBuffer::AddFont(const std::string& faceName, const TCharSet& chars, int32_t charWidth,
                             int32_t charHeight, uint32_t color, uint8_t alphaMode, bool textured) {
    TFontOptions options;
    options.AlphaMode = alphaMode;
    options.Textured = textured;
    options.Color = color;
    // Weight 600, upright and not underlined; options not set above keep their defaults.
    return AddFontEx(faceName, chars, charWidth, charHeight, 600, 0, 0, options);
}

// Needs font.CharMap filled beforehand, because the highest character decides the character set:
// above 192 it is the Russian one.
void TTextBuffer::FillLogFont(TFontLayout& font, const std::string& faceName, int32_t charWidth,
                              int32_t charHeight, int32_t weight, uint8_t italic, uint8_t underline) {
    LOGFONTA& lf = font.LogFont;
    std::memset(&lf, 0, sizeof(lf));
    lf.lfHeight = charHeight;
    lf.lfWidth = charWidth;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfCharSet = font.CharMap.LastChar > 192 ? kRussianCharSet : kDefaultCharSet;
    // lfFaceName holds 31 characters and its terminating zero; a longer name keeps its first 31.
    const size_t n = std::min(faceName.size(), sizeof(lf.lfFaceName) - 1);
    std::memcpy(lf.lfFaceName, faceName.data(), n);
    lf.lfFaceName[n] = 0;
}

void TTextBuffer::SelectNewFont(const LOGFONTA& logFont) {
    // The work bitmap selects the new font and deletes the one it held: one live font at a time.
    WorkBitmap->SetFont(CreateFontIndirectA(&logFont));
}

int32_t TTextBuffer::AddFontEx(const std::string& faceName, const TCharSet& chars, int32_t charWidth,
                               int32_t charHeight, int32_t weight, uint8_t italic, uint8_t underline,
                               const TFontOptions& options) {
    // Fonts got its full size in the constructor, so references to slots stay valid while fonts
    // are added. A full buffer gives -1 and changes nothing.
    if (Count >= Capacity) return -1;
    TFontLayout& f = Fonts[size_t(Count)];
    f.CharSet = chars;
    f.CharMap = BuildCharMap(chars);
    FillLogFont(f, faceName, charWidth, charHeight, weight, italic, underline);
    f.Options = options;
    f.Options.Textured = options.Textured && Engine->Settings.DeviceIndex >= 2;
    const size_t glyphs = size_t(f.CharMap.Count);
    // Entry 0 of the rectangles and texture coordinates stays zero, since the space gets no cell
    // in the atlas.
    f.GlyphSizes.assign(glyphs, TGlyphSize{});
    f.GlyphRects.assign(glyphs, RECT{});
    f.TexCoords.assign(glyphs, TTexCoords{});

    // GetTextExtentPoint32A measures with the font selected into the DC, so this has to come
    // before the loop.
    SelectNewFont(f.LogFont);
    f.MaxWidth = 0;
    f.MaxHeight = 0;
    f.TotalWidth = 0;
    for (size_t i = 0; i < glyphs; ++i) {
        const char c = char(f.CharMap.Chars[i]);
        SIZE size{};
        GetTextExtentPoint32A(WorkBitmap->DC, &c, 1, &size);
        f.GlyphSizes[i] = TGlyphSize{size.cx, size.cy};
        f.TotalWidth += size.cx;
        f.MaxWidth = std::max<int32_t>(f.MaxWidth, size.cx);
        f.MaxHeight = std::max<int32_t>(f.MaxHeight, size.cy);
    }
    // The space is glyph 0 and takes no cell. Ten cells at a fixed 12 pixels with spacing 1 come
    // to 120 + 10 = 130.
    const int32_t cells = f.CharMap.Count - 1;
    if (f.Options.FixedCells) f.TotalWidth = cells * f.MaxWidth;
    f.TotalWidth += cells * f.Options.SpacingX;

    // A roughly square atlas. Fixed cells without a character above the space have no width to
    // estimate from: such an atlas is one pixel wide.
    const int32_t rowHeight = f.MaxHeight + f.Options.SpacingY;
    if (f.TotalWidth > 0 && rowHeight > 0) {
        // Dividing the total by this root gives the side of a square: width 1600 and row height 16
        // give a root of 10, so 160 wide and about 10 rows, 160 high.
        const float s = float(std::sqrt(double(f.TotalWidth) / double(rowHeight)));
        f.AtlasWidth = std::max(1, RoundHalfEven(double(f.TotalWidth) / double(s)));
    } else {
        f.AtlasWidth = 1;
    }

    BuildFont(f);
    // The id is the slot's index. A font whose surface could not be made is counted too, since it
    // can still measure.
    return Count++;
}

// Fills rows from left to right and returns the height used. At width 64 with spacing 2 both ways,
// glyphs 20 wide and 16 high start at 2 and 24; the third would end at 68, so it goes to row 18,
// and the height is 34.
int32_t TTextBuffer::LayoutGlyphs(TFontLayout& f, int32_t width) {
    const int32_t spacingX = f.Options.SpacingX;
    int32_t x = spacingX, y = 0;
    for (int32_t i = 1; i < f.CharMap.Count; ++i) {
        const TGlyphSize& g = f.GlyphSizes[size_t(i)];
        // Fixed cells change the step between glyphs; the rectangle keeps the glyph's own width.
        const int32_t advance = (f.Options.FixedCells ? f.MaxWidth : g.cx) + spacingX;
        int32_t left;
        // The last column stays free.
        if (x + advance <= width - 1) {
            left = x;
            x += advance;
        } else {
            // Closed even when still empty: a cell wider than a whole row leaves an empty row above.
            y += f.MaxHeight + f.Options.SpacingY;
            left = spacingX;
            x = spacingX + advance;
        }
        // All cells get the full row height, even for glyphs that measured lower.
        f.GlyphRects[size_t(i)] = RECT{left, y, left + g.cx, y + f.MaxHeight};
    }
    return y + f.MaxHeight;
}

// Needs the surface's final size, not just the height used: a left edge of 24 in a width of 64
// gives 0.375.
void TTextBuffer::ComputeTexCoords(TFontLayout& f, int32_t width, int32_t height) {
    const double w = width, h = height;
    for (int32_t i = 1; i < f.CharMap.Count; ++i) {
        const RECT& r = f.GlyphRects[size_t(i)];
        f.TexCoords[size_t(i)] =
            TTexCoords{float(r.left / w), float(r.top / h), float(r.right / w), float(r.bottom / h)};
    }
}

// Also serves rebuilds: it replaces rectangles, texture coordinates and surface, while glyph sizes
// and AtlasWidth stay as AddFontEx set them.
void TTextBuffer::BuildFont(TFontLayout& f) {
    const bool textured = f.Options.Textured;
    int32_t w, h;
    bool alphaCopy;
    if (textured) {
        w = int32_t(NextPowerOfTwo(uint32_t(f.AtlasWidth)));
        // The layout runs at the widened width, and its result then decides the height.
        h = int32_t(NextPowerOfTwo(uint32_t(LayoutGlyphs(f, w))));
        alphaCopy = f.Options.AlphaMode == amAlphaChannel;
    } else {
        w = f.AtlasWidth;
        h = LayoutGlyphs(f, w);
        alphaCopy = false;
    }

    WorkBitmap->SetSize(w, h, 8);
    const uint32_t greys[2] = {PaletteEntry(0, 0, 0), PaletteEntry(255, 255, 255)};
    WorkBitmap->FillColors(0, 255, greys, 2);
    WorkBitmap->Clear(0);
    SelectNewFont(f.LogFont);
    // White glyphs on a black background left as it is.
    for (int32_t i = 1; i < f.CharMap.Count; ++i) {
        const char c = char(f.CharMap.Chars[i]);
        const RECT& r = f.GlyphRects[size_t(i)];
        WorkBitmap->DrawTextAt(r.left, r.top, &c, 1, RGB(255, 255, 255), true, RGB(0, 0, 0));
    }
    // Glyph pixels now stand for the font's colour, the grey edges for the gradient between.
    const uint32_t color = f.Options.Color;
    // Only the palette entry changes, after drawing, so the text could still be drawn in plain
    // white. The colour holds red in bits 16 to 23: 0xFF8000 gives 255, 128, 0.
    WorkBitmap->SetColor(255, PaletteEntry(uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color)));
    WorkBitmap->UpdateColors();

    uint8_t format = kFormatR5G6B5;
    if (alphaCopy) {
        // Made when first needed and then kept for later builds.
        if (!AlphaBitmap) AlphaBitmap = new TFastDIB;
        WorkBitmap->CopyTo(*AlphaBitmap, true, 8, true); // same pixels, grey palette
        format = kFormatA4R4G4B4;
    }
    // Runs after colouring and before the upload, so changes the hook makes to the pixels reach
    // the surface.
    if (f.Options.GlyphHook) f.Options.GlyphHook(WorkBitmap, AlphaBitmap);
    WorkBitmap->FlipVertical();
    // Flipped along with the colours, so that each alpha row still belongs to its pixels.
    if (alphaCopy) AlphaBitmap->FlipVertical();

    CreateDDSurface(Engine->DirectDraw.Get(), w, h, f.Surface, textured ? soTexture : TSurfaceOptions(0),
                    format, 0);
    // Without a surface the font keeps its tables: it still measures, and draws nothing until a
    // later rebuild gets one.
    if (f.Surface) {
        UploadBitmapAlpha(*WorkBitmap, alphaCopy ? AlphaBitmap : nullptr, f.Surface.Get(), format);
        // Colour 0 is the black background, which drawing then leaves out.
        if (f.Options.AlphaMode == amColorKey) SetSurfaceColorKey(f.Surface.Get(), 0);
    }
    if (textured) ComputeTexCoords(f, w, h);
}

void TTextBuffer::RebuildFonts(bool /*force*/) {
    for (int32_t i = 0; i < Count; ++i)
        BuildFont(Fonts[size_t(i)]);
}

// ---- Measuring and drawing -----------------------------------------------------------------------

void TTextBuffer::MeasureText(int32_t fontId, const std::string& text, float scale, SIZE& size) {
    MeasureText(fontId, text.data(), int32_t(text.size()), scale, size);
}

// The size of the text on one line; empty text gives 0 by 0. With a bad id, size is not written.
void TTextBuffer::MeasureText(int32_t fontId, const char* text, int32_t length, float scale, SIZE& size) {
    const bool valid = fontId >= 0 && fontId < Count;
    Check(valid, kBadFontId);
    if (!valid) return;
    const TFontLayout& f = Fonts[size_t(fontId)];
    int32_t cx = 0, cy = 0;
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t g = f.CharMap.GlyphOf(uint8_t(text[i]));
        if (g == kNoGlyph) continue;
        cx += f.GlyphSizes[g].cx;
        cy = std::max(cy, f.GlyphSizes[g].cy);
    }
    // The sum is scaled and rounded once, whereas DrawText rounds each glyph: three 5-pixel glyphs
    // at 1.5 measure 22, while the pen there moves 8 each time.
    size.cx = RoundHalfEven(double(cx) * double(scale));
    size.cy = RoundHalfEven(double(cy) * double(scale));
}

void TTextBuffer::DrawText(int32_t fontId, const std::string& text, float x, float y, float scale,
                           uint8_t blend) {
    DrawText(fontId, text.data(), int32_t(text.size()), x, y, scale, blend);
}

void TTextBuffer::DrawText(int32_t fontId, const char* text, int32_t length, float x, float y, float scale,
                           uint8_t blend) {
    const bool valid = fontId >= 0 && fontId < Count;
    Check(valid, kBadFontId);
    if (!valid) return;
    TFontLayout& f = Fonts[size_t(fontId)];
    // A font whose atlas could not be made draws nothing until a rebuild brings the atlas back.
    if (!f.Surface) return;
    IDirectDrawSurface7* atlas = f.Surface.Get();
    Engine->OnBindTexture(atlas, blend);
    const bool textured = f.Options.Textured;
    const bool unscaled = scale == 1.0f; // the sizes as they are, without rounding them each time
    // The whole line shares one y, so it is rounded once.
    const int32_t blitY = RoundHalfEven(y);
    // Kept as a float so that the fraction of x is not lost from glyph to glyph.
    float pen = x;
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t g = f.CharMap.GlyphOf(uint8_t(text[i]));
        if (g == kNoGlyph) continue;
        const TGlyphSize& gs = f.GlyphSizes[g];
        const int32_t size[2] = {unscaled ? gs.cx : RoundHalfEven(double(gs.cx) * double(scale)),
                                 unscaled ? gs.cy : RoundHalfEven(double(gs.cy) * double(scale))};
        // The space only moves the pen.
        if (g != 0) {
            // DrawSprite gets a pointer to the first of four texture coordinates, so their order
            // in TTexCoords matters.
            if (textured)
                Engine->DrawSprite(size, &f.TexCoords[g].uLeft, pen, y, 0.0f);
            else
                Engine->BlitFast(RoundHalfEven(pen), blitY, atlas, blend, &f.GlyphRects[g]);
        }
        pen += float(size[0]);
    }
}
