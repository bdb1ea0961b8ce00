// DIB sections and copies between memory device contexts: CreateDIBSection (8, 16, 24 and 32 bits;
// BI_RGB, and BI_BITFIELDS for 16 and 32), the colour table of an 8-bit section, BitBlt with
// SRCCOPY and GDI's colour conversions between memory device contexts (not yet onto or from
// windows: refused), GdiFlush.
//
// Conversions go through 8-bit red, green and blue: channels narrower than 8 bits widen by
// repeating their bits (a 5-bit 31 is 255, a 5-bit 0 is 0), wider ones are cut; an 8-bit target
// takes the entry of its colour table nearest to the colour (squared distance, the lowest index
// of equals); 32-bit targets get 0 in their top byte.
#include "platform/raster/Blit.h"
#include "platform/raster/Copy.h"
#include "platform/raster/Pixels.h"
#include "platform/win32/GdiObjects.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

using namespace vx::win;

namespace {

struct Channel {
    uint32_t shift = 0;
    uint32_t bits = 0;
};

// False for a mask that is zero or whose bits are not contiguous.
bool ChannelOf(uint32_t mask, Channel& c) {
    if (mask == 0)
        return false;
    c = Channel{};
    while (!((mask >> c.shift) & 1u))
        ++c.shift;
    while (c.shift + c.bits < 32 && ((mask >> (c.shift + c.bits)) & 1u))
        ++c.bits;
    return (mask >> c.shift) == (c.bits >= 32 ? 0xFFFFFFFFu : (1u << c.bits) - 1u);
}

uint32_t Narrow(uint32_t v8, uint32_t bits) {
    if (bits <= 8)
        return v8 >> (8 - bits);
    return uint32_t(uint64_t(v8) * ((uint64_t(1) << bits) - 1) / 255); // wider than 8: scaled
}

// How one bitmap's raw pixels map to and from 0x00RRGGBB.
struct Codec {
    const gdi::Bitmap* bitmap = nullptr;
    Channel ch[3]; // red, green, blue
    uint32_t bytes = 0;

    explicit Codec(const gdi::Bitmap& b) : bitmap(&b), bytes(b.bitCount / 8) {
        for (int i = 0; i < 3; ++i)
            ChannelOf(b.masks[i], ch[i]);
    }

