// The copy and widening kernels (see Copy.h).
#include "platform/raster/Copy.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// SSE2 is taken as given wherever this is set: CopyFor and WidenFor pick the SSE2 kernels with no
// check at run time, and only AVX2 is probed, by HasAvx2.
#define VX_COPY_X86 1
#endif
// The string store and copy for long fills and copies into the shared image; not under
// AddressSanitizer, which sees no stores of an asm statement (the loop's it checks).
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define VX_STRING_OPS 1
#endif

namespace vx::raster {
namespace {

// Each channel's top bits are repeated below it, so a full channel becomes 255 and zero stays 0:
// red 28 gives 224 | 7 = 231. The top byte of the result is 0. The vector kernels finish their
// rows with this function, so their arithmetic must give exactly the same values.
inline uint32_t Widen565Pixel(uint32_t p) {
    const uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
    return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

// ---- Scalar ------------------------------------------------------------------------------------

void CopyBytesScalar(void* dstv, const void* srcv, size_t n) {
    auto* d = static_cast<uint8_t*>(dstv);
    const auto* s = static_cast<const uint8_t*>(srcv);
    if (d == s || n == 0)
        return;
    // Forward order is right when the destination starts before the source or past its end: a
    // store then only reaches source bytes that have already been read. Each group of eight passes
    // through a local, so this also holds when the two are less than eight bytes apart.
    if (d < s || d >= s + n) {
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t v;
            std::memcpy(&v, s + i, 8);
            std::memcpy(d + i, &v, 8);
        }
        for (; i < n; ++i)
            d[i] = s[i];
    } else {
        // The destination starts inside the source, so a forward copy would overwrite bytes still
        // to be read. Here i counts the bytes left, and the copy runs down from the end.
        size_t i = n;
        for (; i >= 8; i -= 8) {
            uint64_t v;
            std::memcpy(&v, s + i - 8, 8);
            std::memcpy(d + i - 8, &v, 8);
        }
        for (; i > 0; --i)
            d[i - 1] = s[i - 1];
    }
}

void Widen565Scalar(uint32_t* dst, const uint16_t* src, size_t count) {
    for (size_t i = 0; i < count; ++i)
        dst[i] = Widen565Pixel(src[i]);
}

#if VX_COPY_X86

// ---- SSE2 --------------------------------------------------------------------------------------

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Up to 64 bytes: every load before the first store, so any overlap is safe.
inline void CopySmall(uint8_t* d, const uint8_t* s, size_t n) {
    // Each size class covers its range with pieces taken from both ends, which may overlap in the
    // middle, so no byte loop is needed. For n = 40 the loads start at 0, 16, 8 and 24: the first
    // two cover bytes 0-31, the last two 8-39. For n = 20 they cover 0-15 and 4-19.
    if (n >= 32) {
        const __m128i a = Load(s), b = Load(s + 16), c = Load(s + n - 32), e = Load(s + n - 16);
        Store(d, a);
        Store(d + 16, b);
        Store(d + n - 32, c);
        Store(d + n - 16, e);
    } else if (n >= 16) {
        const __m128i a = Load(s), e = Load(s + n - 16);
        Store(d, a);
        Store(d + n - 16, e);
    } else if (n >= 8) {
        uint64_t a, e;
        std::memcpy(&a, s, 8);
        std::memcpy(&e, s + n - 8, 8);
        std::memcpy(d, &a, 8);
        std::memcpy(d + n - 8, &e, 8);
    } else if (n >= 4) {
        uint32_t a, e;
        std::memcpy(&a, s, 4);
        std::memcpy(&e, s + n - 4, 4);
        std::memcpy(d, &a, 4);
        std::memcpy(d + n - 4, &e, 4);
    } else if (n >= 2) {
        uint16_t a, e;
        std::memcpy(&a, s, 2);
        std::memcpy(&e, s + n - 2, 2);
        std::memcpy(d, &a, 2);
        std::memcpy(d + n - 2, &e, 2);
    } else if (n == 1) {
        d[0] = s[0];
    }
}

struct Block64 {
    __m128i v[4];
};
inline Block64 Load64(const uint8_t* p) { return {{Load(p), Load(p + 16), Load(p + 32), Load(p + 48)}}; }
inline void Store64(uint8_t* p, const Block64& b) {
    Store(p, b.v[0]);
    Store(p + 16, b.v[1]);
    Store(p + 32, b.v[2]);
    Store(p + 48, b.v[3]);
}

// More than 64 bytes. The block at the far end is loaded before anything is stored and stored
// last; each block is stored after the next one is loaded. Both keep an overlapping source
// intact, and the loads never wait on stores that alias them modulo 4096.
void CopyBytesSse2(void* dstv, const void* srcv, size_t n) {
    auto* d = static_cast<uint8_t*>(dstv);
    const auto* s = static_cast<const uint8_t*>(srcv);
    if (n <= 64) {
        CopySmall(d, s, n);
        return;
    }
    if (d == s)
        return;
    if (d < s || d >= s + n) {
        // The last 64 bytes are read first because the loop's stores may reach them before the
        // loop does. They also cover a remainder that is no whole block, so no shorter tail copy
        // follows.
        const Block64 tail = Load64(s + n - 64);
        Block64 cur = Load64(s);
        size_t i = 0;
        // At each test cur holds source bytes i to i + 63, not yet stored, and the loop goes on
        // only while another whole block follows. For n = 200 it stores blocks 0 and 64 and leaves
        // with i = 128; the store after it writes 128-191 and the tail 136-199.
        for (; i + 128 <= n; i += 64) {
            const Block64 next = Load64(s + i + 64);
            Store64(d + i, cur);
            cur = next;
        }
        Store64(d + i, cur);
        Store64(d + n - 64, tail);
    } else {
        // The mirror of the forward branch: the first 64 bytes are kept aside and e is the end of
        // the part still to store. For n = 200 the blocks go to 136, 72 and 8, and the head then
        // fills 0-63, rewriting 8-63 with the same bytes.
        const Block64 head = Load64(s);
        size_t e = n;
        Block64 cur = Load64(s + e - 64);
        for (; e >= 128; e -= 64) {
            const Block64 next = Load64(s + e - 128);
            Store64(d + e - 64, cur);
            cur = next;
        }
        Store64(d + e - 64, cur);
        Store64(d, head);
    }
}

// Eight R5G6B5 pixels widened: red and blue repeat their top three bits, green its top two.
struct Wide8 {
    __m128i lo, hi; // pixels 0-3 and 4-7
};
inline Wide8 Widened(__m128i p) {
    // The masks keep each channel in the low byte of its 16-bit lane and drop the neighbouring
    // channels' bits that the shifts bring along. The pixel 0x8410 gives red 0x80 | 4 = 0x84,
    // green 0x80 | 2 = 0x82 and blue 0x84, as Widen565Pixel does.
    const __m128i m8 = _mm_set1_epi16(0xF8), mFC = _mm_set1_epi16(0xFC), m3 = _mm_set1_epi16(0x03),
                  m7 = _mm_set1_epi16(0x07);
    const __m128i r = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(p, 8), m8), _mm_srli_epi16(p, 13));
    const __m128i g = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(p, 3), mFC), _mm_and_si128(_mm_srli_epi16(p, 9), m3));
    const __m128i b = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(p, 3), m8), _mm_and_si128(_mm_srli_epi16(p, 2), m7));
    // Green and blue form the low half of a pixel and red the high half, so interleaving the two
    // vectors yields 0x00RRGGBB in memory order; 0x8410 ends as 0x00848284.
    const __m128i gb = _mm_or_si128(_mm_slli_epi16(g, 8), b);
    return {_mm_unpacklo_epi16(gb, r), _mm_unpackhi_epi16(gb, r)};
}

