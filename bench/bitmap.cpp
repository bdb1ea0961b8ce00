// Uploads and screenshots on the stand-in, each beside a memcpy of its destination's bytes in the
// same run: UploadBitmap of a 1024 x 1024 8-bit bitmap into a 5-6-5 and an X8R8G8B8 surface (target:
// at most 3 times the memcpy of the surface's bytes), and SaveSurfaceBitmap of a 1024 x 768 back
// buffer at 16 and 32 bits into a temporary folder (beside a memcpy of the file's pixel bytes).
// Counters: time and floor in microseconds, their ratio, and the heap allocations per call (an
// upload: none; a screenshot: its 24-bit copy and the file's names, none inside the conversion,
// which BM_Convert counts alone).
#include "bench/common/AllocCount.h"
#include "bitmap/DDrawFDIB.h"
#include "bitmap/FConvertEx.h"
#include "platform/testing/Testing.h"
#include "tests/bitmap/BitmapTestUtil.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

namespace {

// The floor: a copy of `bytes` bytes by hand, per iteration.
double MemcpyMicroseconds(size_t bytes, long iterations) {
    std::vector<uint8_t> a(bytes, 1), b(bytes);
    const auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < iterations; ++i) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / static_cast<double>(iterations);
}

struct Machine {
    TComRef<IDirectDraw7> dd;
    bool Init() {
        vxtest::Reset();
        vxtest::UseHost("headless");
        dd = bmt::NormalDirectDraw();
        return bool(dd);
    }
};

// An 8-bit bitmap with the sprite's gradient palette. Content 0: every index in use, scattered so
// that neighbours differ (the worst case for the lookups); 1: every pixel index 255, as the demo's
// sprite; 2: horizontal ramps, as drawn images are.
bool MakeBitmap(TFastDIB& b, int32_t w, int32_t h, int content = 0) {
    if (!b.SetSize(w, h, 8))
        return false;
    const uint32_t stops[4] = {PaletteEntry(0, 0, 0), PaletteEntry(0, 128, 0), PaletteEntry(255, 255, 0),
                               PaletteEntry(255, 255, 255)};
    b.FillColors(0, 255, stops, 4);
    for (int32_t y = 0; y < b.AbsHeight; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.Row(y)[x] = content == 0 ? uint8_t((x * 7 + y * 13) & 255) : content == 1 ? 255 : uint8_t((x / 4 + y) & 255);
    return true;
}

template <class F> void Timed(benchmark::State& state, F call, size_t floorBytes) {
    call(); // warm up outside the count
    const long before = HeapAllocations();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        call();
    const auto t1 = std::chrono::steady_clock::now();
    const long allocations = HeapAllocations() - before;
    const double time =
        std::chrono::duration<double, std::micro>(t1 - t0).count() / static_cast<double>(state.iterations());
    const double floor = MemcpyMicroseconds(floorBytes, std::max<long>(state.iterations(), 50));
    state.counters["allocs"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["time_us"] = time;
    state.counters["floor_us"] = floor;
    state.counters["ratio"] = time / floor;
}

// UploadBitmap of 1024 x 1024 x 8 into a surface of the format row given (4: 5-6-5, 2: X8R8G8B8),
// with the bitmap content given (see MakeBitmap).
void BM_Upload(benchmark::State& state) {
    const auto format = static_cast<uint8_t>(state.range(0));
    Machine m;
    TFastDIB bitmap;
    if (!m.Init() || !MakeBitmap(bitmap, 1024, 1024, static_cast<int>(state.range(1)))) {
        state.SkipWithError("set-up failed");
        return;
    }
    TComRef<IDirectDrawSurface7> s = bmt::PlainSurface(m.dd.Get(), 1024, 1024, format);
    if (!s) {
        state.SkipWithError("no surface");
        return;
    }
    bool ok = true;
    Timed(state, [&] { ok &= UploadBitmap(bitmap, s.Get(), format); },
          size_t{1024} * 1024 * PixelFormats[format].BytesPerPixel);
    if (!ok)
        state.SkipWithError("an upload failed");
}

// SaveSurfaceBitmap of a 1024 x 768 surface of the format row given, flipped, as the F11 key does.
void BM_Screenshot(benchmark::State& state) {
    const auto format = static_cast<uint8_t>(state.range(0));
    Machine m;
    if (!m.Init()) {
        state.SkipWithError("set-up failed");
        return;
    }
    TComRef<IDirectDrawSurface7> s = bmt::PlainSurface(m.dd.Get(), 1024, 768, format);
    if (!s) {
        state.SkipWithError("no surface");
        return;
    }
    FillSurface(s.Get(), format == 4 ? 0x8410 : 0x00808080);
    const std::string file = (std::filesystem::temp_directory_path() / "vellux_bench_screenshot.bmp").string();
    Timed(state, [&] { SaveSurfaceBitmap(s.Get(), file.c_str(), 0, 0, 0, true); }, size_t{1024} * 768 * 3);
    if (bmt::ReadFileBytes(file).size() != 54u + 1024u * 768u * 3u)
        state.SkipWithError("the file is not whole");
    DeleteFileA(file.c_str());
}

// The conversions alone, between plain bitmaps: 8 -> 5-6-5 (0), 8 -> X8R8G8B8 (1), 5-6-5 -> 24 (2),
// X8R8G8B8 -> 24 (3); the floor is a memcpy of the destination's bytes.
void BM_Convert(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const int32_t srcBpp[4] = {8, 8, 16, 32}, dstBpp[4] = {16, 32, 24, 24};
    const uint8_t dstGreen[4] = {6, 8, 8, 8};
    TFastDIB src, dst;
    const int32_t w = 1024, h = kind < 2 ? 1024 : 768;
    if (!src.SetSizeMemory(w, h, srcBpp[kind], srcBpp[kind] == 16 ? 5 : 0, srcBpp[kind] == 16 ? 6 : 0,
                           srcBpp[kind] == 16 ? 5 : 0) ||
        !dst.SetSizeMemory(w, h, dstBpp[kind], dstGreen[kind] == 6 ? 5 : 0, dstGreen[kind] == 6 ? 6 : 0,
                           dstGreen[kind] == 6 ? 5 : 0)) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (uint32_t i = 0; i < src.Size; ++i)
        src.Bits[i] = uint8_t(i * 31);
    Timed(state, [&] {
        ConvertBitmap(src, dst);
        benchmark::DoNotOptimize(dst.Bits);
        benchmark::ClobberMemory();
    }, dst.Size);
}

} // namespace

BENCHMARK(BM_Upload)->ArgsProduct({{4, 2}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Screenshot)->Arg(4)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Convert)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
