// Pixel layouts of the DirectDraw stand-in's surfaces and our own pixel loops: fills, copies,
// colour-keyed copies, nearest-neighbour stretching and conversion between RGB layouts, on raw
// pixel values of 1 to 4 bytes. Surfaces whose layout SDL can describe blit through SDL (it is
// faster); these loops serve what SDL cannot do: the alpha-only layout, colour-key ranges,
// destination keys, and overlapping rectangles of one surface. Colour keys compare the colour bits
// of a pixel, not its alpha, as SDL does. Private to platform/.
#pragma once

#include "platform/DirectX7.h"

#include <cstdint>

namespace vx::ddraw {

struct Layout {
    DDPIXELFORMAT format{};
    uint32_t bytes = 0;   // bytes per pixel
    uint32_t keyMask = 0; // the bits of a pixel that a colour key compares (colour, not alpha)
};

// The layout of a pixel format asked for in CreateSurface: the RGB formats of 16, 24 and 32 bits
// (with or without alpha), the 8-bit palette index, 8-bit alpha only, and, for depth buffers,
// DDPF_ZBUFFER of 16, 24 or 32 bits. Four-character codes give DDERR_INVALIDPIXELFORMAT, as do
// colour masks that share bits, and anything else.
HRESULT LayoutFromFormat(const DDPIXELFORMAT& format, bool depthBuffer, Layout& out);

// The layout of a display mode's pixels: 8 palette index, 16 R5G6B5, 24 R8G8B8, 32 X8R8G8B8.
Layout DisplayLayout(uint32_t bpp);

// The SDL pixel format with the same layout, or 0 (SDL_PIXELFORMAT_UNKNOWN) when SDL has none.
uint32_t SdlFormat(const Layout& layout);

// Whether raw pixels of one layout mean the same in the other (same size and colour masks; alpha
// may differ, so an ARGB surface copies into an XRGB one).
bool SameLayout(const Layout& a, const Layout& b);

// Whether the layouts are the same down to alpha: a copy between them is a copy of bytes.
bool IdenticalLayout(const Layout& a, const Layout& b);

// Channel by channel conversion from one RGB layout to another: each channel widened to 8 bits by
// repeating its bits, then cut to the destination's width; alpha is opaque when the source has none.
struct Conversion {
    struct Channel {
        uint32_t mask = 0;
        uint32_t shift = 0;
        uint32_t bits = 0;
    };
    Channel from[4], to[4]; // red, green, blue, alpha
    uint32_t Convert(uint32_t pixel) const;
};
// False when either layout is not RGB (palette indices, alpha only, depth).
bool MakeConversion(const Layout& from, const Layout& to, Conversion& out);

// Pixel memory that someone else owns.
struct Pixels {
    uint8_t* data = nullptr;
    int32_t pitch = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytes = 0;
};

enum class KeyUse : uint8_t { None, Source, Destination };
struct Key {
    KeyUse use = KeyUse::None;
    uint32_t low = 0;
    uint32_t high = 0;
    uint32_t mask = 0;
};

// Fills the rectangle (already inside the pixels) with a raw value.
void Fill(const Pixels& dst, const RECT& r, uint32_t value);

// Copies src rectangle srcFull to dst rectangle dstFull, drawing only the part of dstFull inside
// dstClip (clip already inside dst and inside dstFull). Equal sizes copy 1:1 (overlap within one
// surface is handled), other sizes stretch with the nearest source pixel. With a conversion the
// pixels change layout on the way (a source key compares the source's pixels, a destination key
// the destination's).
void Copy(const Pixels& dst, const RECT& dstFull, const RECT& dstClip, const Pixels& src, const RECT& srcFull,
          const Key& key, const Conversion* conversion = nullptr);

} // namespace vx::ddraw
