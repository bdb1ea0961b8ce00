// Triangle set-up and span walking of the rasterizer: snapped integer edge functions with the
// top-left rule decide which pixels of a row a triangle covers (solved per row, so no pixel is ever
// tested on its own), then each span goes through three passes over a small stack buffer: texture
// sampling, the stage-0 colour and alpha operations, and blending into the target.
#include "platform/raster/Pixels.h"
#include "platform/raster/Raster.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cmath>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace vx::raster {
namespace {

constexpr double kMaxCoord = 1048576.0; // 2^20 pixels: keeps every edge product inside 64 bits
constexpr int kChunk = 128;             // pixels per pass over the span buffers
constexpr double kFix = 65536.0;        // texel coordinates travel as 16.16 fixed point
constexpr double kMaxTexel = 30000.0;   // beyond this a 16.16 coordinate saturates

enum BlendKind : uint8_t { kBlendCopy, kBlendAdd, kBlendSrcColorOne, kBlendSrcAlpha, kBlendGeneric };
enum StageKind : uint8_t { kStageTexel, kStageModulate, kStageDiffuse, kStageGeneric };

// D3D values the rasterizer tests for.
constexpr uint32_t kCullCW = 2, kCullCCW = 3;
constexpr uint32_t kShadeFlat = 1;
constexpr uint32_t kAddrWrap = 1, kAddrMirror = 2, kAddrClamp = 3, kAddrBorder = 4;
constexpr uint32_t kTopDisable = 1, kTopSelect1 = 2, kTopSelect2 = 3, kTopModulate = 4;
constexpr uint32_t kTaDiffuse = 0, kTaCurrent = 1, kTaTexture = 2, kTaTFactor = 3;
constexpr uint32_t kTaSelectMask = 0x0F, kTaComplement = 0x10, kTaAlphaReplicate = 0x20;
constexpr uint32_t kBlendZero = 1, kBlendOne = 2, kBlendSrcColor = 3, kBlendInvSrcColor = 4,
                   kBlendSrcAlphaF = 5, kBlendInvSrcAlpha = 6, kBlendDestAlpha = 7, kBlendInvDestAlpha = 8,
                   kBlendDestColor = 9, kBlendInvDestColor = 10, kBlendSrcAlphaSat = 11,
                   kBlendBothSrcAlpha = 12, kBlendBothInvSrcAlpha = 13;

// llrint in the default rounding mode, without the library call.
inline int64_t RoundToInt(double v) {
#if defined(__x86_64__) && defined(__SSE2__)
    return _mm_cvtsd_si64(_mm_set_sd(v));
#else
    return std::llrint(v);
#endif
}

int64_t FloorDiv(int64_t n, int64_t d) { // d > 0
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}
int64_t CeilDiv(int64_t n, int64_t d) { return -FloorDiv(-n, d); }

// A linear function of the pixel position, kept relative to a vertex for precision. Left
// uninitialised until MakePlane fills it: a triangle sets up only the planes it uses.
struct Plane {
    double q0, x0, y0, dx, dy;
    double At(double x, double y) const { return q0 + dx * (x - x0) + dy * (y - y0); }
};

struct Setup {
    bool perspective = false;
    bool textured = false;
    bool bilinear = false;
    bool constColor = true;
    uint32_t color = 0;
    uint8_t stage = kStageDiffuse;
    Plane w, u, v;
    Plane ch[4]; // diffuse channels b, g, r, a (byte order of 0xAARRGGBB), 0..255
};

Plane MakePlane(const double* x, const double* y, double det, double q0, double q1, double q2) {
    Plane p{};
    p.q0 = q0;
    p.x0 = x[0];
    p.y0 = y[0];
    p.dx = ((q1 - q0) * (y[2] - y[0]) - (q2 - q0) * (y[1] - y[0])) / det;
    p.dy = ((q2 - q0) * (x[1] - x[0]) - (q1 - q0) * (x[2] - x[0])) / det;
    return p;
}

int32_t SatFix(double v) {
    v *= kFix;
    if (!(v > -2147483000.0))
        return -2147483000;
    if (v > 2147483000.0)
        return 2147483000;
    return static_cast<int32_t>(std::lrint(v));
}

// A texel coordinate in 16.16, rounded as the span stepping rounds it.
int32_t Fix16(double v) {
    if (!(std::fabs(v) < kMaxTexel))
        return SatFix(v);
    return static_cast<int32_t>((RoundToInt(v * 4294967296.0) + 0x8000) >> 16);
}

// Fix16 of a plane at `count` pixel positions one step apart, from (x, y) along x or along y:
// stepped in 32-bit fractions as Coordinates steps a span, with Fix16's saturation where the line
// leaves the range of 16.16.
class FixWalk {
public:
    FixWalk(const Plane& p, int x, int y, bool alongX, int count) : p_(p), x_(x), y_(y), alongX_(alongX) {
        const double first = p.At(x, y);
        const double last = alongX ? p.At(x + count - 1, y) : p.At(x, y + count - 1);
        stepped_ = std::fabs(first) < kMaxTexel && std::fabs(last) < kMaxTexel;
        if (stepped_) {
            f_ = RoundToInt(first * 4294967296.0);
            // One position takes no step (and its gradient may be far beyond 64 bits).
            d_ = count > 1 ? RoundToInt((alongX ? p.dx : p.dy) * 4294967296.0) : 0;
        }
    }
    // The value that the k-th call of Next gives.
    int32_t Nth(int k) const {
        if (stepped_)
            return static_cast<int32_t>((f_ + d_ * k + 0x8000) >> 16);
        return Fix16(alongX_ ? p_.At(x_ + k, y_) : p_.At(x_, y_ + k));
    }
    int32_t Next() {
        const int32_t r = Nth(0);
        if (stepped_)
            f_ += d_;
        else
            (alongX_ ? x_ : y_) += 1;
        return r;
    }

private:
    const Plane& p_;
    int x_, y_;
    bool alongX_, stepped_ = false;
    int64_t f_ = 0, d_ = 0;
};

// ---- Pass 1: texture coordinates and sampling -------------------------------------------------

void Coordinates(const Setup& s, int y, int x0, int n, int32_t* U, int32_t* V) {
    const double fy = y;
    if (!s.perspective) {
        const double u0 = s.u.At(x0, fy), v0 = s.v.At(x0, fy);
        const double u1 = u0 + s.u.dx * (n - 1), v1 = v0 + s.v.dx * (n - 1);
        if (std::fabs(u0) < kMaxTexel && std::fabs(u1) < kMaxTexel && std::fabs(v0) < kMaxTexel &&
            std::fabs(v1) < kMaxTexel) {
            // 32 fractional bits while stepping, 16 when stored.
            int64_t uf = RoundToInt(u0 * 4294967296.0), vf = RoundToInt(v0 * 4294967296.0);
            // A single pixel takes no step: its gradient may be far beyond 64 bits.
            const int64_t du = n > 1 ? RoundToInt(s.u.dx * 4294967296.0) : 0;
            const int64_t dv = n > 1 ? RoundToInt(s.v.dx * 4294967296.0) : 0;
            for (int i = 0; i < n; ++i) {
                U[i] = static_cast<int32_t>((uf + 0x8000) >> 16);
                V[i] = static_cast<int32_t>((vf + 0x8000) >> 16);
                uf += du;
                vf += dv;
            }
            return;
        }
        for (int i = 0; i < n; ++i) {
            U[i] = SatFix(u0 + s.u.dx * i);
            V[i] = SatFix(v0 + s.v.dx * i);
        }
        return;
    }
    double w = s.w.At(x0, fy), uw = s.u.At(x0, fy), vw = s.v.At(x0, fy);
    for (int i = 0; i < n; ++i) {
        const double inv = w > 0 ? 1.0 / w : 0.0;
        U[i] = SatFix(uw * inv);
        V[i] = SatFix(vw * inv);
        w += s.w.dx;
        uw += s.u.dx;
        vw += s.v.dx;
    }
}

int MapAddress(int i, int size, uint32_t mode) {
    switch (mode) {
    case kAddrClamp:
        return i < 0 ? 0 : (i >= size ? size - 1 : i);
    case kAddrBorder:
        return (i < 0 || i >= size) ? -1 : i;
    case kAddrMirror: {
        int m = i % (2 * size);
        if (m < 0)
            m += 2 * size;
        return m < size ? m : 2 * size - 1 - m;
    }
    case kAddrWrap:
    default: {
        int m = i % size;
        return m < 0 ? m + size : m;
    }
    }
}

VX_RASTER_INLINE uint32_t Lerp(uint32_t a, uint32_t b, uint32_t w) { // w 0..255, per 8-bit channel
    const uint32_t iw = 256 - w;
    const uint32_t rb = (((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const uint32_t ag = (((a >> 8) & 0x00FF00FFu) * iw + ((b >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
    return rb | ag;
}

// Bilinear blend of four texels of which some are keyed: keyed ones carry no weight. Returns false
// when the unkeyed texels carry less than half of the weight (the pixel is dropped).
bool KeyedBlend(const uint32_t* c, const bool* keyed, uint32_t fu, uint32_t fv, uint32_t& out) {
    const uint32_t w[4] = {(256 - fu) * (256 - fv), fu * (256 - fv), (256 - fu) * fv, fu * fv};
    uint32_t total = 0, acc[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        if (keyed[k] || w[k] == 0)
            continue;
        total += w[k];
        for (int ch = 0; ch < 4; ++ch)
            acc[ch] += ((c[k] >> (8 * ch)) & 0xFF) * w[k];
    }
    if (total * 2 < 65536)
        return false;
    out = 0;
    for (int ch = 0; ch < 4; ++ch)
        out |= ((acc[ch] + total / 2) / total) << (8 * ch);
    return true;
}

struct SampleArgs {
    const Texture* tex;
    uint32_t addrU, addrV;
    uint32_t border;
    bool keyed;
    uint32_t key, keyMask;
};

template <class TF, bool Clamp> struct Fetcher {
    const SampleArgs& a;
    // Texel (iu, iv) after addressing: colour, and whether it is keyed.
    VX_RASTER_INLINE uint32_t Get(int iu, int iv, bool& keyed) const {
        const Texture& t = *a.tex;
        if constexpr (Clamp) {
            iu = iu < 0 ? 0 : (iu >= t.width ? t.width - 1 : iu);
            iv = iv < 0 ? 0 : (iv >= t.height ? t.height - 1 : iv);
        } else {
            iu = MapAddress(iu, t.width, a.addrU);
            iv = MapAddress(iv, t.height, a.addrV);
            if (iu < 0 || iv < 0) {
                keyed = false;
                return a.border;
            }
        }
        const uint32_t raw = TF::Load(t.pixels + static_cast<std::ptrdiff_t>(iv) * t.pitch + iu * TF::kBytes);
        keyed = a.keyed && (raw & a.keyMask) == a.key;
        return TF::ToArgb(raw);
    }
};

template <class TF, bool Bilinear, bool Clamp>
void Sample(const SampleArgs& a, const int32_t* U, const int32_t* V, int n, uint32_t* out, uint8_t* keep) {
    const Fetcher<TF, Clamp> f{a};
    if constexpr (!Bilinear) {
        for (int i = 0; i < n; ++i) {
            bool k;
            out[i] = f.Get(U[i] >> 16, V[i] >> 16, k);
            keep[i] = !k;
        }
    } else {
        for (int i = 0; i < n; ++i) {
            const int32_t pu = (U[i] + 128) >> 8, pv = (V[i] + 128) >> 8;
            const int iu = pu >> 8, iv = pv >> 8;
            const uint32_t fu = static_cast<uint32_t>(pu) & 255, fv = static_cast<uint32_t>(pv) & 255;
            bool k[4];
            uint32_t c[4];
            if ((fu | fv) == 0) { // on a texel centre: the one texel
                out[i] = f.Get(iu, iv, k[0]);
                keep[i] = !k[0];
                continue;
            }
            c[0] = f.Get(iu, iv, k[0]);
            c[1] = f.Get(iu + 1, iv, k[1]);
            c[2] = f.Get(iu, iv + 1, k[2]);
            c[3] = f.Get(iu + 1, iv + 1, k[3]);
            if (!(k[0] | k[1] | k[2] | k[3])) {
                out[i] = Lerp(Lerp(c[0], c[1], fu), Lerp(c[2], c[3], fu), fv);
                keep[i] = 1;
            } else {
                keep[i] = KeyedBlend(c, k, fu, fv, out[i]);
            }
        }
    }
}


using SampleFn = void (*)(const SampleArgs&, const int32_t*, const int32_t*, int, uint32_t*, uint8_t*);

template <class TF> SampleFn PickSampler(bool bilinear, bool clamp) {
    if (bilinear)
        return clamp ? &Sample<TF, true, true> : &Sample<TF, true, false>;
    return clamp ? &Sample<TF, false, true> : &Sample<TF, false, false>;
}

SampleFn Sampler(Format f, bool bilinear, bool clamp) {
    switch (f) {
    case Format::A8R8G8B8:
        return PickSampler<px::A8R8G8B8>(bilinear, clamp);
    case Format::X8R8G8B8:
        return PickSampler<px::X8R8G8B8>(bilinear, clamp);
    case Format::R5G6B5:
        return PickSampler<px::R5G6B5>(bilinear, clamp);
    case Format::X1R5G5B5:
        return PickSampler<px::X1R5G5B5>(bilinear, clamp);
    case Format::A1R5G5B5:
        return PickSampler<px::A1R5G5B5>(bilinear, clamp);
    case Format::A4R4G4B4:
        return PickSampler<px::A4R4G4B4>(bilinear, clamp);
    case Format::Unknown:
        break;
    }
    return nullptr;
}

// ---- Pass 2: diffuse colour and the stage-0 operations ----------------------------------------

void Diffuse(const Setup& s, int y, int x0, int n, uint32_t* out) {
    if (s.constColor) {
        std::fill(out, out + n, s.color);
        return;
    }
    const double fy = y;
    if (!s.perspective) {
        int32_t c[4], d[4];
        for (int ch = 0; ch < 4; ++ch) {
            c[ch] = static_cast<int32_t>(std::lrint(s.ch[ch].At(x0, fy) * 65536.0)) + 0x8000;
            d[ch] = static_cast<int32_t>(std::lrint(s.ch[ch].dx * 65536.0));
        }
        for (int i = 0; i < n; ++i) {
            uint32_t px = 0;
            for (int ch = 0; ch < 4; ++ch) {
                const int32_t v = std::clamp(c[ch] >> 16, 0, 255);
                px |= static_cast<uint32_t>(v) << (8 * ch);
                c[ch] += d[ch];
            }
            out[i] = px;
        }
        return;
    }
    double w = s.w.At(x0, fy), cw[4];
    for (int ch = 0; ch < 4; ++ch)
        cw[ch] = s.ch[ch].At(x0, fy);
    for (int i = 0; i < n; ++i) {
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

VX_RASTER_INLINE uint32_t Modulate(uint32_t a, uint32_t b) { // rgb products, alpha of a
    return (a & 0xFF000000u) | (px::Mul8((a >> 16) & 255, (b >> 16) & 255) << 16) |
           (px::Mul8((a >> 8) & 255, (b >> 8) & 255) << 8) | px::Mul8(a & 255, b & 255);
}

uint32_t Argument(uint32_t sel, uint32_t tex, uint32_t diffuse, uint32_t factor) {
    uint32_t v;
    switch (sel & kTaSelectMask) {
    case kTaDiffuse:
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
    auto lerp = [](uint32_t x, uint32_t y, uint32_t t) { return px::Mul8(x, t) + px::Mul8(y, 255 - t); };
    switch (op) {
    case kTopSelect2:
        return a2;
    case kTopModulate:
        return px::Mul8(a1, a2);
    case 5: // MODULATE2X
        return sat(static_cast<int>(px::Mul8(a1, a2)) * 2);
    case 6: // MODULATE4X
        return sat(static_cast<int>(px::Mul8(a1, a2)) * 4);
    case 7: // ADD
        return sat(static_cast<int>(a1 + a2));
    case 8: // ADDSIGNED
        return sat(static_cast<int>(a1 + a2) - 128);
    case 9: // ADDSIGNED2X
        return sat((static_cast<int>(a1 + a2) - 128) * 2);
    case 10: // SUBTRACT
        return sat(static_cast<int>(a1) - static_cast<int>(a2));
    case 11: // ADDSMOOTH
        return sat(static_cast<int>(a1 + a2 - px::Mul8(a1, a2)));
    case 12: // BLENDDIFFUSEALPHA
        return std::min(255u, lerp(a1, a2, diffA));
    case 13: // BLENDTEXTUREALPHA
        return std::min(255u, lerp(a1, a2, texA));
    case 14: // BLENDFACTORALPHA
        return std::min(255u, lerp(a1, a2, factA));
    case 15: // BLENDTEXTUREALPHAPM
        return sat(static_cast<int>(a1 + px::Mul8(a2, 255 - texA)));
    case 16: // BLENDCURRENTALPHA
        return std::min(255u, lerp(a1, a2, curA));
    case kTopSelect1:
    default:
        return a1;
    }
}

uint32_t Stage(const States& st, uint32_t tex, uint32_t diffuse) {
    const uint32_t diffA = diffuse >> 24, texA = tex >> 24, factA = st.textureFactor >> 24;
    uint32_t rgb;
    if (st.colorOp == kTopDisable) {
        rgb = diffuse & 0x00FFFFFFu;
    } else {
        const uint32_t a1 = Argument(st.colorArg1, tex, diffuse, st.textureFactor);
        const uint32_t a2 = Argument(st.colorArg2, tex, diffuse, st.textureFactor);
        rgb = 0;
        for (int ch = 0; ch < 3; ++ch)
            rgb |= Operate(st.colorOp, (a1 >> (8 * ch)) & 255, (a2 >> (8 * ch)) & 255, diffA, texA, factA, diffA)
                   << (8 * ch);
    }
    uint32_t alpha;
    if (st.alphaOp == kTopDisable || st.colorOp == kTopDisable) {
        alpha = diffA;
    } else {
        const uint32_t a1 = Argument(st.alphaArg1, tex, diffuse, st.textureFactor) >> 24;
        const uint32_t a2 = Argument(st.alphaArg2, tex, diffuse, st.textureFactor) >> 24;
        alpha = Operate(st.alphaOp, a1, a2, diffA, texA, factA, diffA);
    }
    return (alpha << 24) | rgb;
}

// ---- Pass 3: blending and writing -------------------------------------------------------------

uint32_t Factor(uint32_t kind, uint32_t s, uint32_t d) {
    const uint32_t sa = s >> 24, da = d >> 24;
    switch (kind) {
    case kBlendZero:
        return 0;
    case kBlendSrcColor:
        return s;
    case kBlendInvSrcColor:
        return ~s;
    case kBlendSrcAlphaF:
    case kBlendBothSrcAlpha:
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
        return 0xFF000000u | (std::min(sa, 255 - da) * 0x00010101u);
    case kBlendOne:
    default:
        return 0xFFFFFFFFu;
    }
}

VX_RASTER_INLINE uint32_t AddSat(uint32_t a, uint32_t b) { // per 8-bit channel, saturated
    uint32_t rb = (a & 0x00FF00FFu) + (b & 0x00FF00FFu);
    uint32_t ag = ((a >> 8) & 0x00FF00FFu) + ((b >> 8) & 0x00FF00FFu);
    rb = (rb | (((rb >> 8) & 0x00010001u) * 0xFF)) & 0x00FF00FFu;
    ag = (ag | (((ag >> 8) & 0x00010001u) * 0xFF)) & 0x00FF00FFu;
    return rb | (ag << 8);
}

VX_RASTER_INLINE uint32_t Square(uint32_t s) {
    const uint32_t a = s >> 24, r = (s >> 16) & 255, g = (s >> 8) & 255, b = s & 255;
    return (px::Mul8(a, a) << 24) | (px::Mul8(r, r) << 16) | (px::Mul8(g, g) << 8) | px::Mul8(b, b);
}

VX_RASTER_INLINE uint32_t Scale(uint32_t c, uint32_t f) { // per-channel c * f / 255
    return (px::Mul8(c >> 24, f >> 24) << 24) | (px::Mul8((c >> 16) & 255, (f >> 16) & 255) << 16) |
           (px::Mul8((c >> 8) & 255, (f >> 8) & 255) << 8) | px::Mul8(c & 255, f & 255);
}

struct BlendCopy {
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

template <class TF, bool Dither, class Op>
void WriteSpan(uint8_t* row, int x0, int y, int n, const uint32_t* src, const uint8_t* keep, Op op) {
    uint8_t* p = row + static_cast<std::ptrdiff_t>(x0) * TF::kBytes;
    for (int i = 0; i < n; ++i, p += TF::kBytes) {
        if (keep && !keep[i])
            continue;
        const uint32_t d = Op::kReadsDest ? TF::ToArgb(TF::Load(p)) : 0;
        const uint32_t c = op(src[i], d);
        TF::Store(p, Dither ? TF::FromArgbDithered(c, px::DitherThreshold(x0 + i, y)) : TF::FromArgb(c));
    }
}

template <class TF, bool Dither>
void WriteBlend(const DrawContext& ctx, uint8_t* row, int x0, int y, int n, const uint32_t* src, const uint8_t* keep) {
    switch (ctx.blendKind) {
    case kBlendCopy:
        return WriteSpan<TF, Dither>(row, x0, y, n, src, keep, BlendCopy{});
    case kBlendAdd:
        return WriteSpan<TF, Dither>(row, x0, y, n, src, keep, BlendAdd{});
    case kBlendSrcColorOne:
        return WriteSpan<TF, Dither>(row, x0, y, n, src, keep, BlendSrcColorOne{});
    case kBlendSrcAlpha:
        return WriteSpan<TF, Dither>(row, x0, y, n, src, keep, BlendSrcAlpha{});
    default:
        return WriteSpan<TF, Dither>(row, x0, y, n, src, keep,
                                     BlendGeneric{ctx.states.srcBlend, ctx.states.destBlend});
    }
}

#if defined(__SSE2__)
// Four pixels at a time for the blends the demo draws with, into 32-bit targets; the same arithmetic
// as the scalar operators.
bool WriteFast32(uint8_t kind, uint8_t* p, const uint32_t* src, int n) {
    if (kind == kBlendCopy) {
        std::memcpy(p, src, static_cast<size_t>(n) * 4);
        return true;
    }
    if (kind != kBlendAdd && kind != kBlendSrcColorOne)
        return false;
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * i));
        if (kind == kBlendSrcColorOne) {
            __m128i lo = _mm_unpacklo_epi8(sv, zero), hi = _mm_unpackhi_epi8(sv, zero);
            lo = _mm_add_epi16(_mm_mullo_epi16(lo, lo), half);
            hi = _mm_add_epi16(_mm_mullo_epi16(hi, hi), half);
            lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
            hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
            sv = _mm_packus_epi16(lo, hi);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4 * i), _mm_adds_epu8(sv, dv));
    }
    for (; i < n; ++i) {
        const uint32_t d = px::Load32(p + 4 * i);
        px::Store32(p + 4 * i, kind == kBlendAdd ? AddSat(src[i], d) : AddSat(Square(src[i]), d));
    }
    return true;
}
#endif

void Write(const DrawContext& ctx, int x0, int y, int n, const uint32_t* src, const uint8_t* keep) {
    const Target& t = ctx.target;
    uint8_t* row = t.pixels + static_cast<std::ptrdiff_t>(y) * t.pitch;
#if defined(__SSE2__)
    if (!keep && (t.format == Format::X8R8G8B8 || t.format == Format::A8R8G8B8) &&
        WriteFast32(ctx.blendKind, row + static_cast<std::ptrdiff_t>(x0) * 4, src, n))
        return;
#endif
    const bool dither = ctx.states.dither;
    switch (t.format) {
    case Format::A8R8G8B8:
        return WriteBlend<px::A8R8G8B8, false>(ctx, row, x0, y, n, src, keep);
    case Format::X8R8G8B8:
        return WriteBlend<px::X8R8G8B8, false>(ctx, row, x0, y, n, src, keep);
    case Format::R5G6B5:
        return dither ? WriteBlend<px::R5G6B5, true>(ctx, row, x0, y, n, src, keep)
                      : WriteBlend<px::R5G6B5, false>(ctx, row, x0, y, n, src, keep);
    case Format::X1R5G5B5:
        return dither ? WriteBlend<px::X1R5G5B5, true>(ctx, row, x0, y, n, src, keep)
                      : WriteBlend<px::X1R5G5B5, false>(ctx, row, x0, y, n, src, keep);
    case Format::A1R5G5B5:
        return dither ? WriteBlend<px::A1R5G5B5, true>(ctx, row, x0, y, n, src, keep)
                      : WriteBlend<px::A1R5G5B5, false>(ctx, row, x0, y, n, src, keep);
    default:
        return;
    }
}

// ---- One span ---------------------------------------------------------------------------------

// The stage-0 operations and the blend for `n` sampled texels (or none) starting at (x0, y).
void ShadeAndWrite(const DrawContext& ctx, const Setup& s, int y, int x0, int n, uint32_t* color,
                   const uint8_t* keep) {
    uint32_t diffuse[kChunk];
    switch (s.stage) {
    case kStageTexel:
        break;
    case kStageModulate:
        if (s.constColor) {
            for (int i = 0; i < n; ++i)
                color[i] = Modulate(color[i], s.color);
        } else {
            Diffuse(s, y, x0, n, diffuse);
            for (int i = 0; i < n; ++i)
                color[i] = Modulate(color[i], diffuse[i]);
        }
        break;
    case kStageDiffuse:
        Diffuse(s, y, x0, n, color);
        break;
    default:
        Diffuse(s, y, x0, n, diffuse);
        for (int i = 0; i < n; ++i)
            color[i] = Stage(ctx.states, color[i], diffuse[i]);
        break;
    }
    Write(ctx, x0, y, n, color, keep);
}

void Span(const DrawContext& ctx, const Setup& s, const SampleArgs& sa, SampleFn sample, int y, int x0, int x1) {
    uint32_t color[kChunk];
    uint8_t keep[kChunk];
    int32_t U[kChunk], V[kChunk];
    for (int cx = x0; cx <= x1; cx += kChunk) {
        const int n = std::min(kChunk, x1 - cx + 1);
        bool anyDropped = false;
        if (s.textured) {
            Coordinates(s, y, cx, n, U, V);
            sample(sa, U, V, n, color, keep);
            if (sa.keyed)
                for (int i = 0; i < n; ++i)
                    anyDropped |= keep[i] == 0;
        }
        ShadeAndWrite(ctx, s, y, cx, n, color, anyDropped ? keep : nullptr);
    }
}

bool IsDefaultModulate(const States& st) {
    return st.colorOp == kTopModulate &&
           ((st.colorArg1 == kTaTexture && (st.colorArg2 == kTaCurrent || st.colorArg2 == kTaDiffuse)) ||
            (st.colorArg2 == kTaTexture && (st.colorArg1 == kTaCurrent || st.colorArg1 == kTaDiffuse))) &&
           ((st.alphaOp == kTopSelect1 && st.alphaArg1 == kTaTexture) ||
            (st.alphaOp == kTopSelect2 && st.alphaArg2 == kTaTexture));
}

bool IsTextureOnly(const States& st) {
    return ((st.colorOp == kTopSelect1 && st.colorArg1 == kTaTexture) ||
            (st.colorOp == kTopSelect2 && st.colorArg2 == kTaTexture)) &&
           ((st.alphaOp == kTopSelect1 && st.alphaArg1 == kTaTexture) ||
            (st.alphaOp == kTopSelect2 && st.alphaArg2 == kTaTexture));
}

uint32_t KeyMask(Format f) {
    switch (f) {
    case Format::A8R8G8B8:
        return px::A8R8G8B8::kKeyMask;
    case Format::X8R8G8B8:
        return px::X8R8G8B8::kKeyMask;
    case Format::X1R5G5B5:
        return px::X1R5G5B5::kKeyMask;
    default:
        return 0xFFFFu;
    }
}

} // namespace

bool Prepare(DrawContext& ctx, const Target& target, const Texture* texture, const States& states,
             const ClipRect& clip) {
    ctx = DrawContext{};
    ctx.target = target;
    ctx.states = states;
    ctx.clip.left = std::max(clip.left, 0);
    ctx.clip.top = std::max(clip.top, 0);
    ctx.clip.right = std::min(clip.right, target.width);
    ctx.clip.bottom = std::min(clip.bottom, target.height);
    const Format tf = target.format;
    if (!target.pixels || !(tf == Format::A8R8G8B8 || tf == Format::X8R8G8B8 || tf == Format::R5G6B5 ||
                            tf == Format::X1R5G5B5 || tf == Format::A1R5G5B5))
        return false;
    ctx.textured = texture && texture->pixels && texture->width > 0 && texture->height > 0 &&
                   texture->format != Format::Unknown;
    if (ctx.textured) {
        ctx.texture = *texture;
        ctx.keyed = states.colorKey && texture->hasColorKey;
        ctx.keyMask = KeyMask(texture->format);
    }
    // The "both" factors given as the source factor set the destination factor too.
    if (states.srcBlend == kBlendBothSrcAlpha) {
        ctx.states.srcBlend = kBlendSrcAlphaF;
        ctx.states.destBlend = kBlendInvSrcAlpha;
    } else if (states.srcBlend == kBlendBothInvSrcAlpha) {
        ctx.states.srcBlend = kBlendInvSrcAlpha;
        ctx.states.destBlend = kBlendSrcAlphaF;
    }
    const uint32_t sb = ctx.states.srcBlend, db = ctx.states.destBlend;
    if (!states.alphaBlend || (sb == kBlendOne && db == kBlendZero))
        ctx.blendKind = kBlendCopy;
    else if (sb == kBlendOne && db == kBlendOne)
        ctx.blendKind = kBlendAdd;
    else if (sb == kBlendSrcColor && db == kBlendOne)
        ctx.blendKind = kBlendSrcColorOne;
    else if (sb == kBlendSrcAlphaF && db == kBlendInvSrcAlpha)
        ctx.blendKind = kBlendSrcAlpha;
    else
        ctx.blendKind = kBlendGeneric;
    if (!ctx.textured)
        ctx.stageKind = kStageDiffuse;
    else if (IsTextureOnly(states))
        ctx.stageKind = kStageTexel;
    else if (IsDefaultModulate(states))
        ctx.stageKind = kStageModulate;
    else
        ctx.stageKind = kStageGeneric;
    return true;
}

namespace {

bool Snap(const Vertex& v, int64_t& X, int64_t& Y) {
    if (!(std::fabs(v.x) <= kMaxCoord) || !(std::fabs(v.y) <= kMaxCoord))
        return false;
    X = RoundToInt(static_cast<double>(v.x) * 256.0);
    Y = RoundToInt(static_cast<double>(v.y) * 256.0);
    return true;
}

// Attribute planes of the triangle v (positive area, snapped positions X, Y) and its sampler.
// False when the texture cannot be sampled.
bool SetupAttributes(const DrawContext& ctx, const Vertex* const* v, const int64_t* X, const int64_t* Y,
                     int64_t area, uint32_t firstColor, Setup& s, SampleArgs& sa, SampleFn& sample) {
    double px[3], py[3];
    for (int i = 0; i < 3; ++i) {
        px[i] = static_cast<double>(X[i]) / 256.0;
        py[i] = static_cast<double>(Y[i]) / 256.0;
    }
    const double det = static_cast<double>(area) / 65536.0;
    s.perspective = !(v[0]->rhw == v[1]->rhw && v[1]->rhw == v[2]->rhw);
    const double w[3] = {s.perspective ? v[0]->rhw : 1.0, s.perspective ? v[1]->rhw : 1.0,
                         s.perspective ? v[2]->rhw : 1.0};
    if (s.perspective)
        s.w = MakePlane(px, py, det, w[0], w[1], w[2]);

    const bool flat = ctx.states.shadeMode == kShadeFlat;
    s.constColor = flat || (v[0]->diffuse == v[1]->diffuse && v[1]->diffuse == v[2]->diffuse);
    s.color = flat ? firstColor : v[0]->diffuse;
    if (!s.constColor)
        for (int ch = 0; ch < 4; ++ch) {
            auto q = [&](int i) { return static_cast<double>((v[i]->diffuse >> (8 * ch)) & 255) * w[i]; };
            s.ch[ch] = MakePlane(px, py, det, q(0), q(1), q(2));
        }

    s.textured = ctx.textured;
    s.stage = ctx.stageKind;
    if (s.stage == kStageModulate && s.constColor && (s.color & 0x00FFFFFFu) == 0x00FFFFFFu)
        s.stage = kStageTexel;
    if (!s.textured)
        return true;
    const Texture& t = ctx.texture;
    const States& st = ctx.states;
    const double tw = t.width, th = t.height;
    double tu[3], tv[3];
    for (int i = 0; i < 3; ++i) {
        tu[i] = v[i]->u;
        tv[i] = v[i]->v;
    }
    // Minification or magnification, from the triangle's texel area per pixel.
    const double texArea = std::fabs((tu[1] - tu[0]) * (tv[2] - tv[0]) - (tu[2] - tu[0]) * (tv[1] - tv[0])) * tw * th;
    const uint32_t filter = texArea > det ? (st.minFilter >= 2 ? 2u : 1u) : (st.magFilter >= 2 ? 2u : 1u);
    s.bilinear = filter == 2;
    // Repeating modes: move the coordinates by whole periods next to 0 so fixed point suffices.
    auto shift = [](double* q, uint32_t mode) {
        const double lo = std::min({q[0], q[1], q[2]});
        double k = 0;
        if (mode == kAddrWrap)
            k = std::floor(lo);
        else if (mode == kAddrMirror)
            k = 2.0 * std::floor(lo / 2.0);
        if (std::isfinite(k))
            for (int i = 0; i < 3; ++i)
                q[i] -= k;
    };
    shift(tu, st.addressU);
    shift(tv, st.addressV);
    const double bias = s.bilinear ? 0.5 : 0.0;
    auto qu = [&](int i) { return (tu[i] * tw - bias) * w[i]; };
    auto qv = [&](int i) { return (tv[i] * th - bias) * w[i]; };
    s.u = MakePlane(px, py, det, qu(0), qu(1), qu(2));
    s.v = MakePlane(px, py, det, qv(0), qv(1), qv(2));
    sa.tex = &ctx.texture;
    sa.addrU = st.addressU;
    sa.addrV = st.addressV;
    sa.border = st.borderColor;
    sa.keyed = ctx.keyed;
    sa.keyMask = ctx.keyMask;
    sa.key = t.colorKey & ctx.keyMask;
    sample = Sampler(t.format, s.bilinear, st.addressU == kAddrClamp && st.addressV == kAddrClamp);
    return sample != nullptr;
}

// ---- Screen-aligned rectangles --------------------------------------------------------------------
// A strip quad whose corners form an axis-aligned rectangle, with one attribute plane for both of
// its triangles, covers exactly the pixels whose centres lie in [left, right) x [top, bottom) by the
// top-left rule. Such quads (sprites, glyphs) are drawn a row at a time. When u varies only along x
// and v only along y, bilinear filtering is separable: the texture rows in use are first filtered
// horizontally for the rectangle's columns, and each pixel row is then one vertical blend of two of
// them, with the same result as filtering every pixel on its own.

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
RectScratch g_rect; // the stand-in draws on one thread

// What 16 neighbouring columns of a filtered row hold: anything, black in every channel, or white
// in every channel. Where both rows of a vertical blend agree, so does every pixel between them,
// and the additive blends know the result without the arithmetic: white saturates, black adds
// nothing.
enum GroupKind : uint8_t { kGroupMixed, kGroupBlack, kGroupWhite };

// One texture row converted to colours over the columns [kmin, kmin + count): `mapped` holds each
// column's texel after addressing, or -1 for the border colour.
template <class TF>
void ConvertRow(const uint8_t* row, const int32_t* mapped, int count, uint32_t border, uint32_t* out) {
    for (int j = 0; j < count; ++j)
        out[j] = mapped[j] < 0 ? border : TF::ToArgb(TF::Load(row + mapped[j] * TF::kBytes));
}
using ConvertFn = void (*)(const uint8_t*, const int32_t*, int, uint32_t, uint32_t*);
ConvertFn RowConverter(Format f) {
    switch (f) {
    case Format::A8R8G8B8:
        return &ConvertRow<px::A8R8G8B8>;
    case Format::X8R8G8B8:
        return &ConvertRow<px::X8R8G8B8>;
    case Format::R5G6B5:
        return &ConvertRow<px::R5G6B5>;
    case Format::X1R5G5B5:
        return &ConvertRow<px::X1R5G5B5>;
    case Format::A1R5G5B5:
        return &ConvertRow<px::A1R5G5B5>;
    case Format::A4R4G4B4:
        return &ConvertRow<px::A4R4G4B4>;
    case Format::Unknown:
        break;
    }
    return nullptr;
}

// Each pixel column blends the converted texels at `offset` and `offset + 1` by its weight; `lanes`
// holds the weights as the vector multiplier (1 - w) x 4, w x 4 in 8.8 fixed point.
void FilterRow(const uint32_t* conv, const int32_t* offset, const uint8_t* weight, const int16_t (*lanes)[8], int n,
               uint32_t* out) {
#if defined(__SSE2__)
    (void)weight;
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m128i pairs = _mm_castpd_si128(_mm_loadh_pd(
            _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(conv + offset[i]))),
            reinterpret_cast<const double*>(conv + offset[i + 1])));
        const __m128i a = _mm_mullo_epi16(_mm_unpacklo_epi8(pairs, zero),
                                          _mm_load_si128(reinterpret_cast<const __m128i*>(lanes[i])));
        const __m128i b = _mm_mullo_epi16(_mm_unpackhi_epi8(pairs, zero),
                                          _mm_load_si128(reinterpret_cast<const __m128i*>(lanes[i + 1])));
        const __m128i sum = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b)), 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(sum, sum));
    }
    for (; i < n; ++i)
        out[i] = Lerp(conv[offset[i]], conv[offset[i] + 1], weight[i]);
#else
    (void)lanes;
    for (int i = 0; i < n; ++i)
        out[i] = Lerp(conv[offset[i]], conv[offset[i] + 1], weight[i]);
#endif
}

void BlendRows(const uint32_t* a, const uint32_t* b, uint32_t w, int n, uint32_t* out) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i wb = _mm_set1_epi16(static_cast<short>(w)), wa = _mm_set1_epi16(static_cast<short>(256 - w));
    for (; i + 4 <= n; i += 4) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), wa),
                                                        _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), wb)),
                                          8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), wa),
                                                        _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), wb)),
                                          8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < n; ++i)
        out[i] = Lerp(a[i], b[i], w);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define VX_RASTER_AVX2 1
