// The planes of 16-bit channels (see Avx2.cpp) with WebAssembly's 128-bit SIMD, for 32-bit targets:
// the same results lane for lane, eight lanes a vector, so a group of 16 columns is two vectors per
// channel. The column groups' kinds let the additive blends skip black and saturate white as there.
// R5G6B5 targets keep the filtered rows of Sse2.cpp.
//
// WebAssembly has no multiply that keeps the high half, so a blend of two channels is computed as
// (a * (256 - w) + b * w) >> 8 in 16-bit lanes (the sum is at most 255 * 256), which is exactly
// a + floor((b - a) * w / 256), the form Avx2.cpp computes with the high half.
#include "platform/raster/PointRows.h"

#include <climits>
#include <cstring>
#include <type_traits>

#if defined(VX_RASTER_SIMD128)
#include <wasm_simd128.h>

namespace vx::raster::detail {
namespace {

inline v128_t Load(const void* p) { return wasm_v128_load(p); }
inline void Store(void* p, v128_t v) { wasm_v128_store(p, v); }

// The high halves of the unsigned 16-bit products (SSE2's pmulhuw).
inline v128_t MulHiU16(v128_t a, v128_t b) {
    const v128_t lo = wasm_u32x4_extmul_low_u16x8(a, b), hi = wasm_u32x4_extmul_high_u16x8(a, b);
    return wasm_i16x8_shuffle(lo, hi, 1, 3, 5, 7, 9, 11, 13, 15);
}

// Texels [0, n) of an R5G6B5 texture row into the planes at `b`, `g`, `r`, widened by bit
// replication with multiplies as Avx2.cpp does.
void Planes565(const uint8_t* src, int n, uint16_t* b, uint16_t* g, uint16_t* r) {
    const v128_t k264 = wasm_i16x8_splat(264), k8320 = wasm_i16x8_splat(8320);
    int j = 0;
    for (; j + 8 <= n; j += 8) {
        const v128_t v = Load(src + 2 * j);
        Store(b + j, MulHiU16(wasm_i16x8_shl(v, 11), k264));
        Store(g + j, MulHiU16(wasm_v128_and(v, wasm_i16x8_splat(0x07E0)), k8320));
        Store(r + j, MulHiU16(wasm_v128_and(v, wasm_i16x8_splat(-2048)), k264));
    }
    for (; j < n; ++j) {
        const uint32_t c = px::R5G6B5::ToArgb(px::Load16(src + 2 * j));
        PutPlanes(c, j, b, g, r);
    }
}

// Texels [0, n) of a 32-bit texture row into the planes at `b`, `g`, `r`.
void Planes8888(const uint8_t* src, int n, uint16_t* b, uint16_t* g, uint16_t* r) {
    const v128_t m = wasm_i32x4_splat(0xFF);
    int j = 0;
    for (; j + 8 <= n; j += 8) {
        const v128_t v0 = Load(src + 4 * j), v1 = Load(src + 4 * j + 16);
        Store(b + j, wasm_u16x8_narrow_i32x4(wasm_v128_and(v0, m), wasm_v128_and(v1, m)));
        Store(g + j, wasm_u16x8_narrow_i32x4(wasm_v128_and(wasm_u32x4_shr(v0, 8), m),
                                             wasm_v128_and(wasm_u32x4_shr(v1, 8), m)));
        Store(r + j, wasm_u16x8_narrow_i32x4(wasm_v128_and(wasm_u32x4_shr(v0, 16), m),
                                             wasm_v128_and(wasm_u32x4_shr(v1, 16), m)));
    }
    for (; j < n; ++j) {
        const uint32_t c = px::Load32(src + 4 * j);
        PutPlanes(c, j, b, g, r);
    }
}

// (a * wa + b * wb) >> 8 for eight channels, wa + wb = 256.
inline v128_t Mix(v128_t a, v128_t b, v128_t wa, v128_t wb) {
    return wasm_u16x8_shr(wasm_i16x8_add(wasm_i16x8_mul(a, wa), wasm_i16x8_mul(b, wb)), 8);
}

// One channel of the vertical blend of rows a and b for 8 pixels, as BlendChannel in Avx2.cpp.
template <BlendKind Kind> inline v128_t BlendChannel(const uint16_t* a, const uint16_t* b, v128_t wa, v128_t wb) {
    const v128_t v = Mix(Load(a), Load(b), wa, wb);
    if constexpr (Kind != BlendKind::SrcColorOne)
        return v;
    const v128_t t = wasm_i16x8_add(wasm_i16x8_mul(v, v), wasm_i16x8_splat(128));
    return wasm_u16x8_shr(wasm_i16x8_add(t, wasm_u16x8_shr(t, 8)), 8);
}
// The target's pixels as a block reads them, as HeldTarget in Avx2.cpp.
struct HeldTarget {
    bool held;
    v128_t pixels;
    v128_t Read(const uint8_t* p) const { return held ? pixels : Load(p); }
};

// 16 pixels of the vertical blend into a 32-bit target at p; see BlendPlanesInto32.
template <BlendKind Kind>
inline void Planes32Block(const uint16_t* a, const uint16_t* b, uint8_t group, int stride, v128_t wa, v128_t wb,
                          const HeldTarget& target, uint8_t* p) {
    if (group != kGroupMixed) {
        const v128_t opaque = wasm_i32x4_splat(static_cast<int32_t>(0xFF000000u));
        for (int q = 0; q < 4; ++q) {
            v128_t v = wasm_i32x4_splat(-1);
            if (group == kGroupBlack)
                v = Kind == BlendKind::Copy ? opaque : wasm_v128_or(target.Read(p + 16 * q), opaque);
            Store(p + 16 * q, v);
        }
        return;
    }
    const v128_t alpha = wasm_i16x8_splat(-256); // 0xFF00: alpha 255 above red
    for (int h = 0; h < 16; h += 8) {
        const v128_t cb = BlendChannel<Kind>(a + h, b + h, wa, wb);
        const v128_t cg = BlendChannel<Kind>(a + stride + h, b + stride + h, wa, wb);
        const v128_t cr = BlendChannel<Kind>(a + 2 * stride + h, b + 2 * stride + h, wa, wb);
        const v128_t gb = wasm_v128_or(cb, wasm_i16x8_shl(cg, 8)), ar = wasm_v128_or(cr, alpha);
        v128_t first = wasm_i16x8_shuffle(gb, ar, 0, 8, 1, 9, 2, 10, 3, 11);
        v128_t second = wasm_i16x8_shuffle(gb, ar, 4, 12, 5, 13, 6, 14, 7, 15);
        uint8_t* ph = p + 4 * h;
        if constexpr (Kind != BlendKind::Copy) {
            first = wasm_u8x16_add_sat(first, target.Read(ph));
            second = wasm_u8x16_add_sat(second, target.Read(ph + 16));
        }
        Store(ph, first);
        Store(ph + 16, second);
    }
}

// The vertical blend of two filtered rows of planes into `n` pixels of a 32-bit target, for
// textures without alpha, as BlendPlanesInto32 in Avx2.cpp.
template <BlendKind Kind>
void BlendPlanesInto32(const uint16_t* a, const uint16_t* b, const uint8_t* kinds0, const uint8_t* kinds1, int stride,
                       int n, int white, uint32_t w, const HeldTarget& target, uint8_t* dst) {
    const v128_t wa = wasm_i16x8_splat(static_cast<int16_t>(256 - w)), wb = wasm_i16x8_splat(static_cast<int16_t>(w));
    std::memset(dst, 0xFF, 4 * static_cast<size_t>(white));
    int i = white;
    for (; i + 16 <= n; i += 16)
        Planes32Block<Kind>(a + i, b + i, GroupAt(kinds0, kinds1, i), stride, wa, wb, target, dst + 4 * i);
    if (i < n) {
        Tail<4> tail(dst + 4 * i, n - i, Kind != BlendKind::Copy && !target.held);
        Planes32Block<Kind>(a + i, b + i, GroupAt(kinds0, kinds1, i), stride, wa, wb, target, tail.pixels);
    }
}

// Draws the rows from y through planes while there is room for filtered rows, as DrawPlanarRows
// in Avx2.cpp. Returns the first row not drawn.
template <BlendKind Kind> int DrawPlanarRows32(const PlanarRect& r, int y) {
    int stepRow = INT_MIN;
    const uint16_t *a = nullptr, *b = nullptr;
    const uint8_t *kinds0 = nullptr, *kinds1 = nullptr;
    int white = 0;
    const HeldTarget target{r.held, wasm_i32x4_splat(static_cast<int32_t>(r.heldPixel))};
    for (; y <= r.yb; ++y) {
        if ((*r.slots + 2) * static_cast<size_t>(r.stride) > kRectTexels)
            return y;
        const int32_t pv = (r.rows->Next() + 128) >> 8;
        if ((pv >> 8) != stepRow) {
            const size_t s0 = FilteredSlot(*r.plan, pv >> 8), s1 = FilteredSlot(*r.plan, (pv >> 8) + 1);
            a = g_rect.planes + 3 * s0 * r.stride;
            b = g_rect.planes + 3 * s1 * r.stride;
            kinds0 = g_rect.groupKinds + s0 * (r.stride / 16);
            kinds1 = g_rect.groupKinds + s1 * (r.stride / 16);
            white = WhiteColumns(kinds0, kinds1, r.width);
            stepRow = pv >> 8;
        }
        uint8_t* dst = r.target + static_cast<std::ptrdiff_t>(y) * r.pitch;
        BlendPlanesInto32<Kind>(a, b, kinds0, kinds1, r.stride, r.width, white, static_cast<uint32_t>(pv) & 255,
                                target, dst);
    }
    return y;
}

} // namespace

// The filtered row of the texel planes in g_rect.texels into `out` (three planes `stride` long, a
// multiple of 16) and the GroupKind of every 16 columns into `kinds`, as in Avx2.cpp.
void FilterPlanes(int stride, uint16_t* out, uint8_t* kinds) {
    const uint16_t* src = g_rect.texels[0];
    constexpr std::ptrdiff_t kPlane = kRectColumns + 32;
    const v128_t top = wasm_i16x8_splat(255);
    for (int i = 0; i < stride; i += 16) {
        v128_t any = wasm_i64x2_splat(0), all = wasm_i64x2_splat(-1);
        for (int h = 0; h < 2; ++h) {
            const int g = i / 8 + h;
            const v128_t pickL = Load(g_rect.picks[0][g]), pickR = Load(g_rect.picks[1][g]);
            const v128_t wl = Load(g_rect.weights[0] + i + 8 * h), wr = Load(g_rect.weights[1] + i + 8 * h);
            const uint16_t* lo = src + g_rect.groupBase[g];
            for (int ch = 0; ch < 3; ++ch) {
                const v128_t window = Load(lo + ch * kPlane);
                const v128_t left = wasm_i8x16_swizzle(window, pickL), right = wasm_i8x16_swizzle(window, pickR);
                const v128_t v = Mix(left, right, wl, wr);
                Store(out + ch * stride + i + 8 * h, v);
                any = wasm_v128_or(any, v);
                all = wasm_v128_and(all, v);
            }
        }
        const bool white = !wasm_v128_any_true(wasm_v128_andnot(top, all));
        const bool black = !wasm_v128_any_true(any);
        kinds[i / 16] = black ? kGroupBlack : white ? kGroupWhite : kGroupMixed;
    }
}

PlanarRowsFn PlanarRows(BlendKind kind, bool wide) {
    if (!wide)
        return nullptr; // R5G6B5 targets: the filtered rows of Sse2.cpp
    switch (kind) {
    case BlendKind::Copy:
        return &DrawPlanarRows32<BlendKind::Copy>;
    case BlendKind::Add:
        return &DrawPlanarRows32<BlendKind::Add>;
    case BlendKind::SrcColorOne:
        return &DrawPlanarRows32<BlendKind::SrcColorOne>;
    default:
        return nullptr;
    }
}

} // namespace vx::raster::detail

