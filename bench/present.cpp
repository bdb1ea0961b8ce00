// The demo's frame through the stand-in into a real SDL window, beside the floor of any program that
// shows frames on the same X server: a memset of the frame and an XShmPutImage + XSync of it, from
// a shared-memory image of our own (MIT-SHM). Run under an X server (bench/present.sh starts one
// Xvfb per screen size and prints the table); the cases registered depend on the screen:
// - Windowed/<bpp>/<w>/<h>: a w x h client window on a desktop larger than it (DDSCL_NORMAL, a
//   clipper, Blt of the back buffer to the primary), on a screen of 1600 x 1200; a 16-bit case
//   runs on a 16-bit desktop.
//   Its floor is a frame of w x h.
// - Demo/Windowed|Fullscreen/<bpp>/1024x768: the demo itself (its window, start-up and main loop) in
//   that mode, beside the same floors.
// - Fullscreen/<bpp>/<w>/<h>: exclusive mode, SetDisplayMode(w, h, bpp), a flip chain, Flip with
//   DDFLIP_NOVSYNC, on a screen of the mode's size or a larger one (scaled, black bars). Its floor
//   is a frame of the screen's size.
// The scene: clear, two additive bilinear 224-pixel sprites from a 64 x 64 texture, 30 colour-keyed
// 6 x 9 glyph quads from a 4444 atlas, present, and the message pump. A present copies only what
// changed: with the suffix /changing the clear alternates between two colours, so that every pixel
// of every frame changes (the frame of a scene that moves everywhere).
// - SharedCopy/<w>x<h>: the copy into the shared image by size, ordinary and by the string copy (see below). Counters: frame_ms and
// floor_ms (medians of seven alternating slices of 100 ms each, in the same case; the floor's
// window is shown only during its slices), ratio = frame / floor, and the
// heap allocations per frame of any library (malloc counted) in the frame and in the floor: libxcb
// allocates each reply (the XSync of both), so the frame must allocate no more than the floor.
#include "app/Vellux2.h"
#include "bench/common/SceneParts.h"
#include "dx/DX_ComRef.h"
#include "platform/DirectX7.h"
#include "platform/raster/Copy.h"
#include "platform/testing/Testing.h"
#include "tests/TestWindows.h"
#include "tests/ddraw/DDrawFormats.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// ---- Counting every heap allocation, whoever makes it ----------------------------------------------

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);

namespace {
std::atomic<long> g_allocations{0};
// VX_BENCH_TRAP_ALLOC=1 stops at the first allocation inside the timed frames (for a debugger).
bool g_trap = false;
std::atomic<bool> g_timing{false};
void Count() {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (g_trap && g_timing.load(std::memory_order_relaxed)) __builtin_trap();
}
} // namespace

extern "C" void* malloc(size_t n) {
    Count();
    return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t size) {
    Count();
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t n) {
    Count();
    return __libc_realloc(p, n);
}

namespace {

constexpr int kGlyphs = 30;

using bench::CreateTexture;
using bench::Fill;
using bench::kFvf;
using bench::MakeQuad;
using bench::Vertex;
using ddt::Desc;

struct Scene {
    HWND wnd = nullptr;
    bool fullscreen = false;
    // Every pixel changes from one frame to the next: the clear alternates between two colours.
    bool changing = false;
    uint32_t frames = 0;
    RECT client{};
    TComRef<IDirectDraw7> dd;
    TComRef<IDirectDrawSurface7> primary, back, sprite, atlas;
    TComRef<IDirectDrawClipper> clipper;
    TComRef<IDirect3D7> d3d;
    TComRef<IDirect3DDevice7> device;
    Vertex sprites[2][4];
    Vertex glyphs[kGlyphs][4];

