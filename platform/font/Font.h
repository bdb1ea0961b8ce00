// The stand-in's font seam: faces found through fontconfig, glyphs from FreeType, behind plain
// types, so GDI text (and whatever else draws text on the stand-in) sees no FreeType or fontconfig
// type and every host draws the same glyphs. These files are the only ones that include them.
//
// Sizes follow GDI's rules for a LOGFONTA:
// - height > 0 is the cell height (ascent + descent) in pixels, height < 0 the character height
//   (the em), 0 a default of 16 pixels of cell height;
// - width > 0 is the average character width in pixels (the face is stretched or squeezed to it),
//   0 the face's own for that height;
// - weight >= 600 asks for a bold face, italic for an italic one; when the face found has neither,
//   the glyphs are emboldened or slanted;
// - underline draws a line under every glyph's advance;
// - charset 204 (RUSSIAN_CHARSET) reads the bytes of a string as code page 1251 and asks for a face
//   that covers Cyrillic; any other reads them as code page 1252.
// A face name nobody has is no error: fontconfig's best match for it stands in (a sans-serif face
// for "MS Sans Serif").
#pragma once

#include "platform/raster/View.h"

#include <cstdint>
#include <string>

namespace vx::font {

struct Request {
    std::string faceName;
    int32_t height = 0;
    int32_t width = 0;
    int32_t weight = 0;
    bool italic = false;
    bool underline = false;
    uint8_t charSet = 0;
};

struct Metrics {
    int32_t ascent = 0;         // pixels above the baseline
    int32_t descent = 0;        // pixels below it
    int32_t height = 0;         // ascent + descent: the cell height
    int32_t internalLeading = 0;// height - em
    int32_t avgCharWidth = 0;
    int32_t maxCharWidth = 0;
};

// Where glyphs are drawn: 8-bit coverage, 0 = nothing, 255 = fully covered, as a view of the pixel
// library with one byte of alpha per pixel (layouts::kAlpha8).
struct CoverageTarget {
    raster::View view;
    bool mono = false; // glyphs hinted and drawn bi-level (coverage 0 or 255 only)
};

class Face;

// Finds the face for the request (fontconfig), or uses `file` when it is not empty, and sizes it.
// Null only when no face at all can be loaded (no fonts installed, unreadable file).
Face* OpenFace(const Request& request, const std::string& file = std::string());
void CloseFace(Face* face);

// The file the face was loaded from, as fontconfig found it or as given.
const std::string& FaceFile(const Face* face);
const Metrics& FaceMetrics(const Face* face);

// The advance of one character of the string's code page, in pixels. A code the face has no glyph
// for takes the face's missing-glyph shape, as GDI draws it.
int32_t Advance(Face* face, uint8_t code);
// Width of a string: the sum of its advances.
inline int32_t TextWidth(Face* face, const char* text, int32_t length) {
    int32_t w = 0;
    for (int32_t i = 0; i < length; ++i)
        w += Advance(face, uint8_t(text[i]));
    return w;
}

// Rasterises the string with the top of its cell at `top` and the pen starting at `left`; every
// pixel takes the larger of its coverage and the glyph's. Pixels outside the target are cut.
void DrawText(Face* face, const CoverageTarget& target, int32_t left, int32_t top, const char* text,
              int32_t length);

// Every face name the stand-in resolves from now on goes to this file instead (tests that look at
// glyph pixels pin their font); an empty path goes back to fontconfig.
void PinFile(const std::string& path);

} // namespace vx::font
