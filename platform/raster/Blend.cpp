// Pass 3 of a span: the blend with the target's pixels and the write, in the target's layout and
// with its dither; the blends the demo draws with go through the processor's vector kernels
// (Sse2.cpp) where the level allows, with the same arithmetic.
#include "platform/raster/Internal.h"

#include <algorithm>
#include <type_traits>

namespace vx::raster::detail {
namespace {

// Gives the blend factor as four packed bytes, one per channel, from the unblended source and
// destination ARGB pixels. The complement of a whole pixel (~s, ~d) is 255 minus each channel,
// with no borrow between bytes.
uint32_t Factor(uint32_t kind, uint32_t s, uint32_t d) {
    const uint32_t sa = s >> 24, da = d >> 24;
    switch (kind) {
    case kBlendZero:
        return 0;
    case kBlendSrcColor:
        return s;
    case kBlendInvSrcColor:
        return ~s;
    case kBlendSrcAlpha:
    case kBlendBothSrcAlpha:
        // The multiply copies the alpha byte into all four channels: 0x80 becomes 0x80808080.
        return sa * 0x01010101u;
    case kBlendInvSrcAlpha:
    case kBlendBothInvSrcAlpha:
        return (255 - sa) * 0x01010101u;
    case kBlendDestAlpha:
        return da * 0x01010101u;
    case kBlendInvDestAlpha:
        return (255 - da) * 0x01010101u;
    case kBlendDestColor:
        return d;
    case kBlendInvDestColor:
        return ~d;
    case kBlendSrcAlphaSat:
        // Only the three colour bytes get the minimum; the alpha factor is 255. With sa = 200 and
        // da = 100 the minimum is 155, so the factor is 0xFF9B9B9B.
        return 0xFF000000u | (std::min(sa, 255 - da) * 0x00010101u);
    case kBlendOne:
    // An unlisted kind counts as one, leaving its operand at full weight.
    default:
        return 0xFFFFFFFFu;
    }
}

struct BlendCopy {
    // False lets WriteSpan skip the read of the target and pass 0 as d, so an operator that uses d
    // must say true here.
    static constexpr bool kReadsDest = false;
    uint32_t operator()(uint32_t s, uint32_t) const { return s; }
};
struct BlendAdd {
    static constexpr bool kReadsDest = true;
    uint32_t operator()(uint32_t s, uint32_t d) const { return AddSat(s, d); }
};
struct BlendSrcColorOne {
    static constexpr bool kReadsDest = true;
    uint32_t operator()(uint32_t s, uint32_t d) const { return AddSat(Square(s), d); }
};
// The two weights add up to 255 and apply to alpha as well as colour: a = 64 gives 0x40404040 for
// the source and 0xBFBFBFBF for the destination.
struct BlendSrcAlpha {
    static constexpr bool kReadsDest = true;
    uint32_t operator()(uint32_t s, uint32_t d) const {
        const uint32_t a = s >> 24;
        return AddSat(Scale(s, a * 0x01010101u), Scale(d, (255 - a) * 0x01010101u));
    }
};
struct BlendGeneric {
    static constexpr bool kReadsDest = true;
    uint32_t src, dst;
    uint32_t operator()(uint32_t s, uint32_t d) const {
        return AddSat(Scale(s, Factor(src, s, d)), Scale(d, Factor(dst, s, d)));
    }
};

// `row` is the start of the target's row, while `src` and `keep` start at column x0. A null `keep`
// writes all n pixels; otherwise a zero entry leaves its pixel untouched.
template <class TF, bool Dither, class Op>
void WriteSpan(uint8_t* row, int x0, int y, int n, const uint32_t* src, const uint8_t* keep, Op op) {
    uint8_t* p = row + static_cast<std::ptrdiff_t>(x0) * TF::kBytes;
    for (int i = 0; i < n; ++i, p += TF::kBytes) {
        if (keep && !keep[i])
            continue;
        const uint32_t d = Op::kReadsDest ? TF::ToArgb(TF::Load(p)) : 0;
        const uint32_t c = op(src[i], d);
        // The threshold goes by the target column, not the index in the span, so the pattern stays
        // continuous where spans meet: with x0 = 5, i = 2 uses column 7.
        TF::Store(p, Dither ? TF::FromArgbDithered(c, px::DitherThreshold(x0 + i, y)) : TF::FromArgb(c));
    }
}

// The blend is chosen once per span, so the pixel loop is compiled separately for each operator.
template <class TF, bool Dither>
void WriteBlend(const DrawContext& ctx, uint8_t* row, int x0, int y, int n, const uint32_t* src, const uint8_t* keep) {
    switch (ctx.blendKind) {
    case BlendKind::Copy:
        return WriteSpan<TF, Dither>(row, x0, y, n, src, keep, BlendCopy{});
    case BlendKind::Add:
        return WriteSpan<TF, Dither>(row, x0, y, n, src, keep, BlendAdd{});
    case BlendKind::SrcColorOne:
        return WriteSpan<TF, Dither>(row, x0, y, n, src, keep, BlendSrcColorOne{});
    case BlendKind::SrcAlpha:
        return WriteSpan<TF, Dither>(row, x0, y, n, src, keep, BlendSrcAlpha{});
    default:
        return WriteSpan<TF, Dither>(row, x0, y, n, src, keep,
                                     BlendGeneric{ctx.states.srcBlend, ctx.states.destBlend});
    }
}

} // namespace

void Write(const DrawContext& ctx, int x0, int y, int n, const uint32_t* src, const uint8_t* keep) {
    const Target& t = ctx.target;
    uint8_t* row = t.view.pixels + static_cast<std::ptrdiff_t>(y) * t.view.pitch;
#if defined(__SSE2__)
    // The vector kernels take no mask, so a span with `keep` goes to the scalar writer, as does a
    // blend that a kernel declines by returning false.
    if (!keep && AtLeast(KernelLevel::Sse2)) {
        if ((t.format == Format::X8R8G8B8 || t.format == Format::A8R8G8B8) &&
            WriteFast32(ctx.blendKind, row + static_cast<std::ptrdiff_t>(x0) * 4, src, n))
            return;
        if (t.format == Format::R5G6B5 && WriteFast565(ctx.blendKind, ctx.states.dither, row, x0, y, src, n))
            return;
    }
#endif
    // A format with a null entry here draws nothing.
    if (const WriteFn write = OpsOf(t.format).write[ctx.states.dither])
        write(ctx, row, x0, y, n, src, keep);
}

// The render targets (the layouts whose trait says kTarget). 32-bit targets have no dither.
template <class TF> void AddWriteOps(FormatOps& ops) {
    // Other layouts keep their write entries as they were, and WriteBlend is not instantiated for
    // them.
    if constexpr (TF::kTarget) {
        ops.write[0] = &WriteBlend<TF, false>;
        ops.write[1] = TF::kBytes == 4 ? &WriteBlend<TF, false> : &WriteBlend<TF, true>;
    }
}
#define VX_RASTER_ADD_OPS_FN AddWriteOps
VX_RASTER_FORMATS(VX_RASTER_ADD_OPS)
#undef VX_RASTER_ADD_OPS_FN

} // namespace vx::raster::detail
