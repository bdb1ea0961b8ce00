// Pixel formats of the rasterizer: the one table of operations per layout (each stage adds its
// part; no call site switches on the layout), recognising DirectDraw descriptions, packing and
// unpacking colours, and rectangle fills (the clear of render targets).
#include "platform/raster/Internal.h"

#include <algorithm>

namespace vx::raster {

namespace detail {
namespace {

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

FormatOps Unknown() {
    FormatOps ops;
    ops.pack = ops.unpack = [](uint32_t) { return 0u; };
    return ops;
}

} // namespace

const FormatOps g_formatOps[7] = {Unknown(),
#define VX_RASTER_OPS(name) MakeOps<px::name>(),
                                  VX_RASTER_FORMATS(VX_RASTER_OPS)
#undef VX_RASTER_OPS
};
static_assert(static_cast<int>(Format::A8R8G8B8) == 1 && static_cast<int>(Format::A4R4G4B4) == 6,
              "the tables are in the order of Format");

} // namespace detail

int BytesPerPixel(Format f) { return detail::OpsOf(f).bytes; }

Format FormatFromMasks(uint32_t bitCount, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    struct Row {
        uint32_t bits, r, g, b, a;
        Format format;
    };
    static constexpr Row kRows[] = {
        {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, Format::A8R8G8B8},
        {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, Format::X8R8G8B8},
        {16, 0xF800, 0x07E0, 0x001F, 0, Format::R5G6B5},
        {16, 0x7C00, 0x03E0, 0x001F, 0, Format::X1R5G5B5},
        {16, 0x7C00, 0x03E0, 0x001F, 0x8000, Format::A1R5G5B5},
        {16, 0x0F00, 0x00F0, 0x000F, 0xF000, Format::A4R4G4B4},
    };
    for (const Row& row : kRows)
        if (row.bits == bitCount && row.r == red && row.g == green && row.b == blue && row.a == alpha)
            return row.format;
    return Format::Unknown;
}

uint32_t PackColor(Format f, uint32_t argb) { return detail::OpsOf(f).pack(argb); }

uint32_t UnpackColor(Format f, uint32_t pixel) { return detail::OpsOf(f).unpack(pixel); }

void FillRect(const Target& target, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t pixel) {
    const int bpp = BytesPerPixel(target.format);
    if (!target.pixels || bpp == 0)
        return;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, target.width);
    bottom = std::min(bottom, target.height);
    if (left >= right || top >= bottom)
        return;
    const size_t count = static_cast<size_t>(right - left);
    // A byte-repeating value over whole rows that fill the pitch is one memset for the block.
    const uint16_t v16 = static_cast<uint16_t>(pixel);
    const bool byteFill = bpp == 4 ? pixel == 0 : (v16 >> 8) == (v16 & 0xFF);
    if (byteFill && left == 0 && right == target.width &&
        static_cast<size_t>(target.pitch) == count * static_cast<size_t>(bpp)) {
        std::memset(target.pixels + static_cast<std::ptrdiff_t>(top) * target.pitch, bpp == 4 ? 0 : v16 & 0xFF,
                    static_cast<size_t>(bottom - top) * count * static_cast<size_t>(bpp));
        return;
    }
    for (int32_t y = top; y < bottom; ++y) {
        uint8_t* row = target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch + static_cast<std::ptrdiff_t>(left) * bpp;
        if (bpp == 4) {
            if (pixel == 0) {
                std::memset(row, 0, count * 4);
            } else {
                for (size_t i = 0; i < count; ++i)
                    px::Store32(row + i * 4, pixel);
            }
        } else {
            const uint16_t v = static_cast<uint16_t>(pixel);
            if ((v >> 8) == (v & 0xFF)) {
                std::memset(row, v & 0xFF, count * 2);
            } else {
                for (size_t i = 0; i < count; ++i)
                    px::Store16(row + i * 2, v);
            }
        }
    }
}

} // namespace vx::raster
