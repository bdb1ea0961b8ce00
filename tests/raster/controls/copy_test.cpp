// The pixel library's copy kernels at every CPU level this machine has: byte copies of every small
// size and across block edges, overlapping either way (memmove is the reference), at the
// destination offsets that alias modulo 4096; the 565 widening of every pixel value; and the
// planned row scaling against the fixed-point formula, including integer ratios.
#include "platform/raster/Copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace {

using vx::raster::Level;

// Runs the copy, widening and scaling kernels and compares what they write with results from
// memmove, memcpy or plain arithmetic. Levels() climbs from Scalar to whatever Best() reports, so
// the level loops request nothing above it, and SCOPED_TRACE puts Name() into failure messages.
// Pattern() supplies the source bytes for the copy tests. CopyBytesAt and Widen565At are told
// their level, while CopyRows, Widen565 and RowScaler are called without one.
std::vector<Level> Levels() {
    std::vector<Level> levels{Level::Scalar};
    if (vx::raster::Best() != Level::Scalar)
        levels.push_back(Level::Sse2);
    if (vx::raster::Best() == Level::Avx2)
        levels.push_back(Level::Avx2);
    return levels;
}

const char* Name(Level l) { return l == Level::Scalar ? "scalar" : l == Level::Sse2 ? "sse2" : "avx2"; }

// The odd factor 131 makes the 256 bytes of a block all different, and the i >> 8 term shifts each
// following block: byte 0 is 1 and byte 256 is 8. A copy displaced by a whole block therefore
// still shows.
std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 131 + (i >> 8) * 7 + 1);
    return v;
}

TEST(Copy, BytesOfEverySizeAndOffsetMatchMemmove) {
    // Sizes around each path's edges (16, 32, 64, 128, 256) and a few rows' worth.
    std::vector<size_t> sizes(300);
    // Sizes start at 0, where the destination must stay entirely 0xEE.
    std::iota(sizes.begin(), sizes.end(), size_t{0});
    for (size_t n : {511u, 512u, 513u, 1000u, 4096u, 4099u, 10007u})
        sizes.push_back(n);
    for (Level level : Levels()) {
        SCOPED_TRACE(Name(level));
        for (size_t n : sizes) {
            for (size_t offset : {0u, 1u, 3u, 17u, 31u}) {
                const std::vector<uint8_t> src = Pattern(n + 64);
                // Both buffers are compared whole, so a write before the offset or past its n
                // bytes shows against the 0xEE filler. The 64 spare bytes hold the largest offset,
                // 31.
                std::vector<uint8_t> got(n + 64, 0xEE), want(n + 64, 0xEE);
                vx::raster::CopyBytesAt(level, got.data() + offset, src.data() + 5, n);
                std::memmove(want.data() + offset, src.data() + 5, n);
                ASSERT_EQ(got, want) << "size " << n << " offset " << offset;
            }
        }
    }
}

TEST(Copy, OverlappingBytesEitherWayMatchMemmove) {
    for (Level level : Levels()) {
        SCOPED_TRACE(Name(level));
        for (size_t n : {1u, 7u, 15u, 33u, 64u, 65u, 127u, 129u, 200u, 257u, 1024u, 4093u}) {
            // A negative shift puts the destination below the source, a positive one above it, so
            // overlap calls for opposite copy directions. Shifts of n or more leave the two ranges
            // disjoint.
            for (ptrdiff_t shift : {-300, -129, -64, -17, -4, -1, 1, 2, 4, 16, 63, 64, 65, 128, 300}) {
                std::vector<uint8_t> got = Pattern(n + 700), want = got;
                // The sum is made signed because shift can be negative. The destination starts
                // between 50 and 650, which keeps it inside the n + 700 bytes.
                const size_t from = 350, to = size_t(ptrdiff_t(from) + shift);
                vx::raster::CopyBytesAt(level, got.data() + to, got.data() + from, n);
                std::memmove(want.data() + to, want.data() + from, n);
                ASSERT_EQ(got, want) << "size " << n << " shift " << shift;
            }
        }
    }
}