    bool Init(DWORD bpp, DWORD width, DWORD height, bool full, std::string& why) {
        fullscreen = full;
        vxtest::Reset();
        if (!vxtest::UseHost("sdl")) {
            why = "SDL cannot open the display";
            return false;
        }
        const DWORD deskW = static_cast<DWORD>(GetSystemMetrics(SM_CXSCREEN));
        const DWORD deskH = static_cast<DWORD>(GetSystemMetrics(SM_CYSCREEN));
        if (!full && bpp == 16) vxtest::ChangeDesktopMode(deskW, deskH, 16);
        WNDCLASSA wc{};
        wc.lpfnWndProc = vxt::DefaultWndProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "VxPresentBench";
        RegisterClassA(&wc);
        if (full) {
            wnd = CreateWindowExA(0, "VxPresentBench", "D3D Vellux", WS_POPUP | WS_VISIBLE, 0, 0, LONG(width),
                                  LONG(height), nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        } else {
            RECT r{0, 0, LONG(width), LONG(height)};
            AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
            wnd = CreateWindowExA(0, "VxPresentBench", "D3D Vellux", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  40 - r.left, 40 - r.top, r.right - r.left, r.bottom - r.top, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
        }
        if (!wnd) {
            why = "no window";
            return false;
        }
        vxt::PumpMessages();
        if (DirectDrawCreateEx(nullptr, dd.PutVoid(), IID_IDirectDraw7, nullptr) != DD_OK) {
            why = "DirectDrawCreateEx";
            return false;
        }
        DDSURFACEDESC2 d = Desc();
        if (full) {
            HRESULT hr = dd->SetCooperativeLevel(wnd, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
            if (hr == DD_OK) hr = dd->SetDisplayMode(width, height, bpp, 0, 0);
            if (hr != DD_OK) {
                char text[80];
                std::snprintf(text, sizeof text, "exclusive mode or SetDisplayMode: 0x%08lX",
                              static_cast<unsigned long>(hr));
                why = text;
                return false;
            }
            d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
            d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
            d.dwBackBufferCount = 1;
            if (dd->CreateSurface(&d, primary.Put(), nullptr) != DD_OK) {
                why = "flip chain";
                return false;
            }
            DDSCAPS2 caps{};
            caps.dwCaps = DDSCAPS_BACKBUFFER;
            if (primary->GetAttachedSurface(&caps, back.Put()) != DD_OK) {
                why = "back buffer";
                return false;
            }
        } else {
            if (dd->SetCooperativeLevel(wnd, DDSCL_NORMAL) != DD_OK) {
                why = "SetCooperativeLevel";
                return false;
            }
            d.dwFlags = DDSD_CAPS;
            d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
            if (dd->CreateSurface(&d, primary.Put(), nullptr) != DD_OK ||
                dd->CreateClipper(0, clipper.Put(), nullptr) != DD_OK || clipper->SetHWnd(0, wnd) != DD_OK ||
                primary->SetClipper(clipper.Get()) != DD_OK) {
                why = "primary and clipper";
                return false;
            }
            d = Desc();
            d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
            d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
            d.dwWidth = width;
            d.dwHeight = height;
            if (dd->CreateSurface(&d, back.Put(), nullptr) != DD_OK) {
                why = "back buffer";
                return false;
            }
            POINT origin{0, 0};
            ClientToScreen(wnd, &origin);
            client = RECT{origin.x, origin.y, origin.x + LONG(width), origin.y + LONG(height)};
        }
        if (dd->QueryInterface(IID_IDirect3D7, d3d.PutVoid()) != DD_OK ||
            d3d->CreateDevice(IID_IDirect3DHALDevice, back.Get(), device.Put()) != D3D_OK) {
            why = "Direct3D device";
            return false;
        }
        if (!bench::MakeSceneTextures(dd.Get(), bpp, sprite, atlas)) {
            why = "textures";
            return false;
        }
        bench::SetSceneStates(device.Get(), bpp);
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        MakeQuad(sprites[0], w * 0.1f, h * 0.15f, 224, 224, 0, 0, 1, 1);
        MakeQuad(sprites[1], w * 0.6f + 0.3f, h * 0.5f + 0.7f, 224, 224, 0, 0, 1, 1);
        for (int i = 0; i < kGlyphs; ++i) {
            const int gx = (i % 20) * 6, gy = (i / 20) * 9;
            MakeQuad(glyphs[i], 10.0f + 6.0f * i, 10.0f, 6, 9, gx / 128.0f, gy / 64.0f, (gx + 6) / 128.0f,
                     (gy + 9) / 64.0f);
        }
        return true;
    }

    bool Frame() {
        IDirect3DDevice7* dev = device.Get();
        const D3DCOLOR clear = changing && (++frames & 1) ? 0x00080808 : 0; // not black at 16 bits either
        bool ok = dev->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0) == D3D_OK;
        ok &= dev->BeginScene() == D3D_OK;
        dev->SetTexture(0, sprite.Get());
        dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
        dev->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, FALSE);
        dev->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCCOLOR);
        dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
        for (Vertex(&q)[4] : sprites)
            ok &= dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, kFvf, q, 4, 0) == D3D_OK;
        dev->SetTexture(0, atlas.Get());
        dev->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, TRUE);
        dev->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
        dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO);
        for (Vertex(&q)[4] : glyphs)
            ok &= dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, kFvf, q, 4, 0) == D3D_OK;
        ok &= dev->EndScene() == D3D_OK;
        if (fullscreen)
            ok &= primary->Flip(nullptr, DDFLIP_NOVSYNC) == DD_OK;
        else
            ok &= primary->Blt(&client, back.Get(), nullptr, DDBLT_WAIT, nullptr) == DD_OK;
        vxt::PumpMessages();
        return ok;
    }

    void Release() {
        device.Clear();
        d3d.Clear();
        atlas.Clear();
        sprite.Clear();
        back.Clear();
        clipper.Clear();
        primary.Clear();
        if (dd && fullscreen) dd->RestoreDisplayMode();
        dd.Clear();
        if (wnd) DestroyWindow(wnd);
        wnd = nullptr;
        vxtest::Reset();
    }
};

