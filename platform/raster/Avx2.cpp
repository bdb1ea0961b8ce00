// The AVX2 kernels (compiled per function for AVX2, run only where the processor has it): eight
// pixels of a vertical blend into 32-bit targets, and the planes of 16-bit channels through which
// filtered rectangles go into R5G6B5 targets and, for textures without alpha, 32-bit ones.
#include "platform/raster/Rect.h"
// The point rows' generic bodies are compiled for AVX2 here.
#if defined(VX_RASTER_AVX2)
#define VX_POINT_LANES_TARGET __attribute__((target("avx2")))
#endif
#include "platform/raster/PointRows.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(VX_RASTER_AVX2)

namespace vx::raster::detail {

// Eight pixels at a time where the processor has AVX2 (chosen once, at the first draw); the same
// arithmetic as BlendRowsInto32 below, lane for lane.
__attribute__((target("avx2"))) int BlendRowsInto32Wide(const uint32_t* a, const uint32_t* b, uint32_t w, int n,
                                                        BlendKind kind, uint8_t* dst) {
    const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi16(128);
    const __m256i wb = _mm256_set1_epi16(static_cast<short>(w)), wa = _mm256_set1_epi16(static_cast<short>(256 - w));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        __m256i lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(va, zero), wa),
                                                        _mm256_mullo_epi16(_mm256_unpacklo_epi8(vb, zero), wb)),
                                       8);
        __m256i hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(va, zero), wa),
                                                        _mm256_mullo_epi16(_mm256_unpackhi_epi8(vb, zero), wb)),
                                       8);
        __m256i* p = reinterpret_cast<__m256i*>(dst + 4 * i);
        if (kind == BlendKind::Copy) {
            _mm256_storeu_si256(p, _mm256_packus_epi16(lo, hi));
            continue;
        }
        if (kind == BlendKind::SrcColorOne) {
            lo = _mm256_add_epi16(_mm256_mullo_epi16(lo, lo), half);
            hi = _mm256_add_epi16(_mm256_mullo_epi16(hi, hi), half);
            lo = _mm256_srli_epi16(_mm256_add_epi16(lo, _mm256_srli_epi16(lo, 8)), 8);
            hi = _mm256_srli_epi16(_mm256_add_epi16(hi, _mm256_srli_epi16(hi, 8)), 8);
        }
        _mm256_storeu_si256(p, _mm256_adds_epu8(_mm256_packus_epi16(lo, hi), _mm256_loadu_si256(p)));
    }
    return i;
}

// ---- Planes of 16-bit channels, for R5G6B5 targets ----
// A texture row's columns in use are converted into blue, green and red planes; the horizontal
// filter picks each column's two texels from an 8-texel window with a byte shuffle (so eight
// neighbouring columns must fall within seven texels: magnified, or nearly so); the vertical blend
// then works on sixteen pixels per vector with each channel in its own lane, which also suits the
// 5-6-5 unpacking and packing of the target. The arithmetic is that of FilterRow and
// BlendRowsInto565, channel for channel.

// The 5-6-5 channels of 16 pixels widened to 8 bits by bit replication, with multiplies:
// r5 << 11 times 264 / 65536 is (r5 << 3) | (r5 >> 2), and so on.
struct Wide565 {
    __m256i b, g, r;
};
__attribute__((target("avx2"))) inline Wide565 Widen565(__m256i v) {
    const __m256i k264 = _mm256_set1_epi16(264), k8320 = _mm256_set1_epi16(static_cast<short>(8320));
    return Wide565{_mm256_mulhi_epu16(_mm256_slli_epi16(v, 11), k264),
                   _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi16(0x07E0)), k8320),
                   _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi16(-2048)), k264)};
}

// Texels [0, n) of an R5G6B5 texture row into the planes at `b`, `g`, `r`.
__attribute__((target("avx2"))) void Planes565(const uint8_t* src, int n, uint16_t* b, uint16_t* g, uint16_t* r) {
    int j = 0;
    for (; j + 16 <= n; j += 16) {
        const Wide565 w = Widen565(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * j)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(b + j), w.b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(g + j), w.g);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r + j), w.r);
    }
    for (; j < n; ++j) {
        const uint32_t c = px::R5G6B5::ToArgb(px::Load16(src + 2 * j));
        PutPlanes(c, j, b, g, r);
    }
}