inline void Widen8(uint32_t* dst, __m128i p) {
    const Wide8 w = Widened(p);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), w.lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4), w.hi);
}

void Widen565Sse2(uint32_t* dst, const uint16_t* src, size_t count) {
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
        Widen8(dst + i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
    for (; i < count; ++i)
        dst[i] = Widen565Pixel(src[i]);
}

// ---- Streaming stores --------------------------------------------------------------------------

inline void Stream(uint8_t* p, __m128i v) { _mm_stream_si128(reinterpret_cast<__m128i*>(p), v); }

// Streaming stores need a 16-byte aligned address, so the head runs up to the next 64-byte
// boundary with ordinary stores. With dst 48 bytes into a line and count = 40, head is 4, end is
// 36 and the last 4 pixels are ordinary again. A row that ends before the boundary is all head.
// The stores are weakly ordered, and the fence is left to the caller, StreamWiden565Rows.
void StreamWiden565Sse2(uint32_t* dst, const uint16_t* src, size_t count) {
    // As StreamBytesSse2: whole lines of sixteen pixels stream, the pixels around them do not.
    const size_t head = std::min(count, ((64 - (reinterpret_cast<uintptr_t>(dst) & 63)) & 63) / 4);
    const size_t end = head + (count - head) / 16 * 16;
    Widen565Sse2(dst, src, head);
    for (size_t i = head; i < end; i += 8) {
        const Wide8 w = Widened(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        Stream(reinterpret_cast<uint8_t*>(dst + i), w.lo);
        Stream(reinterpret_cast<uint8_t*>(dst + i + 4), w.hi);
    }
    Widen565Sse2(dst + end, src + end, count - end);
}

// ---- AVX2 --------------------------------------------------------------------------------------

struct Block128 {
    __m256i v[4];
};
// The target attribute lets this function use AVX2 while the rest of the file is built for the
// baseline processor. Such functions may run only after HasAvx2 has said yes. The forced inlining
// keeps the vectors out of real calls between the helpers.
__attribute__((target("avx2"), always_inline)) inline __m256i Load256(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
__attribute__((target("avx2"), always_inline)) inline void Store256(uint8_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
__attribute__((target("avx2"), always_inline)) inline Block128 Load128(const uint8_t* p) {
    return {{Load256(p), Load256(p + 32), Load256(p + 64), Load256(p + 96)}};
}
__attribute__((target("avx2"), always_inline)) inline void Store128(uint8_t* p, const Block128& b) {
    Store256(p, b.v[0]);
    Store256(p + 32, b.v[1]);
    Store256(p + 64, b.v[2]);
    Store256(p + 96, b.v[3]);
}

// The SSE2 loop's order with 128-byte blocks.
__attribute__((target("avx2"))) void CopyBytesAvx2(void* dstv, const void* srcv, size_t n) {
    auto* d = static_cast<uint8_t*>(dstv);
    const auto* s = static_cast<const uint8_t*>(srcv);
    if (n <= 64) {
        CopySmall(d, s, n);
        return;
    }
    // Sizes from 65 to 128 take four loads before the first store, two from each end, so any
    // overlap is handled without choosing a direction. For n = 100 they cover bytes 0-63 and
    // 36-99. Past this point n exceeds 128, which the 128-byte loads of head and tail rely on.
    if (n <= 128) {
        const __m256i a = Load256(s), b = Load256(s + 32), c = Load256(s + n - 64), e = Load256(s + n - 32);
        Store256(d, a);
        Store256(d + 32, b);
        Store256(d + n - 64, c);
        Store256(d + n - 32, e);
        return;
    }
    if (d == s)
        return;
    if (d < s || d >= s + n) {
        const Block128 tail = Load128(s + n - 128);
        Block128 cur = Load128(s);
        size_t i = 0;
        // With n = 300 the loop runs once and stores bytes 0-127; the stores after it write
        // 128-255 from cur and 172-299 from the tail loaded at the start.
        for (; i + 256 <= n; i += 128) {
            const Block128 next = Load128(s + i + 128);
            Store128(d + i, cur);
            cur = next;
        }
        Store128(d + i, cur);
        Store128(d + n - 128, tail);
    } else {
        const Block128 head = Load128(s);
        size_t e = n;
        Block128 cur = Load128(s + e - 128);
        for (; e >= 256; e -= 128) {
            const Block128 next = Load128(s + e - 256);
            Store128(d + e - 128, cur);
            cur = next;
        }
        Store128(d + e - 128, cur);
        Store128(d, head);
    }
}

// The same channel arithmetic as Widened on sixteen pixels at a time; a change to one must be made
// in the other, or rows would differ with the processor and with the position in the row.
__attribute__((target("avx2"))) void Widen565Avx2(uint32_t* dst, const uint16_t* src, size_t count) {
    const __m256i m8 = _mm256_set1_epi16(0xF8), mFC = _mm256_set1_epi16(0xFC), m3 = _mm256_set1_epi16(0x03),
                  m7 = _mm256_set1_epi16(0x07);
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i r = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(p, 8), m8), _mm256_srli_epi16(p, 13));
        const __m256i g = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(p, 3), mFC),
                                          _mm256_and_si256(_mm256_srli_epi16(p, 9), m3));
        const __m256i b = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(p, 3), m8),
                                          _mm256_and_si256(_mm256_srli_epi16(p, 2), m7));
        const __m256i gb = _mm256_or_si256(_mm256_slli_epi16(g, 8), b);
        // The unpacks work within each 128-bit half: pixels 0-3 and 8-11 low, 4-7 and 12-15 high.
        const __m256i lo = _mm256_unpacklo_epi16(gb, r), hi = _mm256_unpackhi_epi16(gb, r);
        // Selector 0x20 joins the low halves of lo and hi, pixels 0-3 and 4-7, and 0x31 the high
        // halves, pixels 8-11 and 12-15. Stored without this step the pixels would land out of
        // order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 8), _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    // At most fifteen pixels are left, so one step of eight is enough before the single ones.
    if (i + 8 <= count) {
        Widen8(dst + i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        i += 8;
    }
    for (; i < count; ++i)
        dst[i] = Widen565Pixel(src[i]);
}

