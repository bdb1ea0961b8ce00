// The one table of GDI objects of the stand-in: device contexts (of windows, the screen and memory),
// bitmaps (DIB sections) and fonts, each behind a handle. A handle names one live object of one
// kind; a handle of another kind, or of a deleted object, finds nothing. Private to platform/win32/
// and the test controls.
#pragma once

#include "platform/Win32.h"
#include "platform/raster/Blit.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vx::win::gdi {

enum class Kind : uint8_t { Dc, Bitmap, Font };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    const Kind kind;
    int selections = 0; // device contexts it is selected into (a bitmap: at most one)
};

// A DIB section, or the one-pixel monochrome stock bitmap every memory device context starts with
// (bitCount 1, no pixels).
struct Bitmap final : Object {
    Bitmap() : Object(Kind::Bitmap) {}
    std::unique_ptr<uint8_t[]> memory; // zero-filled, rows padded to 4 bytes
    size_t size = 0;
    uint32_t bitCount = 0;
    int32_t width = 0;
    int32_t height = 0;  // as created: positive bottom-up, negative top-down
    uint32_t stride = 0; // bytes of one stored row
    // The pixels as GDI addresses them, row 0 at the top: for a bottom-up section the pointer is the
    // last stored row and the pitch is negative. The layout: palette indices for 8 bits, R8G8B8 for
    // 24, the masks for 16 and 32.
    raster::View view;
    uint32_t masks[3] = {}; // red, green, blue of 16 and 32 bits
    RGBQUAD colors[256] = {};
    uint32_t colorCount = 0; // entries of the colour table (8 bits: 256)

    // The colour table as the pixel library reads it (RGBQUAD is its entry's layout).
    raster::Palette PaletteOf() const {
        static_assert(sizeof(RGBQUAD) == 4 && offsetof(RGBQUAD, rgbBlue) == 0 && offsetof(RGBQUAD, rgbRed) == 2);
        return raster::Palette{reinterpret_cast<const uint8_t*>(colors), colorCount};
    }
};

// A font. What it holds beyond its kind belongs to the text stand-in, which derives its own record.
struct Font : Object {
    Font() : Object(Kind::Font) {}
};

} // namespace vx::win::gdi
namespace vx::font {
class Face;
}
namespace vx::win::gdi {

// The text stand-in's font: the description it was made from and the face the font seam found.
struct TextFont final : Font {
    TextFont() = default;
    ~TextFont() override;
    LOGFONTA logFont{};
    font::Face* face = nullptr;
};
// The font every device context starts with (never deleted, not counted as live).
HGDIOBJ StockFont();
TextFont* StockFontObject();

struct Dc final : Object {
    Dc() : Object(Kind::Dc) {}
    bool memory = false; // CreateCompatibleDC; otherwise a window's or the screen's (GetDC)
    HWND window = nullptr;
    HGDIOBJ bitmap = nullptr; // memory DCs: the selected bitmap (the stock one at first)
    HGDIOBJ font = StockFont(); // the selected font
    COLORREF textColor = 0x000000;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
};

// Adds the object and returns its new handle.
HGDIOBJ Add(std::unique_ptr<Object> object);
// The live object of that kind behind the handle, or null.
Object* Find(HGDIOBJ handle);
template <class T> T* FindAs(HGDIOBJ handle, Kind kind) {
    Object* o = Find(handle);
    return o && o->kind == kind ? static_cast<T*>(o) : nullptr;
}
inline Dc* FindDc(HDC dc) { return FindAs<Dc>(dc, Kind::Dc); }
inline Bitmap* FindBitmap(HGDIOBJ h) { return FindAs<Bitmap>(h, Kind::Bitmap); }
// Removes and destroys the object; false when the handle names none.
bool Remove(HGDIOBJ handle);

// The stock one-pixel bitmap of new memory device contexts: never deleted, not counted as live.
HGDIOBJ StockBitmap();
// The stock bitmap or the stock font.
bool IsStock(HGDIOBJ handle);

// Objects alive now, stock objects left out; all of them or those of one kind.
int LiveCount();
int LiveCount(Kind kind);

} // namespace vx::win::gdi
