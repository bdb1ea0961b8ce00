// Pixel layouts and the raw pixel loops of the DirectDraw stand-in (see PixelLayout.h).
#include "platform/ddraw/PixelLayout.h"
#include "platform/raster/Copy.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace vx::ddraw {
namespace {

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

uint32_t MaskOfBytes(uint32_t bytes) { return bytes >= 4 ? 0xFFFFFFFFu : ((1u << (bytes * 8)) - 1u); }

inline uint32_t Read(const uint8_t* p, uint32_t bytes) {
    switch (bytes) {
    case 1:
        return p[0];
    case 2: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case 3:
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    default: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

inline void Write(uint8_t* p, uint32_t bytes, uint32_t v) {
    switch (bytes) {
    case 1:
        p[0] = uint8_t(v);
        break;
    case 2: {
        const uint16_t w = uint16_t(v);
        std::memcpy(p, &w, 2);
        break;
    }
    case 3:
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
        break;
    default:
        std::memcpy(p, &v, 4);
        break;
    }
}

inline bool InKey(const Key& k, uint32_t v) {
    v &= k.mask;
    return v >= (k.low & k.mask) && v <= (k.high & k.mask);
}

} // namespace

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
        out.bytes = bits / 8;
        out.keyMask = MaskOfBytes(out.bytes);
        return DD_OK;
    }
    if (f.dwFlags & (DDPF_FOURCC | DDPF_ZBUFFER | DDPF_YUV))
        return DDERR_INVALIDPIXELFORMAT;
    if (f.dwFlags & DDPF_PALETTEINDEXED8) {
        if (f.dwRGBBitCount != 0 && f.dwRGBBitCount != 8)
            return DDERR_INVALIDPIXELFORMAT;
        out.bytes = 1;
        out.keyMask = 0xFF;
        return DD_OK;
    }
    if ((f.dwFlags & (DDPF_ALPHA | DDPF_RGB)) == DDPF_ALPHA) {
        if (f.dwAlphaBitDepth != 8)
            return DDERR_INVALIDPIXELFORMAT;
        out.bytes = 1;
        out.keyMask = 0xFF;
        return DD_OK;
    }
    if (!(f.dwFlags & DDPF_RGB))
        return DDERR_INVALIDPIXELFORMAT;
    const uint32_t alpha = (f.dwFlags & DDPF_ALPHAPIXELS) ? f.dwRGBAlphaBitMask : 0;
    // DirectDraw refuses colour channels that share bits (a luminance written as three equal
    // masks, say), whatever the surface is for.
    if ((f.dwRBitMask & f.dwGBitMask) || (f.dwRBitMask & f.dwBBitMask) || (f.dwGBitMask & f.dwBBitMask))
        return DDERR_INVALIDPIXELFORMAT;
    for (const RgbLayout& l : kRgbLayouts) {
        if (l.bits == f.dwRGBBitCount && l.r == f.dwRBitMask && l.g == f.dwGBitMask && l.b == f.dwBBitMask &&
            l.a == alpha) {
            out.bytes = l.bits / 8;
            out.keyMask = l.r | l.g | l.b;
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
        f.dwRGBBitCount = bpp == 24 ? 24 : 32;
        f.dwRBitMask = 0x00FF0000;
        f.dwGBitMask = 0x0000FF00;
        f.dwBBitMask = 0x000000FF;
        break;
    }
    Layout l;
    LayoutFromFormat(f, false, l);
    return l;
}

uint32_t SdlFormat(const Layout& l) {
    const DDPIXELFORMAT& f = l.format;
    if (f.dwFlags & DDPF_PALETTEINDEXED8)
        return SDL_PIXELFORMAT_INDEX8;
    if (!(f.dwFlags & DDPF_RGB) || (f.dwRBitMask & f.dwGBitMask))
        return SDL_PIXELFORMAT_UNKNOWN;
    const uint32_t alpha = (f.dwFlags & DDPF_ALPHAPIXELS) ? f.dwRGBAlphaBitMask : 0;
    return SDL_MasksToPixelFormatEnum(int(f.dwRGBBitCount), f.dwRBitMask, f.dwGBitMask, f.dwBBitMask, alpha);
}

bool SameLayout(const Layout& a, const Layout& b) {
    constexpr DWORD kKinds = DDPF_RGB | DDPF_PALETTEINDEXED8 | DDPF_ALPHA | DDPF_ZBUFFER;
    if (a.bytes != b.bytes || (a.format.dwFlags & kKinds) != (b.format.dwFlags & kKinds))
        return false;
    if (a.format.dwFlags & DDPF_RGB)
        return a.format.dwRBitMask == b.format.dwRBitMask && a.format.dwGBitMask == b.format.dwGBitMask &&
               a.format.dwBBitMask == b.format.dwBBitMask;
    return true;
}

bool IdenticalLayout(const Layout& a, const Layout& b) {
    const DWORD alphaA = a.format.dwFlags & DDPF_ALPHAPIXELS, alphaB = b.format.dwFlags & DDPF_ALPHAPIXELS;
    return SameLayout(a, b) && alphaA == alphaB && (!alphaA || a.format.dwRGBAlphaBitMask == b.format.dwRGBAlphaBitMask);
}

namespace {

Conversion::Channel ChannelOf(uint32_t mask) {
    Conversion::Channel c;
    c.mask = mask;
    if (mask == 0)
        return c;
    while (!((mask >> c.shift) & 1u))
        ++c.shift;
    while (c.shift + c.bits < 32 && ((mask >> (c.shift + c.bits)) & 1u))
        ++c.bits;
    return c;
}

// A channel value of `bits` bits (1 to 32) as 8 bits: the nearest of the 256 levels, as DirectDraw
// converts (5-bit 28 is 230, where repeating the bits would give 231).
inline uint32_t Widen(uint32_t v, uint32_t bits) {
    if (bits >= 8)
        return (v >> (bits - 8)) & 0xFF;
    const uint32_t top = (1u << bits) - 1u;
    return (v * 255u + top / 2u) / top;
}

} // namespace

bool MakeConversion(const Layout& from, const Layout& to, Conversion& out) {
    if (!(from.format.dwFlags & DDPF_RGB) || !(to.format.dwFlags & DDPF_RGB) ||
        (from.format.dwFlags & DDPF_PALETTEINDEXED8) || (to.format.dwFlags & DDPF_PALETTEINDEXED8))
        return false;
    const DDPIXELFORMAT* f[2] = {&from.format, &to.format};
    Conversion::Channel* c[2] = {out.from, out.to};
    for (int i = 0; i < 2; ++i) {
        c[i][0] = ChannelOf(f[i]->dwRBitMask);
        c[i][1] = ChannelOf(f[i]->dwGBitMask);
        c[i][2] = ChannelOf(f[i]->dwBBitMask);
        c[i][3] = ChannelOf((f[i]->dwFlags & DDPF_ALPHAPIXELS) ? f[i]->dwRGBAlphaBitMask : 0);
    }
    return true;
}

uint32_t Conversion::Convert(uint32_t pixel) const {
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        const Channel& s = from[i];
        const Channel& d = to[i];
        if (d.bits == 0)
            continue;
        const uint32_t v8 = s.bits ? Widen((pixel & s.mask) >> s.shift, s.bits) : (i == 3 ? 0xFFu : 0u);
        out |= ((v8 >> (8 - std::min(d.bits, 8u))) << d.shift) & d.mask;
    }
    return out;
}

