// Coverage blends: antialiased text drawn into 16- and 32-bit pixel memory.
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

namespace {

template <class P>
void BlendRows(const Target& t, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t left, int32_t top,
               const uint8_t* coverage, int32_t pitch, uint32_t rgb) {
    for (int32_t y = y0; y < y1; ++y) {
        const uint8_t* src = coverage + ptrdiff_t(y - top) * pitch - left;
        uint8_t* row = t.pixels + ptrdiff_t(y) * t.pitch;
        for (int32_t x = x0; x < x1; ++x) {
            const uint32_t c = src[x];
            if (c == 0)
                continue;
            uint8_t* p = row + x * P::kBytes;
            const uint32_t raw = P::Load(p);
            const uint32_t argb = c == 255 ? (P::ToArgb(raw) & 0xFF000000u) | (rgb & 0xFFFFFFu)
                                           : BlendCoverageColor(P::ToArgb(raw), rgb, c);
            // Formats with alpha keep the pixel's own alpha bits.
            P::Store(p, P::FromArgb(argb));
        }
    }
}

} // namespace

void BlendCoverage(const Target& t, int32_t left, int32_t top, const uint8_t* coverage, int32_t pitch,
                   int32_t width, int32_t height, uint32_t rgb) {
    if (!t.pixels || !coverage)
        return;
    const int32_t x0 = std::max(left, 0), y0 = std::max(top, 0);
    const int32_t x1 = int32_t(std::min<int64_t>(int64_t(left) + width, t.width));
    const int32_t y1 = int32_t(std::min<int64_t>(int64_t(top) + height, t.height));
    if (x0 >= x1 || y0 >= y1)
        return;
    switch (t.format) {
    case Format::A8R8G8B8: return BlendRows<px::A8R8G8B8>(t, x0, y0, x1, y1, left, top, coverage, pitch, rgb);
    case Format::X8R8G8B8: return BlendRows<px::X8R8G8B8>(t, x0, y0, x1, y1, left, top, coverage, pitch, rgb);
    case Format::R5G6B5: return BlendRows<px::R5G6B5>(t, x0, y0, x1, y1, left, top, coverage, pitch, rgb);
    case Format::X1R5G5B5: return BlendRows<px::X1R5G5B5>(t, x0, y0, x1, y1, left, top, coverage, pitch, rgb);
    case Format::A1R5G5B5: return BlendRows<px::A1R5G5B5>(t, x0, y0, x1, y1, left, top, coverage, pitch, rgb);
    case Format::A4R4G4B4: return BlendRows<px::A4R4G4B4>(t, x0, y0, x1, y1, left, top, coverage, pitch, rgb);
    case Format::Unknown: break;
    }
}

} // namespace vx::raster