// Eight pixels at a time where the processor has AVX2 (chosen once, at the first draw); the same
// arithmetic as BlendRowsInto32 below, lane for lane.
__attribute__((target("avx2"))) int BlendRowsInto32Wide(const uint32_t* a, const uint32_t* b, uint32_t w, int n,
                                                        uint8_t kind, uint8_t* dst) {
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
        if (kind == kBlendCopy) {
            _mm256_storeu_si256(p, _mm256_packus_epi16(lo, hi));
            continue;
        }
        if (kind == kBlendSrcColorOne) {
            lo = _mm256_add_epi16(_mm256_mullo_epi16(lo, lo), half);
            hi = _mm256_add_epi16(_mm256_mullo_epi16(hi, hi), half);
            lo = _mm256_srli_epi16(_mm256_add_epi16(lo, _mm256_srli_epi16(lo, 8)), 8);
            hi = _mm256_srli_epi16(_mm256_add_epi16(hi, _mm256_srli_epi16(hi, 8)), 8);
        }
        _mm256_storeu_si256(p, _mm256_adds_epu8(_mm256_packus_epi16(lo, hi), _mm256_loadu_si256(p)));
    }
    return i;
}
bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

#if defined(__SSE2__)
// The vertical blend of two filtered rows straight into a 32-bit target with one of the blends
// WriteFast32 handles, for texels that need no stage operation.
void BlendRowsInto32(const uint32_t* a, const uint32_t* b, uint32_t w, int n, uint8_t kind, uint8_t* dst) {
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
    const __m128i wb = _mm_set1_epi16(static_cast<short>(w)), wa = _mm_set1_epi16(static_cast<short>(256 - w));
    int i = 0;
#if defined(VX_RASTER_AVX2)
    if (HasAvx2())
        i = BlendRowsInto32Wide(a, b, w, n, kind, dst);
#endif
    for (; i + 4 <= n; i += 4) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), wa),
                                                  _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), wb)),
                                    8);
        __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), wa),
                                                  _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), wb)),
                                    8);
        __m128i* p = reinterpret_cast<__m128i*>(dst + 4 * i);
        if (kind == kBlendCopy) {
            _mm_storeu_si128(p, _mm_packus_epi16(lo, hi));
            continue;
        }
        if (kind == kBlendSrcColorOne) {
            lo = _mm_add_epi16(_mm_mullo_epi16(lo, lo), half);
            hi = _mm_add_epi16(_mm_mullo_epi16(hi, hi), half);
            lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
            hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
        }
        const __m128i add = _mm_packus_epi16(lo, hi);
        _mm_storeu_si128(p, _mm_adds_epu8(add, _mm_loadu_si128(p)));
    }
    if (i < n) {
        uint32_t rest[4];
        BlendRows(a + i, b + i, w, n - i, rest);
        WriteFast32(kind, dst + 4 * i, rest, n - i);
    }
}
#endif

