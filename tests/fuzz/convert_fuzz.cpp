// The bitmap conversions over arbitrary depths, channel widths, sizes and pixels: ConvertBitmap and
// the two alpha conversions between views of guarded memory, and UploadBitmapAlpha into surfaces of
// every format of the table. Besides crashes and sanitizer reports: nothing is written outside the
// destination's rows, and the sources are never written.
#include "bitmap/DDrawFDIB.h"
#include "bitmap/FConvertEx.h"
#include "bitmap/FastDIB.h"
#include "dx/DX7_Utils.h"
#include "dx/DX_ComRef.h"
#include "tests/fuzz/FuzzInput.h"

#include <vector>

namespace {

constexpr size_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;

// A bitmap over its own memory with guard bytes before and after the rows.
struct Guarded {
    std::vector<uint8_t> bytes;
    TFastDIB dib;
    size_t rowsBytes = 0;

    void Make(vxfuzz::Input& in, bool fillFromInput) {
        static constexpr int32_t depths[] = {8, 16, 24, 32};
        const int32_t bpp = depths[in.Pick(4)];
        const int32_t w = int32_t(in.Pick(40)), h = int32_t(in.Pick(40));
        uint8_t r = 0, g = 0, b = 0;
        if (bpp == 16) {
            static constexpr uint8_t greens[] = {5, 6};
            r = 5, g = greens[in.Pick(2)], b = 5;
        } else if (bpp == 32 && in.Flag()) {
            r = uint8_t(1 + in.Pick(10)), g = uint8_t(1 + in.Pick(10)), b = uint8_t(1 + in.Pick(10));
        } else {
            r = g = b = 8;
        }
        const int32_t stride = ((w * bpp / 8) + 3) & ~3;
        rowsBytes = size_t(stride) * size_t(h);
        bytes.assign(rowsBytes + 2 * kGuard, kGuardByte);
        if (fillFromInput)
            for (size_t i = 0; i < rowsBytes; ++i)
                bytes[kGuard + i] = in.Byte();
        dib.Wrap(bytes.data() + kGuard, stride, w, h, bpp, r, g, b);
        for (int i = 0; i < 256; ++i)
            dib.Colors[i] = RGBQUAD{in.Byte(), in.Byte(), in.Byte(), 0};
    }
    bool GuardsWhole() const {
        for (size_t i = 0; i < kGuard; ++i)
            if (bytes[i] != kGuardByte || bytes[kGuard + rowsBytes + i] != kGuardByte) return false;
        return true;
    }
};

IDirectDraw7* TheDirectDraw() {
    static TComRef<IDirectDraw7>* dd = [] {
        auto* p = new TComRef<IDirectDraw7>;
        if (DirectDrawCreateEx(nullptr, p->PutVoid(), IID_IDirectDraw7, nullptr) != DD_OK ||
            (*p)->SetCooperativeLevel(nullptr, DDSCL_NORMAL) != DD_OK)
            vxfuzz::Fail("no DirectDraw");
        return p;
    }();
    return dd->Get();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vxfuzz::Input in(data, size);
    Guarded source, alpha, dest;
    source.Make(in, true);
    alpha.Make(in, true);
    dest.Make(in, false);
    const std::vector<uint8_t> sourceBefore = source.bytes, alphaBefore = alpha.bytes;
    switch (in.Pick(4)) {
    case 0:
        ConvertBitmap(source.dib, dest.dib);
        break;
    case 1:
        ConvertWithAlphaBitmap(source.dib, alpha.dib, dest.dib, uint8_t(in.Pick(9)), uint8_t(in.Pick(32)));
        break;
    case 2:
        ConvertWithSourceAlpha(source.dib, dest.dib, uint8_t(in.Pick(9)), uint8_t(in.Pick(32)));
        break;
    default: {
        // Into a surface of a table format, of its own size, with or without the alpha bitmap.
        const uint8_t format = uint8_t(1 + in.Pick(PixelFormatCount - 1));
        const int32_t w = int32_t(1 + in.Pick(48)), h = int32_t(1 + in.Pick(48));
        TComRef<IDirectDrawSurface7> surface;
        if (CreateDDSurface(TheDirectDraw(), w, h, surface, soSystemMemory, format, 0) == DD_OK && surface) {
            UploadBitmapAlpha(source.dib, in.Flag() ? &alpha.dib : nullptr, surface.Get(),
                              in.Flag() ? format : 0);
            UploadBitmap(source.dib, surface.Get(), 0);
        }
        break;
    }
    }
    if (!dest.GuardsWhole()) vxfuzz::Fail("a conversion wrote outside its destination");
    if (source.bytes != sourceBefore || alpha.bytes != alphaBefore)
        vxfuzz::Fail("a conversion wrote into its source");
    return 0;
}
