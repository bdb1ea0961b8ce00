// One span of a triangle, in chunks of kChunk pixels through three passes over stack buffers:
// texture sampling (Sample.cpp), the stage-0 operations (Stage.cpp), and blending into the target
// (Blend.cpp). The first file to read.
#include "platform/raster/Internal.h"

#include <algorithm>

namespace vx::raster::detail {

// The stage-0 operations and the blend for `n` sampled texels (or none) starting at (x0, y).
void ShadeAndWrite(const DrawContext& ctx, const Setup& s, int y, int x0, int n, uint32_t* color,
                   const uint8_t* keep) {
    uint32_t diffuse[kChunk];
    switch (s.stage) {
    case StageKind::Texel:
        break;
    case StageKind::Modulate:
        if (s.constColor) {
            for (int i = 0; i < n; ++i)
                color[i] = Modulate(color[i], s.color);
        } else {
            Diffuse(s, y, x0, n, diffuse);
            for (int i = 0; i < n; ++i)
                color[i] = Modulate(color[i], diffuse[i]);
        }
        break;
    case StageKind::Diffuse:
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
    for (int cx = x0; cx <= x1; cx += kChunk) {
        const int n = std::min(kChunk, x1 - cx + 1);
        const bool anyDropped = s.textured && SampleChunk(s, sa, sample, y, cx, n, color, keep);
        ShadeAndWrite(ctx, s, y, cx, n, color, anyDropped ? keep : nullptr);
    }
}

} // namespace vx::raster::detail
