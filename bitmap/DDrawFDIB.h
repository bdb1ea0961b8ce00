// Locked DirectDraw surfaces seen as bitmaps: the surface view, the uploads of bitmaps into
// surfaces (with and without an alpha channel) and the screenshot writer. Nothing here reports an
// error: a surface that cannot be viewed gives false (or no file), and a surface is never left
// locked by an upload or a screenshot.
#pragma once

#include "bitmap/FastDIB.h"
#include "dx/DX7_Utils.h"

#include <cstdint>

// Locks the surface and makes View a view of its memory: width and height as asked (0 for either:
// the surface's own size), cut to the surface's size, and the width further cut so that a row of
// the view takes no more bytes than a row of the surface's own pixels (a format wider than the
// surface's sees fewer pixels); depth and channel widths from the row Format of the pixel-format
// table (0: the surface's own format); row 0 is the surface's top row. False
// with nothing locked when the surface's size or format is unknown (or compressed) or the lock is
// refused (busy or lost: the lock does not wait). On success the caller frees the view, then
// calls UnlockSurface.
bool LockSurfaceBitmap(TFastDIB& View, IDirectDrawSurface7* Surface, int32_t Width, int32_t Height, uint8_t Format,
                       TLockKind Kind);

// Converts the bitmap into the surface (format 0: the surface's own). True when the surface could
// be viewed, also when the conversion pair writes nothing.
bool UploadBitmap(const TFastDIB& Bitmap, IDirectDrawSurface7* Surface, uint8_t Format);

// As UploadBitmap, and writes the format's alpha channel when it has one: from AlphaBitmap for an
// 8-bit Bitmap, else from the top byte of a 32-bit Bitmap. Other bitmaps, and formats without
// alpha bits, take the plain conversion.
bool UploadBitmapAlpha(const TFastDIB& Bitmap, const TFastDIB* AlphaBitmap, IDirectDrawSurface7* Surface,
                       uint8_t Format);

// Writes the surface (width or height 0: its whole size; format 0: its own) as a 24-bit BMP file.
// The surface is unlocked before any file work. With Flip the rows are turned over so that the file
// shows upright. An old file of that name is replaced only by a complete new one.
void SaveSurfaceBitmap(IDirectDrawSurface7* Surface, const char* FileName, int32_t Width, int32_t Height,
                       uint8_t Format, bool Flip);
