// Pixel formats of the rasterizer: the one table of operations per layout (each stage adds its
// part; no call site switches on the layout), recognising DirectDraw descriptions, packing and
// unpacking colours, and rectangle fills (the clear of render targets, through the blit library).
#include "platform/raster/Blit.h"
#include "platform/raster/Internal.h"

#include <algorithm>
#include <iterator>

namespace vx::raster {

namespace detail {
namespace {

// Builds one layout's table of operations and pairs it with a row of layout facts, so that lookups
// by Format replace a switch on the layout. Colours are packed and unpacked through the table,
// while descriptions and capabilities come from the rows. Both are indexed by the enum's value, so
// the list and Format must keep the same order.
template <class TF> FormatOps MakeOps() {
    FormatOps ops;
    ops.bytes = TF::kBytes;
    ops.keyMask = TF::kKeyMask;
    ops.pack = [](uint32_t argb) { return TF::FromArgb(argb); };
    ops.unpack = [](uint32_t pixel) { return TF::ToArgb(pixel); };
    AddSampleOps<TF>(ops);
    AddRowOps<TF>(ops);
    AddSse2Ops<TF>(ops);
    AddAvx2Ops<TF>(ops);
    AddSimd128Ops<TF>(ops);
    AddWriteOps<TF>(ops);
    return ops;
}

// Leaves bytes at 0, which FillRect tests, but gives pack and unpack real functions so PackColor
// and UnpackColor can call them unchecked.
FormatOps Unknown() {
    FormatOps ops;
    ops.pack = ops.unpack = [](uint32_t) { return 0u; };
    return ops;
}

} // namespace

const FormatOps g_formatOps[kFormats] = {Unknown(),
#define VX_RASTER_OPS(name) MakeOps<px::name>(),
                                         VX_RASTER_FORMATS(VX_RASTER_OPS)
#undef VX_RASTER_OPS
};

} // namespace detail

int BytesPerPixel(Format f) { return detail::OpsOf(f).bytes; }

namespace {

// Each layout's row, from its trait, in the order of Format.
struct FormatRow {
    Layout layout;
    Format format;
    bool target, texture;
};
constexpr FormatRow kRows[] = {
#define VX_RASTER_ROW(name) {px::name::kLayout, Format::name, px::name::kTarget, px::name::kTexture},
    VX_RASTER_FORMATS(VX_RASTER_ROW)
#undef VX_RASTER_ROW
};
// Unknown has a table entry but no row: six layouts make seven formats, and RowOf subtracts 1.
static_assert(std::size(kRows) + 1 == detail::kFormats);

const FormatRow* RowOf(Format f) {
    const unsigned i = static_cast<unsigned>(f);
    return i >= 1 && i < detail::kFormats ? &kRows[i - 1] : nullptr;
}

} // namespace

Format FormatFromMasks(uint32_t bitCount, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    // All four masks must match, since layouts can differ in alpha alone.
    for (const FormatRow& row : kRows)
        if (uint32_t(row.layout.bytes) * 8 == bitCount && row.layout.r == red && row.layout.g == green &&
            row.layout.b == blue && row.layout.a == alpha)
            return row.format;
    return Format::Unknown;
}

Format FormatOf(const Layout& l) {
    return l.kind == Layout::Kind::Rgb ? FormatFromMasks(uint32_t(l.bytes) * 8, l.r, l.g, l.b, l.a) : Format::Unknown;
}

Layout LayoutOf(Format f) {
    const FormatRow* row = RowOf(f);
    return row ? row->layout : Layout{};
}

bool IsTarget(Format f) {
    const FormatRow* row = RowOf(f);
    return row && row->target;
}

bool IsTexture(Format f) {
    const FormatRow* row = RowOf(f);
    return row && row->texture;
}

uint32_t PackColor(Format f, uint32_t argb) { return detail::OpsOf(f).pack(argb); }

// Packing loses low bits: in R5G6B5, 0xFFFF8000 packs to 0xFC00, which unpacks to 0xFFFF8200.
uint32_t UnpackColor(Format f, uint32_t pixel) { return detail::OpsOf(f).unpack(pixel); }

// `pixel` goes to Fill unconverted, so it must already be packed for the target's layout.
void FillRect(const Target& target, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t pixel) {
    const View& view = target.view;
    if (!view.pixels || BytesPerPixel(target.format) == 0)
        return;
    left = std::max(left, 0);
    top = std::max(top, 0);
    // Right and bottom are exclusive: on a width of 8, columns -5 to 10 become 0 to 8.
    right = std::min(right, static_cast<int32_t>(view.width));
    bottom = std::min(bottom, static_cast<int32_t>(view.height));
    // Also catches inverted rectangles and those wholly outside the view.
    if (left >= right || top >= bottom)
        return;
    Fill(view, Rect{left, top, right, bottom}, pixel);
}

} // namespace vx::raster