#if defined(__SSE2__)
// The same into an R5G6B5 target, with the ordered dither of that format when it is on. `row` is
// the target row, x0 the first pixel's column.
void BlendRowsInto565(const uint32_t* a, const uint32_t* b, uint32_t w, int n, uint8_t kind, bool dither, int y,
                      int x0, uint8_t* row) {
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
    const __m128i wb = _mm_set1_epi16(static_cast<short>(w)), wa = _mm_set1_epi16(static_cast<short>(256 - w));
    // Thresholds of four neighbouring pixels: red and blue get t / 2, green t / 4 (its step is half).
    uint32_t t[4] = {0, 0, 0, 0};
    if (dither)
        for (int k = 0; k < 4; ++k) {
            const uint32_t d = px::DitherThreshold(x0 + k, y);
            t[k] = ((d >> 1) << 16) | ((d >> 2) << 8) | (d >> 1);
        }
    const __m128i thresholds = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
    const __m128i m5 = _mm_set1_epi32(31), m6 = _mm_set1_epi32(63);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), wa),
                                                  _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), wb)),
                                    8);
        __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), wa),
                                                  _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), wb)),
                                    8);
        if (kind == kBlendSrcColorOne) {
            lo = _mm_add_epi16(_mm_mullo_epi16(lo, lo), half);
            hi = _mm_add_epi16(_mm_mullo_epi16(hi, hi), half);
            lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
            hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
        }
        __m128i c = _mm_packus_epi16(lo, hi);
        uint8_t* p = row + 2 * (x0 + i);
        if (kind != kBlendCopy) {
            // The destination widened to 8 bits per channel by bit replication.
            const __m128i d = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
            const __m128i r5 = _mm_and_si128(_mm_srli_epi32(d, 11), m5), g6 = _mm_and_si128(_mm_srli_epi32(d, 5), m6),
                          b5 = _mm_and_si128(d, m5);
            const __m128i r8 = _mm_or_si128(_mm_slli_epi32(r5, 3), _mm_srli_epi32(r5, 2));
            const __m128i g8 = _mm_or_si128(_mm_slli_epi32(g6, 2), _mm_srli_epi32(g6, 4));
            const __m128i b8 = _mm_or_si128(_mm_slli_epi32(b5, 3), _mm_srli_epi32(b5, 2));
            const __m128i d8 = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(r8, 16), _mm_slli_epi32(g8, 8)), b8);
            c = _mm_adds_epu8(c, d8);
        }
        c = _mm_adds_epu8(c, thresholds);
        const __m128i r = _mm_and_si128(_mm_srli_epi32(c, 8), _mm_set1_epi32(0xF800));
        const __m128i g = _mm_and_si128(_mm_srli_epi32(c, 5), _mm_set1_epi32(0x07E0));
        const __m128i bl = _mm_and_si128(_mm_srli_epi32(c, 3), _mm_set1_epi32(0x001F));
        __m128i packed = _mm_or_si128(_mm_or_si128(r, g), bl);
        packed = _mm_srai_epi32(_mm_slli_epi32(packed, 16), 16); // as signed 16-bit values for the pack
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(packed, packed));
    }
    for (; i < n; ++i) {
        uint8_t* p = row + 2 * (x0 + i);
        uint32_t c = Lerp(a[i], b[i], w);
        if (kind == kBlendSrcColorOne)
            c = AddSat(Square(c), px::R5G6B5::ToArgb(px::Load16(p)));
        else if (kind == kBlendAdd)
            c = AddSat(c, px::R5G6B5::ToArgb(px::Load16(p)));
        px::Store16(p, dither ? px::R5G6B5::FromArgbDithered(c, px::DitherThreshold(x0 + i, y))
                              : px::R5G6B5::FromArgb(c));
    }
}
#endif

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
constexpr DitherRows kDitherRows;
#if defined(__SSE2__)
inline __m128i DitherLanes(int x, int y) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(kDitherRows.t[y & 3][x & 3]));
}
#endif

