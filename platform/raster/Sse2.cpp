// The SSE2 kernels: four-pixel blends into 32-bit targets, the horizontal filter and vertical
// blend of the rectangle engine, vertical blends straight into 32-bit and R5G6B5 targets, and
// point-sampled glyph rows eight 16-bit texels at a time. Each does the arithmetic of the scalar
// path it stands for (Blend.cpp, RectRows.cpp), lane for lane.
#include "platform/raster/PointRows.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)

namespace vx::raster::detail {
namespace {

inline __m128i DitherLanes(int x, int y) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(kDitherRows.t[y & 3][x & 3]));
}

// Four pixels as 16-bit channels, the low two pixels and the high two: the form every blend here
// multiplies in.
struct Wide4 {
    __m128i lo, hi;
};
VX_RASTER_INLINE Wide4 Unpack(__m128i v) {
    const __m128i zero = _mm_setzero_si128();
    return {_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero)};
}
VX_RASTER_INLINE __m128i Pack(Wide4 w) { return _mm_packus_epi16(w.lo, w.hi); }

// The vertical blend of four pixels of two rows, (a * wa + b * wb) >> 8 per channel with
// wa + wb = 256: Lerp's arithmetic.
VX_RASTER_INLINE Wide4 LerpRows(__m128i a, __m128i b, __m128i wa, __m128i wb) {
    const Wide4 x = Unpack(a), y = Unpack(b);
    return {_mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(x.lo, wa), _mm_mullo_epi16(y.lo, wb)), 8),
            _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(x.hi, wa), _mm_mullo_epi16(y.hi, wb)), 8)};
}

// SRCCOLOR/ONE squares the source: Mul8(v, v) per channel, where (t + (t >> 8)) >> 8 equals
// t * 257 >> 16 for every t = v * v + 128.
VX_RASTER_INLINE Wide4 SquareWide(Wide4 w) {
    const __m128i half = _mm_set1_epi16(128);
    const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(w.lo, w.lo), half);
    const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(w.hi, w.hi), half);
    return {_mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8),
            _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8)};
}
VX_RASTER_INLINE __m128i Square8(__m128i v) { return Pack(SquareWide(Unpack(v))); }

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
        const int row = MapAddress(iv, static_cast<int>(tex.view.height), r.sa->addrV);
        if (row < 0)
            return y;
        r.rows->Next();
        PointRunInto565<TF, Dither>(*r.sa, tex.view.pixels + static_cast<std::ptrdiff_t>(row) * tex.view.pitch + r.texel0 * 2,
                                    r.width, r.xl, y, r.target + static_cast<std::ptrdiff_t>(y) * r.pitch);
    }
    return y;
}

} // namespace

// FilterRow and BlendRows (RectRows.cpp), two and four pixels at a time; BlendRowsSse2 returns how
// many pixels it did.
void FilterRowSse2(const uint32_t* conv, const int32_t* offset, const uint8_t* weight, const int16_t (*lanes)[8],
                   int n, uint32_t* out) {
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
}

int BlendRowsSse2(const uint32_t* a, const uint32_t* b, uint32_t w, int n, uint32_t* out) {
    const __m128i wb = _mm_set1_epi16(static_cast<short>(w)), wa = _mm_set1_epi16(static_cast<short>(256 - w));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Pack(LerpRows(va, vb, wa, wb)));
    }
    return i;
}

// Four pixels at a time for the blends the demo draws with, into 32-bit targets; the same arithmetic
// as the scalar operators.
bool WriteFast32(BlendKind kind, uint8_t* p, const uint32_t* src, int n) {
    if (kind == BlendKind::Copy) {
        std::memcpy(p, src, static_cast<size_t>(n) * 4);
        return true;
    }
    if (kind != BlendKind::Add && kind != BlendKind::SrcColorOne)
        return false;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * i));
        if (kind == BlendKind::SrcColorOne)
            sv = Square8(sv);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4 * i), _mm_adds_epu8(sv, dv));
    }
    for (; i < n; ++i) {
        const uint32_t d = px::Load32(p + 4 * i);
        px::Store32(p + 4 * i, kind == BlendKind::Add ? AddSat(src[i], d) : AddSat(Square(src[i]), d));
    }
    return true;
}

