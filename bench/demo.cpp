// The demo's own frame: one pass of the application's main loop (the sprites moved, BeginFrame, the
// scene's two sprites, the mode and vsync lines, EndFrame with the frame rate and the present) on
// the headless host at 1024 x 768, fullscreen at 32 and at 16 bits, beside a memset plus memcpy of
// the same back buffer. Counters: frame and floor in microseconds, their ratio (target at most 2)
// and the heap allocations in the timed loop (must be 0).
#include "app/Vellux2.h"
#include "bench/common/AllocCount.h"
#include "bench/common/Floor.h"
#include "platform/testing/Testing.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

constexpr int kWidth = 1024, kHeight = 768;

// The demo up to its main loop, then switched to 1024 x 768 at bpp as the keys would.
bool StartDemo(int bpp) {
    vxtest::Reset();
    vxtest::UseHost("headless");
    const std::filesystem::path config = std::filesystem::temp_directory_path() / "vellux-bench-demo";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    if (!StartVellux()) return false;
    const int32_t k = FindVidMode(Engine->Caps, kWidth, kHeight, bpp, -1);
    if (k < 0) return false;
    Engine->Settings.Windowed = false;
    Engine->Settings.Mode = Engine->Caps.Modes[size_t(k)];
    if (!Engine->Init(MainWnd)) return false;
    BuildSpriteSurface(64, 64, SpriteSurface);
    LayoutScene(Engine->Settings.Mode);
    // Past the first second, so that the frame rate is drawn too.
    const auto start = std::chrono::steady_clock::now();
    while (Engine->FrameRate == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(3))
        MainLoopPass();
    return Engine->Initialized && Engine->FrameRate > 0;
}

void BM_DemoFrame(benchmark::State& state) {
    const int bpp = int(state.range(0));
    if (!StartDemo(bpp)) {
        StopVellux();
        state.SkipWithError("the demo could not be started");
        return;
    }
    const long before = HeapAllocations();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        MainLoopPass();
    const auto t1 = std::chrono::steady_clock::now();
    const long allocations = HeapAllocations() - before;
    const bool ok = Engine->FrameState == prOk && !Quitting;
    StopVellux();
    const double frame =
        std::chrono::duration<double, std::micro>(t1 - t0).count() / static_cast<double>(state.iterations());
    const double floor = TMemoryFloor(size_t(kWidth) * kHeight * size_t(bpp / 8))
                             .Microseconds(std::max<long>(state.iterations(), 50));
    if (!ok) state.SkipWithError("a frame did not end well");
    state.counters["frame_us"] = frame;
    state.counters["floor_us"] = floor;
    state.counters["ratio"] = frame / floor;
    state.counters["allocs"] = double(allocations);
}

} // namespace

BENCHMARK(BM_DemoFrame)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
