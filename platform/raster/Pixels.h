// Pixel layouts as small static types, so the span loops of the rasterizer are compiled once per
// layout. Colours travel between the stages as 0xAARRGGBB with 8 bits per channel. Private to raster/.
#pragma once

#include "platform/raster/FormatList.h"
#include "platform/raster/View.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vx::raster::px {

#define VX_RASTER_INLINE inline __attribute__((always_inline))

// Every layout of VX_RASTER_FORMATS (FormatList.h) is a type here, with its whole description:
// kLayout (bytes and masks, as the pixel library names it), kTarget (drawn into), kTexture
// (sampled), kBytes and kKeyMask (the bits a colour key compares), and its conversions.

inline uint32_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Store16(uint8_t* p, uint32_t v) {
    const uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(p, &w, 2);
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The top bits refill the gap, so 0 stays 0 and 31 becomes 248 | 7 = 255; a bare shift would leave
// white at 248. The value must already be masked to 5 bits.
inline uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t Expand6(uint32_t v) { return (v << 2) | (v >> 4); }

// 4x4 ordered-dither thresholds 0..15, [y & 3][x & 3].
inline constexpr uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
// The masks repeat the pattern across the target and keep negative coordinates in range too. For x
// 5, y 2 this reads row 2, column 1, which is 11.
inline uint32_t DitherThreshold(int x, int y) { return kBayer[y & 3][x & 3]; }
// The packers below rely on the cap: 250 + 7 = 257 would shift down to 32, one more than a 5-bit
// field holds, and spill into the next channel.
inline uint32_t AddSat8(uint32_t c, uint32_t d) {
    const uint32_t s = c + d;
    return s > 255 ? 255 : s;
}

struct A8R8G8B8 {
    static constexpr Layout kLayout = layouts::kArgb8888;
    static constexpr bool kTarget = true, kTexture = true;
    static constexpr int kBytes = 4;
    static constexpr uint32_t kKeyMask = 0xFFFFFFFFu;
    static uint32_t Load(const uint8_t* p) { return Load32(p); }
    static uint32_t ToArgb(uint32_t raw) { return raw; }
    static uint32_t FromArgb(uint32_t c) { return c; }
    static uint32_t FromArgbDithered(uint32_t c, uint32_t) { return c; }
    static void Store(uint8_t* p, uint32_t raw) { Store32(p, raw); }
};

struct X8R8G8B8 {
    static constexpr Layout kLayout = layouts::kXrgb8888;
    static constexpr bool kTarget = true, kTexture = true;
    static constexpr int kBytes = 4;
    static constexpr uint32_t kKeyMask = 0x00FFFFFFu;
    static uint32_t Load(const uint8_t* p) { return Load32(p); }
    static uint32_t ToArgb(uint32_t raw) { return raw | 0xFF000000u; }
    // The colour's alpha goes into the unused byte as it is; ToArgb covers it with 0xFF on the way
    // back.
    static uint32_t FromArgb(uint32_t c) { return c; }
    static uint32_t FromArgbDithered(uint32_t c, uint32_t) { return c; }
    static void Store(uint8_t* p, uint32_t raw) { Store32(p, raw); }
};

struct R5G6B5 {
    static constexpr Layout kLayout = layouts::kRgb565;
    static constexpr bool kTarget = true, kTexture = true;
    static constexpr int kBytes = 2;
    static constexpr uint32_t kKeyMask = 0xFFFFu;
    static uint32_t Load(const uint8_t* p) { return Load16(p); }
    static uint32_t ToArgb(uint32_t raw) {
        return 0xFF000000u | (Expand5((raw >> 11) & 31) << 16) | (Expand6((raw >> 5) & 63) << 8) |
               Expand5(raw & 31);
    }
    static uint32_t FromArgb(uint32_t c) {
        return ((c >> 8) & 0xF800u) | ((c >> 5) & 0x07E0u) | ((c >> 3) & 0x001Fu);
    }
    // The threshold is scaled to the bits each channel loses: 0..7 for red and blue, 0..3 for
    // green. A red of 100 is 12.5 steps of 8, so thresholds 8 to 15 lift it to 13 (100 + 4 = 104)
    // and lower ones leave 12, which averages out over the 4x4 block.
    static uint32_t FromArgbDithered(uint32_t c, uint32_t t) {
        const uint32_t r = AddSat8((c >> 16) & 255, t >> 1), g = AddSat8((c >> 8) & 255, t >> 2),
                       b = AddSat8(c & 255, t >> 1);
        return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    }
    static void Store(uint8_t* p, uint32_t raw) { Store16(p, raw); }
};

struct X1R5G5B5 {
    static constexpr Layout kLayout = layouts::kXrgb1555;
    static constexpr bool kTarget = true, kTexture = true;
    static constexpr int kBytes = 2;
    // Bit 15 carries no colour, so it is left out of the mask.
    static constexpr uint32_t kKeyMask = 0x7FFFu;
    static uint32_t Load(const uint8_t* p) { return Load16(p); }
    static uint32_t ToArgb(uint32_t raw) {
        return 0xFF000000u | (Expand5((raw >> 10) & 31) << 16) | (Expand5((raw >> 5) & 31) << 8) |
               Expand5(raw & 31);
    }
    static uint32_t FromArgb(uint32_t c) {
        return ((c >> 9) & 0x7C00u) | ((c >> 6) & 0x03E0u) | ((c >> 3) & 0x001Fu);
    }
    static uint32_t FromArgbDithered(uint32_t c, uint32_t t) {
        const uint32_t r = AddSat8((c >> 16) & 255, t >> 1), g = AddSat8((c >> 8) & 255, t >> 1),
                       b = AddSat8(c & 255, t >> 1);
        return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    }
    static void Store(uint8_t* p, uint32_t raw) { Store16(p, raw); }
};

struct A1R5G5B5 { // renders as X1R5G5B5 with its alpha bit written
    static constexpr Layout kLayout = layouts::kArgb1555;
    static constexpr bool kTarget = true, kTexture = true;
    static constexpr int kBytes = 2;
    static constexpr uint32_t kKeyMask = 0xFFFFu;
    static uint32_t Load(const uint8_t* p) { return Load16(p); }
    static uint32_t ToArgb(uint32_t raw) {
        // Bit 15 becomes alpha 0 or 255. The mask strips the 0xFF that X1R5G5B5::ToArgb sets,
        // which would otherwise make every texel opaque.
        return ((raw & 0x8000u) ? 0xFF000000u : 0u) | (X1R5G5B5::ToArgb(raw) & 0x00FFFFFFu);
    }
    static uint32_t FromArgb(uint32_t c) { return ((c >> 16) & 0x8000u) | X1R5G5B5::FromArgb(c); }
    // Alpha is cut at its top bit (127 gives 0, 128 gives 1) and takes no threshold, so dithering
    // never speckles it.
    static uint32_t FromArgbDithered(uint32_t c, uint32_t t) {
        return ((c >> 16) & 0x8000u) | X1R5G5B5::FromArgbDithered(c, t);
    }
    static void Store(uint8_t* p, uint32_t raw) { Store16(p, raw); }
};

struct A4R4G4B4 { // a texture only
    static constexpr Layout kLayout = layouts::kArgb4444;
    static constexpr bool kTarget = false, kTexture = true;
    static constexpr int kBytes = 2;
    static constexpr uint32_t kKeyMask = 0xFFFFu;
    static uint32_t Load(const uint8_t* p) { return Load16(p); }
    static uint32_t ToArgb(uint32_t raw) {
        // Each nibble n becomes n * 17: spread the nibbles to bytes, then copy each into its high half.
        const uint32_t spread = (raw & 0x000Fu) | ((raw & 0x00F0u) << 4) | ((raw & 0x0F00u) << 8) |
                                ((raw & 0xF000u) << 12);
        return spread | (spread << 4);
    }
    static uint32_t FromArgb(uint32_t c) {
        return ((c >> 16) & 0xF000u) | ((c >> 12) & 0x0F00u) | ((c >> 8) & 0x00F0u) | ((c >> 4) & 0x000Fu);
    }
    // The threshold is ignored, so this layout truncates even when dithering is asked for.
    static uint32_t FromArgbDithered(uint32_t c, uint32_t) { return FromArgb(c); }
    static void Store(uint8_t* p, uint32_t raw) { Store16(p, raw); }
};

// a * b / 255, rounded, for 8-bit a and b (exact for b = 255 and b = 0).
VX_RASTER_INLINE uint32_t Mul8(uint32_t a, uint32_t b) {
    // Adding t >> 8 replaces a division by 255. For 128 and 128, t is 16512 and (16512 + 64) >> 8
    // = 64, where 16384 / 255 is 64.25.
    const uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

} // namespace vx::raster::px