    uint32_t Read(const uint8_t* p) const {
        switch (bitmap->bitCount) {
        case 8: {
            const RGBQUAD& q = bitmap->colors[p[0]];
            return (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
        }
        case 24:
            return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        default: {
            const uint32_t raw = bytes == 2 ? vx::raster::px::Load16(p) : vx::raster::px::Load32(p);
            if (bitmap->view.format != vx::raster::Format::Unknown)
                return vx::raster::UnpackColor(bitmap->view.format, raw) & 0x00FFFFFFu;
            uint32_t c = 0;
            for (int i = 0; i < 3; ++i) {
                const uint32_t v = ch[i].bits >= 32 ? raw : (raw >> ch[i].shift) & ((1u << ch[i].bits) - 1u);
                c |= vx::raster::RepeatChannel(v, ch[i].bits) << (16 - 8 * i);
            }
            return c;
        }
        }
    }

    void Write(uint8_t* p, uint32_t c) const {
        switch (bitmap->bitCount) {
        case 24:
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c >> 16);
            return;
        default: {
            uint32_t raw = 0;
            if (bitmap->view.format != vx::raster::Format::Unknown) {
                raw = vx::raster::PackColor(bitmap->view.format, c);
            } else {
                for (int i = 0; i < 3; ++i)
                    raw |= Narrow((c >> (16 - 8 * i)) & 0xFF, ch[i].bits) << ch[i].shift;
            }
            if (bytes == 2)
                vx::raster::px::Store16(p, raw);
            else
                vx::raster::px::Store32(p, raw);
        }
        }
    }
};

// The colour table entry nearest to colours, remembered for the colours met before in one copy.
class NearestEntry {
  public:
    explicit NearestEntry(const gdi::Bitmap& b) : bitmap_(b) { keys_.fill(0xFFFFFFFFu); }
    uint8_t operator()(uint32_t c) {
        const size_t slot = ((c * 2654435761u) >> 22) & (kSlots - 1);
        if (keys_[slot] == c)
            return values_[slot];
        const int r = int(c >> 16) & 255, g = int(c >> 8) & 255, b = int(c) & 255;
        int best = 0, bestDistance = 0x7FFFFFFF;
        for (int i = 0; i < 256; ++i) {
            const RGBQUAD& q = bitmap_.colors[i];
            const int dr = r - q.rgbRed, dg = g - q.rgbGreen, db = b - q.rgbBlue;
            const int d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        keys_[slot] = c;
        values_[slot] = uint8_t(best);
        return uint8_t(best);
    }

  private:
    static constexpr size_t kSlots = 1024;
    const gdi::Bitmap& bitmap_;
    std::array<uint32_t, kSlots> keys_;
    std::array<uint8_t, kSlots> values_{};
};

bool SameRawLayout(const gdi::Bitmap& a, const gdi::Bitmap& b) {
    if (a.bitCount != b.bitCount)
        return false;
    switch (a.bitCount) {
    case 8:
        return std::equal(std::begin(a.colors), std::end(a.colors), std::begin(b.colors),
                          [](const RGBQUAD& x, const RGBQUAD& y) {
                              return x.rgbRed == y.rgbRed && x.rgbGreen == y.rgbGreen && x.rgbBlue == y.rgbBlue;
                          });
    case 24:
        return true;
    default:
        return std::equal(std::begin(a.masks), std::end(a.masks), std::begin(b.masks));
    }
}

// A section of 16, 24 or 32 bits as the pixel library's view (8 bits are palette indices, which
// the library does not convert).
vx::raster::View ViewOf(const gdi::Bitmap& b) {
    vx::raster::Layout l = vx::raster::layouts::kRgb888;
    if (b.bitCount != 24)
        l = vx::raster::Layout{vx::raster::Layout::Kind::Rgb, uint8_t(b.bitCount / 8), b.masks[0], b.masks[1], b.masks[2], 0};
    return vx::raster::View{b.view.pixels, b.view.pitch, uint32_t(b.view.width), uint32_t(b.view.height), l};
}

// The bitmap selected into a memory device context, when it has pixels.
gdi::Bitmap* SectionOf(HDC dc) {
    const gdi::Dc* d = gdi::FindDc(dc);
    if (!d || !d->memory)
        return nullptr;
    gdi::Bitmap* b = gdi::FindBitmap(d->bitmap);
    return b && b->memory ? b : nullptr;
}

uint8_t* PixelAt(const gdi::Bitmap& b, int32_t x, int32_t y) {
    return b.view.pixels + ptrdiff_t(y) * b.view.pitch + ptrdiff_t(x) * ptrdiff_t(b.bitCount / 8);
}

} // namespace

HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, VOID** bits, HANDLE section, DWORD) {
    if (bits)
        *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS || section || (dc && !gdi::FindDc(dc))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const uint32_t bitCount = h.biBitCount;
    const bool rgb = h.biCompression == BI_RGB;
    const bool fields = h.biCompression == BI_BITFIELDS && (bitCount == 16 || bitCount == 32);
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1 ||
        (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) || !(rgb || fields)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const uint64_t width = uint64_t(h.biWidth);
    const uint64_t height = h.biHeight < 0 ? uint64_t(-int64_t(h.biHeight)) : uint64_t(h.biHeight);
    const uint64_t stride = (width * bitCount + 31) / 32 * 4;
    const uint64_t size = stride * height;
    if (size > 0x7FFFFFFFu) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }

    auto b = std::make_unique<gdi::Bitmap>();
    b->bitCount = bitCount;
    b->width = h.biWidth;
    b->height = h.biHeight;
    b->stride = uint32_t(stride);
    // The colour table or the masks follow the 40 bytes of the header's first fields (inside a
    // larger header, at the same place).
    const uint8_t* after = reinterpret_cast<const uint8_t*>(info) + 40;
    if (bitCount == 8) {
        const uint32_t used = h.biClrUsed == 0 || h.biClrUsed > 256 ? 256 : h.biClrUsed;
        std::memcpy(b->colors, reinterpret_cast<const uint8_t*>(info) + h.biSize, used * sizeof(RGBQUAD));
        b->colorCount = 256;
    } else if (fields) {
        std::memcpy(b->masks, after, sizeof(b->masks));
        Channel c;
        for (uint32_t m : b->masks)
            if (!ChannelOf(m, c)) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
    } else if (bitCount == 16) {
        b->masks[0] = 0x7C00, b->masks[1] = 0x03E0, b->masks[2] = 0x001F;
    } else if (bitCount == 32) {
        b->masks[0] = 0x00FF0000, b->masks[1] = 0x0000FF00, b->masks[2] = 0x000000FF;
    }
    b->memory.reset(new (std::nothrow) uint8_t[size_t(size)]());
    if (!b->memory) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    b->size = size_t(size);
    const bool bottomUp = h.biHeight > 0;
    b->view.pixels = b->memory.get() + (bottomUp ? ptrdiff_t(stride * (height - 1)) : 0);
    b->view.pitch = bottomUp ? -int32_t(stride) : int32_t(stride);
    b->view.width = h.biWidth;
    b->view.height = int32_t(height);
    if (bitCount == 16 || bitCount == 32)
        b->view.format = vx::raster::FormatFromMasks(bitCount, b->masks[0], b->masks[1], b->masks[2], 0);
    if (bits)
        *bits = b->memory.get();
    return static_cast<HBITMAP>(gdi::Add(std::move(b)));
}

