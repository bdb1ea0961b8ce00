// Surface views, uploads and the screenshot writer (see DDrawFDIB.h).
#include "bitmap/DDrawFDIB.h"

#include "bitmap/FConvertEx.h"
#include "dx/DX_types.h"

#include <algorithm>

// On true the surface stays locked and View points straight into its memory, so the caller must
// drop the view and then call UnlockSurface. On false no lock is left behind.
bool LockSurfaceBitmap(TFastDIB& View, IDirectDrawSurface7* Surface, int32_t Width, int32_t Height, uint8_t Format,
                       TLockKind Kind) {
    View.Free();
    if (!Surface)
        return false;
    DDSURFACEDESC2 desc;
    InitDXRecord(desc);
    if (Surface->GetSurfaceDesc(&desc) != DD_OK)
        return false;
    const int32_t surfaceWidth = int32_t(desc.dwWidth), surfaceHeight = int32_t(desc.dwHeight);
    if (surfaceWidth <= 0 || surfaceHeight <= 0)
        return false;
    // The bytes of one row of the surface's own pixels: a view's rows never take more, whatever
    // format it is asked for (a wider format than the surface's gives fewer pixels per row).
    const uint32_t ownBits = (desc.ddpfPixelFormat.dwFlags & DDPF_FOURCC) ? 0 : desc.ddpfPixelFormat.dwRGBBitCount;
    // A FOURCC surface counts as 0 bits here, so its row limit below becomes 0 and the call fails
    // before any lock is taken.
    const int64_t ownRowBytes = int64_t(surfaceWidth) * ownBits / 8;
    // One zero is enough to replace both sizes: 50 x 0 asks for the whole surface, not for 50
    // columns.
    if (Width == 0 || Height == 0) {
        Width = surfaceWidth;
        Height = surfaceHeight;
    }
    // A view never reaches past the surface's memory, whatever size the caller asks.
    Width = std::min(Width, surfaceWidth);
    Height = std::min(Height, surfaceHeight);
    if (Width <= 0 || Height <= 0)
        return false;
    if (Format == 0)
        Format = GetSurfaceFormat(Surface);
    // Checked before Format is used as an index into PixelFormats.
    if (Format == 0 || Format >= PixelFormatCount)
        return false;
    const TPixelFormatInfo& row = PixelFormats[Format];
    if (row.Compressed || row.BytesPerPixel == 0)
        return false;
    // For example, a 16-bit surface 100 pixels wide has 200 bytes per row, so a 4-byte format gets
    // at most 50 pixels.
    const int64_t rowLimit = ownRowBytes / row.BytesPerPixel;
    Width = int32_t(std::min<int64_t>(Width, rowLimit));
    if (Width <= 0)
        return false;
    int32_t pitch = 0;
    void* memory = LockSurface(Surface, pitch, Kind);
    if (!memory)
        return false;
    // The pitch is known only once the surface is locked, so this last check has to undo the lock
    // when it fails.
    if (int64_t(Width) * row.BytesPerPixel > pitch) {
        UnlockSurface(Surface);
        return false;
    }
    View.Wrap(memory, pitch, Width, Height, row.BitsPerPixel, row.RedBits, row.GreenBits, row.BlueBits);
    if (View.Empty()) {
        UnlockSurface(Surface);
        return false;
    }
    return true;
}

bool UploadBitmap(const TFastDIB& Bitmap, IDirectDrawSurface7* Surface, uint8_t Format) {
    TFastDIB view;
    if (!LockSurfaceBitmap(view, Surface, Bitmap.Width, Bitmap.AbsHeight, Format, lkDiscard))
        return false;
    ConvertBitmap(Bitmap, view);
    // The view's pixels are the surface's memory, so it is dropped before the unlock.
    view.Free();
    UnlockSurface(Surface);
    return true;
}

bool UploadBitmapAlpha(const TFastDIB& Bitmap, const TFastDIB* AlphaBitmap, IDirectDrawSurface7* Surface,
                       uint8_t Format) {
    // Resolved here as well because LockSurfaceBitmap takes Format by value, and the alpha fields
    // of its table row are needed below.
    if (Format == 0)
        Format = Surface ? GetSurfaceFormat(Surface) : 0;
    if (Format == 0 || Format >= PixelFormatCount)
        return false;
    TFastDIB view;
    if (!LockSurfaceBitmap(view, Surface, Bitmap.Width, Bitmap.AbsHeight, Format, lkDiscard))
        return false;
    const TPixelFormatInfo& row = PixelFormats[Format];
    bool done = false;
    if (row.AlphaBits > 0) {
        // AlphaBitmap counts only for 8-bit sources; a 32-bit source uses its own alpha even when
        // one is given. Other depths, or a target format without alpha bits, take the plain
        // conversion.
        if (AlphaBitmap && Bitmap.Bpp == 8) {
            ConvertWithAlphaBitmap(Bitmap, *AlphaBitmap, view, row.AlphaLoss, row.AlphaShift);
            done = true;
        } else if (Bitmap.Bpp == 32) {
            ConvertWithSourceAlpha(Bitmap, view, row.AlphaLoss, row.AlphaShift);
            done = true;
        }
    }
    if (!done)
        ConvertBitmap(Bitmap, view);
    view.Free();
    UnlockSurface(Surface);
    return true;
}

void SaveSurfaceBitmap(IDirectDrawSurface7* Surface, const char* FileName, int32_t Width, int32_t Height,
                       uint8_t Format, bool Flip) {
    TFastDIB view;
    if (!LockSurfaceBitmap(view, Surface, Width, Height, Format, lkReadOnly))
        return;
    // The view has no device context, so the copy is plain memory, rows padded to 4 bytes.
    TFastDIB copy;
    const bool sized = copy.MakeCopy(view, false, 24, false);
    if (sized)
        ConvertBitmap(view, copy);
    // The 24-bit copy holds the pixels by now, so the lock isn't held during the flip and the file
    // write.
    UnlockSurface(Surface);
    if (!sized)
        return;
    if (Flip)
        copy.FlipVertical();
    copy.SaveToFile(FileName);
    copy.Free();
    view.Free();
}