struct ChangingScene : Scene {
    ChangingScene() { changing = true; }
};

// The demo itself: its window, its start-up, and one pass of its main loop per frame (the sprites,
// the three texts, the frame rate and the present through the engine), switched to the case's mode
// as its keys would.
struct DemoScene {
    bool Init(DWORD bpp, DWORD width, DWORD height, bool full, std::string& why) {
        vxtest::Reset();
        if (!vxtest::UseHost("sdl")) {
            why = "SDL cannot open the display";
            return false;
        }
        const std::string config = "/tmp/vellux-bench-present-" + std::to_string(getpid());
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        if (!full && bpp == 16)
            vxtest::ChangeDesktopMode(DWORD(GetSystemMetrics(SM_CXSCREEN)),
                                      DWORD(GetSystemMetrics(SM_CYSCREEN)), 16);
        if (!StartVellux()) {
            why = "the demo did not start";
            return false;
        }
        TDXSettings& settings = Engine->Settings;
        if (full) {
            const int32_t k = FindVidMode(Engine->Caps, int32_t(width), int32_t(height), int32_t(bpp), -1);
            if (k < 0) {
                why = "no such mode listed";
                return false;
            }
            settings.Windowed = false;
            settings.Mode = Engine->Caps.Modes[size_t(k)];
        } else {
            settings.Windowed = true;
            settings.Mode = TVidMode{};
        }
        if (!Engine->Init(MainWnd)) {
            why = "the demo's Init failed";
            return false;
        }
        if (!full) {
            // A window whose client area is the case's size: the resize re-creates the back buffer.
            RECT r{0, 0, LONG(width), LONG(height)};
            AdjustWindowRectEx(&r, DWORD(GetWindowLongA(MainWnd, GWL_STYLE)), FALSE, 0);
            SetWindowPos(MainWnd, nullptr, 20, 20, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
        }
        BuildSpriteSurface(64, 64, SpriteSurface);
        LayoutScene(settings.Mode);
        for (int i = 0; i < 50; ++i)
            MainLoopPass();
        if (settings.Mode.Width != width || settings.Mode.Height != height) {
            why = "the demo's back buffer is " + std::to_string(settings.Mode.Width) + " x " +
                  std::to_string(settings.Mode.Height);
            return false;
        }
        return true;
    }

    bool Frame() {
        MainLoopPass();
        return Engine->FrameState == prOk && !Quitting;
    }

    void Release() {
        StopVellux();
        vxtest::Reset();
    }
};

// ---- The X present floor ------------------------------------------------------------------------------

// A window of w x h and a shared-memory image of its size, on the X server of $DISPLAY.
struct XFloor {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    int width = 0, height = 0;

