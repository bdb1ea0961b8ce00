// gdi32 fonts and text: logical fonts realised through the font seam, their extents, and text drawn
// into the DIB section of a memory device context as a coverage blend of the text colour (an 8-bit
// section takes the colour-table entry nearest to each blended pixel). Text on a window's or the
// screen's device context is measured but draws nothing: the stand-in's windows show DirectDraw's
// surfaces only.
#include "platform/font/Font.h"
#include "platform/raster/Blit.h"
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

// `w` x `h` bytes of coverage as a view.
vx::raster::View CoverageView(std::vector<uint8_t>& bytes, int32_t w, int32_t h) {
    return vx::raster::View{bytes.data(), w, uint32_t(w), uint32_t(h), vx::raster::layouts::kAlpha8};
}

// Blends coverage at (left, top) of colour rgb into the bitmap, cut to it. Bitmaps of other masks
// than the pixel library blends into take no text.
void Blend(gdi::Bitmap& b, int32_t left, int32_t top, const vx::raster::View& coverage, uint32_t rgb) {
    const vx::raster::Palette palette = b.PaletteOf();
    vx::raster::BlendCoverage(b.view, left, top, coverage, rgb, &palette);
}

void Fill(gdi::Bitmap& b, int32_t left, int32_t top, int32_t w, int32_t h, uint32_t rgb) {
    std::vector<uint8_t>& full = Scratch();
    full.assign(size_t(w) * size_t(h), 255);
    Blend(b, left, top, CoverageView(full, w, h), rgb);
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
    const vx::raster::View coverage = CoverageView(cov, cw, ch);
    vx::font::DrawText(f->face, vx::font::CoverageTarget{coverage, mono}, margin, margin, text, length);
    Blend(*b, x - margin, y - margin, coverage, RgbOf(d->textColor));
    return TRUE;
}