// Texels [0, n) of a 32-bit texture row into the planes at `b`, `g`, `r`.
__attribute__((target("avx2"))) void Planes8888(const uint8_t* src, int n, uint16_t* b, uint16_t* g, uint16_t* r) {
    const __m256i m = _mm256_set1_epi32(0xFF);
    int j = 0;
    for (; j + 16 <= n; j += 16) {
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * j));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * j + 32));
        // packus joins its operands by 128-bit lane; the permute puts the texels back in order.
        const __m256i vb = _mm256_packus_epi32(_mm256_and_si256(v0, m), _mm256_and_si256(v1, m));
        const __m256i vg = _mm256_packus_epi32(_mm256_and_si256(_mm256_srli_epi32(v0, 8), m),
                                               _mm256_and_si256(_mm256_srli_epi32(v1, 8), m));
        const __m256i vr = _mm256_packus_epi32(_mm256_and_si256(_mm256_srli_epi32(v0, 16), m),
                                               _mm256_and_si256(_mm256_srli_epi32(v1, 16), m));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(b + j), _mm256_permute4x64_epi64(vb, 0xD8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(g + j), _mm256_permute4x64_epi64(vg, 0xD8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r + j), _mm256_permute4x64_epi64(vr, 0xD8));
    }
    for (; j < n; ++j) {
        const uint32_t c = px::Load32(src + 4 * j);
        PutPlanes(c, j, b, g, r);
    }
}

// The filtered row of the texel planes in g_rect.texels into `out`: three planes `stride` long
// (a multiple of 16), and the GroupKind of every 16 columns into `kinds`.
__attribute__((target("avx2"))) void FilterPlanes(int stride, uint16_t* out, uint8_t* kinds) {
    const uint16_t* src = g_rect.texels[0];
    constexpr std::ptrdiff_t kPlane = kRectColumns + 32; // from one channel's texels to the next
    for (int i = 0; i < stride; i += 16) {
        const int g = i / 8;
        const __m256i pickL = _mm256_load_si256(reinterpret_cast<const __m256i*>(g_rect.picks[0][g]));
        const __m256i pickR = _mm256_load_si256(reinterpret_cast<const __m256i*>(g_rect.picks[1][g]));
        // left * (256 - w) + right * w is left * 256 + (right - left) * w: the high half of
        // ((right - left) << 7) * 2w is its floor after >> 8.
        const __m256i w2 = _mm256_slli_epi16(
            _mm256_load_si256(reinterpret_cast<const __m256i*>(g_rect.weights[1] + i)), 1);
        const uint16_t* lo = src + g_rect.groupBase[g];
        const uint16_t* hi = src + g_rect.groupBase[g + 1];
        __m256i any = _mm256_setzero_si256(), all = _mm256_set1_epi16(-1);
        for (int ch = 0; ch < 3; ++ch) {
            const __m256i window =
                _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
            const __m256i left = _mm256_shuffle_epi8(window, pickL), right = _mm256_shuffle_epi8(window, pickR);
            const __m256i v = _mm256_add_epi16(
                left, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(right, left), 7), w2));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + ch * stride + i), v);
            any = _mm256_or_si256(any, v);
            all = _mm256_and_si256(all, v);
            lo += kPlane;
            hi += kPlane;
        }
        // Channels are at most 255: white when every lane of `all` has all of 255's bits. Black and
        // white exclude each other: the kind by arithmetic, without a branch.
        const int white = _mm256_testc_si256(all, _mm256_set1_epi16(255));
        kinds[i / 16] = static_cast<uint8_t>(_mm256_testz_si256(any, any) * kGroupBlack + white * kGroupWhite);
    }
}

// The step from one filtered row of planes to the next, for the vertical blend: `count` channels
// of (b - a) << 7, which fits 16 bits.
__attribute__((target("avx2"))) void StepPlanes(const uint16_t* a, const uint16_t* b, int count, int16_t* out) {
    for (int i = 0; i < count; i += 16) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_slli_epi16(_mm256_sub_epi16(vb, va), 7));
    }
}

