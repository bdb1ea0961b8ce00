// FreeType and fontconfig behind the font seam. Faces are resolved once per distinct request and
// the answer is kept, so creating the same GDI font again costs a FreeType face and no search.
// Where fontconfig finds no face at all, the build's DejaVu faces stand in.
#include "platform/font/Font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace vx::font {

namespace {

// Bytes 0x80..0xFF of the two code pages a string can be read in. Unassigned bytes map to the
// control code of the same value, as Windows' own conversion does.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
constexpr uint16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

constexpr uint8_t kRussianCharset = 204;

uint32_t ToUnicode(uint8_t code, bool cyrillic) {
    if (code < 0x80)
        return code;
    if (cyrillic)
        return code >= 0xC0 ? 0x0410u + (code - 0xC0u) : kCp1251High[code - 0x80];
    return code < 0xA0 ? kCp1252High[code - 0x80] : code;
}

// Set once the library below is gone at exit: faces that outlive it (fonts never deleted) were
// freed with it.
bool g_libraryGone = false;

struct Library {
    FT_Library ft = nullptr;
    bool fcReady = false;
    std::string pinned;
    bool toldFallback = false;
    // Resolved requests: key -> (file, face index, the face found is bold, is italic).
    struct Found {
        std::string file;
        int index = 0;
        bool bold = false;
        bool italic = false;
    };
    std::map<std::string, Found> found;

    Library() {
        if (FT_Init_FreeType(&ft) != 0)
            ft = nullptr;
        fcReady = FcInit() == FcTrue;
    }
    ~Library() {
        if (ft)
            FT_Done_FreeType(ft);
        // fontconfig's configuration and caches go too, so leak checks see nothing left behind.
        if (fcReady)
            FcFini();
        g_libraryGone = true;
    }
};

Library& Lib() {
    static Library lib;
    return lib;
}

bool CoversCyrillic(FcPattern* font) {
    FcCharSet* cs = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &cs) != FcResultMatch || !cs)
        return false;
    for (uint32_t c = 0x0410; c <= 0x044F; ++c)
        if (!FcCharSetHasChar(cs, c))
            return false;
    return true;
}

