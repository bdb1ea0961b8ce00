// The scalar row kernels of the rectangle engine and the references of the vector ones: texture
// rows converted over the columns in use, the horizontal filter, the vertical blend of two filtered
// rows, and the scalar level's point-sampled rows (PointRows.h).
#include "platform/raster/PointRows.h"

namespace vx::raster::detail {
namespace {

// One texture row converted to colours over the columns [kmin, kmin + count): `mapped` holds each
// column's texel after addressing, or -1 for the border colour.
template <class TF>
void ConvertRow(const uint8_t* row, const int32_t* mapped, int count, uint32_t border, uint32_t* out) {
    for (int j = 0; j < count; ++j)
        out[j] = mapped[j] < 0 ? border : TF::ToArgb(TF::Load(row + mapped[j] * TF::kBytes));
}

} // namespace

template <class TF> void AddRowOps(FormatOps& ops) {
    ops.convertRow = &ConvertRow<TF>;
    ops.pointRow[0] = &PointRow<TF>;
    ops.pointInto[0][0][0] = ops.pointInto[0][1][0] = &PointRowInto<TF, px::A8R8G8B8, false>;
    ops.pointInto[1][0][0] = ops.pointInto[1][1][0] = &PointRowInto<TF, px::X8R8G8B8, false>;
    ops.pointInto[2][0][0] = &PointRowInto<TF, px::R5G6B5, false>;
    ops.pointInto[2][1][0] = &PointRowInto<TF, px::R5G6B5, true>;
}
#define VX_RASTER_ADD_OPS_FN AddRowOps
VX_RASTER_FORMATS(VX_RASTER_ADD_OPS)
#undef VX_RASTER_ADD_OPS_FN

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
