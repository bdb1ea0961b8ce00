// The blit library (see Blit.h). The per-pixel loops are compiled once per pixel size, kind of key
// and kind of conversion, so the inner loop carries no switch.
#include "platform/raster/Blit.h"
#include "platform/raster/Copy.h"

#include <algorithm>
#include <array>
#include <optional>
#include <cstring>

namespace vx::raster {
namespace {

template <int Bytes> inline uint32_t Read(const uint8_t* p) {
    if constexpr (Bytes == 1) {
        return p[0];
    } else if constexpr (Bytes == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    } else if constexpr (Bytes == 3) {
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    } else {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
}

template <int Bytes> inline void Write(uint8_t* p, uint32_t v) {
    if constexpr (Bytes == 1) {
        p[0] = uint8_t(v);
    } else if constexpr (Bytes == 2) {
        const uint16_t w = uint16_t(v);
        std::memcpy(p, &w, 2);
    } else if constexpr (Bytes == 3) {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
    } else {
        std::memcpy(p, &v, 4);
    }
}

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

// How pixels change on the way: not at all, channel by channel, or through a palette.
enum class Op : uint8_t { None, Channels, Palette };

// The nearest entries of a palette for the colours met before in one copy (a colour's slot by
// hash; a miss searches the palette).
class NearestCache {
  public:
    explicit NearestCache(const Palette& p) : palette_(p) { keys_.fill(0xFFFFFFFFu); }
    uint8_t operator()(uint32_t rgb) {
        const size_t slot = ((rgb * 2654435761u) >> 22) & (kSlots - 1);
        if (keys_[slot] != rgb) {
            keys_[slot] = rgb;
            values_[slot] = palette_.Nearest(rgb);
        }
        return values_[slot];
    }

  private:
    static constexpr size_t kSlots = 1024;
    const Palette& palette_;
    std::array<uint32_t, kSlots> keys_;
    std::array<uint8_t, kSlots> values_{};
};

// A conversion through palettes: an index reads as its entry, the channels convert, and a
// destination of indices takes the nearest entry.
class PaletteStep {
  public:
    explicit PaletteStep(const Conversion& c) : c_(c) {
        if (c.toPalette)
            cache_.emplace(*c.toPalette);
    }
    uint32_t operator()(uint32_t v) {
        if (c_.fromPalette)
            v = c_.fromPalette->Color(v);
        v = c_.ConvertChannels(v);
        return cache_ ? (*cache_)(v & 0x00FFFFFFu) : v;
    }

  private:
    const Conversion& c_;
    std::optional<NearestCache> cache_;
};

// One source pixel per destination pixel of the clipped rectangle: 1:1 or stretched, keyed or
// not, converted or not. The source pixel of column x is column (x - dstFull.left) of the source
// when 1:1, else the 16.16 step from half a step in (kept as a running sum: the same values as
// the product, without a multiply per pixel).
template <int SrcBytes, int DstBytes, KeyUse Use, Op Convert, bool Stretch>
void PixelRows(const View& dst, const Rect& dstFull, const Rect& clip, const View& src, const Rect& srcFull,
               const Key& key, const Conversion* conversion) {
    const int32_t dw = dstFull.Width(), dh = dstFull.Height();
    const int32_t sw = srcFull.Width(), sh = srcFull.Height();
    constexpr bool stretch = Stretch;
    const int64_t incX = (int64_t(sw) << 16) / dw, incY = (int64_t(sh) << 16) / dh;
    const int64_t firstX = incX / 2 + int64_t(clip.left - dstFull.left) * incX;
    const uint32_t mask = key.mask, low = key.low & mask, high = key.high & mask;
    const int32_t count = clip.Width();
    [[maybe_unused]] std::optional<PaletteStep> palette;
    if constexpr (Convert == Op::Palette)
        palette.emplace(*conversion);
    for (int32_t y = clip.top; y < clip.bottom; ++y) {
        const int32_t sy = stretch ? srcFull.top + int32_t((incY / 2 + int64_t(y - dstFull.top) * incY) >> 16)
                                   : srcFull.top + (y - dstFull.top);
        uint8_t* dp = dst.pixels + ptrdiff_t(y) * dst.pitch + ptrdiff_t(clip.left) * DstBytes;
        const uint8_t* s = src.pixels + ptrdiff_t(sy) * src.pitch;
        const uint8_t* sp = s + ptrdiff_t(srcFull.left + (clip.left - dstFull.left)) * SrcBytes;
        int64_t fx = firstX;
        for (int32_t i = 0; i < count; ++i, dp += DstBytes) {
            uint32_t v;
            if constexpr (Stretch) {
                v = Read<SrcBytes>(s + ptrdiff_t(srcFull.left + int32_t(fx >> 16)) * SrcBytes);
                fx += incX;
            } else {
                v = Read<SrcBytes>(sp);
                sp += SrcBytes;
            }
            if constexpr (Use == KeyUse::Source) {
                const uint32_t m = v & mask;
                if (m >= low && m <= high)
                    continue;
            } else if constexpr (Use == KeyUse::Destination) {
                const uint32_t m = Read<DstBytes>(dp) & mask;
                if (m < low || m > high)
                    continue;
            }
            if constexpr (Convert == Op::Channels)
                v = conversion->ConvertChannels(v);
            else if constexpr (Convert == Op::Palette)
                v = (*palette)(v);
            Write<DstBytes>(dp, v);
        }
    }
}

template <int SrcBytes, int DstBytes, KeyUse Use, Op Convert>
void PixelLoop(const View& dst, const Rect& dstFull, const Rect& clip, const View& src, const Rect& srcFull,
               const Key& key, const Conversion* conversion) {
    if (dstFull.Width() != srcFull.Width() || dstFull.Height() != srcFull.Height())
        PixelRows<SrcBytes, DstBytes, Use, Convert, true>(dst, dstFull, clip, src, srcFull, key, conversion);
    else
        PixelRows<SrcBytes, DstBytes, Use, Convert, false>(dst, dstFull, clip, src, srcFull, key, conversion);
}

using Loop = void (*)(const View&, const Rect&, const Rect&, const View&, const Rect&, const Key&,
                      const Conversion*);

template <int SrcBytes, int DstBytes, KeyUse Use> Loop PickLoop(Op op) {
    switch (op) {
    case Op::Channels:
        return PixelLoop<SrcBytes, DstBytes, Use, Op::Channels>;
    case Op::Palette:
        // Only a view of single bytes holds indices.
        if constexpr (SrcBytes == 1 || DstBytes == 1)
            return PixelLoop<SrcBytes, DstBytes, Use, Op::Palette>;
        else
            return PixelLoop<SrcBytes, DstBytes, Use, Op::Channels>;
    default:
        return PixelLoop<SrcBytes, DstBytes, Use, Op::None>;
    }
}

template <int SrcBytes, int DstBytes> Loop PickLoop(KeyUse use, Op convert) {
    switch (use) {
    case KeyUse::Source:
        return PickLoop<SrcBytes, DstBytes, KeyUse::Source>(convert);
    case KeyUse::Destination:
        return PickLoop<SrcBytes, DstBytes, KeyUse::Destination>(convert);
    default:
        return PickLoop<SrcBytes, DstBytes, KeyUse::None>(convert);
    }
}

template <int SrcBytes> Loop PickLoop(uint32_t dstBytes, KeyUse use, Op convert) {
    switch (dstBytes) {
    case 1:
        return PickLoop<SrcBytes, 1>(use, convert);
    case 2:
        return PickLoop<SrcBytes, 2>(use, convert);
    case 3:
        return PickLoop<SrcBytes, 3>(use, convert);
    default:
        return PickLoop<SrcBytes, 4>(use, convert);
    }
}

Loop PickLoop(uint32_t srcBytes, uint32_t dstBytes, KeyUse use, Op convert) {
    switch (srcBytes) {
    case 1:
        return PickLoop<1>(dstBytes, use, convert);
    case 2:
        return PickLoop<2>(dstBytes, use, convert);
    case 3:
        return PickLoop<3>(dstBytes, use, convert);
    default:
        return PickLoop<4>(dstBytes, use, convert);
    }
}

} // namespace

bool MakeConversion(const Layout& from, const Layout& to, Conversion& out, ChannelRule rule,
                    const Palette* fromPalette, const Palette* toPalette) {
    // Indices stand for their palette's colours, which are 8-bit channels.
    const bool fromIndex = from.kind == Layout::Kind::Index && from.bytes == 1 && fromPalette;
    const bool toIndex = to.kind == Layout::Kind::Index && to.bytes == 1 && toPalette;
    if ((from.kind != Layout::Kind::Rgb && !fromIndex) || (to.kind != Layout::Kind::Rgb && !toIndex))
        return false;
    out = Conversion{};
    out.rule = rule;
    out.fromPalette = fromIndex ? fromPalette : nullptr;
    out.toPalette = toIndex ? toPalette : nullptr;
    const Layout* l[2] = {fromIndex ? &layouts::kXrgb8888 : &from, toIndex ? &layouts::kXrgb8888 : &to};
    Conversion::Channel* c[2] = {out.from, out.to};
    for (int i = 0; i < 2; ++i) {
        c[i][0] = ChannelOf(l[i]->r);
        c[i][1] = ChannelOf(l[i]->g);
        c[i][2] = ChannelOf(l[i]->b);
        c[i][3] = ChannelOf(l[i]->a);
    }
    return true;
}

uint32_t Conversion::Convert(uint32_t pixel) const {
    if (fromPalette)
        pixel = fromPalette->Color(pixel);
    const uint32_t out = ConvertChannels(pixel);
    return toPalette ? toPalette->Nearest(out) : out;
}

uint32_t Conversion::ConvertChannels(uint32_t pixel) const {
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        const Channel& s = from[i];
        const Channel& d = to[i];
        if (d.bits == 0)
            continue;
        const bool repeat = rule == ChannelRule::Repeat;
        const uint32_t raw = (pixel & s.mask) >> s.shift;
        const uint32_t v8 = !s.bits ? (i == 3 ? 0xFFu : 0u) : repeat ? RepeatChannel(raw, s.bits) : WidenChannel(raw, s.bits);
        const uint32_t v = repeat && d.bits > 8 ? uint32_t(uint64_t(v8) * ((uint64_t(1) << d.bits) - 1) / 255)
                                                : v8 >> (8 - std::min(d.bits, 8u));
        out |= (v << d.shift) & d.mask;
    }
    return out;
}

void Fill(const View& dst, const Rect& r, uint32_t value) {
    const uint32_t bytes = dst.layout.bytes;
    const size_t w = size_t(std::max(r.Width(), 0));
    uint8_t* row = dst.At(r.left, r.top);
    // A value of one repeated byte (black, white, any 8-bit index) is a memset; any other of 2 or 4
    // bytes a fill of a 32-bit pattern (a 16-bit value twice). Whole rows that fill a positive
    // pitch are one block.
    const uint32_t low = value & 0xFF, bits = dst.layout.AllBits();
    const bool oneByte = (value & bits) == (low * 0x01010101u & bits);
    const uint32_t pattern = bytes == 2 ? (value & 0xFFFFu) * 0x10001u : value;
    if ((oneByte || bytes == 2 || bytes == 4) && dst.pitch > 0 && size_t(dst.pitch) == w * bytes && r.left == 0 &&
        r.Height() > 0) {
        if (oneByte)
            std::memset(row, int(low), w * bytes * size_t(r.Height()));
        else
            FillBytes(row, pattern, w * bytes * size_t(r.Height()));
        return;
    }
    for (int32_t y = r.top; y < r.bottom; ++y, row += dst.pitch) {
        if (oneByte) {
            std::memset(row, int(low), w * bytes);
            continue;
        }
        switch (bytes) {
        case 1:
            std::memset(row, int(low), w);
            break;
        case 3:
            for (size_t x = 0; x < w; ++x)
                Write<3>(row + x * 3, value);
            break;
        default:
            FillBytes(row, pattern, w * bytes);
            break;
        }
    }
}

void Copy(const View& dst, const Rect& dstFull, const Rect& dstClip, const View& src, const Rect& srcFull,
          const Key& key, const Conversion* conversion) {
    if (dstClip.Empty() || srcFull.Empty() || dstFull.Empty())
        return;
    const uint32_t bytes = dst.layout.bytes;
    const bool stretch = dstFull.Width() != srcFull.Width() || dstFull.Height() != srcFull.Height();
    if (!stretch && key.use == KeyUse::None && !conversion) {
        // 1:1 rows through the copy loop (never memmove: see Copy.h), whose row order keeps
        // overlapping rectangles of one image safe.
        const int32_t sx = srcFull.left + (dstClip.left - dstFull.left);
        const int32_t sy = srcFull.top + (dstClip.top - dstFull.top);
        CopyRows(dst.At(dstClip.left, dstClip.top), dst.pitch, src.At(sx, sy), src.pitch,
                 size_t(dstClip.Width()) * bytes, size_t(dstClip.Height()));
        return;
    }
    // Keyed, converted and stretched copies go pixel by pixel in row order; a keyed copy of an
    // image onto itself takes what it reads as it is at that moment.
    const Op op = !conversion                                            ? Op::None
                  : conversion->fromPalette || conversion->toPalette ? Op::Palette
                                                                     : Op::Channels;
    PickLoop(src.layout.bytes, bytes, key.use, op)(dst, dstFull, dstClip, src, srcFull, key, conversion);
}

} // namespace vx::raster
