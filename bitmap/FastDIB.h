// TFastDIB: the in-memory bitmap of the system. Either a GDI DIB section selected into a memory
// device context of its own (what GDI can draw on and text is drawn into), or plain memory, or a
// view over memory someone else owns (a locked surface). Rows are padded to 4 bytes in the first
// two; row i begins at Bits + i * Stride in all three.
//
// 16- and 32-bit layouts: blue at bit 0, green directly above blue, red directly above green; a
// channel's loss is 8 minus its bit count when the count is 7 or less, else 0.
#pragma once

#include "platform/Win32.h"

#include <cstdint>

// blue + green * 2^8 + red * 2^16 + alpha * 2^24: a palette entry in memory order blue, green, red,
// reserved.
inline uint32_t PaletteEntry(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 0) {
    return uint32_t(blue) | (uint32_t(green) << 8) | (uint32_t(red) << 16) | (uint32_t(alpha) << 24);
}

class TFastDIB {
  public:
    // Layout (all 0 while the bitmap is empty).
    int32_t Width = 0;
    int32_t Height = 0; // as sized: positive stores the GDI image bottom-up (first row in memory
                        // is the bottom one), negative top-down
    int32_t AbsHeight = 0;
    int32_t Bpp = 0;    // 8, 16, 24 or 32
    int32_t Stride = 0; // bytes from one row to the next
    int32_t Gap = 0;    // Stride minus the bytes of one row's pixels
    uint32_t Size = 0;  // Stride * AbsHeight
    uint8_t* Bits = nullptr;
    uint8_t RedBits = 0, GreenBits = 0, BlueBits = 0;
    uint8_t RedShift = 0, GreenShift = 0, BlueShift = 0;
    uint8_t RedLoss = 0, GreenLoss = 0, BlueLoss = 0;
    uint32_t RedMask = 0, GreenMask = 0, BlueMask = 0; // in place
    RGBQUAD Colors[256] = {};                          // the palette of 8-bit bitmaps

    // GDI side: the memory device context (null for plain memory and views), the DIB section and
    // the font selected into the device context, which the bitmap owns.
    HDC DC = nullptr;
    HBITMAP Handle = nullptr;
    HFONT Font = nullptr;
    bool OwnsMemory = false;

    TFastDIB() = default;
    TFastDIB(const TFastDIB&) = delete;
    TFastDIB& operator=(const TFastDIB&) = delete;
    ~TFastDIB() { Free(); }

    // A DIB section of that size in the bitmap's own memory device context (made on first use and
    // kept, with its font, across sizes). 16 bits are 5-5-5, 24 and 32 bits 8-8-8. The same size,
    // depth and layout again keep the memory. A width or height of 0, a depth other than 8, 16, 24
    // or 32, or a size whose stride times height does not fit 32 bits leave the bitmap empty (its
    // pixels released) and return false.
    bool SetSize(int32_t width, int32_t height, int32_t bpp);
    // The same in plain memory (no device context), with the given 16- or 32-bit channel widths
    // (0: the defaults above).
    bool SetSizeMemory(int32_t width, int32_t height, int32_t bpp, uint8_t redBits = 0, uint8_t greenBits = 0,
                       uint8_t blueBits = 0);

    // Palette entries first to last as a gradient over the colour stops (PaletteEntry values),
    // then handed to the device context. See the .cpp for the rule.
    void FillColors(int32_t first, int32_t last, const uint32_t* stops, int32_t stopCount);
    void SetColor(int32_t index, uint32_t entry);
    // Hands the palette to the DIB section (after direct changes to Colors).
    void UpdateColors();

    // Every pixel, row padding included, set to the raw value.
    void Clear(uint32_t value);

    // Rows reversed in place.
    void FlipVertical();

    // Selects the font into the device context and owns it from now on; the font held before is
    // deleted. Without a device context the font is deleted at once and false returned.
    bool SetFont(HFONT font);

    // Draws text with the bitmap's font at (x, y) through GDI: colour `textColor` (0x00BBGGRR, as
    // GDI's COLORREF), on a transparent background or an opaque one of `backColor`. False without
    // a device context or when GDI refuses the text.
    bool DrawTextAt(int32_t x, int32_t y, const char* text, int32_t length, COLORREF textColor,
                    bool transparent, COLORREF backColor);

    // Makes dest the source's copy: dest takes the source's width and height and the depth bpp
    // (-1: the source's; 16 bits as 5-6-5) unless it has them already (a DIB section when the
    // source has a device context, plain memory otherwise). At 8 bits its palette becomes the
    // black-to-white gradient with grey, else the source's when the depths are equal. With
    // copyPixels the pixels follow: the memory is copied for equal depths and green widths, else
    // the source is drawn onto dest (through GDI when both have device contexts, by the conversions
    // of FConvertEx otherwise). False when dest could not be sized.
    bool CopyTo(TFastDIB& dest, bool copyPixels, int32_t bpp = -1, bool grey = false) const;
    // This bitmap, emptied first, becomes a copy of source as CopyTo makes it.
    bool MakeCopy(const TFastDIB& source, bool copyPixels, int32_t bpp = -1, bool grey = false);

    // A view over foreign memory: row i at pointer + i * stride; no device context, nothing owned.
    void Wrap(void* pointer, int32_t stride, int32_t width, int32_t height, int32_t bpp, uint8_t redBits,
              uint8_t greenBits, uint8_t blueBits);

    // Writes the bitmap as a Windows BMP file. The file appears whole or not at all: the bytes go to
    // a new temporary file of its own beside it first (fileName + "." + a unique part + ".tmp",
    // created exclusively, so never through a link planted there), which replaces fileName only once
    // every byte was written (a failure removes it and leaves an old file as it was). False when
    // nothing was saved.
    bool SaveToFile(const char* fileName) const;

    // Releases the device context, the DIB section, the font and owned memory; the bitmap is empty.
    void Free();

    bool Empty() const { return Bits == nullptr; }
    uint8_t* Row(int32_t i) const { return Bits + static_cast<ptrdiff_t>(i) * Stride; }

  private:
    bool Allocate(int32_t width, int32_t height, int32_t bpp, uint8_t redBits, uint8_t greenBits,
                  uint8_t blueBits, bool section);
    void ReleasePixels();
    void SetLayout(int32_t width, int32_t height, int32_t bpp, int32_t stride, uint8_t redBits,
                   uint8_t greenBits, uint8_t blueBits);
    HBITMAP OldBitmap = nullptr; // what the device context held before the first DIB section
};