// The vertical blend of two filtered rows straight into a 32-bit target with one of the blends
// WriteFast32 handles, for texels that need no stage operation.
void BlendRowsInto32(const uint32_t* a, const uint32_t* b, uint32_t w, int n, BlendKind kind, uint8_t* dst) {
    const __m128i wb = _mm_set1_epi16(static_cast<short>(w)), wa = _mm_set1_epi16(static_cast<short>(256 - w));
    int i = 0;
#if defined(VX_RASTER_AVX2)
    if (AtLeast(KernelLevel::Avx2))
        i = BlendRowsInto32Wide(a, b, w, n, kind, dst);
#endif
    for (; i + 4 <= n; i += 4) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        Wide4 m = LerpRows(va, vb, wa, wb);
        __m128i* p = reinterpret_cast<__m128i*>(dst + 4 * i);
        if (kind == BlendKind::Copy) {
            _mm_storeu_si128(p, Pack(m));
            continue;
        }
        if (kind == BlendKind::SrcColorOne)
            m = SquareWide(m);
        _mm_storeu_si128(p, _mm_adds_epu8(Pack(m), _mm_loadu_si128(p)));
    }
    if (i < n) {
        uint32_t rest[4];
        BlendRows(a + i, b + i, w, n - i, rest);
        WriteFast32(kind, dst + 4 * i, rest, n - i);
    }
}

namespace {

// The dither thresholds of four neighbouring pixels from column x0 of row y as a colour (zero
// without dither): red and blue get t / 2, green t / 4 (its step is half). The pattern repeats every
// four columns.
__m128i Thresholds565(bool dither, int x0, int y) {
    uint32_t t[4] = {0, 0, 0, 0};
    if (dither)
        for (int k = 0; k < 4; ++k) {
            const uint32_t d = px::DitherThreshold(x0 + k, y);
            t[k] = ((d >> 1) << 16) | ((d >> 2) << 8) | (d >> 1);
        }
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
}

// Four colours blended into the R5G6B5 pixels at p: copied, or added to the destination widened
// to 8 bits per channel by bit replication; then the thresholds added, saturated, and each channel
// cut to its bits, as R5G6B5::FromArgbDithered does.
VX_RASTER_INLINE void Into565(uint8_t* p, __m128i c, BlendKind kind, __m128i thresholds) {
    const __m128i zero = _mm_setzero_si128();
    if (kind != BlendKind::Copy) {
        const __m128i m5 = _mm_set1_epi32(31), m6 = _mm_set1_epi32(63);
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

} // namespace

// Write's blends into an R5G6B5 target, four pixels at a time: the same arithmetic as the scalar
// operators and R5G6B5's conversions (dithered or not). `row` is the target row.
bool WriteFast565(BlendKind kind, bool dither, uint8_t* row, int x0, int y, const uint32_t* src, int n) {
    if (kind != BlendKind::Copy && kind != BlendKind::Add && kind != BlendKind::SrcColorOne)
        return false;
    const __m128i thresholds = Thresholds565(dither, x0, y);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        if (kind == BlendKind::SrcColorOne)
            c = Square8(c);
        Into565(row + 2 * (x0 + i), c, kind, thresholds);
    }
    for (; i < n; ++i) {
        uint8_t* p = row + 2 * (x0 + i);
        uint32_t c = src[i];
        if (kind == BlendKind::SrcColorOne)
            c = AddSat(Square(c), px::R5G6B5::ToArgb(px::Load16(p)));
        else if (kind == BlendKind::Add)
            c = AddSat(c, px::R5G6B5::ToArgb(px::Load16(p)));
        px::Store16(p, dither ? px::R5G6B5::FromArgbDithered(c, px::DitherThreshold(x0 + i, y))
                              : px::R5G6B5::FromArgb(c));
    }
    return true;
}

// The same into an R5G6B5 target, with the ordered dither of that format when it is on. `row` is
// the target row, x0 the first pixel's column.
void BlendRowsInto565(const uint32_t* a, const uint32_t* b, uint32_t w, int n, BlendKind kind, bool dither, int y,
                      int x0, uint8_t* row) {
    const __m128i wb = _mm_set1_epi16(static_cast<short>(w)), wa = _mm_set1_epi16(static_cast<short>(256 - w));
    const __m128i thresholds = Thresholds565(dither, x0, y);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        Wide4 m = LerpRows(va, vb, wa, wb);
        if (kind == BlendKind::SrcColorOne)
            m = SquareWide(m);
        Into565(row + 2 * (x0 + i), Pack(m), kind, thresholds);
    }
    for (; i < n; ++i) {
        uint8_t* p = row + 2 * (x0 + i);
        uint32_t c = Lerp(a[i], b[i], w);
        if (kind == BlendKind::SrcColorOne)
            c = AddSat(Square(c), px::R5G6B5::ToArgb(px::Load16(p)));
        else if (kind == BlendKind::Add)
            c = AddSat(c, px::R5G6B5::ToArgb(px::Load16(p)));
        px::Store16(p, dither ? px::R5G6B5::FromArgbDithered(c, px::DitherThreshold(x0 + i, y))
                              : px::R5G6B5::FromArgb(c));
    }
}

} // namespace vx::raster::detail