#if defined(VX_RASTER_AVX2)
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
        b[j] = static_cast<uint16_t>(c & 255);
        g[j] = static_cast<uint16_t>((c >> 8) & 255);
        r[j] = static_cast<uint16_t>((c >> 16) & 255);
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
        b[j] = static_cast<uint16_t>(c & 255);
        g[j] = static_cast<uint16_t>((c >> 8) & 255);
        r[j] = static_cast<uint16_t>((c >> 16) & 255);
    }
}

// One texture row's columns in use into g_rect.texels: `mapped` as for ConvertRow; the columns
// [runStart, runEnd) map to consecutive texels and are converted as a block.
template <class TF>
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
        const uint32_t c = mapped[j] < 0 ? border : TF::ToArgb(TF::Load(row + mapped[j] * TF::kBytes));
        b[j] = static_cast<uint16_t>(c & 255);
        g[j] = static_cast<uint16_t>((c >> 8) & 255);
        r[j] = static_cast<uint16_t>((c >> 16) & 255);
    }
}
using PlanesFn = void (*)(const uint8_t*, const int32_t*, int, uint32_t, int, int);
PlanesFn PlanesConverter(Format f) {
    switch (f) {
    case Format::A8R8G8B8:
        return &TexelPlanes<px::A8R8G8B8>;
    case Format::X8R8G8B8:
        return &TexelPlanes<px::X8R8G8B8>;
    case Format::R5G6B5:
        return &TexelPlanes<px::R5G6B5>;
    case Format::X1R5G5B5:
        return &TexelPlanes<px::X1R5G5B5>;
    case Format::A1R5G5B5:
        return &TexelPlanes<px::A1R5G5B5>;
    case Format::A4R4G4B4:
        return &TexelPlanes<px::A4R4G4B4>;
    case Format::Unknown:
        break;
    }
    return nullptr;
}

