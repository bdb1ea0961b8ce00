// The demo's frames, counted: the same program for both builds (Linux on the stand-in, Windows on a
// real DirectX 7, here under Wine). Starts the demo, puts it in a window whose client area is
// W x H (vsync off), or fullscreen in the listed W x H x 32 mode, lets it run for a second, then
// times N passes of its main loop and prints the frames per second.
// Usage: vellux_frames [N [WxH [fullscreen]]]  (defaults 2000, 1024x768, windowed)
#include "app/Vellux2.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const long frames = argc > 1 ? std::atol(argv[1]) : 2000;
    int wantW = 1024, wantH = 768;
    if (argc > 2 && std::sscanf(argv[2], "%dx%d", &wantW, &wantH) != 2)
        return 1;
    const bool fullscreen = argc > 3 && std::strcmp(argv[3], "fullscreen") == 0;
    if (frames <= 0 || wantW <= 0 || wantH <= 0 || !StartVellux())
        return 1;
    Engine->Settings.VSync = false;
    if (fullscreen) {
        const int32_t k = FindVidMode(Engine->Caps, wantW, wantH, 32, -1);
        if (k < 0) {
            std::printf("no %d x %d x 32 mode listed\n", wantW, wantH);
            StopVellux();
            return 1;
        }
        Engine->Settings.Windowed = false;
        Engine->Settings.Mode = Engine->Caps.Modes[size_t(k)];
    } else {
        Engine->Settings.Windowed = true;
        Engine->Settings.Mode = TVidMode{};
    }
    if (!Engine->Init(MainWnd)) {
        StopVellux();
        return 1;
    }
    if (!fullscreen) {
        RECT r{0, 0, wantW, wantH};
        AdjustWindowRectEx(&r, DWORD(GetWindowLongA(MainWnd, GWL_STYLE)), FALSE, 0);
        SetWindowPos(MainWnd, nullptr, 20, 20, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
    } else {
        LayoutScene(Engine->Settings.Mode);
    }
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
    const bool ok = drawn == frames && width == wantW && height == wantH;
    StopVellux();
    return ok ? 0 : 2;
}
