// Pixel layouts of the DirectDraw stand-in's surfaces: which DDPIXELFORMATs a surface may have, and
// each one as the pixel library's layout (raster/View.h), translated once at CreateSurface. The
// pixels themselves are copied, keyed, stretched and converted by raster/Blit.h. Private to
// platform/.
#pragma once

#include "platform/DirectX7.h"
#include "platform/raster/Blit.h"

#include <cstdint>

namespace vx::ddraw {

struct Layout {
    DDPIXELFORMAT format{};
    raster::Layout pixel; // the same layout for the blits: bytes per pixel, masks
};

// The layout of a pixel format asked for in CreateSurface: the RGB formats of 16, 24 and 32 bits
// (with or without alpha), the 8-bit palette index, 8-bit alpha only, and, for depth buffers,
// DDPF_ZBUFFER of 16, 24 or 32 bits. Four-character codes give DDERR_INVALIDPIXELFORMAT, as do
// colour masks that share bits, and anything else.
HRESULT LayoutFromFormat(const DDPIXELFORMAT& format, bool depthBuffer, Layout& out);

// The layout of a display mode's pixels: 8 palette index, 16 R5G6B5, 24 R8G8B8, 32 X8R8G8B8.
Layout DisplayLayout(uint32_t bpp);

// Comparisons of layouts are the pixel library's (raster::SameColours, raster::Identical on
// Layout::pixel): its kinds tell palette, alpha-only and depth layouts apart as DirectDraw's flags do.

} // namespace vx::ddraw
