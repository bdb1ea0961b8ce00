// Screen-aligned rectangles. A strip quad whose corners form an axis-aligned rectangle, with one
// attribute plane for both of its triangles, covers exactly the pixels whose centres lie in
// [left, right) x [top, bottom) by the top-left rule. Such quads (sprites, glyphs) are drawn a row
// at a time. When u varies only along x and v only along y, bilinear filtering is separable: the
// texture rows in use are first filtered horizontally for the rectangle's columns, and each pixel
// row is then one vertical blend of two of them, with the same result as filtering every pixel on
// its own. The row paths, fastest first: planes of 16-bit channels (AVX2), filtered rows blended
// straight into the target (SSE2), point-sampled glyph runs into R5G6B5 (SSE2), and the general
// rows through the span passes. The scratch memory (Rect.h) is static: one thread draws.
#include "platform/raster/Rect.h"

#include <algorithm>
#include <climits>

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

// Draws the rectangle [xl, xr] x [yt, yb] (pixel indices, already clipped) with the planes of `s`.
void DrawRect(const DrawContext& ctx, const Setup& s, const SampleArgs& sa, SampleFn sample, int xl, int xr,
              int yt, int yb) {
    const int width = xr - xl + 1;
    const bool axisAligned =
        s.textured && !s.perspective && s.u.dy == 0.0 && s.v.dx == 0.0 && width <= kRectColumns;
    const bool separable = axisAligned && s.bilinear && !sa.keyed;
    ConvertFn convert = separable ? OpsOf(sa.tex->format).convertRow : nullptr;
    bool filter = convert != nullptr;
    const Texture& tex = axisAligned ? *sa.tex : ctx.texture;
    // Point sampling, or bilinear filtering that lands on texel centres (glyphs drawn at their size):
    // each pixel takes one texel, found per column and per row.
    PointFn point = nullptr;
    bool run = true; // pixel i takes texel mapped[0] + i
    if (axisAligned && !separable) {
        point = AtLevel(OpsOf(tex.format).pointRow);
        FixWalk cu(s.u, xl, yt, true, width);
        for (int i = 0; i < width && point; ++i) {
            int32_t col;
            if (s.bilinear) {
                const int32_t pu = (cu.Next() + 128) >> 8;
                if (pu & 255) point = nullptr;
                col = pu >> 8;
            } else {
                col = cu.Next() >> 16;
            }
            g_rect.mapped[i] = MapAddress(col, static_cast<int>(tex.view.width), sa.addrU);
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
                g_rect.mapped[j] = MapAddress(kmin + j, static_cast<int>(tex.view.width), sa.addrU);
            std::fill(g_rect.slot, g_rect.slot + rowCount, static_cast<int16_t>(-1));
        }
    }
    // Texels straight into a 32-bit or 565 target, without the stage and span passes.
    const Format tf = ctx.target.format;
    [[maybe_unused]] const bool direct =
        s.stage == StageKind::Texel &&
        (tf == Format::X8R8G8B8 || tf == Format::A8R8G8B8 || tf == Format::R5G6B5) &&
        (ctx.blendKind == BlendKind::Copy || ctx.blendKind == BlendKind::Add ||
         ctx.blendKind == BlendKind::SrcColorOne);
    // Filtered rows as planes (see FilterPlanes), `stride` columns each.
    bool planar = false;
    int stride = width;
#if defined(VX_RASTER_PLANES)
    PlanesFn planes = nullptr;
    const bool wide = tf != Format::R5G6B5;
    const PlanarRowsFn planarRows = PlanarRows(ctx.blendKind, wide);
    int runStart = 0, runEnd = 0;
    const int bytes = wide ? 4 : 2;
    // Into 32-bit targets only texels whose alpha is 255 (no border colour, whose alpha is its own).
    const bool opaque =
        (tex.format == Format::R5G6B5 || tex.format == Format::X8R8G8B8 || tex.format == Format::X1R5G5B5) &&
        sa.addrU != kAddrBorder && sa.addrV != kAddrBorder;
    if (filter && direct && (!wide || opaque) && AtLeast(kPlanesLevel)) {
        stride = (width + 15) & ~15;
        planes = OpsOf(tex.format).planes;
        planar = planes && planarRows && PlanFilterPlanes(width, stride);
        if (!planar) stride = width;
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
    (void)planar; // planes need AVX2 (or WebAssembly's SIMD)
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
            const int r = MapAddress(row, static_cast<int>(tex.view.height), sa.addrV);
#if defined(VX_RASTER_PLANES)
            if (planar) {
                uint16_t* out = g_rect.planes + 3 * static_cast<size_t>(slot) * stride;
                uint8_t* kinds = g_rect.groupKinds + static_cast<size_t>(slot) * (stride / 16);
                if (r < 0) {
                    for (int ch = 0; ch < 3; ++ch)
                        std::fill(out + ch * stride, out + (ch + 1) * stride,
                                  static_cast<uint16_t>((sa.border >> (8 * ch)) & 255));
                    const uint32_t rgb = sa.border & 0x00FFFFFFu;
                    std::fill(kinds, kinds + stride / 16,
                              rgb == 0             ? kGroupBlack
                              : rgb == 0x00FFFFFFu ? kGroupWhite
                                                   : kGroupMixed);
                } else {
                    planes(tex.view.pixels + static_cast<std::ptrdiff_t>(r) * tex.view.pitch, g_rect.mapped, columns,
                           sa.border, runStart, runEnd);
                    FilterPlanes(stride, out, kinds);
                }
                return static_cast<size_t>(slot);
            }
#endif
            uint32_t* out = g_rect.filtered + static_cast<size_t>(slot) * width;
            if (r < 0) {
                std::fill(out, out + width, sa.border);
            } else {
                convert(tex.view.pixels + static_cast<std::ptrdiff_t>(r) * tex.view.pitch, g_rect.mapped, columns,
                        sa.border, g_rect.converted);
                FilterRow(g_rect.converted, g_rect.offset, g_rect.weight, g_rect.lanes, width, out);
            }
        }
        return static_cast<size_t>(slot);
    };

    const FormatOps& texOps = OpsOf(tex.format);
    const int into = PointIntoIndex(tf);
    const PointIntoFn pointInto =
        point && s.stage == StageKind::Texel && ctx.blendKind == BlendKind::Copy && into >= 0
            ? AtLevel(texOps.pointInto[into][ctx.states.dither])
            : nullptr;
    const int targetBytes = BytesPerPixel(tf);
    uint32_t color[kChunk];
    uint8_t keep[kChunk];
    FixWalk rows(s.v, xl, yt, false, yb - yt + 1);
    int y = yt;
