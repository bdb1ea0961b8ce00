// The pixel vocabulary of the stand-in: a layout (bytes per pixel and, for colour, the bits of each
// channel) and a view (someone else's pixels, a pitch, a size, a layout). DirectDraw surfaces,
// the rasterizer's targets and textures, the window system's images, GDI's bitmaps, glyph
// coverage and the hosts' frames are all views; the blits of Blit.h work on them. A pitch may be negative: a bottom-up image's view starts at its top row.
// Private to platform/.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx::raster {

struct Layout {
    // What the bits mean: colour channels by mask, a palette index, alpha alone, or depth.
    enum class Kind : uint8_t { Rgb, Index, Alpha, Depth };
    Kind kind = Kind::Rgb;
    uint8_t bytes = 0; // 1 to 4
    uint32_t r = 0, g = 0, b = 0, a = 0;

    // All the bits of a pixel.
    uint32_t AllBits() const { return bytes >= 4 ? 0xFFFFFFFFu : ((1u << (bytes * 8)) - 1u); }
    // The bits a colour key compares: the colour channels, not alpha nor unused bits.
    uint32_t KeyBits() const { return kind == Kind::Rgb ? (r | g | b) : AllBits(); }

    bool operator==(const Layout&) const = default;
};

// The layouts that have names here.
namespace layouts {
inline constexpr Layout kXrgb8888{Layout::Kind::Rgb, 4, 0x00FF0000, 0x0000FF00, 0x000000FF, 0};
inline constexpr Layout kArgb8888{Layout::Kind::Rgb, 4, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
inline constexpr Layout kRgb888{Layout::Kind::Rgb, 3, 0x00FF0000, 0x0000FF00, 0x000000FF, 0};
inline constexpr Layout kRgb565{Layout::Kind::Rgb, 2, 0xF800, 0x07E0, 0x001F, 0};
inline constexpr Layout kXrgb1555{Layout::Kind::Rgb, 2, 0x7C00, 0x03E0, 0x001F, 0};
inline constexpr Layout kArgb1555{Layout::Kind::Rgb, 2, 0x7C00, 0x03E0, 0x001F, 0x8000};
inline constexpr Layout kArgb4444{Layout::Kind::Rgb, 2, 0x0F00, 0x00F0, 0x000F, 0xF000};
inline constexpr Layout kIndex8{Layout::Kind::Index, 1, 0, 0, 0, 0};
inline constexpr Layout kAlpha8{Layout::Kind::Alpha, 1, 0, 0, 0, 0xFF};
} // namespace layouts

// The layout of a display mode's pixels (and of the desktop image): 8 a palette index, 16 R5G6B5,
// 24 R8G8B8, anything else X8R8G8B8.
constexpr Layout DisplayLayout(uint32_t bpp) {
    return bpp == 8 ? layouts::kIndex8 : bpp == 16 ? layouts::kRgb565 : bpp == 24 ? layouts::kRgb888 : layouts::kXrgb8888;
}

// Whether raw pixels of one layout mean the same colours in the other: same kind, size and colour
// masks (alpha may differ).
inline bool SameColours(const Layout& x, const Layout& y) {
    return x.kind == y.kind && x.bytes == y.bytes && x.r == y.r && x.g == y.g && x.b == y.b;
}
// Whether the layouts agree down to alpha: a copy between them is a copy of bytes.
inline bool Identical(const Layout& x, const Layout& y) { return SameColours(x, y) && x.a == y.a; }

struct View {
    uint8_t* pixels = nullptr; // the top row's first pixel
    int32_t pitch = 0;         // bytes from one row to the next; negative for bottom-up memory
    uint32_t width = 0;
    uint32_t height = 0;
    Layout layout;

    uint8_t* At(int32_t x, int32_t y) const {
        return pixels + ptrdiff_t(y) * pitch + ptrdiff_t(x) * layout.bytes;
    }
    uint32_t Bpp() const { return uint32_t(layout.bytes) * 8; }
};

// A rectangle of pixels, right and bottom exclusive.
struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
};

} // namespace vx::raster
