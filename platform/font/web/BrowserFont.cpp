// The font seam in the browser: the page's own text rendering. A face is a CSS font (the requested
// family first, the browser's sans-serif behind it); sizes follow the same GDI rules as the native
// seam (Font.h), with the cell from the font's ascent and descent as the browser measures them;
// glyphs are drawn one by one with fillText into an offscreen canvas at the pen positions of
// their whole-pixel advances, and its alpha is read back as coverage. Bytes become characters
// through the browser's decoder for the string's code page (windows-1252 or windows-1251).
#include "platform/font/Font.h"

#include <algorithm>
#include <cmath>
#include <vector>

extern "C" {
// vx_browser.js: faces are the page's fonts, kept there by id.
int vx_font_open(const char* family, double em, double scaleX, int bold, int italic, int cyrillic,
                 double* out);
void vx_font_close(int id);
double vx_font_advance(int id, int code);
// Draws the codes at their pen offsets (whole pixels from the left of the run) with the baseline
// `ascent` below the top into a canvas of width x height, and leaves its coverage at `out` (one
// byte a pixel, rows of width bytes).
void vx_font_draw(int id, const uint8_t* codes, const int32_t* pens, int count, int width, int height,
                  int ascent, uint8_t* out);
}

namespace vx::font {

namespace {

constexpr uint8_t kRussianCharset = 204;
// The least coverage of a browser-smoothed pixel that a bi-level glyph keeps.
constexpr uint8_t kMonoCoverage = 128;

int32_t RoundPx(double v) {
    return int32_t(std::lround(v));
}

std::string& Pinned() {
    static std::string pinned;
    return pinned;
}

} // namespace

class Face {
  public:
    int id = 0;
    std::string family;
    Metrics metrics;
    bool underline = false;
    int32_t underlineTop = 0;
    int32_t underlineRows = 0;
    int16_t advance[256];
    std::vector<uint8_t> codes;
    std::vector<int32_t> pens;
    std::vector<uint8_t> coverage;

    Face() { std::fill(std::begin(advance), std::end(advance), int16_t(-1)); }
    ~Face() {
        if (id) vx_font_close(id);
    }
};

Face* OpenFace(const Request& request, const std::string& file) {
    // The browser reads no font files: a given or pinned file changes nothing here.
    (void)file;
    const std::string family = request.faceName;
    // Measured at a large size first: the cell's share of the em, as the face's tables give it.
    double probe[4] = {};
    const bool bold = request.weight >= 600;
    const int probeId = vx_font_open(family.c_str(), 100.0, 1.0, bold, request.italic, 0, probe);
    vx_font_close(probeId);
    double ascent = probe[0], descent = probe[1], avg = probe[2];
    if (ascent + descent <= 0) {
        ascent = 80;
        descent = 20;
    }
    const int32_t cell = request.height == 0 ? 16 : request.height;
    const double em = cell > 0 ? cell * 100.0 / (ascent + descent) : double(-cell);
    const double naturalAvg = avg * em / 100.0;
    const double scaleX = request.width > 0 && naturalAvg > 0 ? request.width / naturalAvg : 1.0;

    Face* face = new Face;
    double measured[4] = {};
    face->id = vx_font_open(family.c_str(), em, scaleX, bold, request.italic,
                            request.charSet == kRussianCharset, measured);
    face->family = family.empty() ? std::string("sans-serif") : family;
    Metrics& m = face->metrics;
    m.ascent = RoundPx(ascent * em / 100.0);
    m.descent = cell > 0 ? cell - m.ascent : RoundPx(descent * em / 100.0);
    m.height = m.ascent + m.descent;
    m.internalLeading = std::max(0, m.height - RoundPx(em));
    m.avgCharWidth = request.width > 0 ? request.width : std::max(1, RoundPx(naturalAvg));
    m.maxCharWidth = std::max(1, RoundPx(measured[3] * scaleX));
    face->underline = request.underline;
    if (face->underline) {
        face->underlineRows = std::max(1, RoundPx(em / 14.0));
        face->underlineTop =
            std::clamp(m.ascent + RoundPx(em / 10.0), 0, std::max(0, m.height - face->underlineRows));
    }
    return face;
}

void CloseFace(Face* face) {
    delete face;
}

const std::string& FaceFile(const Face* face) {
    return face->family;
}
const Metrics& FaceMetrics(const Face* face) {
    return face->metrics;
}

int32_t Advance(Face* face, uint8_t code) {
    int16_t& a = face->advance[code];
    if (a < 0) a = int16_t(std::max(0, RoundPx(vx_font_advance(face->id, code))));
    return a;
}

void DrawText(Face* face, const CoverageTarget& t, int32_t left, int32_t top, const char* text,
              int32_t length) {
    if (length <= 0) return;
    const Metrics& m = face->metrics;
    // Glyphs reach past their advances (italics, overhangs): a margin on both sides of the run.
    const int32_t margin = m.height;
    face->codes.resize(size_t(length));
    face->pens.resize(size_t(length));
    int32_t pen = margin;
    for (int32_t i = 0; i < length; ++i) {
        face->codes[size_t(i)] = uint8_t(text[i]);
        face->pens[size_t(i)] = pen;
        pen += Advance(face, uint8_t(text[i]));
    }
    const int32_t width = pen + margin, height = m.height + margin / 2;
    face->coverage.resize(size_t(width) * size_t(height));
    vx_font_draw(face->id, face->codes.data(), face->pens.data(), length, width, height, m.ascent,
                 face->coverage.data());
    // A bi-level target (GDI draws no smoothed text into a palette bitmap, where the font atlases
    // are made) takes a pixel as the glyph's where the browser covered at least kMonoCoverage of
    // it: the browser has no bi-level text of its own, and its smoothed edges would otherwise
    // give the glyphs grey rims where the native build's are whole.
    const uint8_t cut = t.mono ? kMonoCoverage : 0;
    for (int32_t row = 0; row < height; ++row) {
        const int32_t y = top + row;
        if (y < 0 || y >= int32_t(t.view.height)) continue;
        const uint8_t* src = face->coverage.data() + size_t(row) * size_t(width);
        uint8_t* dst = t.view.pixels + ptrdiff_t(y) * t.view.pitch;
        for (int32_t col = 0; col < width; ++col) {
            const int32_t x = left - margin + col;
            if (x < 0 || x >= int32_t(t.view.width)) continue;
            const uint8_t c = t.mono ? (src[col] >= cut ? 255 : 0) : src[col];
            dst[x] = std::max(dst[x], c);
        }
    }
    if (face->underline) {
        for (int32_t row = 0; row < face->underlineRows; ++row) {
            const int32_t y = top + face->underlineTop + row;
            if (y < 0 || y >= int32_t(t.view.height)) continue;
            for (int32_t x = std::max(0, left); x < std::min(int32_t(t.view.width), left + pen - margin); ++x)
                t.view.pixels[ptrdiff_t(y) * t.view.pitch + x] = 255;
        }
    }
}

void PinFile(const std::string& path) {
    Pinned() = path;
}

} // namespace vx::font
