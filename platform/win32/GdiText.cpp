// gdi32 fonts and text: logical fonts realised through the font seam, their extents, and text drawn
// into the DIB section of a memory device context as a coverage blend of the text colour (an 8-bit
// section takes the colour-table entry nearest to each blended pixel). Text on a window's or the
// screen's device context is measured but draws nothing: the stand-in's windows show DirectDraw's
// surfaces only.
#include "platform/font/Font.h"
#include "platform/raster/Raster.h"
#include "platform/win32/GdiObjects.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace vx::win::gdi {

TextFont::~TextFont() { font::CloseFace(face); }

namespace {

font::Request RequestOf(const LOGFONTA& lf) {
    font::Request r;
    r.faceName.assign(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof(lf.lfFaceName)));
    r.height = lf.lfHeight;
    r.width = lf.lfWidth < 0 ? -lf.lfWidth : lf.lfWidth;
    r.weight = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
    r.italic = lf.lfItalic != 0;
    r.underline = lf.lfUnderline != 0;
    r.charSet = lf.lfCharSet;
    return r;
}

} // namespace

TextFont* StockFontObject() {
    // The font every device context starts with: GDI's bold 16-pixel system font, here whatever
    // fontconfig offers for it.
    static TextFont* stock = [] {
        auto* f = new TextFont;
        std::memset(&f->logFont, 0, sizeof(f->logFont));
        f->logFont.lfHeight = 16;
        f->logFont.lfWeight = FW_BOLD;
        f->logFont.lfCharSet = DEFAULT_CHARSET;
        std::strcpy(f->logFont.lfFaceName, "System");
        f->face = font::OpenFace(RequestOf(f->logFont));
        return f;
    }();
    return stock;
}

} // namespace vx::win::gdi

using namespace vx::win;

