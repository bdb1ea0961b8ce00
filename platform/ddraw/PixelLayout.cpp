// Pixel layouts of the DirectDraw stand-in (see PixelLayout.h).
#include "platform/ddraw/PixelLayout.h"

namespace vx::ddraw {
namespace {

// One accepted combination of bit count and channel masks. An alpha mask of 0 means the layout has
// no alpha.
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

HRESULT LayoutFromFormat(const DDPIXELFORMAT& f, bool depthBuffer, Layout& out) {
    // The output is written even when the format is then refused, so callers must go by the result
    // and not by the contents.
    out = Layout{};
    out.format = f;
    out.format.dwSize = sizeof(DDPIXELFORMAT);
    if (depthBuffer) {
        if (!(f.dwFlags & DDPF_ZBUFFER))
            return DDERR_INVALIDPIXELFORMAT;
        // A depth format is judged by its bit depth alone; 24 bits become 3 bytes per pixel.
        const uint32_t bits = f.dwZBufferBitDepth;
        if (bits != 16 && bits != 24 && bits != 32)
            return DDERR_INVALIDPIXELFORMAT;
        out.pixel = raster::Layout{raster::Layout::Kind::Depth, uint8_t(bits / 8), 0, 0, 0, 0};
        return DD_OK;
    }
    if (f.dwFlags & (DDPF_FOURCC | DDPF_ZBUFFER | DDPF_YUV))
        return DDERR_INVALIDPIXELFORMAT;
    // This test comes before the RGB one because an 8-bit display format carries both flags, and
    // its zero masks match no row of the table.
    if (f.dwFlags & DDPF_PALETTEINDEXED8) {
        if (f.dwRGBBitCount != 0 && f.dwRGBBitCount != 8)
            return DDERR_INVALIDPIXELFORMAT;
        out.pixel = raster::layouts::kIndex8;
        return DD_OK;
    }
    // Alpha without RGB is the alpha-only format; with both flags set the format goes on to the
    // RGB table.
    if ((f.dwFlags & (DDPF_ALPHA | DDPF_RGB)) == DDPF_ALPHA) {
        if (f.dwAlphaBitDepth != 8)
            return DDERR_INVALIDPIXELFORMAT;
        out.pixel = raster::layouts::kAlpha8;
        return DD_OK;
    }
    if (!(f.dwFlags & DDPF_RGB))
        return DDERR_INVALIDPIXELFORMAT;
    // The alpha mask counts only with its flag. A 32-bit format with mask 0xFF000000 but no flag
    // matches the second row, the one without alpha.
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
    DDPIXELFORMAT f{};
    f.dwSize = sizeof(f);
    switch (bpp) {
    case 8:
        f.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
        f.dwRGBBitCount = 8;
        break;
    case 16:
        f.dwFlags = DDPF_RGB;
        f.dwRGBBitCount = 16;
        f.dwRBitMask = 0xF800;
        f.dwGBitMask = 0x07E0;
        f.dwBBitMask = 0x001F;
        break;
    default:
        f.dwFlags = DDPF_RGB;
        // Any depth other than 8, 16 and 24 is described as 32 bits.
        f.dwRGBBitCount = bpp == 24 ? 24 : 32;
        f.dwRBitMask = 0x00FF0000;
        f.dwGBitMask = 0x0000FF00;
        f.dwBBitMask = 0x000000FF;
        break;
    }
    Layout l;
    // The result can be ignored, as each format built above is one that LayoutFromFormat accepts.
    LayoutFromFormat(f, false, l);
    return l;
}

bool SameLayout(const Layout& a, const Layout& b) {
    // Alpha-pixel flags are left out of the comparison on purpose of the looser test: formats that
    // differ only there still count as the same.
    constexpr DWORD kKinds = DDPF_RGB | DDPF_PALETTEINDEXED8 | DDPF_ALPHA | DDPF_ZBUFFER;
    if (a.pixel.bytes != b.pixel.bytes || (a.format.dwFlags & kKinds) != (b.format.dwFlags & kKinds))
        return false;
    // Only RGB formats have masks to compare; for the others, equal kind and pixel size are
    // enough.
    if (a.format.dwFlags & DDPF_RGB)
        return a.format.dwRBitMask == b.format.dwRBitMask && a.format.dwGBitMask == b.format.dwGBitMask &&
               a.format.dwBBitMask == b.format.dwBBitMask;
    return true;
}

bool IdenticalLayout(const Layout& a, const Layout& b) {
    const DWORD alphaA = a.format.dwFlags & DDPF_ALPHAPIXELS, alphaB = b.format.dwFlags & DDPF_ALPHAPIXELS;
    // Alpha masks are compared only when both sides have alpha. ARGB against XRGB passes
    // SameLayout but fails here.
    return SameLayout(a, b) && alphaA == alphaB && (!alphaA || a.format.dwRGBAlphaBitMask == b.format.dwRGBAlphaBitMask);
}

} // namespace vx::ddraw
