// Coverage blends (see Blit.h): text in one colour into the rasterizer's colour layouts, 24-bit
// R8G8B8 and palette indices. Text is drawn when fonts are built and glyphs cached, so these loops
// favour plainness over speed: one pass per pixel through 8-bit channels.
#include "platform/raster/Blit.h"
#include "platform/raster/Pixels.h"
#include "platform/raster/Raster.h"

#include <algorithm>

namespace vx::raster {

uint32_t BlendCoverageColor(uint32_t dest, uint32_t rgb, uint32_t coverage) {
    const uint32_t keep = 255 - coverage;
    uint32_t out = dest & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t d = (dest >> shift) & 255, s = (rgb >> shift) & 255;
        const uint32_t t = s * coverage + d * keep + 128; // one rounding of the weighted sum
        out |= ((t + (t >> 8)) >> 8) << shift;
    }
    return out;
}

uint8_t Palette::Nearest(uint32_t rgb) const {
    const int r = int(rgb >> 16) & 255, g = int(rgb >> 8) & 255, b = int(rgb) & 255;
    int best = 0, bestDistance = 0x7FFFFFFF;
    const uint32_t n = std::min<uint32_t>(count, 256);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* e = entries + size_t(i) * 4;
        const int dr = r - e[2], dg = g - e[1], db = b - e[0];
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
            if (d == 0)
                break;
        }
    }
    return uint8_t(best);
}

namespace {

// 24-bit R8G8B8 in the shape of the rasterizer's layouts (Pixels.h).
struct R8G8B8 {
    static constexpr int kBytes = 3;
    static uint32_t Load(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16); }
    static uint32_t ToArgb(uint32_t raw) { return raw | 0xFF000000u; }
    static uint32_t FromArgb(uint32_t c) { return c & 0x00FFFFFFu; }
    static void Store(uint8_t* p, uint32_t raw) {
        p[0] = uint8_t(raw);
        p[1] = uint8_t(raw >> 8);
        p[2] = uint8_t(raw >> 16);
    }
};

struct Area {
    int32_t x0, y0, x1, y1; // the pixels drawn, cut to the view
    int32_t left, top;      // where coverage (0, 0) lies
    const View* coverage;
};

// The coverage of row y, indexed by the destination's column.
const uint8_t* CoverageRow(const Area& a, int32_t y) {
    return a.coverage->pixels + ptrdiff_t(y - a.top) * a.coverage->pitch - a.left;
}

template <class P> void BlendRows(const View& v, const Area& a, uint32_t rgb) {
    for (int32_t y = a.y0; y < a.y1; ++y) {
        const uint8_t* src = CoverageRow(a, y);
        uint8_t* row = v.pixels + ptrdiff_t(y) * v.pitch;
        for (int32_t x = a.x0; x < a.x1; ++x) {
            const uint32_t c = src[x];
            if (c == 0)
                continue;
            uint8_t* p = row + ptrdiff_t(x) * P::kBytes;
            const uint32_t raw = P::Load(p);
            const uint32_t argb = c == 255 ? (P::ToArgb(raw) & 0xFF000000u) | (rgb & 0xFFFFFFu)
                                           : BlendCoverageColor(P::ToArgb(raw), rgb, c);
            // Formats with alpha keep the pixel's own alpha bits.
            P::Store(p, P::FromArgb(argb));
        }
    }
}

// Glyph edges repeat few (index, coverage) pairs: the last one's entry is remembered.
void BlendIndices(const View& v, const Area& a, uint32_t rgb, const Palette& palette) {
    uint32_t lastKey = 0xFFFFFFFFu;
    uint8_t lastIndex = 0;
    for (int32_t y = a.y0; y < a.y1; ++y) {
        const uint8_t* src = CoverageRow(a, y);
        uint8_t* row = v.pixels + ptrdiff_t(y) * v.pitch;
        for (int32_t x = a.x0; x < a.x1; ++x) {
            const uint32_t c = src[x];
            if (c == 0)
                continue;
            uint8_t& p = row[x];
            const uint32_t key = (uint32_t(p) << 8) | c;
            if (key != lastKey) {
                lastKey = key;
                lastIndex = palette.Nearest(BlendCoverageColor(palette.Color(p), rgb, c));
            }
            p = lastIndex;
        }
    }
}

} // namespace

bool BlendCoverage(const View& v, int32_t left, int32_t top, const View& coverage, uint32_t rgb,
                   const Palette* palette) {
    const Layout& l = v.layout;
    const bool indices = l.kind == Layout::Kind::Index && l.bytes == 1 && palette;
    const bool rgb888 = SameColours(l, layouts::kRgb888) && l.a == 0;
    const Format f = FormatOf(l);
    if (!indices && !rgb888 && f == Format::Unknown)
        return false;
    if (!v.pixels || !coverage.pixels)
        return true;
    Area a;
    a.x0 = std::max(left, 0);
    a.y0 = std::max(top, 0);
    a.x1 = int32_t(std::min<int64_t>(int64_t(left) + coverage.width, int64_t(v.width)));
    a.y1 = int32_t(std::min<int64_t>(int64_t(top) + coverage.height, int64_t(v.height)));
    a.left = left;
    a.top = top;
    a.coverage = &coverage;
    if (a.x0 >= a.x1 || a.y0 >= a.y1)
        return true;
    if (indices) {
        BlendIndices(v, a, rgb, *palette);
        return true;
    }
    if (rgb888) {
        BlendRows<R8G8B8>(v, a, rgb);
        return true;
    }
    switch (f) {
#define VX_RASTER_BLEND(name)                                                                                  \
    case Format::name:                                                                                         \
        BlendRows<px::name>(v, a, rgb);                                                                        \
        break;
        VX_RASTER_FORMATS(VX_RASTER_BLEND)
#undef VX_RASTER_BLEND
    case Format::Unknown:
    case Format::Count:
        break;
    }
    return true;
}

} // namespace vx::raster
