// The bitmap class: DIB sections in a memory device context, plain memory, views, the palette
// gradient, copies and the BMP file.
#include "bitmap/FastDIB.h"

#include "bitmap/FConvertEx.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

// A width of 0 gives a loss of 8, which shifts a whole byte away, so a channel the layout lacks
// contributes nothing under (c >> loss) << shift.
uint8_t LossOf(uint8_t bits) {
    return bits <= 7 ? uint8_t(8 - bits) : 0;
}

// The default channel widths of a depth: 16 bits 5-5-5, 24 and 32 bits 8-8-8.
void DefaultBits(int32_t bpp, uint8_t& r, uint8_t& g, uint8_t& b) {
    if (bpp == 16)
        r = 5, g = 5, b = 5;
    else if (bpp == 24 || bpp == 32)
        r = 8, g = 8, b = 8;
    else
        r = g = b = 0;
}

// Bytes of one padded row, or 0 when the size is not one a bitmap can have.
uint32_t PaddedStride(int32_t width, int32_t height, int32_t bpp) {
    // A negative height is a valid top-down bitmap, so only a height of 0 is refused; the width
    // must be positive.
    if (width <= 0 || height == 0 || (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)) return 0;
    // Rounds the row up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 =
    // 4 words, so 16 bytes with one byte of padding.
    const uint64_t stride = (uint64_t(width) * uint64_t(bpp) + 31) / 32 * 4;
    // Widened before the negation, because the lowest 32-bit height has no positive counterpart in
    // 32 bits.
    const uint64_t rows = height < 0 ? uint64_t(-int64_t(height)) : uint64_t(height);
    if (stride * rows > 0xFFFFFFFFu) return 0;
    return uint32_t(stride);
}

void PutLE(uint8_t* p, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// WriteFile can succeed with fewer bytes than asked, so a short write counts as a failure too.
bool WriteAll(HANDLE file, const void* data, uint32_t bytes) {
    DWORD written = 0;
    return WriteFile(file, data, bytes, &written, nullptr) && written == bytes;
}

void AppendHex(std::string& text, uint32_t v) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // Starts at the top four bits and keeps leading zeros, so each number takes exactly eight
    // digits.
    for (int shift = 28; shift >= 0; shift -= 4)
        text += kDigits[(v >> shift) & 0xF];
}

// Creates a new temporary file beside fileName and puts its name in `name`. The name is the
// process's own (its id, a count and the counter's low bits) and the file is created exclusively,
// so it is never a file that was there before, nor one reached through a link someone planted at
// that name; a name that is taken is passed over for the next one.
HANDLE CreateTemporaryBeside(const char* fileName, std::string& name) {
    static uint32_t count = 0;
    for (int attempt = 0; attempt < 16; ++attempt) {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        name = fileName;
        name += '.';
        AppendHex(name, GetCurrentProcessId());
        name += '-';
        // Shifting the counter left by 8 leaves the low byte to count alone, so successive
        // attempts differ in their last two digits even when the counter has not moved.
        AppendHex(name, ++count ^ (uint32_t(now.QuadPart) << 8));
        name += ".tmp";
        HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        const DWORD error = GetLastError();
        // Only a taken name is worth another try; an error such as a missing directory would come
        // back for the next name as well.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    name.clear();
    return INVALID_HANDLE_VALUE;
}

} // namespace

// Derives each dependent layout field from its arguments, so the fields agree only as long as
// changes go through here. For 5-6-5 the shifts come out as red 11, green 5, blue 0 and the masks
// as 0xF800, 0x07E0, 0x001F. All-zero arguments describe the empty bitmap.
void TFastDIB::SetLayout(int32_t width, int32_t height, int32_t bpp, int32_t stride, uint8_t redBits,
                         uint8_t greenBits, uint8_t blueBits) {
    Width = width;
    Height = height;
    // The negation cannot overflow: PaddedStride refuses the lowest height, since even 4-byte rows
    // would then exceed 32 bits, and Wrap accepts only positive heights.
    AbsHeight = height < 0 ? -height : height;
    Bpp = bpp;
    Stride = stride;
    Gap = stride - (bpp / 8) * width;
    Size = uint32_t(uint64_t(uint32_t(stride)) * uint32_t(AbsHeight));
    RedBits = redBits, GreenBits = greenBits, BlueBits = blueBits;
    BlueShift = 0;
    GreenShift = blueBits;
    RedShift = uint8_t(blueBits + greenBits);
    RedLoss = LossOf(redBits), GreenLoss = LossOf(greenBits), BlueLoss = LossOf(blueBits);
    auto maskOf = [](uint8_t bits, uint8_t shift) {
        // The 64-bit shift keeps a channel as wide as 32 bits defined; 5 bits at shift 11 give 31
        // << 11 = 0xF800.
        return bits == 0 ? 0u : uint32_t(((uint64_t(1) << bits) - 1) << shift);
    };
    RedMask = maskOf(redBits, RedShift);
    GreenMask = maskOf(greenBits, GreenShift);
    BlueMask = maskOf(blueBits, BlueShift);
}