bool HasAvx2() {
    // Also reached from static initialisers, which may run before libgcc has read the CPU.
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

#endif // VX_COPY_X86

using CopyFn = void (*)(void*, const void*, size_t);
using WidenFn = void (*)(uint32_t*, const uint16_t*, size_t);

#if defined(__wasm_bulk_memory__)
// WebAssembly's memory.copy (what memmove compiles to with bulk memory) is the engine's own copy:
// measured several times faster in the page than any loop of ours.
void CopyBytesBulk(void* dst, const void* src, size_t n) { std::memmove(dst, src, n); }
#endif

// A level the build or the processor lacks falls to the next one present: Avx2 without processor
// support gives the SSE2 copy, and a build with neither gives the scalar one. Scalar is honoured
// everywhere. Every function returned here must accept overlapping ranges, since CopyRows relies
// on that within a row.
CopyFn CopyFor(Level level) {
#if defined(__wasm_bulk_memory__)
    if (level != Level::Scalar)
        return CopyBytesBulk;
#endif
#if VX_COPY_X86
    if (level == Level::Avx2 && HasAvx2())
        return CopyBytesAvx2;
    if (level != Level::Scalar)
        return CopyBytesSse2;
#endif
    (void)level;
    return CopyBytesScalar;
}

// The same fallback as CopyFor, except that WebAssembly's bulk memory has no part in it: there,
// widening is the scalar loop.
WidenFn WidenFor(Level level) {
#if VX_COPY_X86
    if (level == Level::Avx2 && HasAvx2())
        return Widen565Avx2;
    if (level != Level::Scalar)
        return Widen565Sse2;
#endif
    (void)level;
    return Widen565Scalar;
}

// Asking for Avx2 means the best there is, as CopyFor falls back by itself. The choice is made
// once, so a copy costs one indirect call and no test of the processor.
const CopyFn g_copy = CopyFor(Level::Avx2);
const WidenFn g_widen = WidenFor(Level::Avx2);

} // namespace