namespace {

// The font selected into the device context (the stock one until another is selected).
gdi::TextFont* SelectedFont(gdi::Dc& d) {
    if (auto* f = gdi::FindAs<gdi::TextFont>(d.font, gdi::Kind::Font))
        return f;
    return gdi::StockFontObject();
}

uint32_t RgbOf(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// Coverage of one string, reused between calls (GDI text runs when fonts are built, never per frame).
std::vector<uint8_t>& Scratch() {
    static std::vector<uint8_t> scratch;
    return scratch;
}

uint8_t NearestEntry(const gdi::Bitmap& b, uint32_t rgb) {
    const int r = int(rgb >> 16) & 255, g = int(rgb >> 8) & 255, bl = int(rgb) & 255;
    int best = 0, bestDist = 1 << 30;
    const int n = int(std::max<uint32_t>(1, std::min<uint32_t>(b.colorCount, 256)));
    for (int i = 0; i < n; ++i) {
        const RGBQUAD& q = b.colors[i];
        const int dr = q.rgbRed - r, dg = q.rgbGreen - g, db = q.rgbBlue - bl;
        const int dist = dr * dr + dg * dg + db * db;
        if (dist < bestDist) {
            bestDist = dist;
            best = i;
            if (dist == 0)
                break;
        }
    }
    return uint8_t(best);
}

uint32_t EntryColor(const gdi::Bitmap& b, uint8_t i) {
    const RGBQUAD& q = b.colors[i];
    return (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
}

// Blends coverage (w x h at (left, top)) of colour rgb into the bitmap, cut to it.
void Blend(gdi::Bitmap& b, int32_t left, int32_t top, const uint8_t* cov, int32_t w, int32_t h, uint32_t rgb) {
    if (!b.view.pixels)
        return;
    if (b.view.format != vx::raster::Format::Unknown) {
        vx::raster::BlendCoverage(b.view, left, top, cov, w, w, h, rgb);
        return;
    }
    if (b.bitCount != 8 && b.bitCount != 24)
        return;
    const int32_t x0 = std::max(left, 0), y0 = std::max(top, 0);
    const int32_t x1 = std::min(left + w, b.view.width), y1 = std::min(top + h, b.view.height);
    // 8 bits: the last blends are remembered, since glyph edges repeat few (entry, coverage) pairs.
    uint32_t lastKey = 0xFFFFFFFFu;
    uint8_t lastIndex = 0;
    for (int32_t y = y0; y < y1; ++y) {
        const uint8_t* src = cov + ptrdiff_t(y - top) * w - left;
        uint8_t* row = b.view.pixels + ptrdiff_t(y) * b.view.pitch;
        for (int32_t x = x0; x < x1; ++x) {
            const uint32_t c = src[x];
            if (c == 0)
                continue;
            if (b.bitCount == 8) {
                uint8_t& p = row[x];
                const uint32_t key = (uint32_t(p) << 8) | c;
                if (key != lastKey) {
                    lastKey = key;
                    lastIndex = NearestEntry(b, vx::raster::BlendCoverageColor(EntryColor(b, p), rgb, c));
                }
                p = lastIndex;
            } else {
                uint8_t* p = row + ptrdiff_t(x) * 3;
                const uint32_t d = (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
                const uint32_t o = vx::raster::BlendCoverageColor(d, rgb, c);
                p[0] = uint8_t(o);
                p[1] = uint8_t(o >> 8);
                p[2] = uint8_t(o >> 16);
            }
        }
    }
}

void Fill(gdi::Bitmap& b, int32_t left, int32_t top, int32_t w, int32_t h, uint32_t rgb) {
    std::vector<uint8_t>& full = Scratch();
    full.assign(size_t(w) * size_t(h), 255);
    Blend(b, left, top, full.data(), w, h, rgb);
}

} // namespace

HFONT WINAPI CreateFontIndirectA(const LOGFONTA* lf) {
    if (!lf)
        return nullptr;
    auto f = std::make_unique<gdi::TextFont>();
    f->logFont = *lf;
    f->face = vx::font::OpenFace(gdi::RequestOf(*lf));
    if (!f->face)
        return nullptr;
    return static_cast<HFONT>(gdi::Add(std::move(f)));
}

COLORREF WINAPI SetTextColor(HDC dc, COLORREF color) {
    gdi::Dc* d = gdi::FindDc(dc);
    if (!d)
        return CLR_INVALID;
    return std::exchange(d->textColor, color & 0x00FFFFFF);
}

COLORREF WINAPI SetBkColor(HDC dc, COLORREF color) {
    gdi::Dc* d = gdi::FindDc(dc);
    if (!d)
        return CLR_INVALID;
    return std::exchange(d->bkColor, color & 0x00FFFFFF);
}

int WINAPI SetBkMode(HDC dc, int mode) {
    gdi::Dc* d = gdi::FindDc(dc);
    if (!d || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    return std::exchange(d->bkMode, mode);
}

BOOL WINAPI GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size) {
    gdi::Dc* d = gdi::FindDc(dc);
    if (!d || !size || length < 0 || (length > 0 && !text))
        return FALSE;
    gdi::TextFont* f = SelectedFont(*d);
    if (!f->face)
        return FALSE;
    size->cx = vx::font::TextWidth(f->face, text, length);
    size->cy = vx::font::FaceMetrics(f->face).height;
    return TRUE;
}

BOOL WINAPI TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
    gdi::Dc* d = gdi::FindDc(dc);
    if (!d || length < 0 || (length > 0 && !text))
        return FALSE;
    gdi::TextFont* f = SelectedFont(*d);
    if (!f->face)
        return FALSE;
    gdi::Bitmap* b = d->memory ? gdi::FindBitmap(d->bitmap) : nullptr;
    if (!b || length == 0)
        return TRUE;
    const int32_t w = vx::font::TextWidth(f->face, text, length);
    const int32_t h = vx::font::FaceMetrics(f->face).height;
    if (w <= 0 || h <= 0)
        return TRUE;
    if (d->bkMode == OPAQUE)
        Fill(*b, x, y, w, h, RgbOf(d->bkColor));
    // Glyphs may reach past their advances (italic overhang, accents): the coverage gets a margin.
    const int32_t margin = h;
    const int32_t cw = w + 2 * margin, ch = h + 2 * margin;
    std::vector<uint8_t>& cov = Scratch();
    cov.assign(size_t(cw) * size_t(ch), 0);
    // GDI smooths no text into a palette bitmap: there a pixel is the glyph's or stays as it was.
    const bool mono = b->bitCount <= 8;
    vx::font::DrawText(f->face, vx::font::CoverageTarget{cov.data(), cw, cw, ch, mono}, margin, margin, text, length);
    Blend(*b, x - margin, y - margin, cov.data(), cw, ch, RgbOf(d->textColor));
    return TRUE;
}