// Drops the pixels but keeps the device context, font and palette for the next size. A view has
// neither a section nor owned memory, so its pointer is merely forgotten.
void TFastDIB::ReleasePixels() {
    if (Handle) {
        // GDI does not delete a bitmap while it is selected into a device context, so the original
        // one goes back in first.
        if (DC) SelectObject(DC, OldBitmap);
        DeleteObject(Handle);
        Handle = nullptr;
    } else if (OwnsMemory) {
        delete[] Bits;
    }
    Bits = nullptr;
    OwnsMemory = false;
    SetLayout(0, 0, 0, 0, 0, 0, 0);
}

// Works in a fixed order: settle the channel widths, keep the present memory if it already fits,
// otherwise release it and build anew. A failure after the release leaves the bitmap empty, though
// a device context made earlier stays.
bool TFastDIB::Allocate(int32_t width, int32_t height, int32_t bpp, uint8_t redBits, uint8_t greenBits,
                        uint8_t blueBits, bool section) {
    // The defaults apply only when all three widths are 0. For other depths the given widths are
    // overwritten, so the comparison below sees the values SetLayout would store.
    if (bpp == 16 || bpp == 32) {
        if (redBits == 0 && greenBits == 0 && blueBits == 0) DefaultBits(bpp, redBits, greenBits, blueBits);
    } else {
        DefaultBits(bpp, redBits, greenBits, blueBits);
    }
    const uint32_t stride = PaddedStride(width, height, bpp);
    // The signed height is compared, so a change between bottom-up and top-down reallocates. A
    // view fails the last condition and its foreign memory is not reused. Kept memory also keeps
    // its pixels, while new plain memory starts zeroed.
    const bool keep = stride != 0 && Bits && width == Width && height == Height && bpp == Bpp &&
                      redBits == RedBits && greenBits == GreenBits && blueBits == BlueBits &&
                      section == (Handle != nullptr) && (section || OwnsMemory);
    if (keep) return true;
    ReleasePixels();
    if (stride == 0 || redBits + greenBits + blueBits > bpp) return false;

    if (!section) {
        const uint64_t size = uint64_t(stride) * uint64_t(height < 0 ? -int64_t(height) : height);
        // The trailing parentheses zero the memory, and nothrow turns exhaustion into a null
        // pointer and a false return instead of an exception.
        Bits = new (std::nothrow) uint8_t[size_t(size)]();
        if (!Bits) return false;
        OwnsMemory = true;
        SetLayout(width, height, bpp, int32_t(stride), redBits, greenBits, blueBits);
        return true;
    }

    if (!DC) {
        DC = CreateCompatibleDC(nullptr);
        if (!DC) return false;
        if (Font) SelectObject(DC, Font);
    }
    // CreateDIBSection expects the palette or the three masks directly behind the header, so both
    // share this one block with room for 256 entries.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[256];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = WORD(bpp);
    info.header.biCompression = BI_RGB;
    if (bpp == 8) {
        info.header.biClrUsed = 256;
        // The section starts with the palette already held, so colours set before sizing take
        // effect without UpdateColors.
        std::memcpy(info.colors, Colors, sizeof(Colors));
    } else if (!(bpp == 16 && redBits == 5 && greenBits == 5 && blueBits == 5) &&
               !(bpp == 32 && redBits == 8 && greenBits == 8 && blueBits == 8) && bpp != 24) {
        // Uncompressed 16 and 32 bits mean 5-5-5 and 8-8-8 to GDI; other widths, such as the 5-6-5
        // that CopyTo asks for, have to be spelled out as masks.
        info.header.biCompression = BI_BITFIELDS;
        const uint32_t blue = (1u << blueBits) - 1u, green = ((1u << greenBits) - 1u) << blueBits,
                       red = ((1u << redBits) - 1u) << (blueBits + greenBits);
        // GDI reads the masks in the order red, green, blue, the reverse of their position in the
        // pixel.
        const uint32_t masks[3] = {red, green, blue};
        std::memcpy(info.colors, masks, sizeof(masks));
    }
    void* bits = nullptr;
    HBITMAP dib =
        CreateDIBSection(DC, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib || !bits) {
        if (dib) DeleteObject(dib);
        return false;
    }
    HGDIOBJ old = SelectObject(DC, dib);
    if (!old) {
        DeleteObject(dib);
        return false;
    }
    // Only the first selection returns the device context's own bitmap worth remembering;
    // ReleasePixels puts it back before each later section, and Free forgets it.
    if (!OldBitmap) OldBitmap = static_cast<HBITMAP>(old);
    Handle = dib;
    Bits = static_cast<uint8_t*>(bits);
    SetLayout(width, height, bpp, int32_t(stride), redBits, greenBits, blueBits);
    return true;
}

