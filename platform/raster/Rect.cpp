// Screen-aligned rectangles. A strip quad whose corners form an axis-aligned rectangle, with one
// attribute plane for both of its triangles, covers exactly the pixels whose centres lie in
// [left, right) x [top, bottom) by the top-left rule. Such quads (sprites, glyphs) are drawn a row
// at a time. When u varies only along x and v only along y, bilinear filtering is separable: the
// texture rows in use are first filtered horizontally for the rectangle's columns, and each pixel
// row is then one vertical blend of two of them, with the same result as filtering every pixel on
// its own. A rectangle is planned once (RectPlan: the columns' texels, the filter, which kernels
// apply) and its rows are then drawn by a table of row paths, fastest first, each taking rows
// while it can: planes of 16-bit channels (AVX2, WebAssembly), point-sampled glyph runs into
// R5G6B5 (SSE2), filtered rows blended straight into the target (SSE2), point-sampled rows
// straight into the target, and last the general rows through the span passes, which take any
// row. Where the caller knows the pixel the target holds under a rectangle that the planes draw
// (Underneath), they write every pixel without reading the memory, and rows left to other paths are
// filled with that pixel first. The scratch memory (Rect.h) is static: one thread draws.
#include "platform/raster/Rect.h"
#include "platform/raster/Blit.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace vx::raster {
namespace detail {

RectScratch g_rect;

#if defined(VX_RASTER_PLANES)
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
#endif

// ---- The plan: what every row of the rectangle shares, worked out once ----------------------

namespace {

// Texels that the target takes as they are, or added, or squared and added: the kernels that write
// into the target themselves take these.
bool Direct(const DrawContext& ctx, const Setup& s) {
    const Format tf = ctx.target.format;
    return s.stage == StageKind::Texel && (tf == Format::X8R8G8B8 || tf == Format::A8R8G8B8 || tf == Format::R5G6B5) &&
           (ctx.blendKind == BlendKind::Copy || ctx.blendKind == BlendKind::Add ||
            ctx.blendKind == BlendKind::SrcColorOne);
}

// Whether a texture's every texel has an alpha of 255 (no border colour, whose alpha is its own).
bool Opaque(const Texture& tex, const SampleArgs& sa) {
    return (tex.format == Format::R5G6B5 || tex.format == Format::X8R8G8B8 || tex.format == Format::X1R5G5B5) &&
           sa.addrU != kAddrBorder && sa.addrV != kAddrBorder;
}

// Point sampling, or bilinear filtering that lands on texel centres (glyphs drawn at their size):
// each pixel takes one texel, found per column here and per row as the rows are drawn.
void PlanPoint(RectPlan& p) {
    const Setup& s = p.s;
    p.point = AtLevel(OpsOf(p.tex->format).pointRow);
    FixWalk cu(s.u, p.xl, p.yt, true, p.width);
    if (p.point && cu.StepsByOne()) {
        // One texel a pixel (a glyph at its size): the columns are the first one's and those after
        // it, each mapped as itself while they all lie inside the texture.
        const int32_t u = cu.Nth(0), pu = (u + 128) >> 8;
        if (s.bilinear && (pu & 255)) {
            p.point = nullptr;
            return;
        }
        const int32_t first = s.bilinear ? pu >> 8 : u >> 16;
        if (first >= 0 && first + p.width <= static_cast<int>(p.tex->view.width)) {
            for (int i = 0; i < p.width; ++i)
                g_rect.mapped[i] = first + i;
            p.run = true;
            return;
        }
    }
    for (int i = 0; i < p.width && p.point; ++i) {
        int32_t col;
        if (s.bilinear) {
            const int32_t pu = (cu.Next() + 128) >> 8;
            if (pu & 255)
                p.point = nullptr;
            col = pu >> 8;
        } else {
            col = cu.Next() >> 16;
        }
        g_rect.mapped[i] = MapAddress(col, static_cast<int>(p.tex->view.width), p.sa.addrU);
        p.run = p.run && g_rect.mapped[i] == g_rect.mapped[0] + i && g_rect.mapped[i] >= 0;
    }
}

// The horizontal filter of separable bilinear filtering: each column's left texel and weight, the
// texture columns and rows in use. Minified textures need more than there is room for: they are
// sampled pixel by pixel.
void PlanFilter(RectPlan& p) {
    const Setup& s = p.s;
    int kmax = INT_MIN, kmin = INT_MAX;
    FixWalk cu(s.u, p.xl, p.yt, true, p.width);
    for (int i = 0; i < p.width; ++i) {
        const int32_t pu = (cu.Next() + 128) >> 8;
        g_rect.offset[i] = pu >> 8;
        g_rect.weight[i] = static_cast<uint8_t>(pu & 255);
        kmin = std::min(kmin, pu >> 8);
        kmax = std::max(kmax, (pu >> 8) + 1);
    }
    p.columns = kmax - kmin + 1;
    const FixWalk rows(s.v, p.xl, p.yt, false, p.yb - p.yt + 1);
    const int32_t va = (rows.Nth(0) + 128) >> 8, vb = (rows.Nth(p.yb - p.yt) + 128) >> 8;
    p.rowMin = (std::min(va, vb) >> 8);
    const int rowCount = (std::max(va, vb) >> 8) - p.rowMin + 2;
    if (p.columns > kRectColumns + 2 || rowCount > kRectRows) {
        p.filter = false;
        return;
    }
    for (int i = 0; i < p.width; ++i)
        g_rect.offset[i] -= kmin;
    int first = INT_MAX, last = -1;
    for (int j = 0; j < p.columns; ++j) {
        g_rect.mapped[j] = MapAddress(kmin + j, static_cast<int>(p.tex->view.width), p.sa.addrU);
        if (g_rect.mapped[j] >= 0) {
            first = std::min(first, g_rect.mapped[j]);
            last = std::max(last, g_rect.mapped[j]);
        }
    }
    if (last >= 0) {
        const int bytes = BytesPerPixel(p.tex->format);
        p.spanFirst = first * bytes;
        p.spanBytes = static_cast<size_t>(last - first + 1) * static_cast<size_t>(bytes);
    }
    std::fill(g_rect.slot, g_rect.slot + rowCount, static_cast<int16_t>(-1));
}

// Filtered rows as planes of 16-bit channels (see FilterPlanes), `stride` columns each, where the
// level has them: texels straight into the target, into 32-bit targets only texels whose alpha is
// 255 (no border colour, whose alpha is its own).
void PlanPlanes(RectPlan& p) {
#if defined(VX_RASTER_PLANES)
    const Texture& tex = *p.tex;
    const bool wide = p.ctx.target.format != Format::R5G6B5;
    if (!p.filter || !p.direct || (wide && !Opaque(tex, p.sa)) || !AtLeast(kPlanesLevel))
        return;
    p.planarRows = PlanarRows(p.ctx.blendKind, wide);
    p.planes = OpsOf(tex.format).planes;
    p.stride = (p.width + 15) & ~15;
    p.planar = p.planes && p.planarRows && PlanFilterPlanes(p.width, p.stride);
    if (!p.planar)
        p.stride = p.width;
    // The longest run of columns that map to consecutive texels.
    for (int j = 0; j < p.columns;) {
        int k = j + 1;
        while (k < p.columns && g_rect.mapped[j] >= 0 && g_rect.mapped[k] == g_rect.mapped[j] + (k - j))
            ++k;
        if (g_rect.mapped[j] >= 0 && k - j > p.runEnd - p.runStart) {
            p.runStart = j;
            p.runEnd = k;
        }
        j = k;
    }
#else
    (void)p; // planes need AVX2 (or WebAssembly's SIMD)
#endif
}

} // namespace

RectPlan::RectPlan(const DrawContext& c, const Setup& setup, const SampleArgs& args, SampleFn fn, int l, int r,
                   int t, int b)
    : ctx(c), s(setup), sa(args), sample(fn), xl(l), xr(r), yt(t), yb(b), width(r - l + 1), stride(r - l + 1),
      rows(setup.v, l, t, false, b - t + 1) {
    const bool axisAligned =
        s.textured && !s.perspective && s.u.dy == 0.0 && s.v.dx == 0.0 && width <= kRectColumns;
    const bool separable = axisAligned && s.bilinear && !sa.keyed;
    tex = axisAligned ? sa.tex : &ctx.texture;
    const Format tf = ctx.target.format;
    direct = Direct(ctx, s);
    convert = separable ? OpsOf(tex->format).convertRow : nullptr;
    filter = convert != nullptr;
    if (axisAligned && !separable)
        PlanPoint(*this);
    if (filter)
        PlanFilter(*this);
    PlanPlanes(*this);
    if (filter && !planar) // the multipliers of FilterRow
        for (int i = 0; i < width; ++i)
            for (int l = 0; l < 8; ++l)
                g_rect.lanes[i][l] = static_cast<int16_t>(l < 4 ? 256 - g_rect.weight[i] : g_rect.weight[i]);
    const int into = PointIntoIndex(tf);
    if (point && s.stage == StageKind::Texel && ctx.blendKind == BlendKind::Copy && into >= 0)
        pointInto = AtLevel(OpsOf(tex->format).pointInto[into][ctx.states.dither]);
    targetBytes = BytesPerPixel(tf);
}

bool RectPlan::FilterRoom() {
    if (filter && (slots + 2) * static_cast<size_t>(stride) > kRectTexels)
        filter = false; // out of room for filtered rows: the rest is sampled pixel by pixel
    return filter;
}

size_t RectPlan::Filtered(int row) {
    int16_t& slot = g_rect.slot[row - rowMin];
    if (slot >= 0)
        return static_cast<size_t>(slot);
    const int r = MapAddress(row, static_cast<int>(tex->view.height), sa.addrV);
    const uint8_t* texels = r < 0 ? nullptr : tex->view.pixels + static_cast<std::ptrdiff_t>(r) * tex->view.pitch;
    // A texture row whose texels in use are those of the row filtered last filters the same: the
    // two share the filtered row (a texture of one colour is filtered once).
    if (texels && lastTexels && spanBytes &&
        std::memcmp(texels + spanFirst, lastTexels + spanFirst, spanBytes) == 0) {
        slot = static_cast<int16_t>(lastSlot);
        return static_cast<size_t>(slot);
    }
    slot = static_cast<int16_t>(slots++);
    if (texels) {
        lastTexels = texels;
        lastSlot = slot;
    }
#if defined(VX_RASTER_PLANES)
    if (planar) {
        uint16_t* out = g_rect.planes + 3 * static_cast<size_t>(slot) * stride;
        uint8_t* kinds = g_rect.groupKinds + static_cast<size_t>(slot) * (stride / 16);
        if (!texels) {
            for (int ch = 0; ch < 3; ++ch)
                std::fill(out + ch * stride, out + (ch + 1) * stride,
                          static_cast<uint16_t>((sa.border >> (8 * ch)) & 255));
            const uint32_t rgb = sa.border & 0x00FFFFFFu;
            std::fill(kinds, kinds + stride / 16,
                      rgb == 0 ? kGroupBlack : rgb == 0x00FFFFFFu ? kGroupWhite : kGroupMixed);
        } else {
            planes(texels, g_rect.mapped, columns, sa.border, runStart, runEnd);
            FilterPlanes(stride, out, kinds);
        }
        return static_cast<size_t>(slot);
    }
#endif
    uint32_t* out = g_rect.filtered + static_cast<size_t>(slot) * width;
    if (!texels) {
        std::fill(out, out + width, sa.border);
    } else {
        convert(texels, g_rect.mapped, columns, sa.border, g_rect.converted);
        FilterRow(g_rect.converted, g_rect.offset, g_rect.weight, g_rect.lanes, width, out);
    }
    return static_cast<size_t>(slot);
}

bool RectPlan::PointRowAt(int32_t v, const uint8_t*& row) const {
    int32_t iv;
    bool here = true;
    if (s.bilinear) {
        const int32_t p = (v + 128) >> 8;
        here = (p & 255) == 0;
        iv = p >> 8;
    } else {
        iv = v >> 16;
    }
    const int r = MapAddress(iv, static_cast<int>(tex->view.height), sa.addrV);
    row = r < 0 ? nullptr : tex->view.pixels + static_cast<std::ptrdiff_t>(r) * tex->view.pitch;
    return here;
}

uint8_t* RectPlan::TargetRow(int y) const {
    return ctx.target.view.pixels + static_cast<std::ptrdiff_t>(y) * ctx.target.view.pitch;
}

size_t FilteredSlot(RectPlan& plan, int row) { return plan.Filtered(row); }

// ---- The row paths, fastest first; each draws rows from y and returns the first it did not ----

namespace {

#if defined(VX_RASTER_PLANES)
// Filtered rows as planes, blended straight into the target; what room leaves is sampled pixel by pixel.
bool TakesPlanar(const RectPlan& p) { return p.filter && p.planar; }
int DrawPlanar(RectPlan& p, int y) {
    const PlanarRect r{p.TargetRow(0) + static_cast<std::ptrdiff_t>(p.xl) * p.targetBytes,
                       p.ctx.target.view.pitch,
                       p.xl,
                       p.yb,
                       p.width,
                       p.stride,
                       p.ctx.states.dither,
                       &p.rows,
                       &p.slots,
                       &p,
                       p.held,
                       p.heldPixel};
    y = p.planarRows(r, y);
    p.filter = false;
    return y;
}
#endif

#if defined(__SSE2__)
// Point-sampled glyph runs (pixel i takes texel mapped[0] + i) into R5G6B5.
bool TakesPointRuns(const RectPlan& p) {
    return p.pointInto && p.run && p.ctx.target.format == Format::R5G6B5 && AtLeast(KernelLevel::Sse2) &&
           OpsOf(p.tex->format).pointRuns[p.ctx.states.dither];
}
int DrawPointRuns(RectPlan& p, int y) {
    const PointRect r{&p.sa,
                      p.TargetRow(0) + static_cast<std::ptrdiff_t>(p.xl) * p.targetBytes,
                      p.ctx.target.view.pitch,
                      p.xl,
                      p.yb,
                      p.width,
                      g_rect.mapped[0],
                      p.s.bilinear,
                      &p.rows};
    return OpsOf(p.tex->format).pointRuns[p.ctx.states.dither](r, y);
}

// The vertical blend of two filtered rows straight into the target.
bool TakesFilteredInto(const RectPlan& p) { return p.filter && p.direct && AtLeast(KernelLevel::Sse2); }
int DrawFilteredInto(RectPlan& p, int y) {
    for (; y <= p.yb && p.FilterRoom(); ++y) {
        const int32_t pv = (p.rows.Next() + 128) >> 8;
        const uint32_t w = static_cast<uint32_t>(pv) & 255;
        const uint32_t* r0 = g_rect.filtered + p.Filtered(pv >> 8) * p.width;
        const uint32_t* r1 = g_rect.filtered + p.Filtered((pv >> 8) + 1) * p.width;
        uint8_t* row = p.TargetRow(y);
        if (p.ctx.target.format == Format::R5G6B5)
            BlendRowsInto565(r0, r1, w, p.width, p.ctx.blendKind, p.ctx.states.dither, y, p.xl, row);
        else
            BlendRowsInto32(r0, r1, w, p.width, p.ctx.blendKind, row + static_cast<std::ptrdiff_t>(p.xl) * 4);
    }
    return y;
}
#endif

// Point-sampled rows written straight into the target, while the rows land on texel centres.
bool TakesPointInto(const RectPlan& p) { return p.pointInto != nullptr; }
int DrawPointInto(RectPlan& p, int y) {
    for (; y <= p.yb; ++y) {
        const uint8_t* texels;
        if (!p.PointRowAt(p.rows.Nth(0), texels))
            return y;
        p.rows.Next();
        p.pointInto(p.sa, texels, g_rect.mapped, p.width, p.xl, y,
                    p.TargetRow(y) + static_cast<std::ptrdiff_t>(p.xl) * p.targetBytes);
    }
    return y;
}

// Any row: filtered, point-sampled or sampled pixel by pixel, then the stage and the blend of the
// span passes.
bool TakesAny(const RectPlan&) { return true; }
int DrawGeneral(RectPlan& p, int y) {
    const int32_t rowV = p.rows.Next();
    const uint32_t* r0 = nullptr;
    const uint32_t* r1 = nullptr;
    uint32_t w = 0;
    if (p.FilterRoom()) {
        const int32_t pv = (rowV + 128) >> 8;
        w = static_cast<uint32_t>(pv) & 255;
        r0 = g_rect.filtered + p.Filtered(pv >> 8) * p.width;
        r1 = g_rect.filtered + p.Filtered((pv >> 8) + 1) * p.width;
    }
    const uint8_t* texels = nullptr;
    const bool pointHere = p.point && p.PointRowAt(rowV, texels);
    uint32_t color[kChunk];
    uint8_t keep[kChunk];
    for (int cx = p.xl; cx <= p.xr; cx += kChunk) {
        const int n = std::min(kChunk, p.xr - cx + 1);
        bool anyDropped = false;
        if (r0)
            BlendRows(r0 + (cx - p.xl), r1 + (cx - p.xl), w, n, color);
        else if (pointHere)
            anyDropped = p.point(p.sa, texels, g_rect.mapped + (cx - p.xl), n, color, keep);
        else if (p.s.textured)
            anyDropped = SampleChunk(p.s, p.sa, p.sample, y, cx, n, color, keep);
        ShadeAndWrite(p.ctx, p.s, y, cx, n, color, anyDropped ? keep : nullptr);
    }
    return y + 1;
}

struct RowPath {
    bool (*takes)(const RectPlan&);
    int (*draw)(RectPlan&, int y);
};
// Tried in order at every row still to draw; the last takes any row.
constexpr RowPath kRowPaths[] = {
#if defined(VX_RASTER_PLANES)
    {TakesPlanar, DrawPlanar},
#endif
#if defined(__SSE2__)
    {TakesPointRuns, DrawPointRuns},
    {TakesFilteredInto, DrawFilteredInto},
#endif
    {TakesPointInto, DrawPointInto},
    {TakesAny, DrawGeneral},
};

// A rectangle filtered from a texture that is white throughout, in a blend the planes take: every
// filtered texel is white whatever the weights, and every blend writes white (all bits set, at
// either depth) without reading the target, as the planes' white groups do. So the rectangle is
// one fill, without a plan. Textures with an alpha of their own blended into 32-bit targets, and
// border colours, are not.
bool WritesWhite(const DrawContext& ctx, const Setup& s, const SampleArgs& sa) {
    return ctx.whiteTexture && s.textured && !s.perspective && s.u.dy == 0.0 && s.v.dx == 0.0 && s.bilinear &&
           !sa.keyed && sa.addrU != kAddrBorder && sa.addrV != kAddrBorder && Direct(ctx, s) &&
           (ctx.target.format == Format::R5G6B5 || Opaque(ctx.texture, sa));
}

} // namespace

void DrawRect(const DrawContext& ctx, const Setup& s, const SampleArgs& sa, SampleFn sample, int xl, int xr, int yt,
              int yb, const Underneath* under) {
    if (WritesWhite(ctx, s, sa)) {
        const Rect rect{xl, yt, xr + 1, yb + 1};
        uint32_t held = 0;
        if (under && !under->known(under->self, rect, held))
            under->ready(under->self, &rect);
        Fill(ctx.target.view, rect, 0xFFFFFFFFu);
        return;
    }
    RectPlan plan(ctx, s, sa, sample, xl, xr, yt, yb);
    if (under) {
        // Only the planes write every pixel without reading any; rows that other paths draw are
        // filled with the pixel first.
        const Rect rect{xl, yt, xr + 1, yb + 1};
#if defined(VX_RASTER_PLANES)
        plan.held = TakesPlanar(plan) && under->known(under->self, rect, plan.heldPixel);
#endif
        if (!plan.held)
            under->ready(under->self, &rect);
    }
    for (int y = yt; y <= yb;)
        for (const RowPath& path : kRowPaths)
            if (path.takes(plan)) {
#if defined(VX_RASTER_PLANES)
                if (plan.held && path.draw != DrawPlanar) {
                    Fill(ctx.target.view, Rect{xl, y, xr + 1, yb + 1}, plan.heldPixel);
                    plan.held = false;
                }
#endif
                const int next = path.draw(plan, y);
                if (next > y) {
                    y = next;
                    break;
                }
            }
}

} // namespace detail

