// Text on the stand-in with the headless host, an engine windowed on a 640 x 480 HAL device:
// - BM_DrawText: the demo's three strings per frame ("60", "Windowed", "VSync on") drawn with
//   DrawText (textured path), beside the same glyph quads made by hand (their vertices copied
//   once from what DrawText hands over) and drawn straight through the device with the same
//   texture and blend, in the same run. Counters: text_us and quads_us per frame, their ratio
//   (target: at most 1.1), and the heap allocations inside the timed loop (must be 0).
// - BM_AddFont: AddFont of the application's font (measuring, rasterising, upload) into a fresh
//   buffer; add_ms per font (target: under 5 ms).
#include "bench/common/AllocCount.h"
#include "engine/Engine_DX.h"
#include "platform/testing/Testing.h"
#include "tests/TestWindows.h"
#include "text/TextBuffer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

TCharSet AppChars() { return StringToCharSet(",-./0123456789") | StringToCharSet("Windowed*VSync onoff"); }

struct Demo {
    HWND wnd = nullptr;
    std::unique_ptr<TEngineDX> engine;
    int32_t appFont = -1;

    bool Init() {
        vxtest::Reset();
        vxtest::UseHost("headless");
        WNDCLASSA wc{};
        wc.lpfnWndProc = vxt::DefaultWndProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "VxTextBench";
        RegisterClassA(&wc);
        wnd = CreateWindowExA(0, "VxTextBench", "D3D Vellux", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
        if (!wnd)
            return false;
        vxtest::SetWindowActive(wnd, true);
        vxt::PumpMessages();
        engine = std::make_unique<TEngineDX>("");
        engine->Settings.Windowed = true;
        engine->Settings.Mode = TVidMode{};
        engine->Settings.FpsDisplay = 1;
        if (!engine->Ready || !engine->Init(wnd) || engine->Settings.DeviceIndex < 2)
            return false;
        engine->CreateTextBuffer(1);
        appFont = engine->TextBuffer->AddFont("MS Sans Serif", AppChars(), 6, 9, 0x80CAFF, amColorKey, true);
        return appFont == 1;
    }
    void Release() {
        engine.reset();
        if (wnd)
            DestroyWindow(wnd);
        vxt::PumpMessages();
    }
    // The three texts of a demo frame, as the application and the engine draw them.
    void DrawTexts() {
        TTextBuffer& t = *engine->TextBuffer;
        t.DrawText(0, "60", 10.0f, 10.0f, 1.0f, 1);
        t.DrawText(appFont, "Windowed", 560.0f, 10.0f, 1.0f, 1);
        t.DrawText(appFont, "VSync on", 280.0f, 10.0f, 1.0f, 1);
    }
};

// What DrawText hands to the engine, kept to be drawn again by hand.
struct Captured {
    struct String {
        IDirectDrawSurface7* texture = nullptr;
        uint8_t blend = 0;
        std::vector<TSpriteVertex> quads; // four per glyph
    };
    std::vector<String> strings;
    static void Bind(void* self, IDirectDrawSurface7* texture, uint8_t blend) {
        static_cast<Captured*>(self)->strings.push_back({texture, blend, {}});
    }
    static HRESULT Quad(void* self, TSpriteVertex* v) {
        auto& q = static_cast<Captured*>(self)->strings.back().quads;
        q.insert(q.end(), v, v + 4);
        return 0;
    }
};

void BM_DrawText(benchmark::State& state) {
    Demo demo;
    if (!demo.Init()) {
        state.SkipWithError("the demo's text could not be set up");
        demo.Release();
        return;
    }
    TEngineDX& e = *demo.engine;
    Captured cap;
    e.OnBindTexture = TBindTextureHook::FromFunction(&Captured::Bind, &cap);
    e.OnDrawQuad = TDrawQuadHook::FromFunction(&Captured::Quad, &cap);
    demo.DrawTexts();
    e.OnBindTexture = TBindTextureHook::Bind<&TEngineDX::BindTexture>(&e);
    e.OnDrawQuad = TDrawQuadHook::Bind<&TEngineDX::DrawQuad>(&e);
    size_t glyphs = 0;
    for (const auto& s : cap.strings)
        glyphs += s.quads.size() / 4;

    e.Device->BeginScene();
    demo.DrawTexts(); // warm up outside the count
    const long before = HeapAllocations();
    double textUs = 0, quadUs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        demo.DrawTexts();
        const auto t1 = Clock::now();
        for (auto& s : cap.strings) {
            e.BindTexture(s.texture, s.blend);
            for (size_t q = 0; q < s.quads.size(); q += 4)
                e.Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, SpriteVertexFVF, &s.quads[q], 4, 0);
        }
        const auto t2 = Clock::now();
        textUs += std::chrono::duration<double, std::micro>(t1 - t0).count();
        quadUs += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    const long allocations = HeapAllocations() - before;
    e.Device->EndScene();
    demo.Release();
    const double n = static_cast<double>(state.iterations());
    state.counters["glyphs"] = static_cast<double>(glyphs);
    state.counters["text_us"] = textUs / n;
    state.counters["quads_us"] = quadUs / n;
    state.counters["ratio"] = textUs / quadUs;
    state.counters["allocs"] = static_cast<double>(allocations);
}
BENCHMARK(BM_DrawText)->Unit(benchmark::kMicrosecond);

void BM_AddFont(benchmark::State& state) {
    Demo demo;
    if (!demo.Init()) {
        state.SkipWithError("the demo's text could not be set up");
        demo.Release();
        return;
    }
    double ms = 0;
    for (auto _ : state) {
        auto buffer = std::make_unique<TTextBuffer>(demo.engine.get(), 1);
        const auto t0 = Clock::now();
        const int32_t id = buffer->AddFont("MS Sans Serif", AppChars(), 6, 9, 0x80CAFF, amColorKey, true);
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(id);
        ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    demo.Release();
    state.counters["add_ms"] = ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AddFont)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
