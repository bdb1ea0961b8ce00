// One demo frame on the stand-in with the headless host, beside the floor of the same memory
// traffic done by hand: windowed DirectDraw, a Direct3D HAL device on a 1024 x 768 back buffer,
// clear, two additive bilinear 224-pixel sprite quads from a 64 x 64 texture, 40 colour-keyed 6 x 9
// glyph quads from a 4444 atlas, and the present (BltFast of the back buffer to the primary).
// Run with a 32-bit desktop and with a 16-bit one, each with the demo's window covering the desktop
// (the window system shows every present in it) and without a window. Counters: frame and floor in
// microseconds (medians of slices that alternate with the floor's), their ratio, and the heap
// allocations made inside the frames' slices (must be 0).
// BM_Draws and BM_ClearPresent split the frame into the rasterizer's part and the rest.
// BM_EngineFrame draws the same frame through the engine (BeginFrame, the sprite and glyph hooks,
// EndFrame with its timer tick) and then the hand-made one, for the ratio of the two.
#include "bench/common/SceneParts.h"
#include "dx/DX_ComRef.h"
#include "engine/Engine_DX.h"
#include "platform/DirectX7.h"
#include "platform/testing/Testing.h"
#include "tests/TestWindows.h"
#include "tests/ddraw/DDrawFormats.h"
#include "bench/common/AllocCount.h"
#include "bench/common/Floor.h"
#include "bench/common/Slices.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr DWORD kWidth = 1024, kHeight = 768;
constexpr int kGlyphs = 40;
// Frames and floor alternate in slices of this many milliseconds.
constexpr int kSlices = 7;
constexpr double kSliceMs = 100;

using bench::CreateTexture;
using bench::Fill;
using bench::kFvf;
using bench::MakeQuad;
using bench::Vertex;
using ddt::Desc;

struct Scene {
    HWND wnd = nullptr;
    TComRef<IDirectDraw7> dd;
    TComRef<IDirectDrawSurface7> primary, back, sprite, atlas;
    TComRef<IDirect3D7> d3d;
    TComRef<IDirect3DDevice7> device;
    Vertex sprites[2][4];
    Vertex glyphs[kGlyphs][4];
    bool changing = false;
    uint32_t frames = 0;

    // With `window`, the demo's window covers the desktop and every present is shown in it;
    // without, DirectDraw runs at the normal level with no window (the primary is the desktop).
    bool Init(DWORD bpp, bool window = true) {
        vxtest::MachineProfile p;
        p.desktopBpp = bpp;
        vxtest::Reset(p);
        // Also what links the window system's controls in: without a reference to them Reset has no
        // window system to reset, and the desktop keeps its default depth.
        vxtest::UseHost("headless");
        if (window && !OpenWindow()) return false;
        if (DirectDrawCreateEx(nullptr, dd.PutVoid(), IID_IDirectDraw7, nullptr) != DD_OK ||
            dd->SetCooperativeLevel(wnd, DDSCL_NORMAL) != DD_OK)
            return false;
        return CreateObjects(bpp);
    }

    bool OpenWindow() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = vxt::DefaultWndProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "VxBench";
        RegisterClassA(&wc);
        wnd = CreateWindowExA(0, "VxBench", "D3D Vellux", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight,
                              nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        if (!wnd) return false;
        vxt::PumpMessages();
        return true;
    }

    bool CreateObjects(DWORD bpp) {
        DDSURFACEDESC2 d = Desc();
        d.dwFlags = DDSD_CAPS;
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        if (dd->CreateSurface(&d, primary.Put(), nullptr) != DD_OK) return false;
        d = Desc();
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
        d.dwWidth = kWidth;
        d.dwHeight = kHeight;
        if (dd->CreateSurface(&d, back.Put(), nullptr) != DD_OK) return false;
        if (dd->QueryInterface(IID_IDirect3D7, d3d.PutVoid()) != DD_OK ||
            d3d->CreateDevice(IID_IDirect3DHALDevice, back.Get(), device.Put()) != D3D_OK)
            return false;

        if (!bench::MakeSceneTextures(dd.Get(), bpp, sprite, atlas)) return false;
        bench::SetSceneStates(device.Get(), bpp);

        MakeQuad(sprites[0], 100, 120, 224, 224, 0, 0, 1, 1);
        MakeQuad(sprites[1], 610.3f, 402.7f, 224, 224, 0, 0, 1, 1);
        for (int i = 0; i < kGlyphs; ++i) {
            const int gx = (i % 20) * 6, gy = (i / 20) * 9;
            MakeQuad(glyphs[i], 10.0f + 6.0f * i, 10.0f, 6, 9, gx / 128.0f, gy / 64.0f, (gx + 6) / 128.0f,
                     (gy + 9) / 64.0f);
        }
        return true;
    }