Level Best() {
#if VX_COPY_X86
    return HasAvx2() ? Level::Avx2 : Level::Sse2;
#else
    return Level::Scalar;
#endif
}

// The kernel is looked up on each call, unlike CopyBytes, which uses the one chosen at start.
void CopyBytesAt(Level level, void* dst, const void* src, size_t bytes) { CopyFor(level)(dst, src, bytes); }
void Widen565At(Level level, uint32_t* dst, const uint16_t* src, size_t count) { WidenFor(level)(dst, src, count); }

void CopyBytes(void* dst, const void* src, size_t bytes) { g_copy(dst, src, bytes); }
void Widen565(uint32_t* dst, const uint16_t* src, size_t count) { g_widen(dst, src, count); }

// Turns a 16.16 walk over the source into one source column per output, then marks the leading
// blocks of eight outputs that the vector paths may take. Both row functions depend on its
// results, so it must run before them, and again when the widths or the step change. The position
// is held in 32 bits, so it must stay below column 65536.
void RowScaler::Plan(uint32_t count, uint32_t srcWidth, uint32_t first, uint32_t step) {
    count_ = count;
    index_.resize(count);
    uint32_t at = first;
    // The clamp keeps a position that runs past the end on the last source pixel; a source width
    // of 0 gives index 0. Doubling four pixels, with first 0x4000 and step 0x8000, gives 0, 0, 1,
    // 1, 2, 2, 3, 3.
    for (uint32_t i = 0; i < count; ++i, at += step)
        index_[i] = std::min(at >> 16, srcWidth ? srcWidth - 1 : 0);
#if VX_COPY_X86
    wide_ = HasAvx2();
#endif
    // Blocks go by permute while their eight sources lie within eight pixels that exist, or, for a
    // reduction (down to half), within sixteen: two permutes then, and a blend between them.
    blocks_ = 0;
    // Eight outputs at a step of at most one pixel move at most seven columns, so one load of
    // eight holds them. At a step of two they move fourteen, which needs sixteen.
    span_ = step <= 0x10000u ? 8 : 16;
    lanes_.resize(size_t(count / 8) * 8);
    for (uint32_t b = 0; b < count / 8; ++b) {
        const uint32_t base = index_[b * 8];
        // The second test keeps the full-width load inside the source row, even where the outputs
        // themselves would fit. The first failure ends the search, so the usable blocks are always
        // a prefix. At 1:1 with 100 pixels, twelve blocks pass and the last four outputs go one by
        // one; at a step of three the first block already spans 21 columns and none pass.
        if (index_[b * 8 + 7] - base >= span_ || base + span_ > srcWidth)
            break;
        for (uint32_t k = 0; k < 8; ++k)
            lanes_[b * 8 + k] = index_[b * 8 + k] - base;
        blocks_ = b + 1;
    }
    // R5G6B5 reductions pick their eight pixels before widening them: a byte shuffle of each half
    // of the sixteen (0x80 zeroes the lanes the other half gives).
    shuffles_.resize(span_ == 16 ? size_t(blocks_) * 32 : 0);
    for (uint32_t b = 0; b < blocks_ && span_ == 16; ++b) {
        uint8_t* first = shuffles_.data() + size_t(b) * 32;
        uint8_t* next = first + 16;
        for (uint32_t k = 0; k < 8; ++k) {
            const uint32_t lane = lanes_[b * 8 + k];
            // A pixel is two bytes, so its lane within a half is doubled to a byte offset. Lane 10
            // is pixel 2 of the second half: next gets bytes 4 and 5, and first gets 0x80 twice.
            const uint8_t at = uint8_t((lane & 7) * 2);
            first[2 * k] = lane < 8 ? at : 0x80;
            first[2 * k + 1] = lane < 8 ? uint8_t(at + 1) : 0x80;
            next[2 * k] = lane >= 8 ? at : 0x80;
            next[2 * k + 1] = lane >= 8 ? uint8_t(at + 1) : 0x80;
        }
    }
}