#endif

namespace vx::raster::detail {

#if defined(__SSE2__)
namespace {

// The lanes of the point rows (PointRows.h): four columns a vector. SSE2 has no gather, so the
// texels come in by ordinary loads; the rest of a column's work is vector arithmetic.
struct Sse2Lanes {
    using T = __m128i;
    static constexpr int N = 4;
    static T Splat(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
    static T And(T a, T b) { return _mm_and_si128(a, b); }
    static T Or(T a, T b) { return _mm_or_si128(a, b); }
    static T Eq(T a, T b) { return _mm_cmpeq_epi32(a, b); }
    static T Negative(T a) { return _mm_srai_epi32(a, 31); }
    static T Select(T m, T a, T b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }
    template <int K> static T Shl(T a) { return _mm_slli_epi32(a, K); }
    template <int K> static T Shr(T a) { return _mm_srli_epi32(a, K); }
    static T AddSatU8(T a, T b) { return _mm_adds_epu8(a, b); }
    static T Load(const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(uint32_t* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static T Load16(const uint8_t* p) {
        return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
    }
    static void Store16(uint8_t* p, T v) {
        v = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16); // as signed 16-bit values for the pack
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(v, v));
    }
    static uint32_t Bits(T m) { return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(m))); }
    // Border columns load texel 0 (the row has one) and are replaced by the caller.
    template <int Bytes> static int At(const uint8_t* row, const int32_t* m, int k) {
        const int j = m[k] < 0 ? 0 : m[k];
        return static_cast<int>(Bytes == 4 ? px::Load32(row + 4 * j) : px::Load16(row + 2 * j));
    }
    template <int Bytes> static T Gather(const uint8_t* row, const int32_t* m, int, T) {
        return _mm_set_epi32(At<Bytes>(row, m, 3), At<Bytes>(row, m, 2), At<Bytes>(row, m, 1), At<Bytes>(row, m, 0));
    }
};

} // namespace
#endif

// Point rows four columns a vector; runs of 16-bit texels into R5G6B5 targets.
template <class TF> void AddSse2Ops(FormatOps& ops) {
#if defined(__SSE2__)
    AddPointLanes<TF, Sse2Lanes>(ops, KernelLevel::Sse2);
    if constexpr (TF::kBytes == 2) {
        ops.pointRuns[0] = &DrawPointRuns<TF, false>;
        ops.pointRuns[1] = &DrawPointRuns<TF, true>;
    }
#else
    (void)ops;
#endif
}
#define VX_RASTER_ADD_OPS_FN AddSse2Ops
VX_RASTER_FORMATS(VX_RASTER_ADD_OPS)
#undef VX_RASTER_ADD_OPS_FN

} // namespace vx::raster::detail
