// Font atlases: GDI fonts rendered once into DirectDraw surfaces, one cell per character, so that
// text is measured and drawn every frame from stored tables without a GDI call. A hardware device
// gets its atlases as textures and draws glyphs as textured quads through the engine's hooks;
// otherwise the atlas is a plain off-screen surface and glyphs are colour-keyed blits.
#pragma once

#include "dx/DX_ComRef.h"
#include "platform/DirectX7.h"
#include "platform/Win32.h"
#include "support/BoundHook.h"

#include <cstdint>
#include <string>
#include <vector>

class TEngineDX;
class TFastDIB;

// 256 bits: bit (c mod 8) of byte (c / 8) stands for character code c.
struct TCharSet {
    uint8_t Bits[32] = {};

    bool Has(uint8_t c) const { return (Bits[c >> 3] >> (c & 7)) & 1; }
    void Add(uint8_t c) { Bits[c >> 3] = uint8_t(Bits[c >> 3] | (1u << (c & 7))); }
    TCharSet& operator|=(const TCharSet& o) {
        for (int i = 0; i < 32; ++i)
            Bits[i] = uint8_t(Bits[i] | o.Bits[i]);
        return *this;
    }
    friend TCharSet operator|(TCharSet a, const TCharSet& b) { return a |= b; }
    bool operator==(const TCharSet&) const = default;
};
static_assert(sizeof(TCharSet) == 32);

// How the black background of an atlas becomes transparent.
inline constexpr uint8_t amOpaque = 0;      // cells keep their black background
inline constexpr uint8_t amColorKey = 1;    // source colour key 0: black texels are dropped
inline constexpr uint8_t amAlphaChannel = 2; // alpha from the glyph coverage (textured fonts only)

// Called with the rasterised glyphs before they are uploaded: the glyph bitmap, and the buffer's
// alpha bitmap as it stands (null until a font in alpha-channel mode has been built; it belongs to
// this font only when this font made an alpha copy).
using TGlyphHook = TBoundHook<void(TFastDIB* glyphBitmap, TFastDIB* alphaBitmap)>;

struct TFontOptions {
    uint8_t AlphaMode = amColorKey;
    bool Textured = false;   // asked for; once added, what the device allowed
    bool FixedCells = false; // cells advance by MaxWidth instead of their own width
    int32_t SpacingX = 0;    // left margin of every row and gap after every cell
    int32_t SpacingY = 0;    // gap between rows
    uint32_t Color = 0xFFFFFF; // 0xRRGGBB
    TGlyphHook GlyphHook;
};

// Glyph 0 is the space; glyph i > 0 is the i-th code above 32 of the font's set.
struct TCharMap {
    int32_t Count = 0;     // glyphs, the space included (at most 224)
    int32_t FirstChar = 0; // 32
    int32_t LastChar = 0;  // highest code of the set above 32; 0 when none
    uint8_t Index[224] = {}; // glyph of code 32 + i; 255 = none
    uint8_t Chars[224] = {}; // code of glyph i

    // The glyph of a character code, or 255 when it has none (codes below 32 never have one).
    uint8_t GlyphOf(uint8_t code) const { return code < 32 ? uint8_t(255) : Index[code - 32]; }
};

struct TGlyphSize {
    int32_t cx = 0;
    int32_t cy = 0;
};

// Four floats in a row: DrawText hands them to the engine's sprite operation as its rectangle.
struct TTexCoords {
    float uLeft = 0, vTop = 0, uRight = 0, vBottom = 0;
};
static_assert(sizeof(TTexCoords) == 4 * sizeof(float));

struct TFontLayout {
    TCharSet CharSet;
    TFontOptions Options;
    LOGFONTA LogFont{};
    int32_t TotalWidth = 0;
    std::vector<TGlyphSize> GlyphSizes;
    TCharMap CharMap;
    int32_t MaxWidth = 0;
    int32_t MaxHeight = 0;
    int32_t AtlasWidth = 0;
    TComRef<IDirectDrawSurface7> Surface;
    std::vector<RECT> GlyphRects;        // entry 0 (the space) unused
    std::vector<TTexCoords> TexCoords;   // textured fonts; entry 0 unused
};

// Empties chars, then adds every character of s above 32.
void StringToCharSet(const std::string& s, TCharSet& chars);
TCharSet StringToCharSet(const std::string& s);

TCharMap BuildCharMap(const TCharSet& chars);

class TTextBuffer {
  public:
    TTextBuffer(TEngineDX* engine, int32_t capacity);
    ~TTextBuffer();
    TTextBuffer(const TTextBuffer&) = delete;
    TTextBuffer& operator=(const TTextBuffer&) = delete;

    // Weight 600, not italic, not underlined; default options but for the three given.
    int32_t AddFont(const std::string& faceName, const TCharSet& chars, int32_t charWidth, int32_t charHeight,
                    uint32_t color, uint8_t alphaMode, bool textured);
    // The new font's id, or -1 when the buffer is full (nothing changes then). A positive
    // charHeight is the GDI cell height in pixels, a negative one the character height.
    int32_t AddFontEx(const std::string& faceName, const TCharSet& chars, int32_t charWidth, int32_t charHeight,
                      int32_t weight, uint8_t italic, uint8_t underline, const TFontOptions& options);
    // Builds every added font's atlas again from what was measured when it was added (after the
    // device was set up anew or its surfaces were lost). force changes nothing: all are rebuilt.
    void RebuildFonts(bool force);

    // The size the text takes at scale; characters without a glyph count nothing. An id out of
    // range fails the check and writes nothing.
    void MeasureText(int32_t fontId, const std::string& text, float scale, SIZE& size);
    void MeasureText(int32_t fontId, const char* text, int32_t length, float scale, SIZE& size);
    // Draws the text as one line with the top-left of the first cell at (x, y).
    void DrawText(int32_t fontId, const std::string& text, float x, float y, float scale, uint8_t blend);
    void DrawText(int32_t fontId, const char* text, int32_t length, float x, float y, float scale, uint8_t blend);

    // The steps of adding and building, in the order they run.
    void FillLogFont(TFontLayout& font, const std::string& faceName, int32_t charWidth, int32_t charHeight,
                     int32_t weight, uint8_t italic, uint8_t underline);
    int32_t LayoutGlyphs(TFontLayout& font, int32_t width);
    void BuildFont(TFontLayout& font);
    void ComputeTexCoords(TFontLayout& font, int32_t width, int32_t height);

    TEngineDX* Engine = nullptr;
    std::vector<TFontLayout> Fonts;
    int32_t Capacity = 0;
    int32_t Count = 0;
    TFastDIB* WorkBitmap = nullptr;  // owned; holds the one live GDI font of the buffer
    TFastDIB* AlphaBitmap = nullptr; // owned; made by the first alpha-channel build

  private:
    void SelectNewFont(const LOGFONTA& logFont);
};
