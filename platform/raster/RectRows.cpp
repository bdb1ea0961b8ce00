// The scalar row kernels of the rectangle engine and the references of the vector ones: texture
// rows converted over the columns in use, the horizontal filter, the vertical blend of two filtered
// rows, and point-sampled rows (sampled, or written straight into the target).
#include "platform/raster/Rect.h"

namespace vx::raster::detail {
namespace {

// One texture row converted to colours over the columns [kmin, kmin + count): `mapped` holds each
// column's texel after addressing, or -1 for the border colour.
template <class TF>
void ConvertRow(const uint8_t* row, const int32_t* mapped, int count, uint32_t border, uint32_t* out) {
    for (int j = 0; j < count; ++j)
        out[j] = mapped[j] < 0 ? border : TF::ToArgb(TF::Load(row + mapped[j] * TF::kBytes));
}

// One row of an axis-aligned rectangle sampled at single texels: `row` is the texture row (null for
// the border colour), `mapped` each pixel column's texel after addressing (-1: border). Returns
// whether a texel was dropped by the colour key.
template <class TF>
bool PointRow(const SampleArgs& a, const uint8_t* row, const int32_t* mapped, int n, uint32_t* out, uint8_t* keep) {
    bool dropped = false;
    for (int i = 0; i < n; ++i) {
        if (!row || mapped[i] < 0) {
            out[i] = a.border;
            keep[i] = 1;
            continue;
        }
        const uint32_t raw = TF::Load(row + mapped[i] * TF::kBytes);
        const bool k = a.keyed && (raw & a.keyMask) == a.key;
        out[i] = TF::ToArgb(raw);
        keep[i] = !k;
        dropped |= k;
    }
    return dropped;
}

// Point-sampled texels straight into the target, for texels that need no stage operation and no
// blending: the row of PointRow, written as Write writes it.
template <class TF, class DF, bool Dither>
void PointRowInto(const SampleArgs& a, const uint8_t* row, const int32_t* mapped, int n, int x0, int y, uint8_t* dst) {
    for (int i = 0; i < n; ++i, dst += DF::kBytes) {
        uint32_t c = a.border;
        bool dropped = false;
        if (row && mapped[i] >= 0) {
            const uint32_t raw = TF::Load(row + mapped[i] * TF::kBytes);
            dropped = a.keyed && (raw & a.keyMask) == a.key;
            c = TF::ToArgb(raw);
        }
        // A keyed texel writes the pixel back unchanged: glyph strokes would defeat a branch.
        const uint32_t out = Dither ? DF::FromArgbDithered(c, px::DitherThreshold(x0 + i, y)) : DF::FromArgb(c);
        DF::Store(dst, dropped ? DF::Load(dst) : out);
    }
}

} // namespace

template <class TF> void AddRowOps(FormatOps& ops) {
    ops.convertRow = &ConvertRow<TF>;
    ops.pointRow = &PointRow<TF>;
    ops.pointInto[0][0] = ops.pointInto[0][1] = &PointRowInto<TF, px::A8R8G8B8, false>;
    ops.pointInto[1][0] = ops.pointInto[1][1] = &PointRowInto<TF, px::X8R8G8B8, false>;
    ops.pointInto[2][0] = &PointRowInto<TF, px::R5G6B5, false>;
    ops.pointInto[2][1] = &PointRowInto<TF, px::R5G6B5, true>;
}
template void AddRowOps<px::A8R8G8B8>(FormatOps&);
template void AddRowOps<px::X8R8G8B8>(FormatOps&);
template void AddRowOps<px::R5G6B5>(FormatOps&);
template void AddRowOps<px::X1R5G5B5>(FormatOps&);
template void AddRowOps<px::A1R5G5B5>(FormatOps&);
template void AddRowOps<px::A4R4G4B4>(FormatOps&);

// Each pixel column blends the converted texels at `offset` and `offset + 1` by its weight; `lanes`
// holds the weights as the vector multiplier (1 - w) x 4, w x 4 in 8.8 fixed point.
void FilterRow(const uint32_t* conv, const int32_t* offset, const uint8_t* weight, const int16_t (*lanes)[8], int n,
               uint32_t* out) {
#if defined(__SSE2__)
    if (AtLeast(KernelLevel::Sse2))
        return FilterRowSse2(conv, offset, weight, lanes, n, out);
#endif
    (void)lanes;
    for (int i = 0; i < n; ++i)
        out[i] = Lerp(conv[offset[i]], conv[offset[i] + 1], weight[i]);
}

void BlendRows(const uint32_t* a, const uint32_t* b, uint32_t w, int n, uint32_t* out) {
    int i = 0;
#if defined(__SSE2__)
    if (AtLeast(KernelLevel::Sse2))
        i = BlendRowsSse2(a, b, w, n, out);
#endif
    for (; i < n; ++i)
        out[i] = Lerp(a[i], b[i], w);
}

} // namespace vx::raster::detail
