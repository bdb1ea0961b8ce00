// Pass 1 of a span: texture coordinates, stepped in fixed point (or divided per pixel in
// perspective), then the texels fetched with the texture's addressing and filtered, point or
// bilinear, with the colour key's rules. One sampler per layout, filter and addressing.
#include "platform/raster/Internal.h"

#include <cmath>

namespace vx::raster::detail {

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

namespace {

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

template <class TF, bool Clamp> struct Fetcher {
    const SampleArgs& a;
    // Texel (iu, iv) after addressing: colour, and whether it is keyed.
    VX_RASTER_INLINE uint32_t Get(int iu, int iv, bool& keyed) const {
        const Texture& t = *a.tex;
        if constexpr (Clamp) {
            iu = iu < 0 ? 0 : (iu >= static_cast<int>(t.view.width) ? static_cast<int>(t.view.width) - 1 : iu);
            iv = iv < 0 ? 0 : (iv >= static_cast<int>(t.view.height) ? static_cast<int>(t.view.height) - 1 : iv);
        } else {
            iu = MapAddress(iu, static_cast<int>(t.view.width), a.addrU);
            iv = MapAddress(iv, static_cast<int>(t.view.height), a.addrV);
            if (iu < 0 || iv < 0) {
                keyed = false;
                return a.border;
            }
        }
        const uint32_t raw = TF::Load(t.view.pixels + static_cast<std::ptrdiff_t>(iv) * t.view.pitch + iu * TF::kBytes);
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


} // namespace

template <class TF> void AddSampleOps(FormatOps& ops) {
    ops.sample[0][0] = &Sample<TF, false, false>;
    ops.sample[0][1] = &Sample<TF, false, true>;
    ops.sample[1][0] = &Sample<TF, true, false>;
    ops.sample[1][1] = &Sample<TF, true, true>;
}
#define VX_RASTER_ADD_OPS_FN AddSampleOps
VX_RASTER_FORMATS(VX_RASTER_ADD_OPS)
#undef VX_RASTER_ADD_OPS_FN

} // namespace vx::raster::detail