// The target's pixels as a block reads them: the memory, or the pixel a held target holds
// (PlanarRect), whatever its memory holds.
struct HeldTarget {
    bool held;
    __m256i pixels;
    __attribute__((target("avx2"), always_inline)) __m256i Read(const __m256i* p) const {
        return held ? pixels : _mm256_loadu_si256(p);
    }
};

// One channel of the vertical blend for 16 pixels, (a * (256 - w) + b * w) >> 8, computed as
// a + floor((b - a) * w / 256): the high half of ((b - a) << 7) * 2w. Squared for SRCCOLOR/ONE:
// Mul8(v, v), where (t + (t >> 8)) >> 8 equals t * 257 >> 16 for every t = v * v + 128.
template <BlendKind Kind>
__attribute__((target("avx2"), always_inline)) inline __m256i BlendChannel(const uint16_t* a, const int16_t* d,
                                                                           __m256i w2) {
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
    const __m256i vd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
    const __m256i v = _mm256_add_epi16(va, _mm256_mulhi_epi16(vd, w2));
    if constexpr (Kind != BlendKind::SrcColorOne)
        return v;
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(v, v), _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}
// 16 pixels of the vertical blend into an R5G6B5 target at p; see BlendPlanesInto565.
template <BlendKind Kind>
__attribute__((target("avx2"), always_inline)) inline void Planes565Block(const uint16_t* a, const int16_t* b,
                                                                          uint8_t group, int stride, __m256i w2,
                                                                          __m256i thresholdRB, __m256i thresholdG,
                                                                          bool dither, const HeldTarget& target,
                                                                          uint8_t* q) {
    __m256i* p = reinterpret_cast<__m256i*>(q);
    // White saturates every channel (dither included). Black copies as black, and adds nothing
    // but the dither, which can still carry into the destination's bits. A held target is written
    // even where nothing is added.
    if (group == kGroupWhite) {
        _mm256_storeu_si256(p, _mm256_set1_epi16(-1));
        return;
    }
    __m256i cb, cg, cr;
    if (group == kGroupBlack) {
        if (Kind == BlendKind::Copy)
            _mm256_storeu_si256(p, _mm256_setzero_si256());
        if (Kind != BlendKind::Copy && !dither && target.held)
            _mm256_storeu_si256(p, target.pixels);
        if (Kind == BlendKind::Copy || !dither)
            return;
        cb = cg = cr = _mm256_setzero_si256();
    } else {
        cb = BlendChannel<Kind>(a, b, w2);
        cg = BlendChannel<Kind>(a + stride, b + stride, w2);
        cr = BlendChannel<Kind>(a + 2 * stride, b + 2 * stride, w2);
    }
    if constexpr (Kind != BlendKind::Copy) {
        const Wide565 d = Widen565(target.Read(p));
        cb = _mm256_add_epi16(cb, d.b);
        cg = _mm256_add_epi16(cg, d.g);
        cr = _mm256_add_epi16(cr, d.r);
    }
    // Saturating once after both additions is the same as saturating after each.
    const __m256i top = _mm256_set1_epi16(255);
    cb = _mm256_min_epu16(_mm256_add_epi16(cb, thresholdRB), top);
    cg = _mm256_min_epu16(_mm256_add_epi16(cg, thresholdG), top);
    cr = _mm256_min_epu16(_mm256_add_epi16(cr, thresholdRB), top);
    const __m256i packed =
        _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(cr, 8), _mm256_set1_epi16(-2048)),
                                        _mm256_and_si256(_mm256_slli_epi16(cg, 3), _mm256_set1_epi16(0x07E0))),
                        _mm256_srli_epi16(cb, 3));
    _mm256_storeu_si256(p, packed);
}