#if defined(__SSE2__)
    const bool sse2 = AtLeast(KernelLevel::Sse2);
#endif
#if defined(VX_RASTER_PLANES)
    if (filter && planar) {
        auto trampoline = [](void* self, int row) { return (*static_cast<decltype(filtered)*>(self))(row); };
        const PlanarRect r{ctx.target.view.pixels + static_cast<std::ptrdiff_t>(xl) * bytes,
                           ctx.target.view.pitch,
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
    if (pointInto && run && AtLeast(KernelLevel::Sse2)) {
        if (const PointRunsFn runs = tf == Format::R5G6B5 ? texOps.pointRuns[ctx.states.dither] : nullptr) {
            const PointRect r{&sa,
                              ctx.target.view.pixels + static_cast<std::ptrdiff_t>(xl) * targetBytes,
                              ctx.target.view.pitch,
                              xl,
                              yb,
                              width,
                              g_rect.mapped[0],
                              s.bilinear,
                              &rows};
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
            if ((slots + 2) * static_cast<size_t>(stride) > kRectTexels) filter = false;
        }
        [[maybe_unused]] const uint32_t w = static_cast<uint32_t>(pv) & 255;
        const uint32_t* r0 = filter ? g_rect.filtered + filtered(pv >> 8) * width : nullptr;
        const uint32_t* r1 = filter ? g_rect.filtered + filtered((pv >> 8) + 1) * width : nullptr;
#if defined(__SSE2__)
        if (filter && direct && sse2) {
            uint8_t* targetRow = ctx.target.view.pixels + static_cast<std::ptrdiff_t>(y) * ctx.target.view.pitch;
            if (tf == Format::R5G6B5)
                BlendRowsInto565(r0, r1, w, width, ctx.blendKind, ctx.states.dither, y, xl, targetRow);
            else
                BlendRowsInto32(r0, r1, w, width, ctx.blendKind,
                                targetRow + static_cast<std::ptrdiff_t>(xl) * 4);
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
            const int r = MapAddress(iv, static_cast<int>(tex.view.height), sa.addrV);
            pointRow = r < 0 ? nullptr : tex.view.pixels + static_cast<std::ptrdiff_t>(r) * tex.view.pitch;
            if (pointHere && pointInto) {
                pointInto(sa, pointRow, g_rect.mapped, width, xl, y,
                          ctx.target.view.pixels + static_cast<std::ptrdiff_t>(y) * ctx.target.view.pitch +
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
                anyDropped = SampleChunk(s, sa, sample, y, cx, n, color, keep);
            }
            ShadeAndWrite(ctx, s, y, cx, n, color, anyDropped ? keep : nullptr);
        }
    }
}

} // namespace detail

using namespace detail;

void DrawStripQuad(const DrawContext& ctx, const Vertex& a, const Vertex& b, const Vertex& c,
                   const Vertex& d) {
    // The strip's second triangle, in the order that keeps the strip's winding.
    auto asTriangles = [&] {
        DrawTriangle(ctx, a, b, c);
        DrawTriangle(ctx, b, d, c);
    };
    if (!ctx.target.view.pixels || ctx.clip.left >= ctx.clip.right || ctx.clip.top >= ctx.clip.bottom) return;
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
             static_cast<int>(yb));
}

} // namespace vx::raster
