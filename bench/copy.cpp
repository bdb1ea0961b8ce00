// The pixel library's row copy beside memmove on the layout that slows glibc's `rep movsb`: rows of
// about 4 KB (a 1024-pixel 32-bit row) whose destination minus source is 1 to 31 modulo 4096.
// Each case copies a 1024 x 768 32-bit image row by row, source and destination in separate
// blocks; the second argument is (destination - source) mod 4096, 0 being the aligned reference.
// Counters: us per image, and the ratio to the library's copy of an aligned image, measured
// between the timed copies (for the library's copy it must stay under 1.5).
#include "platform/raster/Copy.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kRow = 4096, kRows = 768;

struct Images {
    std::vector<uint8_t> src, dst;
    uint8_t* s = nullptr;
    uint8_t* d = nullptr;
    explicit Images(size_t offset) : src(kRow * kRows + 8192), dst(kRow * kRows + 8192) {
        s = src.data() + (4096 - reinterpret_cast<uintptr_t>(src.data()) % 4096);
        d = dst.data() + (4096 - reinterpret_cast<uintptr_t>(dst.data()) % 4096) + offset;
        std::memset(s, 0x5A, kRow * kRows);
    }
};

template <class Copy> double Microseconds(Images& im, Copy copy, int reps) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < reps; ++r) {
        for (size_t y = 0; y < kRows; ++y)
            copy(im.d + y * kRow, im.s + y * kRow, kRow);
        benchmark::ClobberMemory();
    }
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / reps;
}

void LibraryCopy(uint8_t* d, const uint8_t* s, size_t n) { vx::raster::CopyBytes(d, s, n); }
void Memmove(uint8_t* d, const uint8_t* s, size_t n) { std::memmove(d, s, n); }

void BM_RowCopy(benchmark::State& state) {
    const bool library = state.range(0) == 1;
    Images im(size_t(state.range(1)));
    Images aligned(0);
    double total = 0, reference = 0;
    long images = 0;
    for (auto _ : state) {
        total += library ? Microseconds(im, LibraryCopy, 1) : Microseconds(im, Memmove, 1);
        state.PauseTiming();
        reference += Microseconds(aligned, LibraryCopy, 1); // interleaved, so both see the same machine
        state.ResumeTiming();
        ++images;
    }
    state.counters["us"] = total / double(images);
    state.counters["ratio_to_aligned_library"] = total / reference;
}

} // namespace

// First argument: 1 the library's copy, 0 memmove; second: destination - source mod 4096.
BENCHMARK(BM_RowCopy)->ArgsProduct({{1, 0}, {0, 1, 4, 16, 31, 64}})->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
