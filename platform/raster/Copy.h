// The pixel library's row kernels for copies that do not blend: a byte copy of a row (either
// direction of overlap), the R5G6B5 to X8R8G8B8 widening of a present, and nearest-neighbour row
// scaling for fullscreen images, plain or widening. Each has a scalar, an SSE2 and, where it pays,
// an AVX2 body (per-function target attributes, no file built for AVX2); the plain names pick the
// best the CPU has, once. Private to platform/.
//
// Why not memmove: glibc's memmove uses `rep movsb` for rows of a few kilobytes, and on the
// machines we run on that is 8 to 14 times slower when the destination minus the source is 1 to
// 31 modulo 4096 (the stores alias the next loads). Our loop issues the loads of the next block
// before the stores of the current one, which that layout cannot stall.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx::raster {

// Copies `bytes` bytes; the ranges may overlap in either direction.
void CopyBytes(void* dst, const void* src, size_t bytes);

// `count` R5G6B5 pixels as X8R8G8B8, each channel widened by repeating its top bits (what SDL and
// the blits do); the unused byte is 0.
void Widen565(uint32_t* dst, const uint16_t* src, size_t count);

// Nearest-neighbour scaling of rows, planned once per layout: dst[i] is the source pixel at
// ((first + i * step) >> 16), 32-bit or widened from R5G6B5. Where eight neighbouring outputs come
// from eight neighbouring source pixels (any enlargement), a block is one load and one AVX2
// permute, from offsets planned here; from sixteen (a reduction down to half), two loads and two
// permutes (or, for R5G6B5, two byte shuffles before one widening); elsewhere one pixel at a time.
class RowScaler {
  public:
    // Allocates only when the row is longer than any planned before.
    void Plan(uint32_t count, uint32_t srcWidth, uint32_t first, uint32_t step);
    void Row32(uint32_t* dst, const uint32_t* src) const { Row32(dst, src, 0, count_); }
    void Row565(uint32_t* dst, const uint16_t* src) const { Row565(dst, src, 0, count_); }
    // The outputs from `from` up to `to` of the row (dst and src as above, the row's first pixels);
    // the outputs of their blocks of eight beside them may be written too.
    void Row32(uint32_t* dst, const uint32_t* src, uint32_t from, uint32_t to) const;
    void Row565(uint32_t* dst, const uint16_t* src, uint32_t from, uint32_t to) const;
    uint32_t Count() const { return count_; }

  private:
    std::vector<uint32_t> index_; // the source pixel of each output
    std::vector<uint32_t> lanes_; // per block of eight outputs: their offsets from the block's first source
    std::vector<uint8_t> shuffles_; // per block of a 16-bit reduction: the byte shuffles of its two halves
    uint32_t count_ = 0;
    uint32_t blocks_ = 0;                // leading blocks that go by permute (the rest one pixel at a time)
    uint32_t span_ = 8;                  // the source pixels a block may reach: 8, or 16 for a reduction
    [[maybe_unused]] bool wide_ = false; // whether the CPU has the permute (read on x86 only)
};

// Copies rows of `rowBytes` bytes between two images (pitches may be negative); rows of one
// image that overlap are taken in the order that keeps the source intact.
void CopyRows(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, size_t rowBytes,
              size_t rows);

// Copies rows into memory another process reads right after (the X server's shared-memory window
// image); source and destination do not overlap. Ordinary vector stores there first fetch each line
// back from where the server's read left it; the CPU's string copy (`rep movsb`, x86-64) writes
// whole lines without fetching them. Measured with a cached 32-bit source copied into the image,
// then XShmPutImage + XSync, the ways interleaved: the string copy takes 0.8-0.9x the vector
// copy's time from 640 x 480 to 2560 x 1440, in one block or row by row down to rows of 896
// bytes (rows of 256 bytes 1.3x), and the whole show 0.86-0.98x; streaming (non-temporal) stores
// make the show 1.0-1.6x, as the server then reads the image from memory. So rows from
// kStringCopyMinBytes on go by the string copy, shorter ones by the ordinary kernels.
inline constexpr size_t kStringCopyMinBytes = 512;
// `minBytes` other than the default is for measuring and testing.
void SharedRows(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, size_t rowBytes,
                size_t rows, size_t minBytes = kStringCopyMinBytes);
// A 16-bit desktop widened into the shared image goes by streaming (non-temporal) stores from
// kStreamMinBytes on (a 1280 x 1024 frame), as copies did before the string copy was measured; the
// widening has no string form.
inline constexpr size_t kStreamMinBytes = 4 * 1024 * 1024;
// Rows of `count` R5G6B5 pixels widened as Widen565 does.
void StreamWiden565Rows(uint32_t* dst, ptrdiff_t dstPitch, const uint16_t* src, ptrdiff_t srcPitch, size_t count,
                        size_t rows, size_t minBytes = kStreamMinBytes);

// Fills `bytes` bytes from dst on with the 32-bit `pattern` repeated: whole 4-byte pixels, or whole
// 2-byte ones when both halves of the pattern are the pixel. 64 bytes a loop of stores; a block of
// kStringFillMinBytes or more by the CPU's string store (`rep stosq`, x86-64), which writes lines
// without fetching them first: measured on a 1.5 MiB block of a 16-bit pixel that is no repeated
// byte, 0.75x the time of the loop (and the time of memset); in separate pieces of 8 KiB about
// 0.9x, of 4 KiB or less 1.1-1.3x, so smaller runs go by the loop.
inline constexpr size_t kStringFillMinBytes = 8 * 1024;
void FillBytes(void* dst, uint32_t pattern, size_t bytes);

// Fills rows of `count` 32-bit pixels with `value` (FillBytes; rows that follow one another are
// one block), not by streaming stores also into the shared image: measured by bench_present's
// changing cases at 1280 x 1024 (a frame that is one value but for its sprites), a fill there by
// streaming stores makes the frame 1.5x slower, unlike a copy, while the string store takes half
// the time of vector stores into the image the X server has just read.
void FillRows32(uint32_t* dst, ptrdiff_t dstPitch, uint32_t value, size_t count, size_t rows);

// The bodies per CPU level, for tests and benchmarks that compare them. Level::Avx2 falls back
// to SSE2 where the CPU lacks AVX2; Best() is what the plain names use.
enum class Level : uint8_t { Scalar, Sse2, Avx2 };
Level Best();
void CopyBytesAt(Level level, void* dst, const void* src, size_t bytes);
void Widen565At(Level level, uint32_t* dst, const uint16_t* src, size_t count);

} // namespace vx::raster