    bool Frame() {
        // With `changing`, every pixel changes each frame: the clear alternates between two colours
        // (neither of them black at 16 bits).
        const D3DCOLOR clear = changing && (++frames & 1) ? 0x00080808 : 0;
        bool ok = device->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0) == D3D_OK;
        ok &= Draws();
        ok &= primary->BltFast(0, 0, back.Get(), nullptr, DDBLTFAST_WAIT) == DD_OK;
        return ok;
    }

    // The scene: sprites and glyphs, or only one of them.
    bool Draws(bool withSprites = true, bool withGlyphs = true) {
        IDirect3DDevice7* dev = device.Get();
        bool ok = dev->BeginScene() == D3D_OK;
        if (withSprites) ok &= Sprites(dev);
        if (withGlyphs) ok &= Glyphs(dev);
        ok &= dev->EndScene() == D3D_OK;
        return ok;
    }
    bool Sprites(IDirect3DDevice7* dev) {
        bool ok = true;
        dev->SetTexture(0, sprite.Get()); // preset 7
        dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
        dev->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, FALSE);
        dev->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCCOLOR);
        dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
        for (Vertex(&q)[4] : sprites)
            ok &= dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, kFvf, q, 4, 0) == D3D_OK;
        return ok;
    }
    bool Glyphs(IDirect3DDevice7* dev) {
        bool ok = true;
        dev->SetTexture(0, atlas.Get()); // preset 1
        dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
        dev->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, TRUE);
        dev->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
        dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO);
        for (Vertex(&q)[4] : glyphs)
            ok &= dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, kFvf, q, 4, 0) == D3D_OK;
        return ok;
    }

    void Release() {
        device.Clear();
        d3d.Clear();
        atlas.Clear();
        sprite.Clear();
        back.Clear();
        primary.Clear();
        dd.Clear();
        if (wnd) DestroyWindow(wnd);
        wnd = nullptr;
    }
};

// The frame beside its floor, a clear and a copy of the back buffer by hand (a blit to the window
// or to the desktop must do both), in alternating slices. On the headless host nobody reads the
// desktop image between frames, and a clear of one value reaches it only when someone does: there
// the frame's present writes only the drawn rectangles, and the frame may take less than its floor.
void BM_Frame(benchmark::State& state) {
    const DWORD bpp = static_cast<DWORD>(state.range(0));
    Scene scene;
    if (!scene.Init(bpp, state.range(1) != 0)) {
        state.SkipWithError("the scene could not be set up");
        scene.Release();
        return;
    }
    scene.changing = state.range(2) != 0;
    TMemoryFloor floor(size_t{kWidth} * kHeight * (bpp / 8));
    bool ok = true;
    bench::Interleaved r;
    for (auto _ : state)
        r = bench::Interleave(
            kSlices, kSliceMs, [&] { ok &= scene.Frame(); }, [&] { floor.Once(); });
    scene.Release();
    if (!ok) state.SkipWithError("a call of the frame failed");
    state.counters["allocs"] = static_cast<double>(r.frameAllocations);
    state.counters["frame_us"] = r.frameUs;
    state.counters["floor_us"] = r.floorUs;
    state.counters["ratio"] = r.frameUs / r.floorUs;
}

// The rasterizer's part of the frame: the scene's draws only; the second argument picks all of
// them (0), the sprites (1) or the glyphs (2).
void BM_Draws(benchmark::State& state) {
    Scene scene;
    if (!scene.Init(static_cast<DWORD>(state.range(0)))) {
        state.SkipWithError("the scene could not be set up");
        scene.Release();
        return;
    }
    const bool sprites = state.range(1) != 2, glyphs = state.range(1) != 1;
    for (auto _ : state)
        scene.Draws(sprites, glyphs);
    scene.Release();
}

// The part of the frame that is not the rasterizer's: clear and present only.
void BM_ClearPresent(benchmark::State& state) {
    Scene scene;
    if (!scene.Init(static_cast<DWORD>(state.range(0)), state.range(1) != 0)) {
        state.SkipWithError("the scene could not be set up");
        scene.Release();
        return;
    }
    for (auto _ : state) {
        scene.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        scene.primary->BltFast(0, 0, scene.back.Get(), nullptr, DDBLTFAST_WAIT);
    }
    scene.Release();
}

// The same frame through the engine, on the same machine and window.
struct EngineScene {
    HWND wnd = nullptr;
    std::unique_ptr<TEngineDX> engine;
    TComRef<IDirectDrawSurface7> sprite, atlas;
    TSpriteVertex glyphs[kGlyphs][4];