// Sets up the horizontal filter of planes for `width` columns with g_rect.offset and weight, over
// `stride` columns (the columns past the last repeat it). False when some eight neighbouring
// columns need more than an 8-texel window.
bool PlanFilterPlanes(int width, int stride) {
    for (int g = 0; g < stride / 8; ++g) {
        int base = INT_MAX;
        for (int k = 0; k < 8; ++k)
            base = std::min(base, g_rect.offset[std::min(8 * g + k, width - 1)]);
        g_rect.groupBase[g] = base;
        for (int k = 0; k < 8; ++k) {
            const int i = std::min(8 * g + k, width - 1), rel = g_rect.offset[i] - base;
            if (rel > 6)
                return false;
            g_rect.picks[0][g][2 * k] = static_cast<uint8_t>(2 * rel);
            g_rect.picks[0][g][2 * k + 1] = static_cast<uint8_t>(2 * rel + 1);
            g_rect.picks[1][g][2 * k] = static_cast<uint8_t>(2 * rel + 2);
            g_rect.picks[1][g][2 * k + 1] = static_cast<uint8_t>(2 * rel + 3);
            g_rect.weights[0][8 * g + k] = static_cast<int16_t>(256 - g_rect.weight[i]);
            g_rect.weights[1][8 * g + k] = static_cast<int16_t>(g_rect.weight[i]);
        }
    }
    return true;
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

// One channel of the vertical blend for 16 pixels, (a * (256 - w) + b * w) >> 8, computed as
// a + floor((b - a) * w / 256): the high half of ((b - a) << 7) * 2w. Squared for SRCCOLOR/ONE:
// Mul8(v, v), where (t + (t >> 8)) >> 8 equals t * 257 >> 16 for every t = v * v + 128.
template <uint8_t Kind>
__attribute__((target("avx2"), always_inline)) inline __m256i BlendChannel(const uint16_t* a, const int16_t* d,
                                                                           __m256i w2) {
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
    const __m256i vd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
    const __m256i v = _mm256_add_epi16(va, _mm256_mulhi_epi16(vd, w2));
    if constexpr (Kind != kBlendSrcColorOne)
        return v;
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(v, v), _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}
// The same for one pixel's channel.
VX_RASTER_INLINE uint32_t BlendChannelAt(uint32_t a, int32_t d, uint32_t w) {
    return static_cast<uint32_t>(static_cast<int32_t>(a) + (((d >> 7) * static_cast<int32_t>(w)) >> 8));
}

// The vertical blend of two filtered rows of planes into `n` pixels of an R5G6B5 target at `dst`
// (column x0), as BlendRowsInto565 does it; `b` is the step to the next row (StepPlanes).
template <uint8_t Kind>
__attribute__((target("avx2"), always_inline)) inline void BlendPlanesInto565(const uint16_t* a, const int16_t* b, const uint8_t* kinds0,
                                                       const uint8_t* kinds1, int stride, int n, uint32_t w,
                                                       bool dither, int y, int x0, uint8_t* dst) {
    const __m256i w2 = _mm256_set1_epi16(static_cast<short>(2 * w));
    const __m256i top = _mm256_set1_epi16(255);
    // Red and blue get t / 2, green t / 4.
    const __m256i t = dither ? _mm256_load_si256(reinterpret_cast<const __m256i*>(kDitherRows.t[y & 3][x0 & 3]))
                             : _mm256_setzero_si256();
    const __m256i thresholdRB = _mm256_srli_epi16(t, 1), thresholdG = _mm256_srli_epi16(t, 2);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i* p = reinterpret_cast<__m256i*>(dst + 2 * i);
        // White saturates every channel (dither included). Black copies as black, and adds nothing
        // but the dither, which can still carry into the destination's bits.
        const uint8_t group = kinds0[i / 16] == kinds1[i / 16] ? kinds0[i / 16] : uint8_t{kGroupMixed};
        if (group == kGroupWhite) {
            _mm256_storeu_si256(p, _mm256_set1_epi16(-1));
            continue;
        }
        __m256i cb, cg, cr;
        if (group == kGroupBlack) {
            if (Kind == kBlendCopy)
                _mm256_storeu_si256(p, _mm256_setzero_si256());
            if (Kind == kBlendCopy || !dither)
                continue;
            cb = cg = cr = _mm256_setzero_si256();
        } else {
            cb = BlendChannel<Kind>(a + i, b + i, w2);
            cg = BlendChannel<Kind>(a + stride + i, b + stride + i, w2);
            cr = BlendChannel<Kind>(a + 2 * stride + i, b + 2 * stride + i, w2);
        }
        if constexpr (Kind != kBlendCopy) {
            const Wide565 d = Widen565(_mm256_loadu_si256(p));
            cb = _mm256_add_epi16(cb, d.b);
            cg = _mm256_add_epi16(cg, d.g);
            cr = _mm256_add_epi16(cr, d.r);
        }
        // Saturating once after both additions is the same as saturating after each.
        cb = _mm256_min_epu16(_mm256_add_epi16(cb, thresholdRB), top);
        cg = _mm256_min_epu16(_mm256_add_epi16(cg, thresholdG), top);
        cr = _mm256_min_epu16(_mm256_add_epi16(cr, thresholdRB), top);
        const __m256i packed =
            _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(cr, 8), _mm256_set1_epi16(-2048)),
                                            _mm256_and_si256(_mm256_slli_epi16(cg, 3), _mm256_set1_epi16(0x07E0))),
                            _mm256_srli_epi16(cb, 3));
        _mm256_storeu_si256(p, packed);
    }
    for (; i < n; ++i) {
        uint32_t c = 0;
        for (int ch = 0; ch < 3; ++ch) {
            uint32_t v = BlendChannelAt(a[ch * stride + i], b[ch * stride + i], w);
            if (Kind == kBlendSrcColorOne)
                v = px::Mul8(v, v);
            c |= v << (8 * ch);
        }
        uint8_t* q = dst + 2 * i;
        if (Kind != kBlendCopy)
            c = AddSat(c, px::R5G6B5::ToArgb(px::Load16(q)));
        px::Store16(q, dither ? px::R5G6B5::FromArgbDithered(c, px::DitherThreshold(x0 + i, y))
                              : px::R5G6B5::FromArgb(c));
    }
}