bool TFastDIB::SetSize(int32_t width, int32_t height, int32_t bpp) {
    return Allocate(width, height, bpp, 0, 0, 0, true);
}

bool TFastDIB::SetSizeMemory(int32_t width, int32_t height, int32_t bpp, uint8_t redBits, uint8_t greenBits,
                             uint8_t blueBits) {
    return Allocate(width, height, bpp, redBits, greenBits, blueBits, false);
}

// The gradient: n = last - first (at least 1), H = stops - 1, step = H * 65536 / n, p from 0 by
// step. Entry i lies between stop k = p >> 16 and the next (c0, c1) at weight f = p & 0xFFFF of
// c1: an entry closer than half a step to a stop takes that stop exactly, the others mix the
// channels as (c0 * (65536 - f) + c1 * f) >> 16. Entry last is the last c1.
void TFastDIB::FillColors(int32_t first, int32_t last, const uint32_t* stops, int32_t stopCount) {
    if (!stops || stopCount <= 0) return;
    first = std::clamp(first, 0, 255);
    last = std::clamp(last, 0, 255);
    if (last < first) return;
    const int32_t n = std::max(last - first, 1);
    const int32_t h = stopCount - 1;
    // The step is 16.16 fixed point. With entries 0 to 4 and three stops it is 2 * 65536 / 4 =
    // 32768: entry 1 mixes stops 0 and 1 equally, and entry 2 lands on stop 1 exactly.
    const int64_t step = int64_t(h) * 65536 / n;
    int64_t p = 0;
    // Preset for first == last, where the loop does not run and the single entry takes the last
    // stop.
    uint32_t c1 = stops[h];
    for (int32_t i = first; i < last; ++i, p += step) {
        const int32_t k = std::min(int32_t(p >> 16), h);
        const int64_t f = p & 0xFFFF;
        const uint32_t c0 = stops[k];
        c1 = stops[std::min(k + 1, h)];
        const int64_t w0 = 65536 - f, w1 = f;
        uint32_t entry;
        if (w0 < step - w0) {
            entry = c1;
        } else if (w1 < step - w1) {
            entry = c0;
        } else {
            entry = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const int64_t a = (c0 >> shift) & 0xFF, b = (c1 >> shift) & 0xFF;
                // The two weights add up to 65536, so a mixed channel cannot exceed the larger of
                // its inputs. The reserved byte is mixed like the colours.
                entry |= uint32_t(((a * w0 + b * w1) >> 16) & 0xFF) << shift;
            }
        }
        SetColor(i, entry);
    }
    SetColor(last, c1);
    UpdateColors();
}

// Changes only the table in this object; a DIB section shows the new colour after UpdateColors. An
// index outside 0 to 255 is ignored.
void TFastDIB::SetColor(int32_t index, uint32_t entry) {
    if (index < 0 || index > 255) return;
    RGBQUAD& q = Colors[index];
    q.rgbBlue = uint8_t(entry);
    q.rgbGreen = uint8_t(entry >> 8);
    q.rgbRed = uint8_t(entry >> 16);
    q.rgbReserved = uint8_t(entry >> 24);
}

void TFastDIB::UpdateColors() {
    if (DC && Handle && Bpp == 8) SetDIBColorTable(DC, 0, 256, Colors);
}