// Rows of a 1024-pixel 32-bit image at the offsets that slow memmove: the bytes still arrive.
TEST(Copy, RowsAtAliasingOffsetsAndWithinOneImage) {
    const size_t row = 4096, rows = 8;
    for (size_t offset : {1u, 4u, 16u, 31u, 4095u}) {
        std::vector<uint8_t> src = Pattern(row * rows), dst(row * rows + 8192, 0);
        uint8_t* d = dst.data() + offset;
        vx::raster::CopyRows(d, ptrdiff_t(row), src.data(), ptrdiff_t(row), row - 64, rows);
        for (size_t y = 0; y < rows; ++y)
            ASSERT_EQ(std::memcmp(d + y * row, src.data() + y * row, row - 64), 0) << offset << " row " << y;
    }
    // One image, rectangles overlapping down-right and up-left (a scroll by a blit onto itself).
    const size_t pitch = 200, w = 150, h = 40;
    // With dy 0 each row overlaps itself; otherwise a row's destination covers most of another
    // row's source, so the order of rows matters too.
    for (ptrdiff_t dy : {-3, -1, 0, 1, 3}) {
        for (ptrdiff_t dx : {-8, -1, 1, 8}) {
            std::vector<uint8_t> got = Pattern(pitch * 60), want = got;
            const ptrdiff_t srcAt = 10 * ptrdiff_t(pitch) + 20, dstAt = srcAt + dy * ptrdiff_t(pitch) + dx;
            vx::raster::CopyRows(got.data() + dstAt, ptrdiff_t(pitch), got.data() + srcAt, ptrdiff_t(pitch), w, h);
            // The whole rectangle is lifted out before any of it is written back, so the expected
            // image never reads a pixel already overwritten.
            std::vector<uint8_t> rect(w * h);
            for (size_t y = 0; y < h; ++y)
                std::memcpy(rect.data() + y * w, want.data() + srcAt + ptrdiff_t(y * pitch), w);
            for (size_t y = 0; y < h; ++y)
                std::memcpy(want.data() + dstAt + ptrdiff_t(y * pitch), rect.data() + y * w, w);
            ASSERT_EQ(got, want) << "dx " << dx << " dy " << dy;
        }
    }
}

TEST(Copy, WideningRepeatsTheTopBitsOfEveryChannel) {
    std::vector<uint16_t> all(65536 + 13);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = uint16_t(i);
    for (Level level : Levels()) {
        SCOPED_TRACE(Name(level));
        // Odd counts and starts reach every tail of every body.
        for (size_t start : {0u, 3u}) {
            // A widened pixel has a zero top byte, so a leftover 0xDEADBEEF cannot pass as a
            // result.
            std::vector<uint32_t> got(all.size() - start, 0xDEADBEEF);
            vx::raster::Widen565At(level, got.data(), all.data() + start, got.size());
            for (size_t i = 0; i < got.size(); ++i) {
                const uint32_t p = all[start + i], r = p >> 11, g = (p >> 5) & 63, b = p & 31;
                // For 0x8410, r and b are 16 and g is 32, giving 132, 130 and 132, or 0x00848284.
                const uint32_t want = ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
                ASSERT_EQ(got[i], want) << std::hex << p;
            }
        }
    }
    uint32_t ends[3];
    const uint16_t extremes[3] = {0xF800, 0x07E0, 0x001F};
    vx::raster::Widen565(ends, extremes, 3);
    EXPECT_EQ(ends[0], 0x00FF0000u);
    EXPECT_EQ(ends[1], 0x0000FF00u);
    EXPECT_EQ(ends[2], 0x000000FFu);
}

