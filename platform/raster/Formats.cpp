// Pixel formats of the rasterizer: the one table of operations per layout (each stage adds its
// part; no call site switches on the layout), recognising DirectDraw descriptions, packing and
// unpacking colours, and rectangle fills (the clear of render targets, through the blit library).
#include "platform/raster/Blit.h"
#include "platform/raster/Internal.h"

#include <algorithm>

namespace vx::raster {

namespace detail {
namespace {

// Builds one layout's table. The lambdas capture nothing and so convert to plain function
// pointers; each Add step receives the same ops, and entries none of them sets stay null.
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

// Gives pack and unpack bodies that return 0, so PackColor and UnpackColor can call them without a
// check. bytes stays 0, which FillRect tests for.
FormatOps Unknown() {
    FormatOps ops;
    ops.pack = ops.unpack = [](uint32_t) { return 0u; };
    return ops;
}

} // namespace

// Indexed by the value of Format, with Unknown at 0, which is also where OpsOf sends values out of
// range.
const FormatOps g_formatOps[7] = {Unknown(),
#define VX_RASTER_OPS(name) MakeOps<px::name>(),
                                  VX_RASTER_FORMATS(VX_RASTER_OPS)
#undef VX_RASTER_OPS
};
static_assert(static_cast<int>(Format::A8R8G8B8) == 1 && static_cast<int>(Format::A4R4G4B4) == 6,
              "the tables are in the order of Format");

} // namespace detail

int BytesPerPixel(Format f) { return detail::OpsOf(f).bytes; }

namespace {

struct MaskRow {
    uint32_t bits, r, g, b, a;
    Format format;
};
// Searched by mask and by format. The two 32-bit rows differ only in alpha, as do the two with red
// 0x7C00, so alpha has to take part in the match.
constexpr MaskRow kMaskRows[] = {
    {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, Format::A8R8G8B8},
    {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, Format::X8R8G8B8},
    {16, 0xF800, 0x07E0, 0x001F, 0, Format::R5G6B5},
    {16, 0x7C00, 0x03E0, 0x001F, 0, Format::X1R5G5B5},
    {16, 0x7C00, 0x03E0, 0x001F, 0x8000, Format::A1R5G5B5},
    {16, 0x0F00, 0x00F0, 0x000F, 0xF000, Format::A4R4G4B4},
};

} // namespace

// All five values must match exactly; the same masks in another channel order give Unknown.
Format FormatFromMasks(uint32_t bitCount, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    for (const MaskRow& row : kMaskRows)
        if (row.bits == bitCount && row.r == red && row.g == green && row.b == blue && row.a == alpha)
            return row.format;
    return Format::Unknown;
}

Format FormatOf(const Layout& l) {
    return l.kind == Layout::Kind::Rgb ? FormatFromMasks(uint32_t(l.bytes) * 8, l.r, l.g, l.b, l.a) : Format::Unknown;
}

// The reverse of FormatOf; a format without a row, such as Unknown, gives a default Layout.
Layout LayoutOf(Format f) {
    for (const MaskRow& row : kMaskRows)
        if (row.format == f)
            return Layout{Layout::Kind::Rgb, uint8_t(row.bits / 8), row.r, row.g, row.b, row.a};
    return Layout{};
}

uint32_t PackColor(Format f, uint32_t argb) { return detail::OpsOf(f).pack(argb); }

uint32_t UnpackColor(Format f, uint32_t pixel) { return detail::OpsOf(f).unpack(pixel); }

// The right and bottom edges are exclusive. On a view 8 wide, left -5 and right 10 become 0 and 8.
// pixel is handed on unchanged, so it must already be packed for the target.
void FillRect(const Target& target, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t pixel) {
    const View& view = target.view;
    if (!view.pixels || BytesPerPixel(target.format) == 0)
        return;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, static_cast<int32_t>(view.width));
    bottom = std::min(bottom, static_cast<int32_t>(view.height));
    // Clipping can leave nothing, as when the rectangle lies wholly outside the view.
    if (left >= right || top >= bottom)
        return;
    Fill(view, Rect{left, top, right, bottom}, pixel);
}

} // namespace vx::raster
