// The blit library: fills, copies (1:1 with overlap, nearest-neighbour stretching, source or
// destination colour-key ranges, conversion between colour layouts) on views of 1 to 4 bytes per
// pixel. DirectDraw's Blt and BltFast and the window system's images go through it. Private to
// platform/.
//
// Colour keys compare the colour bits of a pixel (Layout::KeyBits), never alpha or unused bits.
// Conversion goes channel by channel through 8 bits; alpha is opaque when the source has none.
// DirectDraw's rule (ChannelRule::Nearest): a narrower channel widens to the nearest of the 256
// levels (5-bit 28 is 230, 6-bit 56 is 227), a wider one keeps its top bits, and 8 bits go into a
// wider channel as they are. GDI's rule (ChannelRule::Repeat): a narrower channel widens by
// repeating its bits (5-bit 28 is 231), and 8 bits scale to a wider channel (255 is all ones).
// Either way 8 bits narrow to fewer by keeping their top bits.
#pragma once

#include "platform/raster/View.h"

#include <cstdint>

namespace vx::raster {

enum class KeyUse : uint8_t { None, Source, Destination };
struct Key {
    KeyUse use = KeyUse::None;
    uint32_t low = 0;
    uint32_t high = 0;
    uint32_t mask = 0; // the bits compared
};

enum class ChannelRule : uint8_t { Nearest, Repeat };

struct Conversion {
    struct Channel {
        uint32_t mask = 0;
        uint32_t shift = 0;
        uint32_t bits = 0;
    };
    Channel from[4], to[4]; // red, green, blue, alpha
    ChannelRule rule = ChannelRule::Nearest;
    uint32_t Convert(uint32_t pixel) const;
};
// False when either layout is not colour by masks (palette indices, alpha only, depth).
bool MakeConversion(const Layout& from, const Layout& to, Conversion& out,
                    ChannelRule rule = ChannelRule::Nearest);

// A channel value of `bits` bits (1 to 32) as 8 bits, the nearest level when it is narrower.
inline uint32_t WidenChannel(uint32_t v, uint32_t bits) {
    if (bits >= 8)
        return (v >> (bits - 8)) & 0xFF;
    const uint32_t top = (1u << bits) - 1u;
    return (v * 255u + top / 2u) / top;
}

// The same by repeating the value's bits.
inline uint32_t RepeatChannel(uint32_t v, uint32_t bits) {
    if (bits >= 8)
        return (v >> (bits - 8)) & 0xFF;
    uint32_t out = 0, have = 0;
    while (have < 8) {
        out = (out << bits) | v;
        have += bits;
    }
    return (out >> (have - 8)) & 0xFF;
}

// Fills the rectangle (already inside the view) with a raw value.
void Fill(const View& dst, const Rect& r, uint32_t value);

// Copies the src rectangle srcFull to the dst rectangle dstFull, drawing only the part of dstFull
// inside dstClip (already inside dst and inside dstFull). Equal sizes copy 1:1 (overlap within one
// image is handled), other sizes stretch with the nearest source pixel, stepping in 16.16 fixed
// point from half a step in. With a conversion the pixels change layout on the way (a source key
// compares the source's pixels, a destination key the destination's); without one the pixels are
// copied as they are.
void Copy(const View& dst, const Rect& dstFull, const Rect& dstClip, const View& src, const Rect& srcFull,
          const Key& key, const Conversion* conversion = nullptr);

} // namespace vx::raster
