// Point-sampled rows of the rectangle engine, written once for every vector level: each level
// (Sse2.cpp, Avx2.cpp, Simd128.cpp) supplies a small set of 32-bit lane operations, `Lanes`, and
// instantiates PointRowLanes and PointRowIntoLanes with it; the scalar rows here are the reference
// and do the columns left over after the last whole vector. Private to raster/.
//
// A lane holds one pixel column: the raw texel zero-extended to 32 bits, widened to 0xAARRGGBB by
// the shifts and masks of its layout's ToArgb, the colour-key test on the raw bits, and the border
// colour where the column (or the whole row) lies outside the texture, so every level gives the
// scalar pixels bit for bit.
//
// Lanes provides: T, N (lanes per vector), Splat, And, Or, Eq (all ones where equal), Negative
// (all ones where the signed lane is below 0), Select(mask, a, b) (a where mask), Shl<k>, Shr<k>
// (logical), AddSatU8 (per byte), Load / Store (N 32-bit values), Load16 / Store16 (N 16-bit values
// into and out of the lanes), Bits (one bit per lane, lane 0 lowest) and Gather<Bytes>(row, mapped,
// width, border): the texels of columns mapped[0..N) of a row `width` texels wide, 0 where
// `border` is set.
#pragma once

#include "platform/raster/Rect.h"

#include <cstring>
#include <type_traits>

// The vector levels compile their lanes for their own instruction set (Avx2.cpp sets it first).
#if !defined(VX_POINT_LANES_TARGET)
#define VX_POINT_LANES_TARGET
#endif