void TFastDIB::Clear(uint32_t value) {
    if (!Bits) return;
    // GDI batches its drawing, so pending calls must finish first or they could land on top of the
    // fill.
    if (DC) GdiFlush();
    const int bytes = Bpp / 8;
    uint8_t pattern[4];
    // Repeats the pixel's low bytes through four bytes: a 16-bit 0x1234 becomes 34 12 34 12.
    for (int i = 0; i < 4; ++i)
        pattern[i] = uint8_t(value >> (8 * (i % bytes)));
    if (bytes == 1 || (bytes != 3 && (Stride % 4) == 0)) {
        // Rows of whole pixels and padding of whole pattern repeats: one pass over the memory.
        if (bytes == 1) {
            std::memset(Bits, pattern[0], Size);
            return;
        }
        for (uint32_t i = 0; i + 4 <= Size; i += 4)
            std::memcpy(Bits + i, pattern, 4);
        return;
    }
    // 24 bits (and views whose rows are not whole repeats): every row starts with a whole pixel;
    // the padding continues the pattern.
    for (int32_t y = 0; y < AbsHeight; ++y) {
        uint8_t* row = Row(y);
        for (int32_t i = 0; i < Stride; ++i)
            row[i] = uint8_t(value >> (8 * (i % bytes)));
    }
}

// Swaps rows from both ends inwards, so the middle row of an odd height stays put. Whole strides
// move, padding included, while Height keeps its sign.
void TFastDIB::FlipVertical() {
    if (!Bits || AbsHeight < 2) return;
    if (DC) GdiFlush();
    uint8_t chunk[512];
    for (int32_t top = 0, bottom = AbsHeight - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = Row(top);
        uint8_t* b = Row(bottom);
        // Swaps in pieces through a fixed stack buffer, so no row length needs an allocation: a
        // stride of 1300 goes as 512, 512 and 276 bytes.
        for (int32_t done = 0; done < Stride;) {
            const size_t n = std::min<size_t>(sizeof(chunk), size_t(Stride - done));
            std::memcpy(chunk, a + done, n);
            std::memcpy(a + done, b + done, n);
            std::memcpy(b + done, chunk, n);
            done += int32_t(n);
        }
    }
}

bool TFastDIB::SetFont(HFONT font) {
    if (!DC) {
        if (font) DeleteObject(font);
        return false;
    }
    // Without this test, setting the same font again would delete the handle that is still in use.
    if (font == Font) return true;
    // The new font is selected before the old one is deleted, because a font should not be deleted
    // while a device context holds it.
    SelectObject(DC, font);
    if (Font) DeleteObject(Font);
    Font = font;
    return true;
}

bool TFastDIB::DrawTextAt(int32_t x, int32_t y, const char* text, int32_t length, COLORREF textColor,
                          bool transparent, COLORREF backColor) {
    if (!DC || !text || length < 0) return false;
    // Colours and mode are set for each call, so nothing carries over from earlier text. GDI uses
    // the background colour only in opaque mode.
    SetTextColor(DC, textColor);
    SetBkMode(DC, transparent ? TRANSPARENT : OPAQUE);
    SetBkColor(DC, backColor);
    return TextOutA(DC, x, y, text, length) != FALSE;
}

bool TFastDIB::CopyTo(TFastDIB& dest, bool copyPixels, int32_t bpp, bool grey) const {
    if (&dest == this || !Bits) return false;
    const int32_t depth = bpp == -1 ? Bpp : bpp;
    // A destination that already has the size and depth keeps its own channel widths; only one
    // that is resized here gets 5-6-5 at 16 bits.
    if (dest.Width != Width || dest.Height != Height || dest.Bpp != depth || !dest.Bits) {
        const bool r565 = depth == 16;
        if (!dest.Allocate(Width, Height, depth, r565 ? 5 : 0, r565 ? 6 : 0, r565 ? 5 : 0, DC != nullptr))
            return false;
    }
    if (depth <= 8) {
        if (grey) {
            const uint32_t stops[2] = {PaletteEntry(0, 0, 0), PaletteEntry(255, 255, 255)};
            dest.FillColors(0, 255, stops, 2);
        } else if (depth == Bpp) {
            std::memcpy(dest.Colors, Colors, sizeof(Colors));
            dest.UpdateColors();
        }
    }
    if (!copyPixels) return true;
    if (DC) GdiFlush();
    // At equal depth the green width tells 5-5-5 from 5-6-5, so such a pair goes through a
    // conversion instead of a raw copy.
    if (depth == Bpp && dest.GreenBits == GreenBits) {
        const size_t rowBytes = size_t(Width) * size_t(Bpp / 8);
        // Equal strides allow one block copy, padding included; otherwise only the pixel bytes of
        // each row are copied, leaving the destination's padding alone.
        if (Stride == dest.Stride && Gap == dest.Gap) {
            std::memcpy(dest.Bits, Bits, Size);
        } else {
            for (int32_t y = 0; y < AbsHeight; ++y)
                std::memcpy(dest.Row(y), Row(y), rowBytes);
        }
    } else if (DC && dest.DC) {
        BitBlt(dest.DC, 0, 0, Width, AbsHeight, DC, 0, 0, SRCCOPY);
        // Completes the blit before returning, so a caller can read dest.Bits directly.
        GdiFlush();
    } else {
        ConvertBitmap(*this, dest);
    }
    return true;
}