    bool Init(DWORD bpp) {
        vxtest::MachineProfile p;
        p.desktopBpp = bpp;
        vxtest::Reset(p);
        vxtest::UseHost("headless");
        WNDCLASSA wc{};
        wc.lpfnWndProc = vxt::DefaultWndProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "VxBenchEngine";
        RegisterClassA(&wc);
        wnd = CreateWindowExA(0, "VxBenchEngine", "D3D Vellux", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight,
                              nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        if (!wnd) return false;
        vxt::PumpMessages();
        engine = std::make_unique<TEngineDX>("");
        engine->Settings.Windowed = true;
        engine->Settings.DeviceIndex = 2; // HAL, as the hand-made frame
        engine->Settings.FpsDisplay = 0;  // the hand-made frame shows no rate either
        engine->Settings.ClearColor = 0;
        if (!engine->Init(wnd) || !engine->Use3D) return false;
        IDirectDraw7* dd = engine->DirectDraw.Get();
        if (!bench::MakeSceneTextures(dd, bpp, sprite, atlas)) return false;
        for (int i = 0; i < kGlyphs; ++i) {
            const int gx = (i % 20) * 6, gy = (i / 20) * 9;
            Vertex q[4];
            MakeQuad(q, 10.0f + 6.0f * i, 10.0f, 6, 9, gx / 128.0f, gy / 64.0f, (gx + 6) / 128.0f,
                     (gy + 9) / 64.0f);
            std::memcpy(glyphs[i], q, sizeof(q));
        }
        return true;
    }

    bool Frame() {
        TEngineDX& e = *engine;
        if (!e.BeginFrame(true, false)) return e.EndFrame(false) == prOk && false;
        static constexpr int32_t size[2] = {224, 224};
        bool ok = true;
        e.OnBindTexture(sprite.Get(), 7);
        ok &= e.DrawSprite(size, nullptr, 100.0f, 120.0f, 0.0f) == D3D_OK;
        ok &= e.DrawSprite(size, nullptr, 610.3f, 402.7f, 0.0f) == D3D_OK;
        e.OnBindTexture(atlas.Get(), 1);
        for (TSpriteVertex(&q)[4] : glyphs)
            ok &= e.OnDrawQuad(q) == D3D_OK;
        return e.EndFrame(false) == prOk && ok;
    }

    void Release() {
        atlas.Clear();
        sprite.Clear();
        engine.reset();
        if (wnd) DestroyWindow(wnd);
        wnd = nullptr;
    }
};

// Microseconds per frame of `frames` frames of a scene, after one warm-up frame; allocations counted.
template <class S> double TimeFrames(S& scene, long frames, bool& ok, long& allocations) {
    ok &= scene.Frame();
    const long before = HeapAllocations();
    const auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < frames; ++i)
        ok &= scene.Frame();
    const auto t1 = std::chrono::steady_clock::now();
    allocations += HeapAllocations() - before;
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / static_cast<double>(frames);
}

// The engine's frame, then the hand-made one for as many frames, each in the window shown on the
// desktop; counters engine_us, hand_us, ratio (target at most 1.05) and the engine's allocations.
void BM_EngineFrame(benchmark::State& state) {
    const DWORD bpp = static_cast<DWORD>(state.range(0));
    long frames = 0;
    double engineTotal = 0.0, handTotal = 0.0;
    long engineAllocs = 0, handAllocs = 0;
    bool ok = true;
    for (auto _ : state) {
        // One round: a block of each, so drift of the machine falls on both alike.
        state.PauseTiming();
        EngineScene es;
        const bool esUp = es.Init(bpp);
        state.ResumeTiming();
        if (!esUp) {
            es.Release();
            state.SkipWithError("the engine could not be set up");
            return;
        }
        constexpr long block = 100;
        engineTotal += TimeFrames(es, block, ok, engineAllocs) * block;
        state.PauseTiming();
        es.Release();
        Scene hand;
        const bool handUp = hand.Init(bpp, true);
        state.ResumeTiming();
        if (!handUp) {
            hand.Release();
            state.SkipWithError("the hand-made scene could not be set up");
            return;
        }
        handTotal += TimeFrames(hand, block, ok, handAllocs) * block;
        state.PauseTiming();
        hand.Release();
        state.ResumeTiming();
        frames += block;
    }
    if (!ok) state.SkipWithError("a call of the frame failed");
    state.counters["engine_us"] = engineTotal / double(frames);
    state.counters["hand_us"] = handTotal / double(frames);
    state.counters["ratio"] = engineTotal / handTotal;
    state.counters["allocs"] = static_cast<double>(engineAllocs);
}

void BM_Floor(benchmark::State& state) {
    TMemoryFloor floor(size_t{kWidth} * kHeight * (static_cast<size_t>(state.range(0)) / 8));
    for (auto _ : state)
        floor.Once();
}

} // namespace

// Arguments: bits per pixel, whether the demo's window shows the presents, and whether every pixel
// changes each frame (else only where the sprites and glyphs are: what a present then copies).
BENCHMARK(BM_Frame)
    ->ArgsProduct({{32, 16}, {1, 0}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Draws)->ArgsProduct({{32, 16}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClearPresent)
    ->Args({32, 1})
    ->Args({16, 1})
    ->Args({32, 0})
    ->Args({16, 0})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineFrame)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_Floor)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
