// Pass 2 of a span: the diffuse colour (interpolated, or one colour) and the stage-0 colour and
// alpha operations on the texel and the diffuse colour.
#include "platform/raster/Internal.h"

#include <algorithm>
#include <cmath>

namespace vx::raster::detail {

namespace {

// A colour or its step in 16.16 fixed point, held to +-2^40 (NaN to the low end) so that a span's
// steps cannot overflow: values that far out are beyond 0 to 255 either way.
int64_t Fixed16(double v) {
    constexpr double kLimit = 1099511627776.0; // 2^40
    const double f = v * 65536.0;
    // The comparisons are negated so that a NaN fails the first one and takes the low bound. In
    // channel units the bound is 2^24, and sums of many such steps still fit 64 bits.
    return std::llrint(!(f > -kLimit) ? -kLimit : !(f < kLimit) ? kLimit : f);
}

} // namespace

// Writes n packed 0xAARRGGBB colours for row y from column x0. Planes are evaluated once at x0 and
// then stepped by dx, so each pixel depends on the additions before it.
void Diffuse(const Setup& s, int y, int x0, int n, uint32_t* out) {
    if (s.constColor) {
        std::fill(out, out + n, s.color);
        return;
    }
    const double fy = y;
    if (!s.perspective) {
        int64_t c[4], d[4];
        for (int ch = 0; ch < 4; ++ch) {
            // The half added here is carried through every step, so the shift below rounds to
            // nearest: 127.5 becomes 8355840 + 32768 = 8388608, which shifts down to 128.
            c[ch] = Fixed16(s.ch[ch].At(x0, fy)) + 0x8000;
            d[ch] = Fixed16(s.ch[ch].dx);
        }
        for (int i = 0; i < n; ++i) {
            uint32_t px = 0;
            for (int ch = 0; ch < 4; ++ch) {
                // Only the extracted copy is clamped. The running value stays unclamped, so a
                // channel that starts outside 0 to 255 comes back into range at the right pixel.
                const int64_t v = std::clamp<int64_t>(c[ch] >> 16, 0, 255);
                px |= static_cast<uint32_t>(v) << (8 * ch);
                c[ch] += d[ch];
            }
            out[i] = px;
        }
        return;
    }
    // Here the channel planes are divided by w at each pixel, so they must hold channel times w:
    // 100 at w = 0.5 gives 200.
    double w = s.w.At(x0, fy), cw[4];
    for (int ch = 0; ch < 4; ++ch)
        cw[ch] = s.ch[ch].At(x0, fy);
    for (int i = 0; i < n; ++i) {
        // A zero, negative or NaN w gives a factor of 0 instead of a division.
        const double inv = w > 0 ? 1.0 / w : 0.0;
        uint32_t px = 0;
        for (int ch = 0; ch < 4; ++ch) {
            const long v = std::clamp(std::lrint(cw[ch] * inv), 0L, 255L);
            px |= static_cast<uint32_t>(v) << (8 * ch);
            cw[ch] += s.ch[ch].dx;
        }
        w += s.w.dx;
        out[i] = px;
    }
}

namespace {

uint32_t Argument(uint32_t sel, uint32_t tex, uint32_t diffuse, uint32_t factor) {
    uint32_t v;
    switch (sel & kTaSelectMask) {
    case kTaDiffuse:
    // Current equals diffuse because no earlier stage has produced a colour.
    case kTaCurrent:
        v = diffuse;
        break;
    case kTaTexture:
        v = tex;
        break;
    case kTaTFactor:
        v = factor;
        break;
    default: // specular: the vertices carry none
        v = 0;
        break;
    }
    // Complement must come before replication: with both bits set, alpha 0x40 becomes 0xBF and
    // then 0xBFBFBFBF.
    if (sel & kTaComplement)
        v = ~v;
    if (sel & kTaAlphaReplicate)
        v = (v >> 24) * 0x01010101u;
    return v;
}

// One channel of a texture operation; a1, a2 the arguments, plus the alphas some operations read.
uint32_t Operate(uint32_t op, uint32_t a1, uint32_t a2, uint32_t diffA, uint32_t texA, uint32_t factA,
                 uint32_t curA) {
    auto sat = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
    // t weighs x, so in the blend operations a high alpha favours a1 and a low one a2.
    auto lerp = [](uint32_t x, uint32_t y, uint32_t t) { return px::Mul8(x, t) + px::Mul8(y, 255 - t); };
    switch (op) {
    case kTopSelect2:
        return a2;
    case kTopModulate:
        return px::Mul8(a1, a2);
    case kTopModulate2x:
        return sat(static_cast<int>(px::Mul8(a1, a2)) * 2);
    case kTopModulate4x:
        return sat(static_cast<int>(px::Mul8(a1, a2)) * 4);
    case kTopAdd:
        return sat(static_cast<int>(a1 + a2));
    case kTopAddSigned:
        // The bias is taken from the unclamped sum: 200 + 100 - 128 gives 172, where clamping
        // first would give 127.
        return sat(static_cast<int>(a1 + a2) - 128);
    case kTopAddSigned2x:
        return sat((static_cast<int>(a1 + a2) - 128) * 2);
    case kTopSubtract:
        return sat(static_cast<int>(a1) - static_cast<int>(a2));
    case kTopAddSmooth:
        return sat(static_cast<int>(a1 + a2 - px::Mul8(a1, a2)));
    case kTopBlendDiffuseAlpha:
        return std::min(255u, lerp(a1, a2, diffA));
    case kTopBlendTextureAlpha:
        return std::min(255u, lerp(a1, a2, texA));
    case kTopBlendFactorAlpha:
        return std::min(255u, lerp(a1, a2, factA));
    case kTopBlendTextureAlphaPm:
        // a1 is added unscaled, as its colour already includes the texture alpha; only a2 is
        // weighted.
        return sat(static_cast<int>(a1 + px::Mul8(a2, 255 - texA)));
    case kTopBlendCurrentAlpha:
        return std::min(255u, lerp(a1, a2, curA));
    case kTopSelect1:
    // An unknown operation passes the first argument through.
    default:
        return a1;
    }
}

} // namespace

uint32_t Stage(const States& st, uint32_t tex, uint32_t diffuse) {
    const uint32_t diffA = diffuse >> 24, texA = tex >> 24, factA = st.textureFactor >> 24;
    uint32_t rgb;
    if (st.colorOp == kTopDisable) {
        rgb = diffuse & 0x00FFFFFFu;
    } else {
        const uint32_t a1 = Argument(st.colorArg1, tex, diffuse, st.textureFactor);
        const uint32_t a2 = Argument(st.colorArg2, tex, diffuse, st.textureFactor);
        rgb = 0;
        // Only blue, green and red are combined here, leaving the top byte clear for the alpha
        // worked out below.
        for (int ch = 0; ch < 3; ++ch)
            rgb |= Operate(st.colorOp, (a1 >> (8 * ch)) & 255, (a2 >> (8 * ch)) & 255, diffA, texA, factA, diffA)
                   << (8 * ch);
    }
    uint32_t alpha;
    // Disabling the colour operation switches off the alpha operation too, whatever alphaOp says.
    if (st.alphaOp == kTopDisable || st.colorOp == kTopDisable) {
        alpha = diffA;
    } else {
        const uint32_t a1 = Argument(st.alphaArg1, tex, diffuse, st.textureFactor) >> 24;
        const uint32_t a2 = Argument(st.alphaArg2, tex, diffuse, st.textureFactor) >> 24;
        alpha = Operate(st.alphaOp, a1, a2, diffA, texA, factA, diffA);
    }
    return (alpha << 24) | rgb;
}

} // namespace vx::raster::detail