bool TFastDIB::MakeCopy(const TFastDIB& source, bool copyPixels, int32_t bpp, bool grey) {
    // Emptying comes first, so passing the bitmap itself as source loses its content and returns
    // false.
    Free();
    return source.CopyTo(*this, copyPixels, bpp, grey);
}

void TFastDIB::Wrap(void* pointer, int32_t stride, int32_t width, int32_t height, int32_t bpp,
                    uint8_t redBits, uint8_t greenBits, uint8_t blueBits) {
    // Runs before the arguments are checked, so refused ones leave an empty bitmap. It also clears
    // the palette, which an 8-bit view must be given afterwards. The wrapped memory has to outlive
    // the view.
    Free();
    if (!pointer || width <= 0 || height <= 0 || (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)) return;
    Bits = static_cast<uint8_t*>(pointer);
    SetLayout(width, height, bpp, stride, std::min<uint8_t>(redBits, 8), std::min<uint8_t>(greenBits, 8),
              std::min<uint8_t>(blueBits, 8));
}

bool TFastDIB::SaveToFile(const char* fileName) const {
    if (!Bits || !fileName || !*fileName) return false;
    if (DC) GdiFlush();
    // 8 bits carry their palette; 16 and 32 bits other than 5-5-5 and 8-8-8 their masks.
    const bool palette = Bpp == 8;
    const bool fields = (Bpp == 16 && !(RedBits == 5 && GreenBits == 5 && BlueBits == 5)) ||
                        (Bpp == 32 && !(RedBits == 8 && GreenBits == 8 && BlueBits == 8));
    const uint32_t extra = palette ? 1024 : fields ? 12 : 0;
    // 14 bytes of file header and 40 of info header, then the extra part: pixels begin at 1078
    // with a palette, 66 with masks and 54 otherwise.
    const uint32_t offset = 54 + extra;
    const uint32_t imageSize = Size;
    uint8_t fileHeader[14] = {'B', 'M'};
    PutLE(fileHeader + 2, offset + imageSize, 4);
    PutLE(fileHeader + 10, offset, 4);
    // Fields not set below stay 0; a colour count of 0 means the full 256 entries at 8 bits.
    uint8_t info[40 + 1024] = {};
    PutLE(info + 0, 40, 4);
    PutLE(info + 4, uint32_t(Width), 4);
    // A negative height is stored as its two's complement, which marks the file as top-down, so
    // the rows can be written in memory order.
    PutLE(info + 8, uint32_t(Height), 4);
    PutLE(info + 12, 1, 2);
    PutLE(info + 14, uint32_t(Bpp), 2);
    PutLE(info + 16, fields ? BI_BITFIELDS : BI_RGB, 4);
    PutLE(info + 20, imageSize, 4);
    if (palette)
        std::memcpy(info + 40, Colors, 1024);
    else if (fields) {
        PutLE(info + 40, RedMask, 4);
        PutLE(info + 44, GreenMask, 4);
        PutLE(info + 48, BlueMask, 4);
    }

    std::string temporary;
    HANDLE file = CreateTemporaryBeside(fileName, temporary);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = WriteAll(file, fileHeader, sizeof(fileHeader)) && WriteAll(file, info, 40 + extra);
    if (ok) ok = WriteAll(file, Bits, imageSize);
    // CloseHandle stands first so that the file is closed even after a failed write; it was opened
    // without sharing and must be closed before it can be renamed or deleted.
    ok = CloseHandle(file) && ok;
    if (ok) ok = MoveFileExA(temporary.c_str(), fileName, MOVEFILE_REPLACE_EXISTING);
    if (!ok) DeleteFileA(temporary.c_str());
    return ok;
}

// The pixels go first, while the device context is still there to deselect the section, and the
// font goes after the context that held it. Each step tests its handle, so a second call does
// nothing harmful.
void TFastDIB::Free() {
    ReleasePixels();
    if (DC) {
        DeleteDC(DC);
        DC = nullptr;
    }
    if (Font) {
        DeleteObject(Font);
        Font = nullptr;
    }
    OldBitmap = nullptr;
    std::memset(Colors, 0, sizeof(Colors));
}