// The same into a 32-bit target, for textures without alpha (every texel's alpha is 255, and so is
// the written alpha: the blends the target takes keep it there).
template <uint8_t Kind>
__attribute__((target("avx2"), always_inline)) inline void BlendPlanesInto32(const uint16_t* a, const int16_t* b, const uint8_t* kinds0,
                                                      const uint8_t* kinds1, int stride, int n, uint32_t w, bool, int,
                                                      int, uint8_t* dst) {
    const __m256i w2 = _mm256_set1_epi16(static_cast<short>(2 * w));
    const __m256i alpha = _mm256_set1_epi16(-256); // 0xFF00: alpha 255 above red
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        // White saturates every channel; black is opaque black as a copy, and as an addition leaves
        // the colour and makes the alpha 255.
        const uint8_t group = kinds0[i / 16] == kinds1[i / 16] ? kinds0[i / 16] : uint8_t{kGroupMixed};
        if (group != kGroupMixed) {
            __m256i* p = reinterpret_cast<__m256i*>(dst + 4 * i);
            const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
            for (int half = 0; half < 2; ++half) {
                __m256i v = _mm256_set1_epi32(-1);
                if (group == kGroupBlack)
                    v = Kind == kBlendCopy ? opaque : _mm256_or_si256(_mm256_loadu_si256(p + half), opaque);
                _mm256_storeu_si256(p + half, v);
            }
            continue;
        }
        const __m256i cb = BlendChannel<Kind>(a + i, b + i, w2);
        const __m256i cg = BlendChannel<Kind>(a + stride + i, b + stride + i, w2);
        const __m256i cr = BlendChannel<Kind>(a + 2 * stride + i, b + 2 * stride + i, w2);
        const __m256i gb = _mm256_or_si256(cb, _mm256_slli_epi16(cg, 8)), ar = _mm256_or_si256(cr, alpha);
        // Interleaving works by 128-bit lane: pixels 0-3 and 8-11, then 4-7 and 12-15.
        const __m256i lo = _mm256_unpacklo_epi16(gb, ar), hi = _mm256_unpackhi_epi16(gb, ar);
        __m256i first = _mm256_permute2x128_si256(lo, hi, 0x20), second = _mm256_permute2x128_si256(lo, hi, 0x31);
        __m256i* p = reinterpret_cast<__m256i*>(dst + 4 * i);
        if constexpr (Kind != kBlendCopy) {
            first = _mm256_adds_epu8(first, _mm256_loadu_si256(p));
            second = _mm256_adds_epu8(second, _mm256_loadu_si256(p + 1));
        }
        _mm256_storeu_si256(p, first);
        _mm256_storeu_si256(p + 1, second);
    }
    for (; i < n; ++i) {
        uint32_t c = 0xFF000000u;
        for (int ch = 0; ch < 3; ++ch) {
            uint32_t v = BlendChannelAt(a[ch * stride + i], b[ch * stride + i], w);
            if (Kind == kBlendSrcColorOne)
                v = px::Mul8(v, v);
            c |= v << (8 * ch);
        }
        uint8_t* q = dst + 4 * i;
        px::Store32(q, Kind == kBlendCopy ? c : AddSat(c, px::Load32(q)));
    }
}

// The rows of a rectangle drawn through planes: what they share.
struct PlanarRect {
    uint8_t* target; // the pixel of column xl in row 0
    int32_t pitch;
    int xl, yb, width, stride;
    bool dither;
    FixWalk* rows;  // v of each row, from the first row to draw
    const int* slots; // filtered rows in use
    size_t (*filtered)(void* self, int row); // the slot of a texture row, filtered at its first use
    void* self;
};

// Draws the rows from y through planes, `a` a filtered row and `b` the step to the next
// (StepPlanes), while there is room for filtered rows. Returns the first row not drawn.
template <uint8_t Kind, bool Wide>
__attribute__((target("avx2"))) int DrawPlanarRows(const PlanarRect& r, int y) {
    constexpr int kBytes = Wide ? 4 : 2;
    int stepRow = INT_MIN;
    const uint16_t* a = nullptr;
    const uint8_t *kinds0 = nullptr, *kinds1 = nullptr; // the GroupKinds of the rows of the step
    for (; y <= r.yb; ++y) {
        if ((*r.slots + 2) * static_cast<size_t>(r.stride) > kRectTexels)
            return y;
        const int32_t pv = (r.rows->Next() + 128) >> 8;
        if ((pv >> 8) != stepRow) { // the rows change every few pixel rows when magnified
            const size_t s0 = r.filtered(r.self, pv >> 8), s1 = r.filtered(r.self, (pv >> 8) + 1);
            a = g_rect.planes + 3 * s0 * r.stride;
            StepPlanes(a, g_rect.planes + 3 * s1 * r.stride, 3 * r.stride, g_rect.step);
            kinds0 = g_rect.groupKinds + s0 * (r.stride / 16);
            kinds1 = g_rect.groupKinds + s1 * (r.stride / 16);
            stepRow = pv >> 8;
        }
        uint8_t* dst = r.target + static_cast<std::ptrdiff_t>(y) * r.pitch;
        // The target's rows come from further out than the planes: ask for a later row's pixels now.
        if (y + kPrefetchRows <= r.yb) {
            const uint8_t* ahead = dst + static_cast<std::ptrdiff_t>(kPrefetchRows) * r.pitch;
            for (int k = 0; k < r.width * kBytes; k += 64)
                _mm_prefetch(reinterpret_cast<const char*>(ahead + k), _MM_HINT_T0);
        }
        const uint32_t w = static_cast<uint32_t>(pv) & 255;
        if constexpr (Wide)
            BlendPlanesInto32<Kind>(a, g_rect.step, kinds0, kinds1, r.stride, r.width, w, r.dither, y, r.xl, dst);
        else
            BlendPlanesInto565<Kind>(a, g_rect.step, kinds0, kinds1, r.stride, r.width, w, r.dither, y, r.xl, dst);
    }
    return y;
}
using PlanarRowsFn = int (*)(const PlanarRect&, int);
PlanarRowsFn PlanarRows(uint8_t kind, bool wide) {
    switch (kind) {
    case kBlendCopy:
        return wide ? &DrawPlanarRows<kBlendCopy, true> : &DrawPlanarRows<kBlendCopy, false>;
    case kBlendAdd:
        return wide ? &DrawPlanarRows<kBlendAdd, true> : &DrawPlanarRows<kBlendAdd, false>;
    case kBlendSrcColorOne:
        return wide ? &DrawPlanarRows<kBlendSrcColorOne, true> : &DrawPlanarRows<kBlendSrcColorOne, false>;
    default:
        return nullptr;
    }
}
#endif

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
using PointFn = bool (*)(const SampleArgs&, const uint8_t*, const int32_t*, int, uint32_t*, uint8_t*);
PointFn PointSampler(Format f) {
    switch (f) {
    case Format::A8R8G8B8:
        return &PointRow<px::A8R8G8B8>;
    case Format::X8R8G8B8:
        return &PointRow<px::X8R8G8B8>;
    case Format::R5G6B5:
        return &PointRow<px::R5G6B5>;
    case Format::X1R5G5B5:
        return &PointRow<px::X1R5G5B5>;
    case Format::A1R5G5B5:
        return &PointRow<px::A1R5G5B5>;
    case Format::A4R4G4B4:
        return &PointRow<px::A4R4G4B4>;
    case Format::Unknown:
        break;
    }
    return nullptr;
}

#if defined(__SSE2__)
// The 8-bit channels of eight 16-bit texels, each in a 16-bit lane (bit replication as ToArgb:
// n * 17 for four bits, (n * 33) >> 2 for five, (n * 65) >> 4 for six).
struct Channels8 {
    __m128i b, g, r;
};
template <class TF> VX_RASTER_INLINE Channels8 TexelChannels(__m128i v) {
    if constexpr (std::is_same_v<TF, px::A4R4G4B4>) {
        const __m128i m = _mm_set1_epi16(15), k = _mm_set1_epi16(17);
        return {_mm_mullo_epi16(_mm_and_si128(v, m), k), _mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(v, 4), m), k),
                _mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(v, 8), m), k)};
    } else if constexpr (std::is_same_v<TF, px::R5G6B5>) {
        const __m128i m5 = _mm_set1_epi16(31), k5 = _mm_set1_epi16(33);
        return {_mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(v, m5), k5), 2),
                _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(v, 5), _mm_set1_epi16(63)),
                                               _mm_set1_epi16(65)),
                               4),
                _mm_srli_epi16(_mm_mullo_epi16(_mm_srli_epi16(v, 11), k5), 2)};
    } else { // X1R5G5B5, A1R5G5B5
        const __m128i m5 = _mm_set1_epi16(31), k5 = _mm_set1_epi16(33);
        return {_mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(v, m5), k5), 2),
                _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(v, 5), m5), k5), 2),
                _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(v, 10), m5), k5), 2)};
    }
}

// The first m (< 8) 16-bit values at p into the low lanes, the others 0; and back. Pieces of four,
// two and one values, so no load waits for the stores of a buffer.
inline uint64_t LoadUpTo4x16(const uint8_t* p, int m) { // m < 4
    uint64_t v = 0;
    if (m & 2)
        v = px::Load32(p);
    if (m & 1)
        v |= static_cast<uint64_t>(px::Load16(p + 2 * (m & 2))) << (16 * (m & 2));
    return v;
}
inline __m128i LoadPart16(const uint8_t* p, int m) {
    uint64_t lo = 0, hi = 0;
    if (m >= 4) {
        std::memcpy(&lo, p, 8);
        hi = LoadUpTo4x16(p + 8, m - 4);
    } else {
        lo = LoadUpTo4x16(p, m);
    }
    return _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
}
inline void StoreUpTo4x16(uint8_t* p, uint64_t v, int m) { // m < 4
    if (m & 2)
        px::Store32(p, static_cast<uint32_t>(v));
    if (m & 1)
        px::Store16(p + 2 * (m & 2), static_cast<uint32_t>(v >> (16 * (m & 2))));
}
inline void StorePart16(uint8_t* p, __m128i v, int m) {
    alignas(16) uint64_t q[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(q), v);
    if (m >= 4) {
        std::memcpy(p, &q[0], 8);
        StoreUpTo4x16(p + 8, q[1], m - 4);
    } else {
        StoreUpTo4x16(p, q[0], m);
    }
}

