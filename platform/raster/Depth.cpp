// The depth stage: a triangle's screen-space z as a plane, depth values in a buffer's bits, depth
// clears, and the span of a triangle drawn through the depth test. Only draws with the depth stage
// on come here (Setup.cpp chooses per triangle); the spans without it, and the rectangle engine,
// never look at depth.
//
// Direct3D interpolates the z of pre-transformed vertices linearly in screen space (it is already
// divided by w), unlike colours and texture coordinates. The test runs before the texture is
// sampled, so a chunk whose pixels all fail costs no sampling; a pixel writes its depth only once
// it has passed the test and survived the colour key, as the pixel itself is then drawn.
#include "platform/raster/Internal.h"

#include <algorithm>
#include <cstring>

namespace vx::raster {
namespace {

using namespace detail;

int LowestBit(uint32_t bits) {
    int shift = 0;
    while (shift < 31 && !(bits & (1u << shift)))
        ++shift;
    return shift;
}

inline uint32_t LoadDepth(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    std::memcpy(&v, p, static_cast<size_t>(bytes)); // little-endian: the low bytes
    return v;
}

inline void StoreDepth(uint8_t* p, int bytes, uint32_t v) { std::memcpy(p, &v, static_cast<size_t>(bytes)); }

// Whether a new depth passes against the stored one.
template <uint32_t Func> inline bool Passes(uint32_t incoming, uint32_t stored) {
    if constexpr (Func == kCmpNever)
        return false;
    else if constexpr (Func == kCmpLess)
        return incoming < stored;
    else if constexpr (Func == kCmpEqual)
        return incoming == stored;
    else if constexpr (Func == kCmpLessEqual)
        return incoming <= stored;
    else if constexpr (Func == kCmpGreater)
        return incoming > stored;
    else if constexpr (Func == kCmpNotEqual)
        return incoming != stored;
    else if constexpr (Func == kCmpGreaterEqual)
        return incoming >= stored;
    else
        return true;
}

// The depth values of `n` pixels from (x0, y) into `q`, in the buffer's bits, and whether each
// passes (`pass` 1 or 0); returns how many pass.
template <uint32_t Func>
int TestChunk(const DepthTarget& d, const Plane& z, int y, int x0, int n, uint32_t* q, uint8_t* pass) {
    const int shift = LowestBit(d.depthBits);
    const double scale = static_cast<double>(d.depthBits >> shift);
    const uint8_t* p = d.pixels + static_cast<ptrdiff_t>(y) * d.pitch + static_cast<ptrdiff_t>(x0) * d.bytes;
    double zv = z.At(x0, y);
    int passed = 0;
    for (int i = 0; i < n; ++i, p += d.bytes, zv += z.dx) {
        const double held = zv > 0.0 ? (zv < 1.0 ? zv : 1.0) : 0.0; // NaN as 0
        const uint32_t v = static_cast<uint32_t>(RoundToInt(held * scale)) << shift;
        q[i] = v;
        const bool ok = Passes<Func>(v, LoadDepth(p, d.bytes) & d.depthBits);
        pass[i] = ok ? 1 : 0;
        passed += ok;
    }
    return passed;
}

int Test(const DrawContext& ctx, const Plane& z, int y, int x0, int n, uint32_t* q, uint8_t* pass) {
    const DepthTarget& d = ctx.depth;
    switch (ctx.states.zFunc) {
    case kCmpNever:
        return TestChunk<kCmpNever>(d, z, y, x0, n, q, pass);
    case kCmpLess:
        return TestChunk<kCmpLess>(d, z, y, x0, n, q, pass);
    case kCmpEqual:
        return TestChunk<kCmpEqual>(d, z, y, x0, n, q, pass);
    case kCmpLessEqual:
        return TestChunk<kCmpLessEqual>(d, z, y, x0, n, q, pass);
    case kCmpGreater:
        return TestChunk<kCmpGreater>(d, z, y, x0, n, q, pass);
    case kCmpNotEqual:
        return TestChunk<kCmpNotEqual>(d, z, y, x0, n, q, pass);
    case kCmpGreaterEqual:
        return TestChunk<kCmpGreaterEqual>(d, z, y, x0, n, q, pass);
    default: // D3DCMP_ALWAYS, and values Direct3D does not name
        return TestChunk<kCmpAlways>(d, z, y, x0, n, q, pass);
    }
}

void WriteChunk(const DepthTarget& d, int y, int x0, int n, const uint32_t* q, const uint8_t* pass) {
    uint8_t* p = d.pixels + static_cast<ptrdiff_t>(y) * d.pitch + static_cast<ptrdiff_t>(x0) * d.bytes;
    for (int i = 0; i < n; ++i, p += d.bytes)
        if (pass[i])
            StoreDepth(p, d.bytes, (LoadDepth(p, d.bytes) & ~d.depthBits) | q[i]);
}

} // namespace

namespace detail {

Plane DepthPlane(const Vertex* const* v, const int64_t* X, const int64_t* Y, int64_t area) {
    double px[3], py[3];
    for (int i = 0; i < 3; ++i) {
        px[i] = static_cast<double>(X[i]) / 256.0;
        py[i] = static_cast<double>(Y[i]) / 256.0;
    }
    return MakePlane(px, py, static_cast<double>(area) / 65536.0, v[0]->z, v[1]->z, v[2]->z);
}

void DepthSpan(const DrawContext& ctx, const Setup& s, const Plane& z, const SampleArgs& sa, SampleFn sample, int y,
               int x0, int x1) {
    uint32_t color[kChunk], q[kChunk];
    uint8_t keep[kChunk], pass[kChunk];
    for (int cx = x0; cx <= x1; cx += kChunk) {
        const int n = std::min(kChunk, x1 - cx + 1);
        const int passed = Test(ctx, z, y, cx, n, q, pass);
        if (passed == 0)
            continue;
        const bool anyDropped = s.textured && SampleChunk(s, sa, sample, y, cx, n, color, keep);
        if (anyDropped)
            for (int i = 0; i < n; ++i)
                pass[i] = static_cast<uint8_t>(pass[i] & (keep[i] != 0));
        ShadeAndWrite(ctx, s, y, cx, n, color, passed == n && !anyDropped ? nullptr : pass);
        if (ctx.states.zWrite)
            WriteChunk(ctx.depth, y, cx, n, q, pass);
    }
}

} // namespace detail

uint32_t DepthValue(const DepthTarget& depth, float z) {
    if (!depth.depthBits)
        return 0;
    const int shift = LowestBit(depth.depthBits);
    const double held = z > 0.0f ? (z < 1.0f ? static_cast<double>(z) : 1.0) : 0.0;
    return static_cast<uint32_t>(RoundToInt(held * static_cast<double>(depth.depthBits >> shift))) << shift;
}

void FillDepth(const DepthTarget& depth, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t value,
               uint32_t bits) {
    if (!depth.pixels || depth.bytes < 2 || depth.bytes > 4)
        return;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, static_cast<int32_t>(depth.width));
    bottom = std::min(bottom, static_cast<int32_t>(depth.height));
    if (left >= right || top >= bottom)
        return;
    value &= bits;
    for (int32_t y = top; y < bottom; ++y) {
        uint8_t* p = depth.pixels + static_cast<ptrdiff_t>(y) * depth.pitch + static_cast<ptrdiff_t>(left) * depth.bytes;
        if (depth.bytes == 2 && (bits & 0xFFFFu) == 0xFFFFu) {
            const uint16_t v = static_cast<uint16_t>(value);
            for (int32_t x = left; x < right; ++x, p += 2)
                std::memcpy(p, &v, 2);
        } else if (depth.bytes == 4 && bits == 0xFFFFFFFFu) {
            for (int32_t x = left; x < right; ++x, p += 4)
                std::memcpy(p, &value, 4);
        } else {
            for (int32_t x = left; x < right; ++x, p += depth.bytes)
                StoreDepth(p, depth.bytes, (LoadDepth(p, depth.bytes) & ~bits) | value);
        }
    }
}

} // namespace vx::raster
