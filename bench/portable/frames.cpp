// The demo's frames, counted: the same program for both builds (Linux on the stand-in, Windows on a
// real DirectX 7, here under Wine). Starts the demo, puts it in a window whose client area is
// 1024 x 768 (vsync off), lets it run for a second, then times N passes of its main loop and prints
// the frames per second. Usage: vellux_frames [N]  (default 2000)
#include "app/Vellux2.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const long frames = argc > 1 ? std::atol(argv[1]) : 2000;
    if (frames <= 0 || !StartVellux())
        return 1;
    Engine->Settings.Windowed = true;
    Engine->Settings.VSync = false;
    Engine->Settings.Mode = TVidMode{};
    if (!Engine->Init(MainWnd)) {
        StopVellux();
        return 1;
    }
    RECT r{0, 0, 1024, 768};
    AdjustWindowRectEx(&r, DWORD(GetWindowLongA(MainWnd, GWL_STYLE)), FALSE, 0);
    SetWindowPos(MainWnd, nullptr, 20, 20, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
    BuildSpriteSurface(64, 64, SpriteSurface);
    // The loop draws only while its window is active; without a window manager nobody else makes
    // it so.
    SetForegroundWindow(MainWnd);
    SetFocus(MainWnd);
    LARGE_INTEGER freq{}, t0{}, t1{};
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&t0);
    // A second of frames first: the window settles and the frame rate shows.
    do {
        MainLoopPass();
        QueryPerformanceCounter(&t1);
    } while (double(t1.QuadPart - t0.QuadPart) < double(freq.QuadPart) && !Quitting);
    const int width = Engine->Settings.Mode.Width, height = Engine->Settings.Mode.Height;
    long drawn = 0;
    QueryPerformanceCounter(&t0);
    for (long i = 0; i < frames && !Quitting; ++i) {
        MainLoopPass();
        drawn += Engine->FrameState == prOk;
    }
    QueryPerformanceCounter(&t1);
    const double seconds = double(t1.QuadPart - t0.QuadPart) / double(freq.QuadPart);
    std::printf("frames %ld of %ld, back buffer %d x %d, %.3f s, %.1f frames/s, %.3f ms/frame\n", drawn, frames,
                width, height, seconds, double(frames) / seconds, seconds * 1000.0 / double(frames));
    std::fflush(stdout);
    if (!AppActive)
        std::printf("the window was not active: no frames were drawn\n");
    const bool ok = drawn == frames && width == 1024 && height == 768;
    StopVellux();
    return ok ? 0 : 2;
}