#if VX_COPY_X86
namespace {

// A block's first index is its smallest, so it is the place to load from, and the lanes are
// offsets from it. Plan has checked that the eight pixels read there exist. The caller moves dst,
// index and lanes on by the same number of blocks, while src stays at the start of the row.
__attribute__((target("avx2"))) void Permute32(uint32_t* dst, const uint32_t* src, const uint32_t* index,
                                               const uint32_t* lanes, uint32_t blocks) {
    for (uint32_t b = 0; b < blocks; ++b) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + index[b * 8]));
        const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes + b * 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + b * 8), _mm256_permutevar8x32_epi32(v, l));
    }
}

__attribute__((target("avx2"))) void Permute565(uint32_t* dst, const uint16_t* src, const uint32_t* index,
                                                const uint32_t* lanes, uint32_t blocks) {
    for (uint32_t b = 0; b < blocks; ++b) {
        // All eight source pixels are widened before the permute picks among them, which suits
        // enlargements, where they are often used more than once.
        const Wide8 w = Widened(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + index[b * 8])));
        const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(w.lo), w.hi, 1);
        const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes + b * 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + b * 8), _mm256_permutevar8x32_epi32(v, l));
    }
}

// Lanes 0-7 from the first eight pixels, 8-15 from the next eight (the permute reads the low
// three bits of each lane).
__attribute__((target("avx2"))) inline __m256i FromSixteen(__m256i first, __m256i next, __m256i lanes) {
    // The comparison gives all ones for lanes 8 to 15, and the blend takes those from the second
    // permute. Lane 10 reads entry 2 in both permutes, and the blend keeps next's, which is pixel
    // 10.
    const __m256i fromNext = _mm256_cmpgt_epi32(lanes, _mm256_set1_epi32(7));
    return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(first, lanes), _mm256_permutevar8x32_epi32(next, lanes),
                              fromNext);
}

