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
#include "platform/win32/GdiObjects.h"

#include <algorithm>
#include <cstring>
#include <new>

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

// The bitmap selected into a memory device context, when it has pixels.
gdi::Bitmap* SectionOf(HDC dc) {
    const gdi::Dc* d = gdi::FindDc(dc);
    if (!d || !d->memory)
        return nullptr;
    gdi::Bitmap* b = gdi::FindBitmap(d->bitmap);
    return b && b->memory ? b : nullptr;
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
    b->view.width = uint32_t(h.biWidth);
    b->view.height = uint32_t(height);
    b->view.layout = bitCount == 8    ? vx::raster::layouts::kIndex8
                     : bitCount == 24 ? vx::raster::layouts::kRgb888
                                      : vx::raster::Layout{vx::raster::Layout::Kind::Rgb, uint8_t(bitCount / 8),
                                                           b->masks[0], b->masks[1], b->masks[2], 0};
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
    const vx::raster::Rect r{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
    const vx::raster::Rect s{int32_t(left + dx), int32_t(top + dy), int32_t(right + dx), int32_t(bottom + dy)};
    if (SameRawLayout(*src, *dst)) {
        // A copy of rows, which keeps overlapping rectangles of one bitmap intact by its row order.
        vx::raster::Copy(dst->view, r, r, src->view, s, vx::raster::Key{});
        return TRUE;
    }
    // Conversions go through the pixel library with GDI's channel rule, through the colour tables
    // of 8-bit sections; a converting copy within one bitmap cannot happen (one bitmap, one
    // layout), and different bitmaps never share memory.
    const vx::raster::Palette from = src->PaletteOf(), to = dst->PaletteOf();
    vx::raster::Conversion conversion;
    if (vx::raster::MakeConversion(src->view.layout, dst->view.layout, conversion, vx::raster::ChannelRule::Repeat,
                                   &from, &to))
        vx::raster::Copy(dst->view, r, r, src->view, s, vx::raster::Key{}, &conversion);
    return TRUE;
}
