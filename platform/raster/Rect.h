// The screen-aligned rectangle engine's shared parts: its scratch memory, the kinds of column
// groups, the row kernels (RectRows.cpp scalar, Sse2.cpp, Avx2.cpp) and what DrawRect (Rect.cpp)
// hands them. Private to raster/.
#pragma once

#include "platform/raster/Internal.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) && defined(__GNUC__)
#define VX_RASTER_AVX2 1
#include <immintrin.h>
#endif
// In WebAssembly the planes go with its 128-bit SIMD (Simd128.cpp), into 32-bit targets.
#if defined(__wasm_simd128__)
#define VX_RASTER_SIMD128 1
#endif
#if defined(VX_RASTER_AVX2) || defined(VX_RASTER_SIMD128)
#define VX_RASTER_PLANES 1
#endif

namespace vx::raster::detail {

constexpr int kRectColumns = 4096;
constexpr int kPrefetchRows = 2; // how far ahead the target's rows are fetched
constexpr int kRectRows = 4098;
constexpr int kRectTexels = 1 << 19;
struct RectScratch {
    int16_t slot[kRectRows];         // texture row -> filtered row, or -1
    int32_t offset[kRectColumns];    // each pixel column's left texel, from the first column in use
    uint8_t weight[kRectColumns];    // horizontal weight of each pixel column
    alignas(16) int16_t lanes[kRectColumns][8]; // the same as vector multipliers
    int32_t mapped[kRectColumns + 2]; // texel columns in use after addressing
    uint32_t converted[kRectColumns + 2];
    uint32_t filtered[kRectTexels];  // the filtered rows, kRectColumns apart at most
    // Where the processor has AVX2, rows for R5G6B5 targets go through planes of 16-bit channels:
    alignas(32) uint16_t planes[3 * kRectTexels];            // filtered rows: blue, green, red, `stride` apart
    alignas(32) uint16_t texels[3][kRectColumns + 32];        // one texture row's columns in use, per channel
    alignas(32) uint8_t picks[2][kRectColumns / 8][16]; // per 8 columns: byte picks of left, right texels
    int32_t groupBase[kRectColumns / 8];          // per 8 columns: the first texel of their window
    alignas(32) int16_t weights[2][kRectColumns]; // per column: 256 - w and w
    alignas(32) int16_t step[3 * kRectColumns];               // (next row - row) << 7, per channel
    uint8_t groupKinds[kRectTexels / 16]; // per filtered row and 16 columns: a GroupKind
};
// About 5 MiB of static storage, shared by every draw: the stand-in draws on one thread.
extern RectScratch g_rect;

// What 16 neighbouring columns of a filtered row hold: anything, black in every channel, or white
// in every channel. Where both rows of a vertical blend agree, so does every pixel between them,
// and the additive blends know the result without the arithmetic: white saturates, black adds
// nothing.
enum GroupKind : uint8_t { kGroupMixed, kGroupBlack, kGroupWhite };

// The dither thresholds of the pixels from column x of row y, as 16-bit lanes: 16 from x, a
// multiple of four columns apart, repeat the same pattern.
struct DitherRows {
    alignas(32) uint16_t t[4][4][16]; // [y & 3][x & 3][lane]
    constexpr DitherRows() : t{} {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                for (int k = 0; k < 16; ++k)
                    t[y][x][k] = px::kBayer[y][(x + k) & 3];
    }
};
inline constexpr DitherRows kDitherRows;

// Scalar row kernels (RectRows.cpp).
void FilterRow(const uint32_t* conv, const int32_t* offset, const uint8_t* weight, const int16_t (*lanes)[8], int n,
               uint32_t* out);
void BlendRows(const uint32_t* a, const uint32_t* b, uint32_t w, int n, uint32_t* out);

// The rows of a rectangle whose pixels take texel mapped[0] + i of a row (glyphs at their size).
struct PointRect {
    const SampleArgs* sa;
    uint8_t* target; // the pixel of column xl in row 0
    int32_t pitch;
    int xl, yb, width;
    int32_t texel0; // the texel column of the first pixel
    bool bilinear;
    FixWalk* rows; // v of each row, from the first row to draw
};

#if defined(__SSE2__)
// SSE2 row kernels (Sse2.cpp).
void FilterRowSse2(const uint32_t* conv, const int32_t* offset, const uint8_t* weight, const int16_t (*lanes)[8],
                   int n, uint32_t* out);
int BlendRowsSse2(const uint32_t* a, const uint32_t* b, uint32_t w, int n, uint32_t* out);
void BlendRowsInto32(const uint32_t* a, const uint32_t* b, uint32_t w, int n, BlendKind kind, uint8_t* dst);
void BlendRowsInto565(const uint32_t* a, const uint32_t* b, uint32_t w, int n, BlendKind kind, bool dither, int y,
                      int x0, uint8_t* row);
#endif

#if defined(VX_RASTER_AVX2)
// AVX2 row kernels (Avx2.cpp).
int BlendRowsInto32Wide(const uint32_t* a, const uint32_t* b, uint32_t w, int n, BlendKind kind, uint8_t* dst);
#endif

#if defined(VX_RASTER_PLANES)
// The planes' kernels (Avx2.cpp; Simd128.cpp in WebAssembly), taken from this level on.
#if defined(VX_RASTER_AVX2)
constexpr KernelLevel kPlanesLevel = KernelLevel::Avx2;
#else
constexpr KernelLevel kPlanesLevel = KernelLevel::Sse2;
#endif
bool PlanFilterPlanes(int width, int stride); // Rect.cpp
void FilterPlanes(int stride, uint16_t* out, uint8_t* kinds);

// A texel (ARGB) into column j of the blue, green and red planes.
inline void PutPlanes(uint32_t c, int j, uint16_t* b, uint16_t* g, uint16_t* r) {
    b[j] = static_cast<uint16_t>(c & 255);
    g[j] = static_cast<uint16_t>((c >> 8) & 255);
    r[j] = static_cast<uint16_t>((c >> 16) & 255);
}

// A level's block conversion of n consecutive texels of one format into the planes.
using PlanesBlock = void (*)(const uint8_t* src, int n, uint16_t* b, uint16_t* g, uint16_t* r);

// One texture row's columns in use into g_rect.texels: `mapped` as for ConvertRow; the columns
// [runStart, runEnd) map to consecutive texels and are converted as a block by the level's
// kernel for R5G6B5 or 32-bit texels.
template <class TF, PlanesBlock Planes565, PlanesBlock Planes8888>
void TexelPlanes(const uint8_t* row, const int32_t* mapped, int count, uint32_t border, int runStart, int runEnd) {
    uint16_t* b = g_rect.texels[0];
    uint16_t* g = g_rect.texels[1];
    uint16_t* r = g_rect.texels[2];
    for (int j = 0; j < count; ++j) {
        if (j == runStart && runEnd > runStart) {
            if constexpr (std::is_same_v<TF, px::R5G6B5>) {
                Planes565(row + mapped[j] * TF::kBytes, runEnd - runStart, b + j, g + j, r + j);
                j = runEnd - 1;
                continue;
            } else if constexpr (TF::kBytes == 4) {
                Planes8888(row + mapped[j] * TF::kBytes, runEnd - runStart, b + j, g + j, r + j);
                j = runEnd - 1;
                continue;
            }
        }
        PutPlanes(mapped[j] < 0 ? border : TF::ToArgb(TF::Load(row + mapped[j] * TF::kBytes)), j, b, g, r);
    }
}
// Whether the 16 columns from i of both filtered rows are all black or all white (GroupKind).
VX_RASTER_INLINE uint8_t GroupAt(const uint8_t* kinds0, const uint8_t* kinds1, int i) {
    return kinds0[i / 16] == kinds1[i / 16] ? kinds0[i / 16] : uint8_t{kGroupMixed};
}

// The leading columns of a row of n whose 16-column groups are white in both rows of a vertical
// blend: n, or a multiple of 16 below it. Every blend writes them white (all bits set, in either
// target depth) without reading the target, so they go as one fill.
VX_RASTER_INLINE int WhiteColumns(const uint8_t* kinds0, const uint8_t* kinds1, int n) {
    int g = 0;
    while (16 * g < n && kinds0[g] == kGroupWhite && kinds1[g] == kGroupWhite)
        ++g;
    return 16 * g < n ? 16 * g : n;
}

// Copies of n bytes, K <= n < 2K, by two fixed-size moves that overlap, without a call; false
// when n is below K.
template <size_t K> VX_RASTER_INLINE bool CopyOverlapping(uint8_t* d, const uint8_t* s, size_t n) {
    if (n < K)
        return false;
    std::memcpy(d, s, K);
    std::memcpy(d + n - K, s + n - K, K);
    return true;
}
// Copies of fewer than 64 bytes.
VX_RASTER_INLINE void CopyShort(uint8_t* d, const uint8_t* s, size_t n) {
    if (!CopyOverlapping<32>(d, s, n) && !CopyOverlapping<16>(d, s, n) && !CopyOverlapping<8>(d, s, n) &&
        !CopyOverlapping<4>(d, s, n) && !CopyOverlapping<2>(d, s, n) && n == 1)
        d[0] = s[0];
}
// A row's last pixels, fewer than 16, go through the 16-pixel block as well, in a copy of the
// target's pixels (Tail): the planes hold columns up to their stride, but the block must neither
// read nor write past the row.
template <int Bytes> struct Tail {
    alignas(32) uint8_t pixels[16 * Bytes] = {};
    uint8_t* dst;
    size_t bytes;
    Tail(uint8_t* d, int count, bool reads) : dst(d), bytes(static_cast<size_t>(count) * Bytes) {
        if (reads)
            CopyShort(pixels, dst, bytes);
    }
    ~Tail() { CopyShort(dst, pixels, bytes); }
    Tail(const Tail&) = delete;
    Tail& operator=(const Tail&) = delete;
};

struct RectPlan;
// The slot of a texture row's filtered row, filtered at its first use (Rect.cpp).
size_t FilteredSlot(RectPlan& plan, int row);
// The rows of a rectangle drawn through planes: what they share.
struct PlanarRect {
    uint8_t* target; // the pixel of column xl in row 0
    int32_t pitch;
    int xl, yb, width, stride;
    bool dither;
    FixWalk* rows;    // v of each row, from the first row to draw
    const int* slots; // filtered rows in use
    RectPlan* plan;   // whose filtered rows these are
    // Every pixel of the rectangle holds heldPixel (raw), whatever its memory holds: the memory is
    // not read, and every pixel is written.
    bool held;
    uint32_t heldPixel;
};
using PlanarRowsFn = int (*)(const PlanarRect&, int);
PlanarRowsFn PlanarRows(BlendKind kind, bool wide);
#endif

// What the rows of one rectangle share, worked out once by DrawRect (Rect.cpp) before its rows
// are drawn: which texel each column takes (g_rect.mapped) or the horizontal filter's offsets
// and weights, which row kernels apply, the walk of v down the rows and the filtered rows' cache.
struct RectPlan {
    const DrawContext& ctx;
    const Setup& s;
    const SampleArgs& sa;
    SampleFn sample;
    int xl, xr, yt, yb, width;
    const Texture* tex = nullptr;     // the texture, or the draw's when the rectangle is not axis-aligned
    bool direct = false;              // texels straight into a 32-bit or R5G6B5 target, no stage, no span passes
    PointFn point = nullptr;          // each pixel takes one texel
    bool run = true;                  // ... and pixel i takes texel mapped[0] + i
    PointIntoFn pointInto = nullptr;  // ... written straight into the target
    ConvertFn convert = nullptr;      // separable bilinear filtering: the texture rows converted
    bool filter = false;              // ... filtered once per texture row, while there is room
    int rowMin = 0, slots = 0, columns = 0;
    int stride;                       // columns of a filtered row
    bool planar = false;              // ... as planes of 16-bit channels
    PlanesFn planes = nullptr;
#if defined(VX_RASTER_PLANES)
    PlanarRowsFn planarRows = nullptr;
#endif
    int runStart = 0, runEnd = 0;     // the longest run of consecutive texels among the columns
    int spanFirst = 0;                // the bytes of a texture row that the columns read
    size_t spanBytes = 0;
    const uint8_t* lastTexels = nullptr; // the texture row filtered last, and its slot
    int lastSlot = -1;
    int targetBytes = 0;
    bool held = false;                // the rows still to draw hold heldPixel (see PlanarRect)
    uint32_t heldPixel = 0;
    FixWalk rows;                     // v of each row, from the next row to draw

    RectPlan(const DrawContext& ctx, const Setup& s, const SampleArgs& sa, SampleFn sample, int xl, int xr, int yt,
             int yb);
    // Whether filtered rows are still in use; false from the row where their room runs out.
    bool FilterRoom();
    // The slot of a texture row's filtered row (planes when planar), filtered at its first use.
    size_t Filtered(int row);
    // The texture row a point-sampled pixel row at v takes (null: the border colour); false when the
    // row falls between texel centres of a bilinear filter and must be filtered.
    bool PointRowAt(int32_t v, const uint8_t*& row) const;
    uint8_t* TargetRow(int y) const;
};

// Draws the rectangle [xl, xr] x [yt, yb] (pixel indices, already clipped) with the planes of `s`.
// With `under`, its known or ready is asked first (see Underneath).
void DrawRect(const DrawContext& ctx, const Setup& s, const SampleArgs& sa, SampleFn sample, int xl, int xr, int yt,
              int yb, const Underneath* under);

} // namespace vx::raster::detail