#endif

namespace vx::raster::detail {

#if defined(VX_RASTER_SIMD128)
namespace {

// The lanes of the point rows (PointRows.h): four columns a vector, the texels by ordinary loads.
struct Simd128Lanes {
    using T = v128_t;
    static constexpr int N = 4;
    static T Splat(uint32_t v) { return wasm_i32x4_splat(static_cast<int32_t>(v)); }
    static T And(T a, T b) { return wasm_v128_and(a, b); }
    static T Or(T a, T b) { return wasm_v128_or(a, b); }
    static T Eq(T a, T b) { return wasm_i32x4_eq(a, b); }
    static T Negative(T a) { return wasm_i32x4_shr(a, 31); }
    static T Select(T m, T a, T b) { return wasm_v128_bitselect(a, b, m); }
    template <int K> static T Shl(T a) { return wasm_i32x4_shl(a, K); }
    template <int K> static T Shr(T a) { return wasm_u32x4_shr(a, K); }
    static T AddSatU8(T a, T b) { return wasm_u8x16_add_sat(a, b); }
    static T Load(const int32_t* p) { return wasm_v128_load(p); }
    static void Store(uint32_t* p, T v) { wasm_v128_store(p, v); }
    static T Load16(const uint8_t* p) { return wasm_u32x4_load16x4(p); }
    static void Store16(uint8_t* p, T v) {
        const int64_t four = wasm_i64x2_extract_lane(wasm_u16x8_narrow_i32x4(v, v), 0);
        std::memcpy(p, &four, 8);
    }
    static uint32_t Bits(T m) { return wasm_i32x4_bitmask(m); }
    // Border columns load texel 0 (the row has one) and are replaced by the caller.
    template <int Bytes> static int32_t At(const uint8_t* row, const int32_t* m, int k) {
        const int j = m[k] < 0 ? 0 : m[k];
        return static_cast<int32_t>(Bytes == 4 ? px::Load32(row + 4 * j) : px::Load16(row + 2 * j));
    }
    template <int Bytes> static T Gather(const uint8_t* row, const int32_t* m, int, T) {
        return wasm_i32x4_make(At<Bytes>(row, m, 0), At<Bytes>(row, m, 1), At<Bytes>(row, m, 2), At<Bytes>(row, m, 3));
    }
};

} // namespace
#endif

template <class TF> void AddSimd128Ops(FormatOps& ops) {
#if defined(VX_RASTER_SIMD128)
    ops.planes = &TexelPlanes<TF, Planes565, Planes8888>;
    // WebAssembly's vectors stand at the SSE2 level; these replace Sse2.cpp's rows, which the web
    // build would otherwise run through its emulation of SSE2.
    AddPointLanes<TF, Simd128Lanes>(ops, KernelLevel::Sse2);
#else
    (void)ops;
#endif
}
#define VX_RASTER_ADD_OPS_FN AddSimd128Ops
VX_RASTER_FORMATS(VX_RASTER_ADD_OPS)
#undef VX_RASTER_ADD_OPS_FN

} // namespace vx::raster::detail
