// The bitmap bridge's own calls over surfaces of every table format and size, each asked for any
// width, height and format: LockSurfaceBitmap (every byte of the view is read), SaveSurfaceBitmap,
// UploadBitmap and UploadBitmapAlpha with bitmaps of any depth and size. The surfaces' memory is
// the stand-in's heap, exactly as large as the surface, so a view that reaches past it is a
// sanitizer report. Besides that: a view's rows fit the surface's pitch and height, and no call
// leaves the surface locked.
#include "bitmap/DDrawFDIB.h"
#include "bitmap/FastDIB.h"
#include "dx/DX7_Utils.h"
#include "dx/DX_ComRef.h"
#include "dx/DX_types.h"
#include "tests/fuzz/FuzzInput.h"

#include <cstdio>

namespace {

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

// A size as a caller may ask it: mostly near the surface's, sometimes anything at all.
int32_t AskedSize(vxfuzz::Input& in) {
    switch (in.Pick(4)) {
    case 0: return 0;
    case 1: return int32_t(in.Pick(80));
    case 2: return -int32_t(in.Pick(80));
    default: return in.Take<int32_t>();
    }
}

void MakeBitmap(vxfuzz::Input& in, TFastDIB& b) {
    static constexpr int32_t depths[] = {8, 16, 24, 32};
    const int32_t bpp = depths[in.Pick(4)];
    const int32_t w = int32_t(1 + in.Pick(72)), h = int32_t(1 + in.Pick(72));
    if (!b.SetSize(w, in.Flag() ? h : -h, bpp))
        return;
    for (int32_t y = 0; y < b.AbsHeight; ++y)
        for (int32_t x = 0; x < b.Stride - b.Gap; ++x)
            b.Row(y)[x] = in.Byte();
}

bool Unlocked(IDirectDrawSurface7* s) {
    int32_t pitch = 0;
    if (!LockSurface(s, pitch, lkReadOnly))
        return false;
    UnlockSurface(s);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vxfuzz::Input in(data, size);
    const uint8_t own = uint8_t(1 + in.Pick(PixelFormatCount - 1));
    const int32_t sw = int32_t(1 + in.Pick(64)), sh = int32_t(1 + in.Pick(64));
    TComRef<IDirectDrawSurface7> surface;
    if (CreateDDSurface(TheDirectDraw(), sw, sh, surface, soSystemMemory, own, 0) != DD_OK || !surface)
        return 0;
    const int32_t w = AskedSize(in);
    const int32_t h = AskedSize(in);
    // Any byte: 0 (the surface's own), a row of the table, or none at all.
    const uint8_t format = in.Byte();
    switch (in.Pick(4)) {
    case 0: {
        TFastDIB view;
        if (LockSurfaceBitmap(view, surface.Get(), w, h, format, in.Flag() ? lkReadOnly : lkDiscard)) {
            if (view.Width > sw || view.AbsHeight > sh) vxfuzz::Fail("a view larger than its surface");
            if (int64_t(view.Width) * (view.Bpp / 8) > int64_t(view.Stride))
                vxfuzz::Fail("a view's row longer than the surface's pitch");
            unsigned sum = 0;
            for (int32_t y = 0; y < view.AbsHeight; ++y)
                for (int32_t x = 0; x < view.Width * (view.Bpp / 8); ++x)
                    sum += view.Row(y)[x];
            if (sum == 0xFFFFFFFFu) std::printf("%u\n", sum); // keeps the reads
            view.Free();
            UnlockSurface(surface.Get());
        }
        break;
    }
    case 1:
        SaveSurfaceBitmap(surface.Get(), "bridge.bmp", w, h, format, in.Flag());
        break;
    case 2: {
        TFastDIB bitmap;
        MakeBitmap(in, bitmap);
        UploadBitmap(bitmap, surface.Get(), format);
        break;
    }
    default: {
        TFastDIB bitmap, alpha;
        MakeBitmap(in, bitmap);
        const bool withAlpha = in.Flag();
        if (withAlpha) MakeBitmap(in, alpha);
        UploadBitmapAlpha(bitmap, withAlpha ? &alpha : nullptr, surface.Get(), format);
        break;
    }
    }
    if (!Unlocked(surface.Get())) vxfuzz::Fail("the surface was left locked");
    return 0;
}