using namespace detail;

void DrawStripQuad(const DrawContext& ctx, const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d,
                   const Underneath* under) {
    // The strip's second triangle, in the order that keeps the strip's winding.
    auto asTriangles = [&] {
        if (under)
            under->ready(under->self, nullptr);
        DrawTriangle(ctx, a, b, c);
        DrawTriangle(ctx, b, d, c);
    };
    if (!ctx.target.view.pixels || ctx.clip.left >= ctx.clip.right || ctx.clip.top >= ctx.clip.bottom) return;
    // The rectangle engine knows no depth: with the depth stage on, quads are two triangles.
    if (ctx.depthTest) return asTriangles();
    int64_t X[4], Y[4];
    const Vertex* q[4] = {&a, &b, &c, &d};
    for (int i = 0; i < 4; ++i)
        if (!Snap(*q[i], X[i], Y[i])) return asTriangles();
    // Corners a and d opposite; b shares a row with a, c a column with a.
    const bool rect =
        Y[0] == Y[1] && Y[2] == Y[3] && X[0] == X[2] && X[1] == X[3] && X[0] != X[1] && Y[0] != Y[2];
    // One plane for both triangles: every attribute of d is b + c - a.
    auto planar = [](float fa, float fb, float fc, float fd) {
        return (fa == fc && fb == fd) || (fa == fb && fc == fd) || fd == fb + fc - fa;
    };
    const bool sameColor = a.diffuse == b.diffuse && b.diffuse == c.diffuse && c.diffuse == d.diffuse;
    if (!rect || !sameColor || !(a.rhw == b.rhw && b.rhw == c.rhw && c.rhw == d.rhw) ||
        !planar(a.u, b.u, c.u, d.u) || !planar(a.v, b.v, c.v, d.v))
        return asTriangles();
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]);
    if ((ctx.states.cullMode == kCullCW && area > 0) || (ctx.states.cullMode == kCullCCW && area < 0)) return;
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
    if (xl > xr || yt > yb) return;
    Setup s;
    SampleArgs sa{};
    SampleFn sample = nullptr;
    if (!SetupAttributes(ctx, v, tx, ty, area, a.diffuse, s, sa, sample)) return;
    DrawRect(ctx, s, sa, sample, static_cast<int>(xl), static_cast<int>(xr), static_cast<int>(yt),
             static_cast<int>(yb), under);
}

} // namespace vx::raster