// PointRowInto for 16-bit texels that lie side by side in the row (one texel per pixel) into an
// R5G6B5 target, eight pixels at a time: the same conversion, dither and colour key.
template <class TF, bool Dither>
VX_RASTER_INLINE void PointRunInto565(const SampleArgs& a, const uint8_t* texels, int n, int x0, int y,
                                      uint8_t* dst) {
    const __m128i keyMask = _mm_set1_epi16(static_cast<short>(a.keyMask));
    const __m128i key = _mm_set1_epi16(static_cast<short>(a.key));
    const __m128i keyed = a.keyed ? _mm_set1_epi16(-1) : _mm_setzero_si128();
    __m128i thresholdRB = _mm_setzero_si128(), thresholdG = _mm_setzero_si128();
    if constexpr (Dither) { // the pattern repeats every four columns
        const __m128i tv = DitherLanes(x0, y);
        thresholdRB = _mm_srli_epi16(tv, 1);
        thresholdG = _mm_srli_epi16(tv, 2);
    }
    const __m128i top = _mm_set1_epi16(255);
    for (int i = 0; i < n; i += 8) {
        const int m = std::min(8, n - i);
        const uint8_t* src = texels + 2 * i;
        uint8_t* out = dst + 2 * i;
        const __m128i raw = m < 8 ? LoadPart16(src, m) : _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i old = m < 8 ? LoadPart16(out, m) : _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
        Channels8 c = TexelChannels<TF>(raw);
        if constexpr (Dither) { // channels stay below 263: the signed minimum saturates them
            c.b = _mm_min_epi16(_mm_add_epi16(c.b, thresholdRB), top);
            c.g = _mm_min_epi16(_mm_add_epi16(c.g, thresholdG), top);
            c.r = _mm_min_epi16(_mm_add_epi16(c.r, thresholdRB), top);
        }
        const __m128i packed =
            _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_slli_epi16(c.r, 8), _mm_set1_epi16(-2048)),
                                      _mm_and_si128(_mm_slli_epi16(c.g, 3), _mm_set1_epi16(0x07E0))),
                         _mm_srli_epi16(c.b, 3));
        const __m128i drop = _mm_and_si128(_mm_cmpeq_epi16(_mm_and_si128(raw, keyMask), key), keyed);
        const __m128i result = _mm_or_si128(_mm_and_si128(drop, old), _mm_andnot_si128(drop, packed));
        if (m < 8)
            StorePart16(out, result, m);
        else
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), result);
    }
}
#endif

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
using PointIntoFn = void (*)(const SampleArgs&, const uint8_t*, const int32_t*, int, int, int, uint8_t*);

template <class TF> PointIntoFn PointInto(Format target, bool dither) {
    switch (target) {
    case Format::A8R8G8B8:
        return &PointRowInto<TF, px::A8R8G8B8, false>;
    case Format::X8R8G8B8:
        return &PointRowInto<TF, px::X8R8G8B8, false>;
    case Format::R5G6B5:
        return dither ? &PointRowInto<TF, px::R5G6B5, true> : &PointRowInto<TF, px::R5G6B5, false>;
    default:
        return nullptr;
    }
}
PointIntoFn PointWriter(Format texture, Format target, bool dither) {
    switch (texture) {
    case Format::A8R8G8B8:
        return PointInto<px::A8R8G8B8>(target, dither);
    case Format::X8R8G8B8:
        return PointInto<px::X8R8G8B8>(target, dither);
    case Format::R5G6B5:
        return PointInto<px::R5G6B5>(target, dither);
    case Format::X1R5G5B5:
        return PointInto<px::X1R5G5B5>(target, dither);
    case Format::A1R5G5B5:
        return PointInto<px::A1R5G5B5>(target, dither);
    case Format::A4R4G4B4:
        return PointInto<px::A4R4G4B4>(target, dither);
    case Format::Unknown:
        break;
    }
    return nullptr;
}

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

// Draws the rows from y with PointRunInto565 while they land on texel rows inside the texture.
// Returns the first row not drawn; its v is still the walk's next.
template <class TF, bool Dither> int DrawPointRuns(const PointRect& r, int y) {
    const Texture& tex = *r.sa->tex;
    for (; y <= r.yb; ++y) {
        const int32_t v = r.rows->Nth(0);
        int32_t iv = v >> 16;
        if (r.bilinear) {
            const int32_t p = (v + 128) >> 8;
            if (p & 255)
                return y;
            iv = p >> 8;
        }
        const int row = MapAddress(iv, tex.height, r.sa->addrV);
        if (row < 0)
            return y;
        r.rows->Next();
        PointRunInto565<TF, Dither>(*r.sa, tex.pixels + static_cast<std::ptrdiff_t>(row) * tex.pitch + r.texel0 * 2,
                                    r.width, r.xl, y, r.target + static_cast<std::ptrdiff_t>(y) * r.pitch);
    }
    return y;
}
using PointRunsFn = int (*)(const PointRect&, int);
template <class TF> PointRunsFn PointRunsOf(bool dither) {
    return dither ? &DrawPointRuns<TF, true> : &DrawPointRuns<TF, false>;
}
// For 16-bit textures into R5G6B5 targets, else null.
PointRunsFn PointRuns(Format texture, Format target, bool dither) {
    if (target != Format::R5G6B5)
        return nullptr;
    switch (texture) {
    case Format::R5G6B5:
        return PointRunsOf<px::R5G6B5>(dither);
    case Format::X1R5G5B5:
        return PointRunsOf<px::X1R5G5B5>(dither);
    case Format::A1R5G5B5:
        return PointRunsOf<px::A1R5G5B5>(dither);
    case Format::A4R4G4B4:
        return PointRunsOf<px::A4R4G4B4>(dither);
    default:
        return nullptr;
    }
}

// Draws the rectangle [xl, xr] x [yt, yb] (pixel indices, already clipped) with the planes of `s`.
void DrawRect(const DrawContext& ctx, const Setup& s, const SampleArgs& sa, SampleFn sample, int xl, int xr, int yt,
              int yb) {
    const int width = xr - xl + 1;
    const bool axisAligned =
        s.textured && !s.perspective && s.u.dy == 0.0 && s.v.dx == 0.0 && width <= kRectColumns;
    const bool separable = axisAligned && s.bilinear && !sa.keyed;
    ConvertFn convert = separable ? RowConverter(sa.tex->format) : nullptr;
    bool filter = convert != nullptr;
    const Texture& tex = axisAligned ? *sa.tex : ctx.texture;
    // Point sampling, or bilinear filtering that lands on texel centres (glyphs drawn at their size):
    // each pixel takes one texel, found per column and per row.
    PointFn point = nullptr;
    bool run = true; // pixel i takes texel mapped[0] + i
    if (axisAligned && !separable) {
        point = PointSampler(tex.format);
        FixWalk cu(s.u, xl, yt, true, width);
        for (int i = 0; i < width && point; ++i) {
            int32_t col;
            if (s.bilinear) {
                const int32_t pu = (cu.Next() + 128) >> 8;
                if (pu & 255)
                    point = nullptr;
                col = pu >> 8;
            } else {
                col = cu.Next() >> 16;
            }
            g_rect.mapped[i] = MapAddress(col, tex.width, sa.addrU);
            run = run && g_rect.mapped[i] == g_rect.mapped[0] + i && g_rect.mapped[i] >= 0;
        }
    }
    int rowMin = 0, rowCount = 0, slots = 0, kmin = 0, columns = 0;
    if (filter) {
        int kmax = INT_MIN;
        kmin = INT_MAX;
        FixWalk cu(s.u, xl, yt, true, width);
        for (int i = 0; i < width; ++i) {
            const int32_t pu = (cu.Next() + 128) >> 8;
            g_rect.offset[i] = pu >> 8;
            g_rect.weight[i] = static_cast<uint8_t>(pu & 255);
            kmin = std::min(kmin, pu >> 8);
            kmax = std::max(kmax, (pu >> 8) + 1);
        }
        columns = kmax - kmin + 1;
        const FixWalk rows(s.v, xl, yt, false, yb - yt + 1);
        const int32_t va = (rows.Nth(0) + 128) >> 8, vb = (rows.Nth(yb - yt) + 128) >> 8;
        rowMin = (std::min(va, vb) >> 8);
        rowCount = (std::max(va, vb) >> 8) - rowMin + 2;
        if (columns > kRectColumns + 2 || rowCount > kRectRows) {
            filter = false; // a minified texture: sampled pixel by pixel
        } else {
            for (int i = 0; i < width; ++i)
                g_rect.offset[i] -= kmin;
            for (int j = 0; j < columns; ++j)
                g_rect.mapped[j] = MapAddress(kmin + j, tex.width, sa.addrU);
            std::fill(g_rect.slot, g_rect.slot + rowCount, static_cast<int16_t>(-1));
        }
    }
    // Texels straight into a 32-bit or 565 target, without the stage and span passes.
    const Format tf = ctx.target.format;
    const bool direct = s.stage == kStageTexel &&
                        (tf == Format::X8R8G8B8 || tf == Format::A8R8G8B8 || tf == Format::R5G6B5) &&
                        (ctx.blendKind == kBlendCopy || ctx.blendKind == kBlendAdd ||
                         ctx.blendKind == kBlendSrcColorOne);
    // Filtered rows as planes (see FilterPlanes), `stride` columns each.
    bool planar = false;
    int stride = width;
#if defined(VX_RASTER_AVX2)
    PlanesFn planes = nullptr;
    const bool wide = tf != Format::R5G6B5;
    const PlanarRowsFn planarRows = PlanarRows(ctx.blendKind, wide);
    int runStart = 0, runEnd = 0;
    const int bytes = wide ? 4 : 2;
    // Into 32-bit targets only texels whose alpha is 255 (no border colour, whose alpha is its own).
    const bool opaque = (tex.format == Format::R5G6B5 || tex.format == Format::X8R8G8B8 ||
                         tex.format == Format::X1R5G5B5) &&
                        sa.addrU != kAddrBorder && sa.addrV != kAddrBorder;
    if (filter && direct && (!wide || opaque) && HasAvx2()) {
        stride = (width + 15) & ~15;
        planes = PlanesConverter(tex.format);
        planar = planes && planarRows && PlanFilterPlanes(width, stride);
        if (!planar)
            stride = width;
        // The longest run of columns that map to consecutive texels.
        for (int j = 0; j < columns;) {
            int k = j + 1;
            while (k < columns && g_rect.mapped[j] >= 0 && g_rect.mapped[k] == g_rect.mapped[j] + (k - j))
                ++k;
            if (g_rect.mapped[j] >= 0 && k - j > runEnd - runStart) {
                runStart = j;
                runEnd = k;
            }
            j = k;
        }
    }
#else
    (void)planar; // planes need AVX2
#endif
    if (filter && !planar) // the multipliers of FilterRow
        for (int i = 0; i < width; ++i)
            for (int l = 0; l < 8; ++l)
                g_rect.lanes[i][l] = static_cast<int16_t>(l < 4 ? 256 - g_rect.weight[i] : g_rect.weight[i]);
    // The slot of a texture row's filtered row, filtered at its first use.
    auto filtered = [&](int row) -> size_t {
        int16_t& slot = g_rect.slot[row - rowMin];
        if (slot < 0) {
            slot = static_cast<int16_t>(slots++);
            const int r = MapAddress(row, tex.height, sa.addrV);
#if defined(VX_RASTER_AVX2)
            if (planar) {
                uint16_t* out = g_rect.planes + 3 * static_cast<size_t>(slot) * stride;
                uint8_t* kinds = g_rect.groupKinds + static_cast<size_t>(slot) * (stride / 16);
                if (r < 0) {
                    for (int ch = 0; ch < 3; ++ch)
                        std::fill(out + ch * stride, out + (ch + 1) * stride,
                                  static_cast<uint16_t>((sa.border >> (8 * ch)) & 255));
                    const uint32_t rgb = sa.border & 0x00FFFFFFu;
                    std::fill(kinds, kinds + stride / 16,
                              rgb == 0 ? kGroupBlack : rgb == 0x00FFFFFFu ? kGroupWhite : kGroupMixed);
                } else {
                    planes(tex.pixels + static_cast<std::ptrdiff_t>(r) * tex.pitch, g_rect.mapped, columns, sa.border,
                           runStart, runEnd);
                    FilterPlanes(stride, out, kinds);
                }
                return static_cast<size_t>(slot);
            }
#endif
            uint32_t* out = g_rect.filtered + static_cast<size_t>(slot) * width;
            if (r < 0) {
                std::fill(out, out + width, sa.border);
            } else {
                convert(tex.pixels + static_cast<std::ptrdiff_t>(r) * tex.pitch, g_rect.mapped, columns, sa.border,
                        g_rect.converted);
                FilterRow(g_rect.converted, g_rect.offset, g_rect.weight, g_rect.lanes, width, out);
            }
        }
        return static_cast<size_t>(slot);
    };

    const PointIntoFn pointInto = point && s.stage == kStageTexel && ctx.blendKind == kBlendCopy
                                      ? PointWriter(tex.format, tf, ctx.states.dither)
                                      : nullptr;
    const int targetBytes = BytesPerPixel(tf);
    uint32_t color[kChunk];
    uint8_t keep[kChunk];
    int32_t U[kChunk], V[kChunk];
    FixWalk rows(s.v, xl, yt, false, yb - yt + 1);
    int y = yt;
#if defined(VX_RASTER_AVX2)
    if (filter && planar) {
        auto trampoline = [](void* self, int row) { return (*static_cast<decltype(filtered)*>(self))(row); };
        const PlanarRect r{ctx.target.pixels + static_cast<std::ptrdiff_t>(xl) * bytes,
                           ctx.target.pitch,
                           xl,
                           yb,
                           width,
                           stride,
                           ctx.states.dither,
                           &rows,
                           &slots,
                           trampoline,
                           &filtered};
        y = planarRows(r, yt);
        filter = false; // the rest, if any, for want of room: sampled pixel by pixel
    }
#endif
#if defined(__SSE2__)
    if (pointInto && run) {
        if (const PointRunsFn runs = PointRuns(tex.format, tf, ctx.states.dither)) {
            const PointRect r{&sa, ctx.target.pixels + static_cast<std::ptrdiff_t>(xl) * targetBytes,
                              ctx.target.pitch, xl, yb, width, g_rect.mapped[0], s.bilinear, &rows};
            y = runs(r, y);
        }
    }
#endif
    for (; y <= yb; ++y) {
        const int32_t rowV = rows.Next();
        int32_t pv = 0;
        if (filter) {
            pv = (rowV + 128) >> 8;
            // Out of room for filtered rows: the rest is sampled pixel by pixel.
            if ((slots + 2) * static_cast<size_t>(stride) > kRectTexels)
                filter = false;
        }
        const uint32_t w = static_cast<uint32_t>(pv) & 255;
        const uint32_t* r0 = filter ? g_rect.filtered + filtered(pv >> 8) * width : nullptr;
        const uint32_t* r1 = filter ? g_rect.filtered + filtered((pv >> 8) + 1) * width : nullptr;
#if defined(__SSE2__)
        if (filter && direct) {
            uint8_t* targetRow = ctx.target.pixels + static_cast<std::ptrdiff_t>(y) * ctx.target.pitch;
            if (tf == Format::R5G6B5)
                BlendRowsInto565(r0, r1, w, width, ctx.blendKind, ctx.states.dither, y, xl, targetRow);
            else
                BlendRowsInto32(r0, r1, w, width, ctx.blendKind, targetRow + static_cast<std::ptrdiff_t>(xl) * 4);
            continue;
        }
#endif
        const uint8_t* pointRow = nullptr;
        bool pointHere = false;
        if (point) {
            int32_t iv;
            if (s.bilinear) {
                const int32_t p = (rowV + 128) >> 8;
                pointHere = (p & 255) == 0;
                iv = p >> 8;
            } else {
                pointHere = true;
                iv = rowV >> 16;
            }
            const int r = MapAddress(iv, tex.height, sa.addrV);
            pointRow = r < 0 ? nullptr : tex.pixels + static_cast<std::ptrdiff_t>(r) * tex.pitch;
            if (pointHere && pointInto) {
                pointInto(sa, pointRow, g_rect.mapped, width, xl, y,
                          ctx.target.pixels + static_cast<std::ptrdiff_t>(y) * ctx.target.pitch +
                              static_cast<std::ptrdiff_t>(xl) * targetBytes);
                continue;
            }
        }
        for (int cx = xl; cx <= xr; cx += kChunk) {
            const int n = std::min(kChunk, xr - cx + 1);
            bool anyDropped = false;
            if (filter) {
                BlendRows(r0 + (cx - xl), r1 + (cx - xl), static_cast<uint32_t>(pv) & 255, n, color);
            } else if (pointHere) {
                anyDropped = point(sa, pointRow, g_rect.mapped + (cx - xl), n, color, keep);
            } else if (s.textured) {
                Coordinates(s, y, cx, n, U, V);
                sample(sa, U, V, n, color, keep);
                if (sa.keyed)
                    for (int i = 0; i < n; ++i)
                        anyDropped |= keep[i] == 0;
            }
            ShadeAndWrite(ctx, s, y, cx, n, color, anyDropped ? keep : nullptr);
        }
    }
}

} // namespace

