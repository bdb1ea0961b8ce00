// The blit library: fills, copies (1:1 with overlap, nearest-neighbour stretching, source or
// destination colour-key ranges, conversion between colour layouts and to and from palette
// indices) on views of 1 to 4 bytes per pixel, and the coverage blend of text in one colour.
// DirectDraw's Blt and BltFast, GDI's BitBlt and text and the window system's images go through
// it. Private to platform/.
//
// Colour keys compare the colour bits of a pixel (Layout::KeyBits), never alpha or unused bits.
// Conversion goes channel by channel through 8 bits; alpha is opaque when the source has none.
// DirectDraw's rule (ChannelRule::Nearest): a narrower channel widens to the nearest of the 256
// levels (5-bit 28 is 230, 6-bit 56 is 227), a wider one keeps its top bits, and 8 bits go into a
// wider channel as they are. GDI's rule (ChannelRule::Repeat): a narrower channel widens by
// repeating its bits (5-bit 28 is 231), and 8 bits scale to a wider channel (255 is all ones).
// Either way 8 bits narrow to fewer by keeping their top bits. Palette indices convert through
// their palette's 8-bit colours: an index reads as its entry, and a colour written as an index is
// the nearest entry (Palette::Nearest).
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

// The colours of palette-index pixels: `count` entries (at most 256) of four bytes each, blue,
// green, red and one unused, as an X8R8G8B8 pixel lies in memory (GDI's colour-table entries).
struct Palette {
    const uint8_t* entries = nullptr;
    uint32_t count = 0;

    // Entry `index` as 0x00RRGGBB; 0 (black) beyond the table.
    uint32_t Color(uint32_t index) const {
        if (index >= count)
            return 0;
        const uint8_t* e = entries + size_t(index) * 4;
        return (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0];
    }
    // The entry nearest to 0x00RRGGBB by squared distance of the channels, the lowest index of
    // equals (0 for an empty table).
    uint8_t Nearest(uint32_t rgb) const;
};

struct Conversion {
    struct Channel {
        uint32_t mask = 0;
        uint32_t shift = 0;
        uint32_t bits = 0;
    };
    Channel from[4], to[4]; // red, green, blue, alpha (of the palettes' colours for indices)
    ChannelRule rule = ChannelRule::Nearest;
    const Palette* fromPalette = nullptr; // the source's, when it holds indices
    const Palette* toPalette = nullptr;   // the destination's, when it holds indices
    uint32_t Convert(uint32_t pixel) const;
    // The channels alone: from `from` to `to`, no palette.
    uint32_t ConvertChannels(uint32_t pixel) const;
};
// False when either layout is neither colour by masks nor palette indices with a palette given
// (alpha only, depth). The palettes must outlive the conversion.
bool MakeConversion(const Layout& from, const Layout& to, Conversion& out,
                    ChannelRule rule = ChannelRule::Nearest, const Palette* fromPalette = nullptr,
                    const Palette* toPalette = nullptr);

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

// The blend of the colour 0x00RRGGBB `dest` toward `rgb` by coverage / 255 (0 to 255), each
// channel rounded once; dest's top byte is kept.
uint32_t BlendCoverageColor(uint32_t dest, uint32_t rgb, uint32_t coverage);

// Text in one colour: `coverage` holds one byte per pixel (0 none .. 255 full; its layout is not
// read), placed with its top-left at (left, top) of `dst` and cut to it. Each covered pixel moves from its
// colour toward `rgb` (0x00RRGGBB) by coverage / 255 (BlendCoverageColor); uncovered pixels are
// not touched. Destinations: the rasterizer's colour layouts (A8R8G8B8, X8R8G8B8, R5G6B5,
// X1R5G5B5, A1R5G5B5, A4R4G4B4; channels widened by repeating their bits, blended, then cut;
// alpha kept, where a layout without alpha reads as opaque, so a covered X8R8G8B8 pixel's unused
// byte becomes 0xFF), 24-bit R8G8B8 (its three bytes only), and palette indices with their
// palette (the blended colour becomes the nearest entry). False, drawing nothing, for any other
// layout or an index view without a palette.
bool BlendCoverage(const View& dst, int32_t left, int32_t top, const View& coverage, uint32_t rgb,
                   const Palette* palette = nullptr);

} // namespace vx::raster