// fontconfig's best scalable face for the request: its own order of preference, skipping bitmap
// faces (they cannot take arbitrary pixel sizes) and, for Cyrillic text, faces without Cyrillic.
bool Resolve(const Request& r, Library::Found& out) {
    Library& lib = Lib();
    const bool bold = r.weight >= 600, cyr = r.charSet == kRussianCharset;
    const std::string key = r.faceName + '\n' + char('0' + bold) + char('0' + r.italic) + char('0' + cyr);
    if (auto it = lib.found.find(key); it != lib.found.end()) {
        out = it->second;
        return true;
    }
    if (!lib.fcReady)
        return false;
    FcPattern* pat = FcPatternCreate();
    if (!r.faceName.empty())
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(r.faceName.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, r.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    if (cyr)
        FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ru"));
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcFontSet* set = FcFontSort(nullptr, pat, FcFalse, nullptr, &result);
    bool ok = false;
    for (int pass = 0; set && pass < 2 && !ok; ++pass) {
        for (int i = 0; i < set->nfont && !ok; ++i) {
            FcPattern* f = set->fonts[i];
            FcBool scalable = FcFalse;
            FcChar8* file = nullptr;
            if (FcPatternGetBool(f, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable)
                continue;
            if (FcPatternGetString(f, FC_FILE, 0, &file) != FcResultMatch || !file)
                continue;
            // The second pass takes any scalable face when none covers Cyrillic.
            if (cyr && pass == 0 && !CoversCyrillic(f))
                continue;
            int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
            FcPatternGetInteger(f, FC_INDEX, 0, &index);
            FcPatternGetInteger(f, FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(f, FC_SLANT, 0, &slant);
            out.file = reinterpret_cast<const char*>(file);
            out.index = index;
            out.bold = weight >= FC_WEIGHT_DEMIBOLD;
            out.italic = slant != FC_SLANT_ROMAN;
            ok = true;
        }
    }
    if (set)
        FcFontSetDestroy(set);
    FcPatternDestroy(pat);
    if (ok)
        lib.found[key] = out;
    return ok;
}

// When fontconfig finds no face at all (no configuration, no fonts in it), the DejaVu face of the
// request's weight and slant that the build depends on; said once on stderr, so a machine without
// fonts is told why its text looks as it does.
bool Fallback(const Request& r, Library::Found& out) {
    Library& lib = Lib();
    const bool bold = r.weight >= 600;
    static constexpr const char* kFiles[4] = {"DejaVuSans.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-Bold.ttf",
                                              "DejaVuSans-BoldOblique.ttf"};
    out.file = std::string(VX_FALLBACK_FONT_DIR) + "/" + kFiles[(bold ? 2 : 0) + (r.italic ? 1 : 0)];
    out.index = 0;
    out.bold = bold;
    out.italic = r.italic;
    if (!lib.toldFallback) {
        lib.toldFallback = true;
        // The face is there unless the fonts were taken away since the build found them.
        if (std::FILE* f = std::fopen(out.file.c_str(), "rb")) {
            std::fclose(f);
            std::fprintf(stderr, "fonts: fontconfig finds no font; text is drawn in the faces of %s\n",
                         VX_FALLBACK_FONT_DIR);
        } else {
            std::fprintf(stderr, "fonts: fontconfig finds no font, and %s cannot be read; text is not drawn\n",
                         out.file.c_str());
        }
    }
    return true;
}

int32_t RoundPx(double v) { return int32_t(std::lround(v)); }

} // namespace

class Face {
public:
    FT_Face ft = nullptr;
    std::string file;
    Metrics metrics;
    bool cyrillic = false;
    bool embolden = false;
    bool oblique = false;
    bool underline = false;
    int32_t underlineTop = 0;  // from the cell's top
    int32_t underlineRows = 0;
    // A face asked for with a width: glyphs are the face's at its height, widened by widthNum /
    // widthDen, and each advance is the face's own scaled and rounded up.
    int32_t widthNum = 0;
    int32_t widthDen = 1;
    int16_t advance[256];
    uint32_t glyph[256];

    Face() { std::fill(std::begin(advance), std::end(advance), int16_t(-1)); }
    ~Face() {
        if (ft && !g_libraryGone)
            FT_Done_Face(ft);
    }

    // Loads the glyph of a code with the synthetic bold and slant applied; false when FreeType
    // cannot load it.
    bool Load(uint8_t code, bool mono = false) {
        if (FT_Load_Glyph(ft, glyph[code], FT_LOAD_DEFAULT | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL)) != 0)
            return false;
        if (embolden)
            FT_GlyphSlot_Embolden(ft->glyph);
        if (oblique)
            FT_GlyphSlot_Oblique(ft->glyph);
        return true;
    }
};

Face* OpenFace(const Request& request, const std::string& file) {
    Library& lib = Lib();
    if (!lib.ft)
        return nullptr;
    Library::Found found;
    if (!file.empty() || !lib.pinned.empty()) {
        found.file = file.empty() ? lib.pinned : file;
    } else if (!Resolve(request, found) && !Fallback(request, found)) {
        return nullptr;
    }
    Face* face = new Face;
    if (FT_New_Face(lib.ft, found.file.c_str(), found.index, &face->ft) != 0) {
        face->ft = nullptr;
        delete face;
        return nullptr;
    }
    FT_Face ft = face->ft;
    if (!file.empty() || !lib.pinned.empty()) {
        found.bold = (ft->style_flags & FT_STYLE_FLAG_BOLD) != 0;
        found.italic = (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    }
    face->file = found.file;
    face->cyrillic = request.charSet == kRussianCharset;
    face->embolden = request.weight >= 600 && !found.bold;
    face->oblique = request.italic && !found.italic;
    face->underline = request.underline;
    FT_Select_Charmap(ft, FT_ENCODING_UNICODE);

    // GDI's cell is the Windows ascent plus descent of the OS/2 table; faces without one use the
    // horizontal header's.
    const double upem = ft->units_per_EM ? ft->units_per_EM : 2048;
    double winAscent = ft->ascender, winDescent = -ft->descender, avgUnits = ft->max_advance_width / 2.0;
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2))) {
        if (os2->usWinAscent + os2->usWinDescent > 0) {
            winAscent = os2->usWinAscent;
            winDescent = os2->usWinDescent;
        }
        if (os2->xAvgCharWidth > 0)
            avgUnits = os2->xAvgCharWidth;
    }
    if (winAscent + winDescent <= 0) {
        winAscent = upem * 0.8;
        winDescent = upem * 0.2;
    }
    const int32_t cell = request.height == 0 ? 16 : request.height;
    const double em = cell > 0 ? cell * upem / (winAscent + winDescent) : double(-cell);
    const double scaleY = em / upem;
    const double naturalAvg = avgUnits * scaleY;
    // GDI widens a face to a requested width by the ratio of that width to the face's own average
    // width, which it takes on whole pixels per em; the glyphs keep their hinting at the height.
    const int32_t gdiAvg = std::max(1, RoundPx(avgUnits * std::round(em) / upem));
    if (request.width > 0) {
        face->widthNum = request.width;
        face->widthDen = gdiAvg;
    }
    const double scaleX = scaleY * face->widthNum / face->widthDen;
    FT_Set_Char_Size(ft, FT_F26Dot6(std::lround(em * 64)), FT_F26Dot6(std::lround(em * 64)), 72, 72);

    Metrics& m = face->metrics;
    m.ascent = RoundPx(winAscent * scaleY);
    m.descent = cell > 0 ? cell - m.ascent : RoundPx(winDescent * scaleY);
    m.height = m.ascent + m.descent;
    m.internalLeading = std::max(0, m.height - RoundPx(em));
    m.avgCharWidth = request.width > 0 ? request.width : std::max(1, RoundPx(naturalAvg));
    m.maxCharWidth = std::max(1, RoundPx(ft->max_advance_width * (request.width > 0 ? scaleX : scaleY)));
    if (face->underline) {
        const double thick = std::max(1.0, ft->underline_thickness * scaleY);
        face->underlineRows = std::max(1, RoundPx(thick));
        const int32_t centre = m.ascent + RoundPx(-ft->underline_position * scaleY);
        face->underlineTop = std::clamp(centre - face->underlineRows / 2, 0, std::max(0, m.height - face->underlineRows));
    }
    for (int c = 0; c < 256; ++c)
        face->glyph[c] = FT_Get_Char_Index(ft, ToUnicode(uint8_t(c), face->cyrillic));
    return face;
}