UINT WINAPI SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colors) {
    gdi::Bitmap* b = SectionOf(dc);
    if (!b || b->bitCount != 8 || !colors || start >= b->colorCount)
        return 0;
    const UINT n = std::min<UINT>(count, b->colorCount - start);
    std::memcpy(b->colors + start, colors, n * sizeof(RGBQUAD));
    return n;
}

UINT WINAPI GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colors) {
    const gdi::Bitmap* b = SectionOf(dc);
    if (!b || b->bitCount != 8 || !colors || start >= b->colorCount)
        return 0;
    const UINT n = std::min<UINT>(count, b->colorCount - start);
    std::memcpy(colors, b->colors + start, n * sizeof(RGBQUAD));
    return n;
}

// Nothing is batched: every call has drawn when it returns.
BOOL WINAPI GdiFlush() { return TRUE; }

BOOL WINAPI BitBlt(HDC dc, int x, int y, int cx, int cy, HDC srcDc, int x1, int y1, DWORD rop) {
    const gdi::Dc* target = gdi::FindDc(dc);
    const gdi::Dc* origin = gdi::FindDc(srcDc);
    if (rop != SRCCOPY || !target || !origin) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Copies between memory device contexts only: the stand-in draws nothing on windows this way.
    if (!target->memory || !origin->memory) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    gdi::Bitmap* dst = SectionOf(dc);
    const gdi::Bitmap* src = SectionOf(srcDc);
    if (!dst || !src || cx <= 0 || cy <= 0)
        return TRUE; // the stock bitmap or an empty rectangle: nothing to draw
    // Cut the rectangle to both bitmaps.
    int64_t left = x, top = y, right = int64_t(x) + cx, bottom = int64_t(y) + cy;
    const int64_t dx = int64_t(x1) - x, dy = int64_t(y1) - y; // source = destination + (dx, dy)
    left = std::max({left, int64_t(0), -dx});
    top = std::max({top, int64_t(0), -dy});
    right = std::min({right, int64_t(dst->view.width), int64_t(src->view.width) - dx});
    bottom = std::min({bottom, int64_t(dst->view.height), int64_t(src->view.height) - dy});
    if (left >= right || top >= bottom)
        return TRUE;
    const int32_t w = int32_t(right - left);

    if (SameRawLayout(*src, *dst)) {
        // Rows of the pixel library's copy loop, which keeps overlapping rectangles of one bitmap
        // intact by its row order (and never meets memmove's slow aliasing case, raster/Copy.h).
        vx::raster::CopyRows(PixelAt(*dst, int32_t(left), int32_t(top)), dst->view.pitch,
                             PixelAt(*src, int32_t(left + dx), int32_t(top + dy)), src->view.pitch,
                             size_t(w) * (dst->bitCount / 8), size_t(bottom - top));
        return TRUE;
    }
    // Conversions between colour masks go through the pixel library with GDI's channel rule; a
    // converting copy within one bitmap cannot happen (one bitmap, one layout), and different
    // bitmaps never share memory.
    if (src->bitCount != 8 && dst->bitCount != 8) {
        const vx::raster::View to = ViewOf(*dst), from = ViewOf(*src);
        vx::raster::Conversion conversion;
        if (vx::raster::MakeConversion(from.layout, to.layout, conversion, vx::raster::ChannelRule::Repeat)) {
            const vx::raster::Rect r{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
            const vx::raster::Rect s{int32_t(left + dx), int32_t(top + dy), int32_t(right + dx), int32_t(bottom + dy)};
            vx::raster::Copy(to, r, r, from, s, vx::raster::Key{}, &conversion);
            return TRUE;
        }
    }
    const Codec from(*src), to(*dst);
    const uint32_t fromBytes = src->bitCount / 8, toBytes = dst->bitCount / 8;
    NearestEntry* nearest = nullptr;
    std::unique_ptr<NearestEntry> nearestStore;
    if (dst->bitCount == 8) {
        nearestStore = std::make_unique<NearestEntry>(*dst);
        nearest = nearestStore.get();
    }
    for (int64_t row = top; row < bottom; ++row) {
        const uint8_t* s = PixelAt(*src, int32_t(left + dx), int32_t(row + dy));
        uint8_t* d = PixelAt(*dst, int32_t(left), int32_t(row));
        for (int32_t i = 0; i < w; ++i, s += fromBytes, d += toBytes) {
            const uint32_t c = from.Read(s);
            if (nearest)
                *d = (*nearest)(c);
            else
                to.Write(d, c);
        }
    }
    return TRUE;
}
