// Pixel layouts of the DirectDraw stand-in (see PixelLayout.h).
#include "platform/ddraw/PixelLayout.h"

namespace vx::ddraw {
namespace {

// Translates pixel formats both ways between DirectDraw's description and the pixel library's
// layout. LayoutFromFormat checks a requested format and derives the pixel layout from it, while
// DisplayLayout starts from the library's layout and writes the description. Either way the two
// halves of a Layout must describe the same pixels. No state is kept between calls.
struct RgbLayout {
    uint32_t bits, r, g, b, a;
};

// The RGB layouts a surface may have.
constexpr RgbLayout kRgbLayouts[] = {
    {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
    {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},
    {24, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},
    {16, 0xF800, 0x07E0, 0x001F, 0},
    {16, 0x7C00, 0x03E0, 0x001F, 0},
    {16, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {16, 0x0F00, 0x00F0, 0x000F, 0xF000},
};

} // namespace

// The order of the tests decides which kind a format with several flags becomes. On failure out
// has already been overwritten: it holds the request but a default pixel layout.
HRESULT LayoutFromFormat(const DDPIXELFORMAT& f, bool depthBuffer, Layout& out) {
    out = Layout{};
    out.format = f;
    out.format.dwSize = sizeof(DDPIXELFORMAT);
    if (depthBuffer) {
        if (!(f.dwFlags & DDPF_ZBUFFER))
            return DDERR_INVALIDPIXELFORMAT;
        const uint32_t bits = f.dwZBufferBitDepth;
        if (bits != 16 && bits != 24 && bits != 32)
            return DDERR_INVALIDPIXELFORMAT;
        // 24 bits give 3 bytes. The masks stay 0 here, so depth and stencil masks are found only
        // in out.format.
        out.pixel = raster::Layout{raster::Layout::Kind::Depth, uint8_t(bits / 8), 0, 0, 0, 0};
        return DD_OK;
    }
    if (f.dwFlags & (DDPF_FOURCC | DDPF_ZBUFFER | DDPF_YUV))
        return DDERR_INVALIDPIXELFORMAT;
    // Tested before plain RGB because a palette format may carry DDPF_RGB too, as DisplayLayout's
    // does, and would then fail the mask table.
    if (f.dwFlags & DDPF_PALETTEINDEXED8) {
        if (f.dwRGBBitCount != 0 && f.dwRGBBitCount != 8)
            return DDERR_INVALIDPIXELFORMAT;
        out.pixel = raster::layouts::kIndex8;
        return DD_OK;
    }
    if ((f.dwFlags & (DDPF_ALPHA | DDPF_RGB)) == DDPF_ALPHA) {
        if (f.dwAlphaBitDepth != 8)
            return DDERR_INVALIDPIXELFORMAT;
        out.pixel = raster::layouts::kAlpha8;
        return DD_OK;
    }
    if (!(f.dwFlags & DDPF_RGB))
        return DDERR_INVALIDPIXELFORMAT;
    // Without DDPF_ALPHAPIXELS the alpha mask is ignored: 0xFF000000 counts as 0 and matches the
    // second row, not the first.
    const uint32_t alpha = (f.dwFlags & DDPF_ALPHAPIXELS) ? f.dwRGBAlphaBitMask : 0;
    // DirectDraw refuses colour channels that share bits (a luminance written as three equal
    // masks, say), whatever the surface is for.
    if ((f.dwRBitMask & f.dwGBitMask) || (f.dwRBitMask & f.dwBBitMask) || (f.dwGBitMask & f.dwBBitMask))
        return DDERR_INVALIDPIXELFORMAT;
    for (const RgbLayout& l : kRgbLayouts) {
        if (l.bits == f.dwRGBBitCount && l.r == f.dwRBitMask && l.g == f.dwGBitMask && l.b == f.dwBBitMask &&
            l.a == alpha) {
            out.pixel = raster::Layout{raster::Layout::Kind::Rgb, uint8_t(l.bits / 8), l.r, l.g, l.b, l.a};
            return DD_OK;
        }
    }
    return DDERR_INVALIDPIXELFORMAT;
}

Layout DisplayLayout(uint32_t bpp) {
    // The pixel library names the display's layouts; DirectDraw's description follows from them.
    const raster::Layout pixel = raster::DisplayLayout(bpp);
    Layout l;
    l.pixel = pixel;
    l.format.dwSize = sizeof(DDPIXELFORMAT);
    l.format.dwFlags = DDPF_RGB | (pixel.kind == raster::Layout::Kind::Index ? DDPF_PALETTEINDEXED8 : 0);
    // 2 bytes per pixel give 16 bits.
    l.format.dwRGBBitCount = uint32_t(pixel.bytes) * 8;
    l.format.dwRBitMask = pixel.r;
    l.format.dwGBitMask = pixel.g;
    l.format.dwBBitMask = pixel.b;
    return l;
}

} // namespace vx::ddraw