void CloseFace(Face* face) { delete face; }

const std::string& FaceFile(const Face* face) { return face->file; }
const Metrics& FaceMetrics(const Face* face) { return face->metrics; }

int32_t Advance(Face* face, uint8_t code) {
    int16_t& a = face->advance[code];
    if (a < 0) {
        int32_t px = face->Load(code) ? int32_t(std::max<FT_Pos>(0, (face->ft->glyph->advance.x + 32) >> 6)) : 0;
        if (face->widthNum > 0)
            px = (px * face->widthNum + face->widthDen - 1) / face->widthDen;
        a = int16_t(px);
    }
    return a;
}

void DrawText(Face* face, const CoverageTarget& t, int32_t left, int32_t top, const char* text, int32_t length) {
    const int32_t baseline = top + face->metrics.ascent;
    int32_t pen = left;
    // Advances come from the unwidened glyphs: measure them all before the outlines are widened.
    for (int32_t i = 0; i < length; ++i)
        Advance(face, uint8_t(text[i]));
    if (face->widthNum > 0) {
        FT_Matrix widen{FT_Fixed(std::lround(65536.0 * face->widthNum / face->widthDen)), 0, 0, 0x10000};
        FT_Set_Transform(face->ft, &widen, nullptr);
    }
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t code = uint8_t(text[i]);
        const int32_t advance = Advance(face, code);
        if (face->Load(code, t.mono) &&
            FT_Render_Glyph(face->ft->glyph, t.mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) == 0) {
            const FT_GlyphSlot slot = face->ft->glyph;
            const FT_Bitmap& bm = slot->bitmap;
            const int32_t x0 = pen + slot->bitmap_left, y0 = baseline - slot->bitmap_top;
            for (int32_t row = 0; row < int32_t(bm.rows); ++row) {
                const int32_t y = y0 + row;
                if (y < 0 || y >= int32_t(t.view.height))
                    continue;
                const uint8_t* src = bm.buffer + row * bm.pitch;
                uint8_t* dst = t.view.pixels + ptrdiff_t(y) * t.view.pitch;
                for (int32_t col = 0; col < int32_t(bm.width); ++col) {
                    const int32_t x = x0 + col;
                    if (x < 0 || x >= int32_t(t.view.width))
                        continue;
                    uint32_t c;
                    if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                        c = (src[col >> 3] >> (7 - (col & 7))) & 1 ? 255 : 0;
                    else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
                        c = bm.num_grays == 256 ? src[col] : src[col] * 255u / std::max(1u, bm.num_grays - 1u);
                    else
                        continue;
                    dst[x] = uint8_t(std::max<uint32_t>(dst[x], c));
                }
            }
        }
        if (face->underline) {
            for (int32_t row = 0; row < face->underlineRows; ++row) {
                const int32_t y = top + face->underlineTop + row;
                if (y < 0 || y >= int32_t(t.view.height))
                    continue;
                for (int32_t x = std::max(0, pen); x < std::min(int32_t(t.view.width), pen + advance); ++x)
                    t.view.pixels[ptrdiff_t(y) * t.view.pitch + x] = 255;
            }
        }
        pen += advance;
    }
    if (face->widthNum > 0)
        FT_Set_Transform(face->ft, nullptr, nullptr);
}

void PinFile(const std::string& path) { Lib().pinned = path; }

} // namespace vx::font
