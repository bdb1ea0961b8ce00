// The demo's own frame: one pass of the application's main loop (the sprites moved, BeginFrame, the
// scene's two sprites, the mode and vsync lines, EndFrame with the frame rate and the present) on
// the headless host, on a desktop of 2560 x 1440, beside the floor of what its present must do, in
// alternating slices:
// - Fullscreen/<bpp>/<w>x<h>: SetDisplayMode and a flip chain; a flip shows the back buffer without
//   copying it, so the floor is a memset of the back buffer.
// - Windowed/<bpp>/<w>x<h>: a window of that client size; a blit to the window copies the frame, so
//   the floor is a memset and a memcpy of the back buffer.
// The sizes run from 640 x 480 to 2560 x 1440, for how the frame's cost grows with the screen.
// Counters: frame and floor in microseconds, their ratio and the heap allocations in the frames'
// slices (must be 0).
#include "app/Vellux2.h"
#include "bench/common/AllocCount.h"
#include "bench/common/Floor.h"
#include "bench/common/Slices.h"
#include "platform/testing/Testing.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr uint32_t kDesktopW = 2560, kDesktopH = 1440;
constexpr int kSlices = 7;
constexpr double kSliceMs = 100;

// The demo up to its main loop, then switched to w x h at bpp as the keys would (a window of that
// client size when windowed), and run past its first second so that the frame rate is drawn too.
bool StartDemo(int bpp, int w, int h, bool windowed) {
    vxtest::MachineProfile p;
    p.desktopWidth = kDesktopW;
    p.desktopHeight = kDesktopH;
    p.workArea = RECT{0, 0, LONG(kDesktopW), LONG(kDesktopH)};
    p.vidMemTotal = 128u * 1024u * 1024u;
    p.extraModes = {{1600, 1200, 16}, {1600, 1200, 32}};
    vxtest::Reset(p);
    vxtest::UseHost("headless");
    if (windowed && bpp == 16) vxtest::ChangeDesktopMode(kDesktopW, kDesktopH, 16);
    const std::filesystem::path config = std::filesystem::temp_directory_path() / "vellux-bench-demo";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    if (!StartVellux()) return false;
    TDXSettings& settings = Engine->Settings;
    if (windowed) {
        settings.Windowed = true;
        settings.Mode = TVidMode{};
    } else {
        const int32_t k = FindVidMode(Engine->Caps, w, h, bpp, -1);
        if (k < 0) return false;
        settings.Windowed = false;
        settings.Mode = Engine->Caps.Modes[size_t(k)];
    }
    if (!Engine->Init(MainWnd)) return false;
    if (windowed) {
        RECT r{0, 0, LONG(w), LONG(h)};
        AdjustWindowRectEx(&r, DWORD(GetWindowLongA(MainWnd, GWL_STYLE)), FALSE, 0);
        SetWindowPos(MainWnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
    }
    BuildSpriteSurface(64, 64, SpriteSurface);
    LayoutScene(settings.Mode);
    const auto start = std::chrono::steady_clock::now();
    while (Engine->FrameRate == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(3))
        MainLoopPass();
    return Engine->Initialized && Engine->FrameRate > 0 && int(settings.Mode.Width) == w &&
           int(settings.Mode.Height) == h;
}

void BM_DemoFrame(benchmark::State& state, int bpp, int w, int h, bool windowed) {
    if (!StartDemo(bpp, w, h, windowed)) {
        StopVellux();
        state.SkipWithError("the demo could not be started in that mode");
        return;
    }
    TMemoryFloor floor(size_t(w) * size_t(h) * size_t(bpp / 8),
                       windowed ? TMemoryFloor::kFillAndCopy : TMemoryFloor::kFill);
    bench::Interleaved r;
    for (auto _ : state)
        r = bench::Interleave(
            kSlices, kSliceMs, [] { MainLoopPass(); }, [&] { floor.Once(); });
    const bool ok = Engine->FrameState == prOk && !Quitting;
    StopVellux();
    if (!ok) state.SkipWithError("a frame did not end well");
    state.counters["frame_us"] = r.frameUs;
    state.counters["floor_us"] = r.floorUs;
    state.counters["ratio"] = r.frameUs / r.floorUs;
    state.counters["allocs"] = double(r.frameAllocations);
}

} // namespace

int main(int argc, char** argv) {
    struct Size {
        int w, h;
    };
    constexpr Size kSizes[] = {{640, 480}, {1024, 768}, {1280, 1024}, {1600, 1200}, {2560, 1440}};
    for (bool windowed : {false, true})
        for (int bpp : {32, 16})
            for (const Size& s : kSizes) {
                const std::string name = std::string(windowed ? "Windowed/" : "Fullscreen/") +
                                         std::to_string(bpp) + "/" + std::to_string(s.w) + "x" +
                                         std::to_string(s.h);
                benchmark::RegisterBenchmark(name.c_str(), BM_DemoFrame, bpp, s.w, s.h, windowed)
                    ->Iterations(1)
                    ->Unit(benchmark::kMicrosecond);
            }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