// The vertical blend of two filtered rows of planes into `n` pixels of an R5G6B5 target at `dst`
// (column x0), as BlendRowsInto565 does it; `b` is the step to the next row (StepPlanes).
template <BlendKind Kind>
__attribute__((target("avx2"), always_inline)) inline void BlendPlanesInto565(const uint16_t* a, const int16_t* b, const uint8_t* kinds0,
                                                       const uint8_t* kinds1, int stride, int n, int white,
                                                       uint32_t w, bool dither, int y, int x0,
                                                       const HeldTarget& target, uint8_t* dst) {
    std::memset(dst, 0xFF, 2 * static_cast<size_t>(white));
    if (white == n)
        return;
    const __m256i w2 = _mm256_set1_epi16(static_cast<short>(2 * w));
    // Red and blue get t / 2, green t / 4. The thresholds repeat every 4 columns, and blocks start
    // 16 columns apart.
    const __m256i t = dither ? _mm256_load_si256(reinterpret_cast<const __m256i*>(kDitherRows.t[y & 3][x0 & 3]))
                             : _mm256_setzero_si256();
    const __m256i thresholdRB = _mm256_srli_epi16(t, 1), thresholdG = _mm256_srli_epi16(t, 2);
    int i = white;
    for (; i + 16 <= n; i += 16)
        Planes565Block<Kind>(a + i, b + i, GroupAt(kinds0, kinds1, i), stride, w2, thresholdRB, thresholdG, dither,
                             target, dst + 2 * i);
    if (i < n) {
        Tail<2> tail(dst + 2 * i, n - i, Kind != BlendKind::Copy && !target.held);
        Planes565Block<Kind>(a + i, b + i, GroupAt(kinds0, kinds1, i), stride, w2, thresholdRB, thresholdG, dither,
                             target, tail.pixels);
    }
}

// 16 pixels of the vertical blend into a 32-bit target at p; see BlendPlanesInto32.
template <BlendKind Kind>
__attribute__((target("avx2"), always_inline)) inline void Planes32Block(const uint16_t* a, const int16_t* b,
                                                                         uint8_t group, int stride, __m256i w2,
                                                                         const HeldTarget& target, uint8_t* q) {
    __m256i* p = reinterpret_cast<__m256i*>(q);
    // White saturates every channel; black is opaque black as a copy, and as an addition leaves
    // the colour and makes the alpha 255.
    if (group != kGroupMixed) {
        const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
        for (int half = 0; half < 2; ++half) {
            __m256i v = _mm256_set1_epi32(-1);
            if (group == kGroupBlack)
                v = Kind == BlendKind::Copy ? opaque : _mm256_or_si256(target.Read(p + half), opaque);
            _mm256_storeu_si256(p + half, v);
        }
        return;
    }
    const __m256i alpha = _mm256_set1_epi16(-256); // 0xFF00: alpha 255 above red
    const __m256i cb = BlendChannel<Kind>(a, b, w2);
    const __m256i cg = BlendChannel<Kind>(a + stride, b + stride, w2);
    const __m256i cr = BlendChannel<Kind>(a + 2 * stride, b + 2 * stride, w2);
    const __m256i gb = _mm256_or_si256(cb, _mm256_slli_epi16(cg, 8)), ar = _mm256_or_si256(cr, alpha);
    // Interleaving works by 128-bit lane: pixels 0-3 and 8-11, then 4-7 and 12-15.
    const __m256i lo = _mm256_unpacklo_epi16(gb, ar), hi = _mm256_unpackhi_epi16(gb, ar);
    __m256i first = _mm256_permute2x128_si256(lo, hi, 0x20), second = _mm256_permute2x128_si256(lo, hi, 0x31);
    if constexpr (Kind != BlendKind::Copy) {
        first = _mm256_adds_epu8(first, target.Read(p));
        second = _mm256_adds_epu8(second, target.Read(p + 1));
    }
    _mm256_storeu_si256(p, first);
    _mm256_storeu_si256(p + 1, second);
}

// The same into a 32-bit target, for textures without alpha (every texel's alpha is 255, and so is
// the written alpha: the blends the target takes keep it there).
template <BlendKind Kind>
__attribute__((target("avx2"), always_inline)) inline void BlendPlanesInto32(const uint16_t* a, const int16_t* b, const uint8_t* kinds0,
                                                      const uint8_t* kinds1, int stride, int n, int white,
                                                      uint32_t w, bool, int, int, const HeldTarget& target,
                                                      uint8_t* dst) {
    const __m256i w2 = _mm256_set1_epi16(static_cast<short>(2 * w));
    std::memset(dst, 0xFF, 4 * static_cast<size_t>(white));
    int i = white;
    for (; i + 16 <= n; i += 16)
        Planes32Block<Kind>(a + i, b + i, GroupAt(kinds0, kinds1, i), stride, w2, target, dst + 4 * i);
    if (i < n) {
        Tail<4> tail(dst + 4 * i, n - i, Kind != BlendKind::Copy && !target.held);
        Planes32Block<Kind>(a + i, b + i, GroupAt(kinds0, kinds1, i), stride, w2, target, tail.pixels);
    }
}

