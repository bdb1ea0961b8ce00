// Triangle set-up and span walking: snapped integer edge functions with the top-left rule decide
// which pixels of a row a triangle covers (solved per row, so no pixel is ever tested on its own);
// the attribute planes (perspective-correct where RHW differs), the choice of minification or
// magnification, and the sampler are set up once per triangle.
#include "platform/raster/Internal.h"

#include <algorithm>
#include <cmath>

namespace vx::raster {
namespace detail {

Plane MakePlane(const double* x, const double* y, double det, double q0, double q1, double q2) {
    Plane p{};
    p.q0 = q0;
    p.x0 = x[0];
    p.y0 = y[0];
    p.dx = ((q1 - q0) * (y[2] - y[0]) - (q2 - q0) * (y[1] - y[0])) / det;
    p.dy = ((q2 - q0) * (x[1] - x[0]) - (q1 - q0) * (x[2] - x[0])) / det;
    return p;
}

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
    if (s.stage == StageKind::Modulate && s.constColor && (s.color & 0x00FFFFFFu) == 0x00FFFFFFu)
        s.stage = StageKind::Texel;
    if (!s.textured)
        return true;
    const Texture& t = ctx.texture;
    const States& st = ctx.states;
    const double tw = static_cast<int32_t>(t.view.width), th = static_cast<int32_t>(t.view.height);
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
    sample = OpsOf(t.format).sample[s.bilinear][st.addressU == kAddrClamp && st.addressV == kAddrClamp];
    return sample != nullptr;
}

} // namespace detail

using namespace detail;

void DrawTriangle(const DrawContext& ctx, const Vertex& a, const Vertex& b, const Vertex& c) {
    if (!ctx.target.view.pixels || ctx.clip.left >= ctx.clip.right || ctx.clip.top >= ctx.clip.bottom)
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

    // The depth stage is chosen once for the triangle; without it nothing here looks at depth.
    Plane z{};
    if (ctx.depthTest)
        z = DepthPlane(v, X, Y, area);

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
        if (lo <= hi) {
            if (ctx.depthTest)
                DepthSpan(ctx, s, z, sa, sample, static_cast<int>(y), static_cast<int>(lo), static_cast<int>(hi));
            else
                Span(ctx, s, sa, sample, static_cast<int>(y), static_cast<int>(lo), static_cast<int>(hi));
        }
    }
}

} // namespace vx::raster
