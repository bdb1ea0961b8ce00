// Pixel formats by name and an empty surface description, for the DirectDraw tests and the
// benchmarks (no test framework needed).
#pragma once

#include "platform/DirectX7.h"

#include <cstring>

namespace ddt {

// Clears the whole structure first, so members that are not passed in stay zero, then sets dwSize,
// which DirectDraw checks. The named formats below are calls to it with their flags, bit count and
// channel masks; a mask of 0 means the format has no such channel.
inline DDPIXELFORMAT Rgb(DWORD flags, DWORD bits, DWORD r, DWORD g, DWORD b, DWORD a) {
    DDPIXELFORMAT f;
    std::memset(&f, 0, sizeof(f));
    f.dwSize = sizeof(f);
    f.dwFlags = flags;
    f.dwRGBBitCount = bits;
    f.dwRBitMask = r;
    f.dwGBitMask = g;
    f.dwBBitMask = b;
    f.dwRGBAlphaBitMask = a;
    return f;
}

inline DDPIXELFORMAT Argb8888() {
    return Rgb(DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
}
inline DDPIXELFORMAT Xrgb8888() { return Rgb(DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0); }
inline DDPIXELFORMAT Rgb888() { return Rgb(DDPF_RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0); }
inline DDPIXELFORMAT Rgb565() { return Rgb(DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0); }
inline DDPIXELFORMAT Xrgb1555() { return Rgb(DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F, 0); }
inline DDPIXELFORMAT Argb1555() {
    return Rgb(DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7C00, 0x03E0, 0x001F, 0x8000);
}
inline DDPIXELFORMAT Argb4444() {
    return Rgb(DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x0F00, 0x00F0, 0x000F, 0xF000);
}
// The three colour masks pick the same low byte, so 0x80FF reads as alpha 0x80 and luminance 0xFF.
inline DDPIXELFORMAT AlphaLuminance88() {
    return Rgb(DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0xFF, 0xFF, 0xFF, 0xFF00);
}
inline DDPIXELFORMAT Palette8() { return Rgb(DDPF_PALETTEINDEXED8, 0, 0, 0, 0, 0); }
inline DDPIXELFORMAT Alpha8() {
    DDPIXELFORMAT f = Rgb(DDPF_ALPHA, 0, 0, 0, 0, 0);
    // The depth shares storage with dwRGBBitCount, so this replaces the 0 passed above, and code
    // that reads the RGB count sees 8.
    f.dwAlphaBitDepth = 8;
    return f;
}

inline DDSURFACEDESC2 Desc() {
    DDSURFACEDESC2 d;
    std::memset(&d, 0, sizeof(d));
    d.dwSize = sizeof(d);
    return d;
}

} // namespace ddt