// Draws the rows from y through planes, `a` a filtered row and `b` the step to the next
// (StepPlanes), while there is room for filtered rows. Returns the first row not drawn.
template <BlendKind Kind, bool Wide>
__attribute__((target("avx2"))) int DrawPlanarRows(const PlanarRect& r, int y) {
    constexpr int kBytes = Wide ? 4 : 2;
    int stepRow = INT_MIN;
    size_t stepSlots[2] = {SIZE_MAX, SIZE_MAX}; // the filtered rows g_rect.step is made from
    const uint16_t* a = nullptr;
    const uint8_t *kinds0 = nullptr, *kinds1 = nullptr; // the GroupKinds of the rows of the step
    int white = 0;                                        // ... and their leading white columns
    const HeldTarget target{r.held, Wide ? _mm256_set1_epi32(static_cast<int>(r.heldPixel))
                                         : _mm256_set1_epi16(static_cast<short>(r.heldPixel & 0xFFFFu))};
    for (; y <= r.yb; ++y) {
        if ((*r.slots + 2) * static_cast<size_t>(r.stride) > kRectTexels)
            return y;
        const int32_t pv = (r.rows->Next() + 128) >> 8;
        if ((pv >> 8) != stepRow) { // the rows change every few pixel rows when magnified
            const size_t s0 = FilteredSlot(*r.plan, pv >> 8), s1 = FilteredSlot(*r.plan, (pv >> 8) + 1);
            a = g_rect.planes + 3 * s0 * r.stride;
            if (s0 != stepSlots[0] || s1 != stepSlots[1]) { // texture rows may share filtered rows
                StepPlanes(a, g_rect.planes + 3 * s1 * r.stride, 3 * r.stride, g_rect.step);
                stepSlots[0] = s0;
                stepSlots[1] = s1;
                kinds0 = g_rect.groupKinds + s0 * (r.stride / 16);
                kinds1 = g_rect.groupKinds + s1 * (r.stride / 16);
                white = WhiteColumns(kinds0, kinds1, r.width);
            }
            stepRow = pv >> 8;
        }
        uint8_t* dst = r.target + static_cast<std::ptrdiff_t>(y) * r.pitch;
        // The target's rows come from further out than the planes: ask for a later row's pixels now
        // (those that are read: not the white ones).
        if (!r.held && y + kPrefetchRows <= r.yb) {
            const uint8_t* ahead = dst + static_cast<std::ptrdiff_t>(kPrefetchRows) * r.pitch;
            for (int k = white * kBytes; k < r.width * kBytes; k += 64)
                _mm_prefetch(reinterpret_cast<const char*>(ahead + k), _MM_HINT_T0);
        }
        const uint32_t w = static_cast<uint32_t>(pv) & 255;
        if constexpr (Wide)
            BlendPlanesInto32<Kind>(a, g_rect.step, kinds0, kinds1, r.stride, r.width, white, w, r.dither, y, r.xl,
                                    target, dst);
        else
            BlendPlanesInto565<Kind>(a, g_rect.step, kinds0, kinds1, r.stride, r.width, white, w, r.dither, y, r.xl,
                                     target, dst);
    }
    return y;
}
using PlanarRowsFn = int (*)(const PlanarRect&, int);
PlanarRowsFn PlanarRows(BlendKind kind, bool wide) {
    switch (kind) {
    case BlendKind::Copy:
        return wide ? &DrawPlanarRows<BlendKind::Copy, true> : &DrawPlanarRows<BlendKind::Copy, false>;
    case BlendKind::Add:
        return wide ? &DrawPlanarRows<BlendKind::Add, true> : &DrawPlanarRows<BlendKind::Add, false>;
    case BlendKind::SrcColorOne:
        return wide ? &DrawPlanarRows<BlendKind::SrcColorOne, true> : &DrawPlanarRows<BlendKind::SrcColorOne, false>;
    default:
        return nullptr;
    }
}

} // namespace vx::raster::detail