TEST(Copy, PlannedScalingPicksTheNearestSourcePixel) {
    struct Case {
        uint32_t src, dst;
    };
    const Case cases[] = {{1024, 1600}, {640, 1280}, {640, 1920}, {800, 960}, {1600, 1024},
                          {7, 9},       {9, 7},      {1, 37},     {37, 1},    {1280, 1281}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.src << " -> " << c.dst);
        // Steps are 16.16 fixed point, rounded down: 1024 to 1600 gives 41943. Starting half a
        // step in, pixels 0 and 1 read source 0 and pixel 2 reads source 1. Rounding down keeps
        // the last position below src.
        const uint32_t step = uint32_t((uint64_t(c.src) << 16) / c.dst);
        vx::raster::RowScaler scaler;
        // One plan serves both row calls, whatever the source depth.
        scaler.Plan(c.dst, c.src, step / 2, step);
        std::vector<uint32_t> src32(c.src);
        std::vector<uint16_t> src16(c.src);
        for (uint32_t i = 0; i < c.src; ++i) {
            src32[i] = 0x00010203u * (i + 1);
            src16[i] = uint16_t(i * 2654435761u >> 16);
        }
        // The extra element past dst is a sentinel for writes beyond the row.
        std::vector<uint32_t> got32(c.dst + 1, 0xABABABAB), got16(c.dst + 1, 0xABABABAB), wide(1);
        scaler.Row32(got32.data(), src32.data());
        scaler.Row565(got16.data(), src16.data());
        for (uint32_t i = 0; i < c.dst; ++i) {
            const uint32_t at = (step / 2 + i * step) >> 16;
            ASSERT_EQ(got32[i], src32[at]) << i;
            // Row565 must scale and widen in one go, so its expected value is the chosen source
            // pixel put through Widen565.
            vx::raster::Widen565(wide.data(), &src16[at], 1);
            ASSERT_EQ(got16[i], wide[0]) << i;
        }
        EXPECT_EQ(got32[c.dst], 0xABABABABu) << "nothing past the row";
        EXPECT_EQ(got16[c.dst], 0xABABABABu) << "nothing past the row";
        // For 640 to 1920 the step is 21845, a third of a pixel short per output pixel. The drift
        // stays under 640 by the row's end, well below the half-step start of 10922, so i / k
        // still holds.
        if (c.dst % c.src == 0) {
            const uint32_t k = c.dst / c.src;
            for (uint32_t i = 0; i < c.dst; ++i)
                ASSERT_EQ(got32[i], src32[i / k]) << "an integer ratio repeats each pixel " << k << " times";
        }
    }
}

} // namespace

// Copies into shared memory: below the threshold the ordinary kernels, above it the string copy
// (each case both ways: the string copy from 0 bytes, and at the threshold). Rows of lengths
// around the 16- and 64-byte steps, at destinations off alignment, in one block of equal pitches
// or row by row, must carry exactly the bytes a plain copy does and nothing beside.
TEST(Copy, SharedRowsMatchPlainCopies) {
    struct Case {
        size_t rowBytes, rows;
    };
    const Case cases[] = {{1, 3}, {63, 5}, {64, 5}, {65, 1100}, {79, 900}, {128, 600}, {4093, 20}, {4096, 40}};
    for (const Case& c : cases) {
        for (size_t offset : {0u, 1u, 4u, 12u, 15u})
        for (size_t minBytes : {size_t{0}, vx::raster::kStringCopyMinBytes})
        for (size_t gap : {0u, 40u}) {
            const size_t pitch = c.rowBytes + gap;
            const std::vector<uint8_t> src = Pattern(pitch * c.rows + 3); // read from byte 3 on
            std::vector<uint8_t> got(pitch * c.rows + 64, 0xEE), want = got;
            vx::raster::SharedRows(got.data() + offset, ptrdiff_t(pitch), src.data() + 3, ptrdiff_t(pitch),
                                   c.rowBytes, c.rows, minBytes);
            for (size_t y = 0; y < c.rows; ++y)
                std::memcpy(want.data() + offset + y * pitch, src.data() + 3 + y * pitch, c.rowBytes);
            ASSERT_EQ(got, want) << c.rowBytes << " x " << c.rows << " offset " << offset << " from " << minBytes
                                 << " gap " << gap;
        }
    }
}

TEST(Copy, StreamedWideningMatchesWidening) {
    struct Case {
        size_t count, rows;
    };
    const Case cases[] = {{1, 2}, {7, 3}, {9, 4}, {33, 700}, {1024, 20}, {1027, 17}};
    for (const Case& c : cases) {
        for (size_t offset : {0u, 1u, 2u, 3u}) // in pixels: each start before a 16-byte boundary
        for (size_t minBytes : {size_t{0}, vx::raster::kStreamMinBytes}) {
            const size_t pitch = c.count + 5;
            std::vector<uint16_t> src(pitch * c.rows);
            for (size_t i = 0; i < src.size(); ++i)
                src[i] = uint16_t(i * 40503u + 17u);
            std::vector<uint32_t> got(pitch * c.rows + 8, 0xDEADBEEF), want = got;
            vx::raster::StreamWiden565Rows(got.data() + offset, ptrdiff_t(pitch * 4), src.data(), ptrdiff_t(pitch * 2),
                                           c.count, c.rows, minBytes);
            for (size_t y = 0; y < c.rows; ++y)
                vx::raster::Widen565At(Level::Scalar, want.data() + offset + y * pitch, src.data() + y * pitch, c.count);
            ASSERT_EQ(got, want) << c.count << " x " << c.rows << " offset " << offset << " from " << minBytes;
        }
    }
}
