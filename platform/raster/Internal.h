// What the rasterizer's stages share: the chunk size, Direct3D's state values, the fixed-point
// helpers, attribute planes and the per-triangle set-up, the sampler's arguments and the small
// per-pixel colour operations every stage uses. Private to raster/; the stages, in the order a span
// goes through them: Setup.cpp (edges and planes), Span.cpp (the passes over one chunk),
// Sample.cpp, Stage.cpp, Blend.cpp (Depth.cpp runs the same passes behind the depth test); the
// screen-aligned rectangles in Rect.cpp (see Rect.h);
// Prepare.cpp turns states into kinds once per draw; Kernels.cpp chooses the processor's level (Raster.h says how).
#pragma once

#include "platform/raster/Pixels.h"
#include "platform/raster/Raster.h"
#include "platform/raster/StateValues.h"

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vx::raster::detail {

constexpr double kMaxCoord = 1048576.0; // 2^20 pixels: keeps every edge product inside 64 bits
constexpr int kChunk = 128;             // pixels per pass over the span buffers
constexpr double kFix = 65536.0;        // texel coordinates travel as 16.16 fixed point
constexpr double kMaxTexel = 30000.0;   // beyond this a 16.16 coordinate saturates

// Direct3D's state values by name.
using namespace d3dv;

// llrint in the default rounding mode, without the library call.
inline int64_t RoundToInt(double v) {
#if defined(__x86_64__) && defined(__SSE2__)
    return _mm_cvtsd_si64(_mm_set_sd(v));
#else
    return std::llrint(v);
#endif
}

inline int64_t FloorDiv(int64_t n, int64_t d) { // d > 0
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}
inline int64_t CeilDiv(int64_t n, int64_t d) { return -FloorDiv(-n, d); }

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
    StageKind stage = StageKind::Diffuse;
    Plane w, u, v;
    Plane ch[4]; // diffuse channels b, g, r, a (byte order of 0xAARRGGBB), 0..255
};

Plane MakePlane(const double* x, const double* y, double det, double q0, double q1, double q2);

inline int32_t SatFix(double v) {
    v *= kFix;
    if (!(v > -2147483000.0))
        return -2147483000;
    if (v > 2147483000.0)
        return 2147483000;
    return static_cast<int32_t>(std::lrint(v));
}