    // Null when open, else what failed.
    const char* Open(int w, int h) {
        width = w;
        height = h;
        // A busy X server now and then refuses a connection: a few tries.
        for (int attempt = 0; attempt < 5 && !display; ++attempt) {
            display = XOpenDisplay(nullptr);
            if (!display) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!display) return "floor: XOpenDisplay";
        if (!XShmQueryExtension(display)) return "floor: no MIT-SHM";
        const int screen = DefaultScreen(display);
        window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, unsigned(w), unsigned(h), 0,
                                     0, 0);
        gc = XCreateGC(display, window, 0, nullptr);
        image =
            XShmCreateImage(display, DefaultVisual(display, screen), unsigned(DefaultDepth(display, screen)),
                            ZPixmap, nullptr, &shm, unsigned(w), unsigned(h));
        if (!image) return "floor: XShmCreateImage";
        shm.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * size_t(h), IPC_CREAT | 0600);
        if (shm.shmid < 0) return "floor: shmget";
        shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
        shm.readOnly = False;
        const bool attached = XShmAttach(display, &shm);
        XSync(display, False);
        shmctl(shm.shmid, IPC_RMID, nullptr);
        return attached ? nullptr : "floor: XShmAttach";
    }

    // Shown only while the floor is measured, so it never covers the scene's window. Without a
    // window manager the focus follows the pointer, and a window mapped under it would take the
    // focus from the scene's (deactivating it, and losing an exclusive program's surfaces): the
    // focus is pinned to the window the pointer is over first.
    void Map(bool shown) {
        if (shown) {
            Window root = 0, child = 0;
            int rx = 0, ry = 0, wx = 0, wy = 0;
            unsigned mask = 0;
            if (XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy,
                              &mask) &&
                child != 0 && child != window)
                XSetInputFocus(display, child, RevertToParent, CurrentTime);
            XMapRaised(display, window);
        } else {
            XUnmapWindow(display, window);
        }
        XSync(display, False);
    }

    void Put(int i, size_t bytes) {
        std::memset(image->data, i & 0xFF, bytes);
        XShmPutImage(display, window, gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height), False);
        XSync(display, False);
    }

    ~XFloor() {
        if (!display) return;
        if (image) {
            XShmDetach(display, &shm);
            XDestroyImage(image); // frees the XImage; the segment is detached below
            if (shm.shmaddr) shmdt(shm.shmaddr);
        }
        if (gc) XFreeGC(display, gc);
        if (window) XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
};