void Fill(const Pixels& dst, const RECT& r, uint32_t value) {
    const uint32_t w = uint32_t(r.right - r.left);
    uint8_t* row = dst.data + ptrdiff_t(r.top) * dst.pitch + ptrdiff_t(r.left) * dst.bytes;
    for (LONG y = r.top; y < r.bottom; ++y, row += dst.pitch) {
        switch (dst.bytes) {
        case 1:
            std::memset(row, int(value & 0xFF), w);
            break;
        case 2: {
            const uint16_t v = uint16_t(value);
            for (uint32_t x = 0; x < w; ++x)
                std::memcpy(row + x * 2, &v, 2);
            break;
        }
        case 3:
            for (uint32_t x = 0; x < w; ++x)
                Write(row + x * 3, 3, value);
            break;
        default:
            for (uint32_t x = 0; x < w; ++x)
                std::memcpy(row + x * 4, &value, 4);
            break;
        }
    }
}

void Copy(const Pixels& dst, const RECT& dstFull, const RECT& dstClip, const Pixels& src, const RECT& srcFull,
          const Key& key, const Conversion* conversion) {
    const uint32_t bytes = dst.bytes;
    const uint32_t srcBytes = src.bytes;
    const LONG dw = dstFull.right - dstFull.left, dh = dstFull.bottom - dstFull.top;
    const LONG sw = srcFull.right - srcFull.left, sh = srcFull.bottom - srcFull.top;
    const LONG cw = dstClip.right - dstClip.left;
    if (cw <= 0 || dstClip.bottom <= dstClip.top || sw <= 0 || sh <= 0)
        return;
    const bool stretch = dw != sw || dh != sh;

    if (!stretch && key.use == KeyUse::None && !conversion) {
        // 1:1 rows through the pixel library's copy loop (never memmove: see raster/Copy.h), which
        // with its row order keeps overlapping rectangles of one surface safe.
        const LONG sx = srcFull.left + (dstClip.left - dstFull.left);
        const LONG sy = srcFull.top + (dstClip.top - dstFull.top);
        const LONG rows = dstClip.bottom - dstClip.top;
        raster::CopyRows(dst.data + ptrdiff_t(dstClip.top) * dst.pitch + ptrdiff_t(dstClip.left) * bytes, dst.pitch,
                         src.data + ptrdiff_t(sy) * src.pitch + ptrdiff_t(sx) * bytes, src.pitch, size_t(cw) * bytes,
                         size_t(rows));
        return;
    }

    // Stretching steps through the source in 16.16 fixed point from half a step in, as SDL does, so
    // both paths pick the same source pixels.
    const int64_t incX = (int64_t(sw) << 16) / dw, incY = (int64_t(sh) << 16) / dh;
    for (LONG y = dstClip.top; y < dstClip.bottom; ++y) {
        const LONG sy = stretch ? srcFull.top + LONG((incY / 2 + int64_t(y - dstFull.top) * incY) >> 16)
                                : srcFull.top + (y - dstFull.top);
        uint8_t* d = dst.data + ptrdiff_t(y) * dst.pitch;
        const uint8_t* s = src.data + ptrdiff_t(sy) * src.pitch;
        for (LONG x = dstClip.left; x < dstClip.right; ++x) {
            const LONG sx = stretch ? srcFull.left + LONG((incX / 2 + int64_t(x - dstFull.left) * incX) >> 16)
                                    : srcFull.left + (x - dstFull.left);
            uint32_t v = Read(s + ptrdiff_t(sx) * srcBytes, srcBytes);
            uint8_t* dp = d + ptrdiff_t(x) * bytes;
            if (key.use == KeyUse::Source && InKey(key, v))
                continue;
            if (key.use == KeyUse::Destination && !InKey(key, Read(dp, bytes)))
                continue;
            if (conversion)
                v = conversion->Convert(v);
            Write(dp, bytes, v);
        }
    }
}

} // namespace vx::ddraw
