// Conversions between bitmaps of different layouts, and the two that also write an alpha channel.
// They walk the part both bitmaps (and the alpha bitmap) cover: source row i to destination row i
// in memory order, the source's width and height cut to the destination's, so nothing outside
// either is read or written.
//
// Channel rules: an 8-bit channel value c goes into a destination channel as (c >> loss) << shift;
// a channel of n < 8 bits read from a 16- or 32-bit source widens to ((v + 1) << (8 - n)) - 1
// modulo 256 (its low bits filled with ones: a 5-bit 0 gives 7); 8-bit channels are taken as they
// are. Destination bits of no red, green or blue channel are 0 unless said otherwise.
//
// Each conversion builds its lookup tables (256 entries at most, on the stack) once per call and
// then does one lookup per pixel or channel; nothing is allocated.
#pragma once

#include "bitmap/FastDIB.h"

#include <cstdint>

// Source's pixels into Dest in Dest's layout, by Dest's depth, then Source's:
//   16 <- 8 palette entry reduced; 16 <- 16, 32: channels widened then reduced (a 32-bit source's
//   top byte ignored); 16 <- 24 bytes reduced;
//   24 <- 8 palette bytes; 24 <- 16 channels widened; 24 <- 24 rows copied; 24 <- 32 the three low
//   bytes when the source is 8-8-8, else channels widened;
//   32 <- 8 palette entry reduced, top byte 0; 32 <- 16 widened then reduced, a source pixel 0
//   gives 0; 32 <- 24 the three bytes under the destination's own top byte when it is 8-8-8, else
//   reduced; 32 <- 32 rows copied (top byte included) when the widths match, else widened and
//   reduced.
// Any other pair (8-bit destinations, other depths) writes nothing.
void ConvertBitmap(const TFastDIB& Source, TFastDIB& Dest);

// Source 8-bit, Alpha 8-bit, Dest 16- or 32-bit: the palette entry of the source pixel reduced into
// Dest, OR the alpha put at AlphaShift after dropping AlphaLoss bits. 16 bits take the alpha as the
// red byte of the alpha bitmap's palette entry for its pixel, 32 bits the alpha pixel itself.
void ConvertWithAlphaBitmap(const TFastDIB& Source, const TFastDIB& Alpha, TFastDIB& Dest, uint8_t AlphaLoss,
                            uint8_t AlphaShift);

// Source 32-bit with alpha in its top byte A, Dest 16- or 32-bit: channels widened and reduced,
// OR (A >> AlphaLoss) << AlphaShift. A 32-bit Dest with the source's channel widths takes the rows
// unchanged (A moves with the pixel).
void ConvertWithSourceAlpha(const TFastDIB& Source, TFastDIB& Dest, uint8_t AlphaLoss, uint8_t AlphaShift);