#endif

namespace vx::raster::detail {

#if defined(VX_RASTER_AVX2)
namespace {

#define VX_AVX2_LANE __attribute__((target("avx2"), always_inline)) inline
// The lanes of the point rows (PointRows.h): eight columns a vector, the texels fetched by the
// processor's gather.
struct Avx2Lanes {
    using T = __m256i;
    static constexpr int N = 8;
    static VX_AVX2_LANE T Splat(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    static VX_AVX2_LANE T And(T a, T b) { return _mm256_and_si256(a, b); }
    static VX_AVX2_LANE T Or(T a, T b) { return _mm256_or_si256(a, b); }
    static VX_AVX2_LANE T Eq(T a, T b) { return _mm256_cmpeq_epi32(a, b); }
    static VX_AVX2_LANE T Negative(T a) { return _mm256_srai_epi32(a, 31); }
    static VX_AVX2_LANE T Select(T m, T a, T b) { return _mm256_blendv_epi8(b, a, m); }
    template <int K> static VX_AVX2_LANE T Shl(T a) { return _mm256_slli_epi32(a, K); }
    template <int K> static VX_AVX2_LANE T Shr(T a) { return _mm256_srli_epi32(a, K); }
    static VX_AVX2_LANE T AddSatU8(T a, T b) { return _mm256_adds_epu8(a, b); }
    static VX_AVX2_LANE T Load(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static VX_AVX2_LANE void Store(uint32_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static VX_AVX2_LANE T Load16(const uint8_t* p) {
        return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static VX_AVX2_LANE void Store16(uint8_t* p, T v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                         _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
    }
    static VX_AVX2_LANE uint32_t Bits(T m) {
        return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(m)));
    }
    // 16-bit texels are gathered as 32 bits and cut; the last texel of a row is not gathered, so
    // no read runs past the row's end.
    // Eight columns that take texels within eight of the first one's (rows magnified, or nearly
    // so) come from one load and a permute instead: the gather is slow on many processors.
    template <int Bytes> static VX_AVX2_LANE T Gather(const uint8_t* row, const int32_t* m, int width, T border) {
        const T idx = Load(m), ones = _mm256_set1_epi32(-1);
        if (const int first = m[0]; first >= 0 && first + 8 <= width) {
            const T rel = _mm256_sub_epi32(idx, Splat(static_cast<uint32_t>(first)));
            if (_mm256_testz_si256(rel, Splat(~7u))) { // border columns (-1) fail here
                const uint8_t* p = row + static_cast<std::ptrdiff_t>(first) * Bytes;
                const T window = Bytes == 4 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
                                            : _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
                return _mm256_permutevar8x32_epi32(window, rel);
            }
        }
        const int* base = reinterpret_cast<const int*>(row);
        if constexpr (Bytes == 4) {
            return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), base, idx, _mm256_xor_si256(border, ones), 4);
        } else {
            const T last = Eq(idx, Splat(static_cast<uint32_t>(width - 1)));
            const T got = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), base, idx,
                                                      _mm256_xor_si256(Or(border, last), ones), 2);
            return And(Select(last, Splat(px::Load16(row + 2 * (width - 1))), got), Splat(0xFFFF));
        }
    }
};
#undef VX_AVX2_LANE

} // namespace
#endif

template <class TF> void AddAvx2Ops(FormatOps& ops) {
#if defined(VX_RASTER_AVX2)
    ops.planes = &TexelPlanes<TF, Planes565, Planes8888>;
    AddPointLanes<TF, Avx2Lanes>(ops, KernelLevel::Avx2);
#else
    (void)ops;
#endif
}
#define VX_RASTER_ADD_OPS_FN AddAvx2Ops
VX_RASTER_FORMATS(VX_RASTER_ADD_OPS)
#undef VX_RASTER_ADD_OPS_FN

} // namespace vx::raster::detail