__attribute__((target("avx2"))) void Permute32Of16(uint32_t* dst, const uint32_t* src, const uint32_t* index,
                                                   const uint32_t* lanes, uint32_t blocks) {
    for (uint32_t b = 0; b < blocks; ++b) {
        const uint32_t* from = src + index[b * 8];
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 8));
        const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes + b * 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + b * 8), FromSixteen(first, next, l));
    }
}

__attribute__((target("avx2"))) void Shuffle565Of16(uint32_t* dst, const uint16_t* src, const uint32_t* index,
                                                    const uint8_t* shuffles, uint32_t blocks) {
    for (uint32_t b = 0; b < blocks; ++b) {
        const uint16_t* from = src + index[b * 8];
        const __m128i* control = reinterpret_cast<const __m128i*>(shuffles + size_t(b) * 32);
        const __m128i first = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)),
                                               _mm_loadu_si128(control));
        const __m128i next = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 8)),
                                              _mm_loadu_si128(control + 1));
        // For each output one of the two shuffles gives the pixel and the other zero, so the OR
        // merges them. Choosing before widening leaves eight pixels to widen instead of sixteen.
        Widen8(dst + b * 8, _mm_or_si128(first, next));
    }
}

} // namespace
#endif

// The range counts outputs from the start of the row, and dst and src are the row starts, not the
// start of the range. The vector path works in whole blocks and may write outputs on either side
// of the range: from 10 to 20 can write 8 to 23. Those get their correct values and stay below the
// planned count, so dst must have room for the whole row.
void RowScaler::Row32(uint32_t* dst, const uint32_t* src, uint32_t from, uint32_t to) const {
    to = std::min(to, count_);
    uint32_t i = from;
#if VX_COPY_X86
    // Whole blocks, those that hold an output of the range.
    const uint32_t b0 = from / 8, b1 = std::min(blocks_, (to + 7) / 8);
    if (wide_ && b0 < b1) {
        if (span_ == 8)
            Permute32(dst + b0 * 8, src, index_.data() + b0 * 8, lanes_.data() + b0 * 8, b1 - b0);
        else
            Permute32Of16(dst + b0 * 8, src, index_.data() + b0 * 8, lanes_.data() + b0 * 8, b1 - b0);
        i = b1 * 8;
    }
#endif
    // The outputs no block covers: those past the last usable block, or the whole range without
    // AVX2. If the blocks already went past the end of the range, i exceeds it and nothing runs.
    for (; i < to; ++i)
        dst[i] = src[index_[i]];
}