namespace vx::raster::detail {

// One row of an axis-aligned rectangle sampled at single texels: `row` is the texture row (null for
// the border colour), `mapped` each pixel column's texel after addressing (-1: border). Returns
// whether a texel was dropped by the colour key.
template <class TF>
bool PointRow(const SampleArgs& a, const uint8_t* row, const int32_t* mapped, int n, uint32_t* out, uint8_t* keep) {
    bool dropped = false;
    for (int i = 0; i < n; ++i) {
        if (!row || mapped[i] < 0) {
            out[i] = a.border;
            keep[i] = 1;
            continue;
        }
        const uint32_t raw = TF::Load(row + mapped[i] * TF::kBytes);
        const bool k = a.keyed && (raw & a.keyMask) == a.key;
        out[i] = TF::ToArgb(raw);
        keep[i] = !k;
        dropped |= k;
    }
    return dropped;
}

// Point-sampled texels straight into the target, for texels that need no stage operation and no
// blending: the row of PointRow, written as Write writes it.
template <class TF, class DF, bool Dither>
void PointRowInto(const SampleArgs& a, const uint8_t* row, const int32_t* mapped, int n, int x0, int y, uint8_t* dst) {
    for (int i = 0; i < n; ++i, dst += DF::kBytes) {
        uint32_t c = a.border;
        bool dropped = false;
        if (row && mapped[i] >= 0) {
            const uint32_t raw = TF::Load(row + mapped[i] * TF::kBytes);
            dropped = a.keyed && (raw & a.keyMask) == a.key;
            c = TF::ToArgb(raw);
        }
        // A keyed texel writes the pixel back unchanged: glyph strokes would defeat a branch.
        const uint32_t out = Dither ? DF::FromArgbDithered(c, px::DitherThreshold(x0 + i, y)) : DF::FromArgb(c);
        DF::Store(dst, dropped ? DF::Load(dst) : out);
    }
}

// ToArgb of layout TF on every lane.
template <class TF, class L> VX_POINT_LANES_TARGET VX_RASTER_INLINE typename L::T ArgbLanes(typename L::T raw) {
    using T = typename L::T;
    if constexpr (std::is_same_v<TF, px::A8R8G8B8>) {
        return raw;
    } else if constexpr (std::is_same_v<TF, px::X8R8G8B8>) {
        return L::Or(raw, L::Splat(0xFF000000u));
    } else if constexpr (std::is_same_v<TF, px::R5G6B5>) {
        // Each channel's bits moved to the top of its byte, and its top bits again below them.
        const T r = L::Or(L::template Shl<8>(L::And(raw, L::Splat(0xF800))), L::template Shl<3>(L::And(raw, L::Splat(0xE000))));
        const T g = L::Or(L::template Shl<5>(L::And(raw, L::Splat(0x07E0))), L::template Shr<1>(L::And(raw, L::Splat(0x0600))));
        const T b = L::Or(L::template Shl<3>(L::And(raw, L::Splat(0x001F))), L::template Shr<2>(L::And(raw, L::Splat(0x001C))));
        return L::Or(L::Or(r, g), L::Or(b, L::Splat(0xFF000000u)));
    } else if constexpr (std::is_same_v<TF, px::X1R5G5B5> || std::is_same_v<TF, px::A1R5G5B5>) {
        const T r = L::Or(L::template Shl<9>(L::And(raw, L::Splat(0x7C00))), L::template Shl<4>(L::And(raw, L::Splat(0x7000))));
        const T g = L::Or(L::template Shl<6>(L::And(raw, L::Splat(0x03E0))), L::template Shl<1>(L::And(raw, L::Splat(0x0380))));
        const T b = L::Or(L::template Shl<3>(L::And(raw, L::Splat(0x001F))), L::template Shr<2>(L::And(raw, L::Splat(0x001C))));
        const T alpha = std::is_same_v<TF, px::X1R5G5B5>
                            ? L::Splat(0xFF000000u)
                            : L::And(L::Eq(L::And(raw, L::Splat(0x8000)), L::Splat(0x8000)), L::Splat(0xFF000000u));
        return L::Or(L::Or(r, g), L::Or(b, alpha));
    } else {
        static_assert(std::is_same_v<TF, px::A4R4G4B4>);
        const T spread = L::Or(L::Or(L::And(raw, L::Splat(0x000F)), L::template Shl<4>(L::And(raw, L::Splat(0x00F0)))),
                               L::Or(L::template Shl<8>(L::And(raw, L::Splat(0x0F00))),
                                     L::template Shl<12>(L::And(raw, L::Splat(0xF000)))));
        return L::Or(spread, L::template Shl<4>(spread));
    }
}

// What every vector of a row compares and puts in, splatted once per row.
template <class L> struct PointConsts {
    typename L::T border, keyed, keyMask, key;
    int width; // of the texture
    VX_POINT_LANES_TARGET VX_RASTER_INLINE explicit PointConsts(const SampleArgs& a)
        : border(L::Splat(a.border)), keyed(L::Splat(a.keyed ? 0xFFFFFFFFu : 0u)), keyMask(L::Splat(a.keyMask)),
          key(L::Splat(a.key)), width(static_cast<int>(a.tex->view.width)) {}
};

// The raw texels of columns mapped[i .. i + N): `border` set where a column lies outside the
// texture, `drop` where the colour key drops its texel.
template <class TF, class L>
VX_POINT_LANES_TARGET VX_RASTER_INLINE typename L::T RawLanes(const PointConsts<L>& k, const uint8_t* row,
                                                              const int32_t* mapped, typename L::T& border,
                                                              typename L::T& drop) {
    border = L::Negative(L::Load(mapped));
    const typename L::T raw = L::template Gather<TF::kBytes>(row, mapped, k.width, border);
    drop = L::Select(border, L::Splat(0), L::And(k.keyed, L::Eq(L::And(raw, k.keyMask), k.key)));
    return raw;
}

// The same as colours.
template <class TF, class L>
VX_POINT_LANES_TARGET VX_RASTER_INLINE typename L::T PointLanes(const PointConsts<L>& k, const uint8_t* row,
                                                                const int32_t* mapped, typename L::T& drop) {
    typename L::T border;
    const typename L::T raw = RawLanes<TF, L>(k, row, mapped, border, drop);
    return L::Select(border, k.border, ArgbLanes<TF, L>(raw));
}

// PointRow, N columns at a time: the whole vectors here, the rest by the scalar row.
template <class TF, class L>
VX_POINT_LANES_TARGET bool PointRowLanes(const SampleArgs& a, const uint8_t* row, const int32_t* mapped, int n,
                                         uint32_t* out, uint8_t* keep) {
    using T = typename L::T;
    constexpr int N = L::N;
    // keep bytes of four lanes from their drop bits
    static constexpr uint32_t kKeep4[16] = {
        0x01010101u, 0x01010100u, 0x01010001u, 0x01010000u, 0x01000101u, 0x01000100u, 0x01000001u, 0x01000000u,
        0x00010101u, 0x00010100u, 0x00010001u, 0x00010000u, 0x00000101u, 0x00000100u, 0x00000001u, 0x00000000u};
    if (!row)
        return PointRow<TF>(a, row, mapped, n, out, keep);
    const PointConsts<L> k(a);
    uint32_t dropped = 0;
    int i = 0;
    for (; i + N <= n; i += N) {
        T drop;
        L::Store(out + i, PointLanes<TF, L>(k, row, mapped + i, drop));
        const uint32_t bits = L::Bits(drop);
        for (int q = 0; q < N; q += 4)
            std::memcpy(keep + i + q, &kKeep4[(bits >> q) & 15], 4);
        dropped |= bits;
    }
    const bool rest = PointRow<TF>(a, row, mapped + i, n - i, out + i, keep + i);
    return rest || dropped != 0;
}

// PointRowInto, N columns at a time into A8R8G8B8, X8R8G8B8 or R5G6B5 targets.
template <class TF, class DF, bool Dither, class L>
VX_POINT_LANES_TARGET void PointRowIntoLanes(const SampleArgs& a, const uint8_t* row, const int32_t* mapped, int n,
                                             int x0, int y, uint8_t* dst) {
    using T = typename L::T;
    constexpr int N = L::N;
    int i = 0;
    if (row) {
        // R5G6B5's dither thresholds as a colour (red and blue t / 2, green t / 4), added with
        // saturation per channel: the pattern repeats every four columns, so one vector serves the row.
        alignas(32) uint32_t t[N > 4 ? N : 4];
        for (int j = 0; j < N; ++j) {
            const uint32_t d = Dither ? px::DitherThreshold(x0 + j, y) : 0;
            t[j] = ((d >> 1) << 16) | ((d >> 2) << 8) | (d >> 1);
        }
        const T thresholds = L::Load(reinterpret_cast<const int32_t*>(t));
        const PointConsts<L> k(a);
        for (; i + N <= n; i += N) {
            T drop;
            uint8_t* p = dst + i * DF::kBytes;
            if constexpr (std::is_same_v<TF, px::R5G6B5> && std::is_same_v<DF, px::R5G6B5> && !Dither) {
                // Widening a 5-6-5 texel and cutting it back gives the texel: a copy.
                T border;
                const T raw = RawLanes<TF, L>(k, row, mapped + i, border, drop);
                const T packed = L::Select(border, L::Splat(DF::FromArgb(a.border)), raw);
                L::Store16(p, L::Select(drop, L::Load16(p), packed));
                continue;
            }
            const T c = PointLanes<TF, L>(k, row, mapped + i, drop);
            if constexpr (DF::kBytes == 4) {
                L::Store(reinterpret_cast<uint32_t*>(p),
                         L::Select(drop, L::Load(reinterpret_cast<const int32_t*>(p)), c));
            } else {
                static_assert(std::is_same_v<DF, px::R5G6B5>);
                const T d = Dither ? L::AddSatU8(c, thresholds) : c;
                const T packed = L::Or(L::Or(L::And(L::template Shr<8>(d), L::Splat(0xF800)),
                                             L::And(L::template Shr<5>(d), L::Splat(0x07E0))),
                                       L::And(L::template Shr<3>(d), L::Splat(0x001F)));
                L::Store16(p, L::Select(drop, L::Load16(p), packed));
            }
        }
    }
    PointRowInto<TF, DF, Dither>(a, row, mapped + i, n - i, x0 + i, y, dst + i * DF::kBytes);
}

// A level's point rows of layout TF into the table's entries for that level.
template <class TF, class L> void AddPointLanes(FormatOps& ops, KernelLevel level) {
    const int l = static_cast<int>(level);
    ops.pointRow[l] = &PointRowLanes<TF, L>;
    ops.pointInto[0][0][l] = ops.pointInto[0][1][l] = &PointRowIntoLanes<TF, px::A8R8G8B8, false, L>;
    ops.pointInto[1][0][l] = ops.pointInto[1][1][l] = &PointRowIntoLanes<TF, px::X8R8G8B8, false, L>;
    ops.pointInto[2][0][l] = &PointRowIntoLanes<TF, px::R5G6B5, false, L>;
    ops.pointInto[2][1][l] = &PointRowIntoLanes<TF, px::R5G6B5, true, L>;
}

} // namespace vx::raster::detail