void DrawTriangle(const DrawContext& ctx, const Vertex& a, const Vertex& b, const Vertex& c) {
    if (!ctx.target.pixels || ctx.clip.left >= ctx.clip.right || ctx.clip.top >= ctx.clip.bottom)
        return;
    const Vertex* v[3] = {&a, &b, &c};
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i)
        if (!Snap(*v[i], X[i], Y[i]))
            return;
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
    if (area == 0)
        return;
    // Positive area is clockwise on the screen (y grows downwards).
    if ((ctx.states.cullMode == kCullCW && area > 0) || (ctx.states.cullMode == kCullCCW && area < 0))
        return;
    if (area < 0) {
        std::swap(v[1], v[2]);
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
        area = -area;
    }

    // Rows whose centres lie inside the triangle's vertical extent, cut to the clip rectangle.
    const int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
    const int64_t y0 = std::max<int64_t>(CeilDiv(minY, 256), ctx.clip.top);
    const int64_t y1 = std::min<int64_t>(FloorDiv(maxY, 256), ctx.clip.bottom - 1);
    if (y0 > y1)
        return;

    // Edge i runs from vertex i to vertex i+1; inside means E > 0, or E = 0 on a top or left edge.
    // For a pixel centre (x, y): E = ea * x + ec(y), with ec advancing by estep per row.
    int64_t ea[3], ec[3], estep[3];
    for (int e = 0; e < 3; ++e) {
        const int j = (e + 1) % 3;
        const int64_t dx = X[j] - X[e], dy = Y[j] - Y[e];
        const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
        ea[e] = -256 * dy;
        ec[e] = dx * (256 * y0 - Y[e]) + dy * X[e] - (topLeft ? 0 : 1);
        estep[e] = 256 * dx;
    }

    Setup s;
    SampleArgs sa{};
    SampleFn sample = nullptr;
    if (!SetupAttributes(ctx, v, X, Y, area, a.diffuse, s, sa, sample))
        return;

    const int64_t clipL = ctx.clip.left, clipR = ctx.clip.right - 1;
    for (int64_t y = y0; y <= y1; ++y) {
        int64_t lo = clipL, hi = clipR;
        for (int e = 0; e < 3; ++e) {
            if (ea[e] > 0)
                lo = std::max(lo, CeilDiv(-ec[e], ea[e]));
            else if (ea[e] < 0)
                hi = std::min(hi, FloorDiv(ec[e], -ea[e]));
            else if (ec[e] < 0)
                hi = lo - 1;
            ec[e] += estep[e];
        }
        if (lo <= hi)
            Span(ctx, s, sa, sample, static_cast<int>(y), static_cast<int>(lo), static_cast<int>(hi));
    }
}

void DrawStripQuad(const DrawContext& ctx, const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d) {
    // The strip's second triangle, in the order that keeps the strip's winding.
    auto asTriangles = [&] {
        DrawTriangle(ctx, a, b, c);
        DrawTriangle(ctx, b, d, c);
    };
    if (!ctx.target.pixels || ctx.clip.left >= ctx.clip.right || ctx.clip.top >= ctx.clip.bottom)
        return;
    int64_t X[4], Y[4];
    const Vertex* q[4] = {&a, &b, &c, &d};
    for (int i = 0; i < 4; ++i)
        if (!Snap(*q[i], X[i], Y[i]))
            return asTriangles();
    // Corners a and d opposite; b shares a row with a, c a column with a.
    const bool rect = Y[0] == Y[1] && Y[2] == Y[3] && X[0] == X[2] && X[1] == X[3] && X[0] != X[1] && Y[0] != Y[2];
    // One plane for both triangles: every attribute of d is b + c - a.
    auto planar = [](float fa, float fb, float fc, float fd) {
        return (fa == fc && fb == fd) || (fa == fb && fc == fd) || fd == fb + fc - fa;
    };
    const bool sameColor = a.diffuse == b.diffuse && b.diffuse == c.diffuse && c.diffuse == d.diffuse;
    if (!rect || !sameColor || !(a.rhw == b.rhw && b.rhw == c.rhw && c.rhw == d.rhw) ||
        !planar(a.u, b.u, c.u, d.u) || !planar(a.v, b.v, c.v, d.v))
        return asTriangles();
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]);
    if ((ctx.states.cullMode == kCullCW && area > 0) || (ctx.states.cullMode == kCullCCW && area < 0))
        return;
    const Vertex* v[3] = {&a, &b, &c};
    int64_t tx[3] = {X[0], X[1], X[2]}, ty[3] = {Y[0], Y[1], Y[2]};
    if (area < 0) {
        std::swap(v[1], v[2]);
        std::swap(tx[1], tx[2]);
        std::swap(ty[1], ty[2]);
        area = -area;
    }
    const int64_t left = std::min(X[0], X[1]), right = std::max(X[0], X[1]);
    const int64_t top = std::min(Y[0], Y[2]), bottom = std::max(Y[0], Y[2]);
    const int64_t xl = std::max<int64_t>(CeilDiv(left, 256), ctx.clip.left);
    const int64_t xr = std::min<int64_t>(CeilDiv(right, 256) - 1, ctx.clip.right - 1);
    const int64_t yt = std::max<int64_t>(CeilDiv(top, 256), ctx.clip.top);
    const int64_t yb = std::min<int64_t>(CeilDiv(bottom, 256) - 1, ctx.clip.bottom - 1);
    if (xl > xr || yt > yb)
        return;
    Setup s;
    SampleArgs sa{};
    SampleFn sample = nullptr;
    if (!SetupAttributes(ctx, v, tx, ty, area, a.diffuse, s, sa, sample))
        return;
    DrawRect(ctx, s, sa, sample, static_cast<int>(xl), static_cast<int>(xr), static_cast<int>(yt),
             static_cast<int>(yb));
}

} // namespace vx::raster