// Runs `step` for about `ms` milliseconds; returns milliseconds per step and counts the steps.
template <class Step> double Slice(double ms, Step step, long& steps) {
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    long n = 0;
    auto t1 = t0;
    do {
        step(n);
        ++n;
        if ((n & 7) == 0) t1 = clock::now();
    } while (std::chrono::duration<double, std::milli>(t1 - t0).count() < ms || (n & 7) != 0);
    t1 = clock::now();
    steps += n;
    return std::chrono::duration<double, std::milli>(t1 - t0).count() / double(n);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Frames and floor in alternating slices (the machine may be shared: what disturbs one disturbs
// the next slice of the other), medians of each.
template <class SceneKind>
void BM_Present(benchmark::State& state, DWORD bpp, DWORD width, DWORD height, bool full, int floorW,
                int floorH) {
    SceneKind scene;
    std::string why;
    XFloor floor;
    if (const char* failed = floor.Open(floorW, floorH)) why = failed;

    if (!why.empty() || !scene.Init(bpp, width, height, full, why)) {
        scene.Release();
        for (auto _ : state) {
        }
        for (const char* counter :
             {"frame_ms", "floor_ms", "ratio", "allocs_per_frame", "floor_allocs_per_frame"})
            state.counters[counter] = 0; // every row of a CSV report has every column
        state.SkipWithError(why.c_str());
        return;
    }
    constexpr int kSlices = 7;
    constexpr double kSliceMs = 100;
    const size_t floorBytes = size_t(floor.image->bytes_per_line) * size_t(floorH);
    bool ok = true;
    std::vector<double> frames, floors;
    long frameCount = 0, floorCount = 0, frameAllocs = 0, floorAllocs = 0;
    for (auto _ : state) {
        for (int slice = 0; slice < kSlices; ++slice) {
            for (int i = 0; i < 3; ++i) // after the floor's window: the first frames show what it covered
                ok &= scene.Frame();
            long before = g_allocations.load();
            g_timing = true;
            frames.push_back(Slice(
                kSliceMs, [&](long) { ok &= scene.Frame(); }, frameCount));
            g_timing = false;
            frameAllocs += g_allocations.load() - before;
            floor.Map(true);
            for (int i = 0; i < 3; ++i)
                floor.Put(i, floorBytes);
            before = g_allocations.load();
            floors.push_back(Slice(
                kSliceMs, [&](long i) { floor.Put(int(i), floorBytes); }, floorCount));
            floorAllocs += g_allocations.load() - before;
            floor.Map(false);
        }
    }
    scene.Release();
    const double frame = Median(frames), floorMs = Median(floors);
    state.counters["frame_ms"] = frame;
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio"] = floorMs > 0 ? frame / floorMs : 0.0;
    state.counters["allocs_per_frame"] = double(frameAllocs) / double(frameCount);
    state.counters["floor_allocs_per_frame"] = double(floorAllocs) / double(floorCount);
    if (!ok) state.SkipWithError("a call of the frame failed");
}

// The copy of a present into the shared-memory image right after the X server has read it, with
// ordinary stores (CopyRows) and by the string copy (SharedRows without its threshold), in
// alternating slices: w x h pixels of 32 bits from a private image, then XShmPutImage + XSync of
// them. Counters: microseconds per copy of each and string / ordinary, and the same for the copy
// with the put and sync after it (the whole show: the server reads what the copy wrote); what sets
// raster::kStringCopyMinBytes.
double TimeCopies(XFloor& floor, std::vector<uint8_t>& src, int w, int h, bool string, double& shown) {
    using clock = std::chrono::steady_clock;
    const size_t row = size_t(w) * 4;
    auto* dst = reinterpret_cast<uint8_t*>(floor.image->data);
    const ptrdiff_t pitch = floor.image->bytes_per_line;
    constexpr int kCopies = 40;
    double us = 0;
    shown = 0;
    for (int i = 0; i < kCopies; ++i) {
        src[size_t(i) * 4093 % src.size()] = uint8_t(i);
        const auto t0 = clock::now();
        if (string)
            vx::raster::SharedRows(dst, pitch, src.data(), ptrdiff_t(row), row, size_t(h), 0);
        else
            vx::raster::CopyRows(dst, pitch, src.data(), ptrdiff_t(row), row, size_t(h));
        const auto t1 = clock::now();
        XShmPutImage(floor.display, floor.window, floor.gc, floor.image, 0, 0, 0, 0, unsigned(w), unsigned(h), False);
        XSync(floor.display, False);
        const auto t2 = clock::now();
        us += std::chrono::duration<double, std::micro>(t1 - t0).count();
        shown += std::chrono::duration<double, std::micro>(t2 - t0).count();
    }
    shown /= kCopies;
    return us / kCopies;
}

void BM_SharedCopy(benchmark::State& state, int w, int h) {
    XFloor floor;
    if (const char* failed = floor.Open(w, h)) {
        for (auto _ : state) {
        }
        state.SkipWithError(failed);
        return;
    }
    floor.Map(true);
    std::vector<uint8_t> src(size_t(w) * 4 * size_t(h), 0x5A);
    std::vector<double> ordinary, strings, ordinaryShown, stringsShown;
    for (auto _ : state) {
        for (int slice = 0; slice < 7; ++slice) {
            double shown = 0;
            ordinary.push_back(TimeCopies(floor, src, w, h, false, shown));
            ordinaryShown.push_back(shown);
            strings.push_back(TimeCopies(floor, src, w, h, true, shown));
            stringsShown.push_back(shown);
        }
    }
    floor.Map(false);
    const double o = Median(ordinary), st = Median(strings), os = Median(ordinaryShown), ss = Median(stringsShown);
    state.counters["ordinary_us"] = o;
    state.counters["string_us"] = st;
    state.counters["ratio"] = o > 0 ? st / o : 0.0;
    state.counters["ordinary_shown_us"] = os;
    state.counters["string_shown_us"] = ss;
    state.counters["shown_ratio"] = os > 0 ? ss / os : 0.0;
}

} // namespace

int main(int argc, char** argv) {
    g_trap = std::getenv("VX_BENCH_TRAP_ALLOC") != nullptr;
    Display* probe = XOpenDisplay(nullptr);
    if (!probe) {
        std::fprintf(stderr, "bench_present: no X display (run it through bench/present.sh)\n");
        return 1;
    }
    const int screenW = DisplayWidth(probe, DefaultScreen(probe));
    const int screenH = DisplayHeight(probe, DefaultScreen(probe));
    XCloseDisplay(probe);
    struct Size {
        DWORD w, h;
    };
    const Size sizes[] = {{640, 480}, {1024, 768}, {1280, 1024}};
    for (const Size& s : sizes) {
        for (DWORD bpp : {32u, 16u}) {
            // Windowed where the window and its frame fit well inside the screen.
            if (screenW >= 1600 && screenH >= 1200) {
                const std::string name =
                    "Windowed/" + std::to_string(bpp) + "/" + std::to_string(s.w) + "x" + std::to_string(s.h);
                benchmark::RegisterBenchmark(name.c_str(), BM_Present<Scene>, bpp, s.w, s.h, false, int(s.w),
                                             int(s.h))
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark((name + "/changing").c_str(), BM_Present<ChangingScene>, bpp, s.w, s.h,
                                             false, int(s.w), int(s.h))
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
            }
            // Fullscreen on a screen of the mode's size, 1024 x 768 scaled onto a larger one, and
            // 1280 x 1024 scaled down onto a 1024 x 768 screen (the floor: the screen's size).
            const bool same = int(s.w) == screenW && int(s.h) == screenH;
            const bool scaled = (s.w == 1024 && screenW >= 1600 && screenH >= 1200) ||
                                (s.w == 1280 && screenW == 1024 && screenH == 768);
            if (same || scaled) {
                const std::string name =
                    std::string("Fullscreen/") + std::to_string(bpp) + "/" + std::to_string(s.w) + "x" +
                    std::to_string(s.h) +
                    (scaled ? "/on" + std::to_string(screenW) + "x" + std::to_string(screenH) : "");
                benchmark::RegisterBenchmark(name.c_str(), BM_Present<Scene>, bpp, s.w, s.h, true, screenW,
                                             screenH)
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark((name + "/changing").c_str(), BM_Present<ChangingScene>, bpp, s.w, s.h,
                                             true, screenW, screenH)
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    // The demo's own frame at 1024 x 768: windowed on a screen it fits inside, fullscreen on a screen
    // of that size.
    for (DWORD bpp : {32u, 16u}) {
        if (screenW >= 1600 && screenH >= 1200)
            benchmark::RegisterBenchmark(("Demo/Windowed/" + std::to_string(bpp) + "/1024x768").c_str(),
                                         BM_Present<DemoScene>, bpp, 1024, 768, false, 1024, 768)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        if (screenW == 1024 && screenH == 768)
            benchmark::RegisterBenchmark(("Demo/Fullscreen/" + std::to_string(bpp) + "/1024x768").c_str(),
                                         BM_Present<DemoScene>, bpp, 1024, 768, true, screenW, screenH)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    }
    // The copy into the shared image by size, for the string copy's threshold.
    const Size copySizes[] = {{32, 32}, {64, 64}, {128, 64}, {128, 128}, {256, 256}, {512, 512}, {640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1920, 1080}, {2560, 1440}, {3840, 2160}};
    for (const Size& s : copySizes)
        if (int(s.w) <= screenW && int(s.h) <= screenH)
            benchmark::RegisterBenchmark(("SharedCopy/" + std::to_string(s.w) + "x" + std::to_string(s.h)).c_str(),
                                         BM_SharedCopy, int(s.w), int(s.h))
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