// A texel coordinate in 16.16, rounded as the span stepping rounds it.
inline int32_t Fix16(double v) {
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
    // Whether each step adds exactly one whole unit (Nth(k) is Nth(0) + k * 65536).
    bool StepsByOne() const { return stepped_ && d_ == (int64_t(1) << 32); }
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

inline int MapAddress(int i, int size, uint32_t mode) {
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

struct SampleArgs {
    const Texture* tex;
    uint32_t addrU, addrV;
    uint32_t border;
    bool keyed;
    uint32_t key, keyMask;
};

using SampleFn = void (*)(const SampleArgs&, const int32_t*, const int32_t*, int, uint32_t*, uint8_t*);

VX_RASTER_INLINE uint32_t Modulate(uint32_t a, uint32_t b) { // rgb products, alpha of a
    return (a & 0xFF000000u) | (px::Mul8((a >> 16) & 255, (b >> 16) & 255) << 16) |
           (px::Mul8((a >> 8) & 255, (b >> 8) & 255) << 8) | px::Mul8(a & 255, b & 255);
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

// The level the kernels run at (Kernels.cpp): read at every draw, so a plain variable, set when the
// program starts and by ForceKernelLevel.
extern KernelLevel g_kernelLevel;
// Whether the kernels may run at `level`.
inline bool AtLeast(KernelLevel level) { return g_kernelLevel >= level; }
// A kernel kept by level: the entry of the active level, or of the nearest level below it that has
// one (a level fills only the kernels it does better than the one beneath).
constexpr int kKernelLevels = 3;
template <class F> F AtLevel(F const (&byLevel)[kKernelLevels]) {
    for (int l = static_cast<int>(g_kernelLevel); l >= 0; --l)
        if (byLevel[l])
            return byLevel[l];
    return nullptr;
}

// Texture coordinates in 16.16 of `n` pixels from (x0, y) (Sample.cpp).
void Coordinates(const Setup& s, int y, int x0, int n, int32_t* U, int32_t* V);
// The diffuse colours of `n` pixels from (x0, y), and stage 0 of one pixel (Stage.cpp).
void Diffuse(const Setup& s, int y, int x0, int n, uint32_t* out);
uint32_t Stage(const States& st, uint32_t tex, uint32_t diffuse);
// Blends `n` colours into the target from (x0, y); `keep` null or 0 for the pixels to leave (Blend.cpp).
void Write(const DrawContext& ctx, int x0, int y, int n, const uint32_t* src, const uint8_t* keep);
// The stage operations and the blend of `n` sampled texels (or none), and a whole span (Span.cpp).
void ShadeAndWrite(const DrawContext& ctx, const Setup& s, int y, int x0, int n, uint32_t* color, const uint8_t* keep);
void Span(const DrawContext& ctx, const Setup& s, const SampleArgs& sa, SampleFn sample, int y, int x0, int x1);
// Samples the texels of `n` pixels from (x0, y) into `color`; true when a colour key dropped any
// of them (`keep` then says which).
inline bool SampleChunk(const Setup& s, const SampleArgs& sa, SampleFn sample, int y, int x0, int n,
                        uint32_t* color, uint8_t* keep) {
    int32_t U[kChunk], V[kChunk];
    Coordinates(s, y, x0, n, U, V);
    sample(sa, U, V, n, color, keep);
    bool anyDropped = false;
    if (sa.keyed)
        for (int i = 0; i < n; ++i)
            anyDropped |= keep[i] == 0;
    return anyDropped;
}
// The depth stage (Depth.cpp): the plane of screen-space z over the triangle v (positive area,
// snapped positions X, Y), and a span drawn through the depth test.
Plane DepthPlane(const Vertex* const* v, const int64_t* X, const int64_t* Y, int64_t area);
void DepthSpan(const DrawContext& ctx, const Setup& s, const Plane& z, const SampleArgs& sa, SampleFn sample, int y,
               int x0, int x1);
// Snaps a vertex to 1/256 pixel; false beyond 2^20 pixels or not finite.
inline bool Snap(const Vertex& v, int64_t& X, int64_t& Y) {
    if (!(std::fabs(v.x) <= kMaxCoord) || !(std::fabs(v.y) <= kMaxCoord))
        return false;
    X = RoundToInt(static_cast<double>(v.x) * 256.0);
    Y = RoundToInt(static_cast<double>(v.y) * 256.0);
    return true;
}
// Attribute planes of the triangle v (positive area, snapped positions X, Y) and its sampler.
// False when the texture cannot be sampled (Setup.cpp).
bool SetupAttributes(const DrawContext& ctx, const Vertex* const* v, const int64_t* X, const int64_t* Y,
                     int64_t area, uint32_t firstColor, Setup& s, SampleArgs& sa, SampleFn& sample);

#if defined(__SSE2__)
// Four pixels at a time for the blends the demo draws with, into 32-bit targets (Sse2.cpp).
bool WriteFast32(BlendKind kind, uint8_t* p, const uint32_t* src, int n);
// The same into an R5G6B5 target row from column x0 of row y, with its dither when on.
bool WriteFast565(BlendKind kind, bool dither, uint8_t* row, int x0, int y, const uint32_t* src, int n);
#endif

// ---- One table of operations per pixel layout -------------------------------------------------

struct PointRect;
// A texture row converted to colours over the columns in use (RectRows.cpp).
using ConvertFn = void (*)(const uint8_t*, const int32_t*, int, uint32_t, uint32_t*);
// A texture row at single texels; true when the colour key dropped one (RectRows.cpp).
using PointFn = bool (*)(const SampleArgs&, const uint8_t*, const int32_t*, int, uint32_t*, uint8_t*);
// A texture row at single texels straight into a target row (RectRows.cpp).
using PointIntoFn = void (*)(const SampleArgs&, const uint8_t*, const int32_t*, int, int, int, uint8_t*);
// Rows of texels that lie side by side into an R5G6B5 target; returns the first row not drawn (Sse2.cpp).
using PointRunsFn = int (*)(const PointRect&, int);
// A texture row into planes of 16-bit channels (Avx2.cpp).
using PlanesFn = void (*)(const uint8_t*, const int32_t*, int, uint32_t, int, int);
// Write's blends into a target row (Blend.cpp).
using WriteFn = void (*)(const DrawContext&, uint8_t*, int, int, int, const uint32_t*, const uint8_t*);

// Everything that differs by layout, filled once per layout by each stage for its own part; a
// null entry means the layout has no such path (the caller takes the general one).
struct FormatOps {
    int bytes = 0;
    uint32_t keyMask = 0; // the bits a colour key compares
    uint32_t (*pack)(uint32_t argb) = nullptr;
    uint32_t (*unpack)(uint32_t pixel) = nullptr;
    // As a texture:
    SampleFn sample[2][2] = {};       // [bilinear][clamp in both directions]
    ConvertFn convertRow = nullptr;
    PointFn pointRow[kKernelLevels] = {};       // [level] (see AtLevel)
    PointIntoFn pointInto[3][2][kKernelLevels] = {}; // into [A8R8G8B8, X8R8G8B8, R5G6B5] targets, [dither][level]
    PointRunsFn pointRuns[2] = {};    // 16-bit layouts into R5G6B5, [dither]
    PlanesFn planes = nullptr;
    // As a render target:
    WriteFn write[2] = {}; // [dither]
};
// The tables, by Format (Formats.cpp): built when the program starts, read at every draw.
constexpr unsigned kFormats = static_cast<unsigned>(Format::Count);
extern const FormatOps g_formatOps[kFormats];
// The table of a layout; for Format::Unknown every entry is empty.
inline const FormatOps& OpsOf(Format f) {
    const unsigned i = static_cast<unsigned>(f);
    return g_formatOps[i < kFormats ? i : 0];
}
// The index of a target layout in FormatOps::pointInto, or -1.
inline int PointIntoIndex(Format target) {
    return target == Format::A8R8G8B8 ? 0 : target == Format::X8R8G8B8 ? 1 : target == Format::R5G6B5 ? 2 : -1;
}

// Each stage's part of the table of layout TF, defined beside the stage.
template <class TF> void AddSampleOps(FormatOps& ops); // Sample.cpp
template <class TF> void AddRowOps(FormatOps& ops);    // RectRows.cpp
template <class TF> void AddSse2Ops(FormatOps& ops);   // Sse2.cpp
template <class TF> void AddAvx2Ops(FormatOps& ops);   // Avx2.cpp
template <class TF> void AddSimd128Ops(FormatOps& ops); // Simd128.cpp (WebAssembly)
template <class TF> void AddWriteOps(FormatOps& ops);  // Blend.cpp
// Each stage file instantiates its part for every layout of the list with
// VX_RASTER_FORMATS(VX_RASTER_ADD_OPS) after defining VX_RASTER_ADD_OPS_FN as its Add function.
#define VX_RASTER_ADD_OPS(name) template void VX_RASTER_ADD_OPS_FN<px::name>(FormatOps&);

} // namespace vx::raster::detail