// As Row32, with the same rounding out to whole blocks, but each pixel is also widened. Reductions
// use the byte shuffles, which Plan builds only for a span of sixteen.
void RowScaler::Row565(uint32_t* dst, const uint16_t* src, uint32_t from, uint32_t to) const {
    to = std::min(to, count_);
    uint32_t i = from;
#if VX_COPY_X86
    const uint32_t b0 = from / 8, b1 = std::min(blocks_, (to + 7) / 8);
    if (wide_ && b0 < b1) {
        if (span_ == 8)
            Permute565(dst + b0 * 8, src, index_.data() + b0 * 8, lanes_.data() + b0 * 8, b1 - b0);
        else
            Shuffle565Of16(dst + b0 * 8, src, index_.data() + b0 * 8, shuffles_.data() + size_t(b0) * 32, b1 - b0);
        i = b1 * 8;
    }
#endif
    for (; i < to; ++i)
        dst[i] = Widen565Pixel(src[index_[i]]);
}

void CopyRows(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, size_t rowBytes,
              size_t rows) {
    if (rows == 0 || rowBytes == 0)
        return;
    // Rows without gaps between them can go as one copy, and the kernel then sorts out any overlap
    // across the whole block. With padding this would also overwrite the bytes between the rows.
    if (dstPitch == srcPitch && dstPitch > 0 && size_t(dstPitch) == rowBytes) {
        g_copy(dst, src, rowBytes * rows); // whole rows of equal pitch: one block
        return;
    }
    // Within one image, a destination further on in row order than the source (below it, or
    // above it in memory for a bottom-up image's negative pitch) is copied from the last row back.
    const ptrdiff_t ahead = dst - src, span = ptrdiff_t(rows) * srcPitch;
    // With a pitch of 100 and ten rows, a destination two rows down has ahead = 200, inside the
    // span of 1000: going forward, row 0 would overwrite source row 2 before it is read. With a
    // pitch of -100 the same move gives -200 within -1000. Overlap inside a single row is left to
    // the kernel. Rows of different pitch go forward whatever their overlap.
    if (dstPitch == srcPitch && ((srcPitch > 0 && ahead > 0 && ahead < span) || (srcPitch < 0 && ahead < 0 && ahead > span))) {
        for (size_t k = rows; k-- > 0;)
            g_copy(dst + ptrdiff_t(k) * dstPitch, src + ptrdiff_t(k) * srcPitch, rowBytes);
        return;
    }
    for (size_t k = 0; k < rows; ++k)
        g_copy(dst + ptrdiff_t(k) * dstPitch, src + ptrdiff_t(k) * srcPitch, rowBytes);
}

void SharedRows(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, size_t rowBytes,
                size_t rows, size_t minBytes) {
    (void)minBytes; // x86-64 only
#if VX_STRING_OPS
    // The threshold is compared with the length of one row, not with the total. The string copy
    // runs upward only and the rows go first to last, so unlike CopyRows this must not be given a
    // destination that overlaps later source bytes.
    if (rowBytes >= minBytes) {
        auto run = [](uint8_t* d, const uint8_t* s, size_t n) {
            // The instruction advances all three registers, hence the read-write operands on the
            // lambda's own copies; the memory clobber tells the compiler that bytes behind the
            // pointers change.
            asm volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
        };
        if (dstPitch == srcPitch && dstPitch > 0 && size_t(dstPitch) == rowBytes)
            run(dst, src, rowBytes * rows); // whole rows of equal pitch: one block
        else
            for (size_t k = 0; k < rows; ++k)
                run(dst + ptrdiff_t(k) * dstPitch, src + ptrdiff_t(k) * srcPitch, rowBytes);
        return;
    }
#endif
    for (size_t k = 0; k < rows; ++k)
        g_copy(dst + ptrdiff_t(k) * dstPitch, src + ptrdiff_t(k) * srcPitch, rowBytes);
}

void StreamWiden565Rows(uint32_t* dst, ptrdiff_t dstPitch, const uint16_t* src, ptrdiff_t srcPitch, size_t count,
                        size_t rows, size_t minBytes) {
    (void)minBytes; // x86 only
    auto* d = reinterpret_cast<uint8_t*>(dst);
    const auto* s = reinterpret_cast<const uint8_t*>(src);
#if VX_COPY_X86
    // Here the threshold is compared with the bytes written over all rows, so many short rows can
    // qualify together.
    if (count * 4 * rows >= minBytes) {
        for (size_t k = 0; k < rows; ++k)
            StreamWiden565Sse2(reinterpret_cast<uint32_t*>(d + ptrdiff_t(k) * dstPitch),
                               reinterpret_cast<const uint16_t*>(s + ptrdiff_t(k) * srcPitch), count);
        // Streaming stores may become visible after later ordinary ones. The fence puts them
        // before any store that follows, such as one telling a reader that the image is ready; one
        // after the last row is enough.
        _mm_sfence();
        return;
    }
#endif
    for (size_t k = 0; k < rows; ++k)
        g_widen(reinterpret_cast<uint32_t*>(d + ptrdiff_t(k) * dstPitch),
                reinterpret_cast<const uint16_t*>(s + ptrdiff_t(k) * srcPitch), count);
}

// The length must be a multiple of 4, or of 2 when both halves of the pattern are equal, as Fill
// prepares it for 16-bit pixels. Each stage takes up where the last stopped, with i the bytes
// done: on x86, 86 bytes below the string threshold go as 64, 16, 4 and 2.
void FillBytes(void* dstv, uint32_t pattern, size_t bytes) {
    auto* d = static_cast<uint8_t*>(dstv);
    size_t i = 0;
#if VX_STRING_OPS
    if (bytes >= kStringFillMinBytes) {
        const uint64_t q = (uint64_t(pattern) << 32) | pattern;
        uint8_t* p = d;
        size_t words = bytes / 8;
        // The string store moves its pointer on, so it works on p and leaves d at the start for
        // the stages below. It writes whole groups of eight, and i then leaves at most seven bytes
        // to them.
        asm volatile("rep stosq" : "+D"(p), "+c"(words) : "a"(q) : "memory");
        i = bytes & ~size_t(7);
    }
#endif
#if VX_COPY_X86
    const __m128i v = _mm_set1_epi32(int(pattern));
    for (; i + 64 <= bytes; i += 64) {
        Store(d + i, v);
        Store(d + i + 16, v);
        Store(d + i + 32, v);
        Store(d + i + 48, v);
    }
    for (; i + 16 <= bytes; i += 16)
        Store(d + i, v);
#else
    const uint64_t q = (uint64_t(pattern) << 32) | pattern;
    for (; i + 8 <= bytes; i += 8)
        std::memcpy(d + i, &q, 8);
#endif
    // Whole pixels are left: 4-byte ones start at a multiple of 4 from dst, and 2-byte ones take
    // either half.
    for (; i + 4 <= bytes; i += 4)
        std::memcpy(d + i, &pattern, 4);
    // Two bytes are left here, given an even length. Every stage before wrote a multiple of four,
    // so the low half of the pattern is the one due.
    if (i < bytes) {
        const uint16_t half = uint16_t(pattern);
        std::memcpy(d + i, &half, 2);
    }
}

void FillRows32(uint32_t* dst, ptrdiff_t dstPitch, uint32_t value, size_t count, size_t rows) {
    auto* d = reinterpret_cast<uint8_t*>(dst);
    const size_t bytes = count * 4;
    // Rows that touch are filled as one run, so the string threshold in FillBytes applies to the
    // whole area instead of a single row. A negative or padded pitch goes row by row and leaves
    // the padding untouched.
    if (dstPitch == ptrdiff_t(bytes)) {
        FillBytes(d, value, bytes * rows);
        return;
    }
    for (size_t k = 0; k < rows; ++k)
        FillBytes(d + ptrdiff_t(k) * dstPitch, value, bytes);
}

} // namespace vx::raster
