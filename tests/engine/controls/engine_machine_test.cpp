// The engine on the stand-in's machines: every frame-cycle transition with losses, desktop changes
// and injected failures, the frame timer and rate on a test clock, the frame-rate display settings,
// and what the settings store asks of the device and the registry file.
#include "engine/Engine_DX.h"
#include "text/TextBuffer.h"
#include "dx/DX7_Utils.h"
#include "platform/testing/Testing.h"
#include "tests/TestWindows.h"
#include "tests/ddraw/DDrawFormats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using vxt::PumpMessages;

constexpr int64_t TicksPerMs = vxtest::CounterTicksPerSecond / 1000;

int CountCalls(const char* operation) {
    return int(vxtest::CallsOf(operation).size());
}

class EngineMachine : public testing::Test {
  protected:
    void SetUp() override {
        vxtest::Reset();
        wnd = vxt::OpenPopup("VxEngineMachine", "engine", 40, 30, 320, 240);
        ASSERT_NE(wnd, nullptr);
        vxtest::SetWindowActive(wnd, true);
        PumpMessages();
        engine = std::make_unique<TEngineDX>("");
        ASSERT_TRUE(engine->Ready);
        engine->Settings.UseZBuffer = vxt::ZBufferRun();
    }
    void TearDown() override {
        engine.reset();
        if (wnd) DestroyWindow(wnd);
        PumpMessages();
        EXPECT_EQ(vxtest::LiveObjects(), 0);
    }
    void Windowed() {
        engine->Settings.Windowed = true;
        engine->Settings.Mode = TVidMode{};
        ASSERT_TRUE(engine->Init(wnd));
    }
    void Fullscreen() {
        engine->Settings.Windowed = false;
        engine->Settings.Mode = TVidMode{};
        ASSERT_TRUE(engine->Init(wnd));
    }
    // One frame; the clock moves by ms while it is drawn.
    uint8_t Frame(int64_t ms = 0) {
        const bool begun = engine->BeginFrame(true, false);
        vxtest::AdvanceClock(ms * TicksPerMs);
        const uint8_t outcome = engine->EndFrame(false);
        EXPECT_TRUE(begun || outcome != prOk) << "a refused frame ended with outcome 0";
        return outcome;
    }

    HWND wnd = nullptr;
    std::unique_ptr<TEngineDX> engine;
};

// ---- Frame cycle ----------------------------------------------------------------------------------

TEST_F(EngineMachine, LostSurfacesAreRestoredAtTheFrameEnd) {
    Windowed();
    // Lost before the frame: the clear fails, the frame is refused, the end restores.
    vxtest::LoseSurfaces();
    EXPECT_FALSE(engine->BeginFrame(true, false));
    EXPECT_EQ(engine->FrameState, prLost);
    EXPECT_EQ(engine->EndFrame(false), prRestored);
    EXPECT_EQ(Frame(), prOk);
    // Lost while drawing: the present finds out.
    EXPECT_TRUE(engine->BeginFrame(true, false));
    vxtest::LoseSurfaces();
    vxtest::RecordCalls(true);
    EXPECT_EQ(engine->EndFrame(false), prRestored);
    EXPECT_GT(CountCalls("SetRenderState"), 0); // states applied again on the restored device
    EXPECT_EQ(Frame(), prOk);
}

TEST_F(EngineMachine, FailingClearOrBeginSceneCountsAsLoss) {
    Windowed();
    for (const char* fault : {"IDirect3DDevice7::Clear", "IDirect3DDevice7::BeginScene"}) {
        SCOPED_TRACE(fault);
        vxtest::InjectFault(fault, DDERR_GENERIC, 1);
        EXPECT_FALSE(engine->BeginFrame(true, false));
        EXPECT_EQ(engine->FrameState, prLost);
        // Nothing is actually lost: the restore succeeds at once.
        EXPECT_EQ(engine->EndFrame(false), prRestored);
        vxtest::ClearFaults();
    }
}

TEST_F(EngineMachine, DesktopModeChangeReinitialisesThroughTheEnginesInit) {
    Windowed();
    engine->Initialized = false;
    engine->OnShowRate.Clear();
    vxtest::ChangeDesktopMode(800, 600, 16);
    PumpMessages();
    EXPECT_EQ(Frame(), prReinitialized);
    // The override ran, not only the core's set-up.
    EXPECT_TRUE(engine->Initialized);
    EXPECT_TRUE(engine->OnShowRate);
    EXPECT_TRUE(engine->Use3D);
    EXPECT_EQ(engine->BackBufferFormat, MatchPixelFormat(ddt::Rgb565()));
    EXPECT_EQ(Frame(), prOk);
}

TEST_F(EngineMachine, FullscreenStaysLostWhileInactive) {
    Fullscreen();
    vxtest::SetWindowActive(wnd, false);
    PumpMessages();
    EXPECT_FALSE(engine->BeginFrame(true, false));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(engine->EndFrame(false), prLost) << i;
        EXPECT_FALSE(engine->BeginFrame(true, false)) << i;
    }
    vxtest::SetWindowActive(wnd, true);
    PumpMessages();
    EXPECT_EQ(engine->EndFrame(false), prRestored);
    EXPECT_EQ(Frame(), prOk);
}

TEST_F(EngineMachine, FailedReinitialisationLeavesNothingToDrawUntilTheNextInit) {
    Windowed();
    vxtest::ChangeDesktopMode(800, 600, 16);
    PumpMessages();
    vxtest::InjectFault("CreateSurface", DDERR_OUTOFMEMORY);
    EXPECT_EQ(Frame(), prLost);
    EXPECT_FALSE(engine->Initialized);
    EXPECT_FALSE(engine->Use3D);
    // The failed set-up left the mode as it found it and no surfaces: the restore has nothing to do,
    // and the frames after it draw and show nothing until the application's next Init.
    vxtest::ClearFaults();
    EXPECT_EQ(Frame(), prRestored);
    EXPECT_FALSE(engine->Main.BackBuffer);
    EXPECT_EQ(Frame(), prOk);
    ASSERT_TRUE(engine->Init(wnd));
    EXPECT_TRUE(engine->Use3D);
    EXPECT_EQ(Frame(), prOk);
}

TEST_F(EngineMachine, AnOutcomeLeftOverIsHandledAgain) {
    Windowed();
    vxtest::LoseSurfaces();
    EXPECT_FALSE(engine->BeginFrame(true, false));
    EXPECT_EQ(engine->EndFrame(false), prRestored);
    // No BeginFrame in between: the same outcome, its work done again.
    vxtest::RecordCalls(true);
    EXPECT_EQ(engine->EndFrame(false), prRestored);
    EXPECT_GT(CountCalls("SetRenderState"), 0);
    EXPECT_EQ(CountCalls("BltFast") + CountCalls("Blt"), 0); // nothing presented
    EXPECT_TRUE(engine->BeginFrame(true, false));
    EXPECT_EQ(engine->FrameState, prOk);
}

TEST_F(EngineMachine, SkippedSceneIsPresentedButNotCountedOrEnded) {
    Windowed();
    vxtest::UseTestClock(true);
    engine->ResetTimer();
    EXPECT_EQ(Frame(16), prOk);
    EXPECT_FLOAT_EQ(engine->FrameTime, 16.0f);
    vxtest::RecordCalls(true);
    EXPECT_TRUE(engine->BeginFrame(true, false));
    vxtest::AdvanceClock(16 * TicksPerMs);
    EXPECT_EQ(engine->EndFrame(true), prOk);
    EXPECT_EQ(CountCalls("EndScene"), 0);
    EXPECT_EQ(CountCalls("BltFast") + CountCalls("Blt"), 1);
    EXPECT_EQ(engine->FrameTime, 0.0f);
    EXPECT_EQ(engine->RateFrames, 0);
}

TEST_F(EngineMachine, DepthIsClearedOnlyWithTheDepthBufferSetting) {
    Windowed();
    struct Case {
        bool target, depth, useZBuffer;
        int clears;
        DWORD flags;
    } const cases[] = {
        {true, false, false, 1, D3DCLEAR_TARGET},
        {true, true, false, 1, D3DCLEAR_TARGET},
        {true, false, true, 1, D3DCLEAR_TARGET},
        {true, true, true, 1, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER},
        {false, true, true, 1, D3DCLEAR_ZBUFFER},
        {false, true, false, 0, 0}, // nothing to clear: no call at all
        {false, false, true, 0, 0},
    };
    vxtest::RecordCalls(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << c.target << " depth " << c.depth << " UseZBuffer "
                                        << c.useZBuffer);
        engine->Settings.UseZBuffer = c.useZBuffer;
        engine->FrameState = prOk;
        vxtest::ClearCalls();
        engine->BeginFrame(c.target, c.depth);
        const auto clears = vxtest::CallsOf("IDirect3DDevice7::Clear");
        ASSERT_EQ(int(clears.size()), c.clears);
        if (c.clears) {
            EXPECT_EQ(clears[0].flags, c.flags);
        }
        if (engine->FrameState == prOk) engine->Device->EndScene();
    }
}

// The frame rate is drawn inside the scene: its quads reach the device between BeginScene and
// EndScene, and nothing is drawn after the scene has ended.
TEST_F(EngineMachine, FrameRateIsDrawnBeforeTheSceneEnds) {
    engine->Settings.FpsDisplay = 1;
    Windowed();
    engine->CreateTextBuffer(0);
    ASSERT_TRUE(engine->TextBuffer);
    ASSERT_TRUE(engine->TextBuffer->Fonts[0].Options.Textured);
    engine->FrameRate = 75;
    vxtest::RecordCalls(true);
    EXPECT_EQ(Frame(), prOk);
    int begin = -1, end = -1, present = -1, drawsInside = 0, drawsOutside = 0;
    const auto calls = vxtest::Calls();
    for (int i = 0; i < int(calls.size()); ++i) {
        const std::string op = calls[size_t(i)].operation;
        if (op == "IDirect3DDevice7::BeginScene") begin = i;
        if (op == "IDirect3DDevice7::EndScene") end = i;
        if (op == "IDirectDrawSurface7::Blt" || op == "IDirectDrawSurface7::BltFast") present = i;
        if (op == "IDirect3DDevice7::DrawPrimitive") {
            (begin >= 0 && end < 0 ? drawsInside : drawsOutside)++;
        }
    }
    EXPECT_EQ(drawsInside, 2); // "75": one quad a digit
    EXPECT_EQ(drawsOutside, 0);
    EXPECT_LT(begin, end);
    EXPECT_LT(end, present);
}

// ---- Timer and frame rate -------------------------------------------------------------------------

TEST_F(EngineMachine, RateOfSixtyOneFramesOverJustOverASecond) {
    Windowed();
    vxtest::UseTestClock(true);
    engine->ResetTimer();
    const int64_t total = 10123000; // 1.0123 s
    const int64_t step = total / 61;
    for (int i = 0; i < 60; ++i) {
        vxtest::AdvanceClock(step);
        engine->TickTimer();
        EXPECT_EQ(engine->FrameRate, 0) << "updated early at frame " << i + 1;
    }
    vxtest::AdvanceClock(total - 60 * step);
    engine->TickTimer();
    EXPECT_EQ(engine->FrameRate, 60);
    EXPECT_EQ(engine->RateFrames, 0);
    EXPECT_EQ(engine->RateTime, 0.0);
    EXPECT_FLOAT_EQ(engine->FrameTime, float((total - 60 * step) / 10000.0));
}

TEST_F(EngineMachine, HalfwayRatesGoToTheEvenNeighbour) {
    Windowed();
    vxtest::UseTestClock(true);
    // Frames short of a second, then one that brings the sum to exactly two seconds.
    struct Case {
        int frames;
        int expected;
    } const cases[] = {{5, 2}, {7, 4}, {9, 4}};
    for (const Case& c : cases) {
        engine->ResetTimer();
        for (int i = 0; i < c.frames - 1; ++i) {
            vxtest::AdvanceClock(100 * TicksPerMs);
            engine->TickTimer();
        }
        vxtest::AdvanceClock((2000 - 100 * (c.frames - 1)) * TicksPerMs);
        engine->TickTimer();
        EXPECT_EQ(engine->FrameRate, c.expected) << c.frames << " frames in 2 s";
    }
}

TEST_F(EngineMachine, TimerRestartsOnResizeAndNonOkOutcomes) {
    Windowed();
    vxtest::UseTestClock(true);
    engine->ResetTimer();
    EXPECT_EQ(Frame(10), prOk);
    EXPECT_FLOAT_EQ(engine->FrameTime, 10.0f);
    vxtest::AdvanceClock(500 * TicksPerMs);
    ASSERT_TRUE(engine->Resize(0, 0));
    EXPECT_EQ(engine->FrameTime, 0.0f);
    EXPECT_EQ(Frame(20), prOk);
    EXPECT_FLOAT_EQ(engine->FrameTime, 20.0f); // the 500 ms before the resize are not in it
    vxtest::LoseSurfaces();
    EXPECT_EQ(Frame(30), prRestored);
    EXPECT_EQ(engine->FrameTime, 0.0f);
}

TEST_F(EngineMachine, FrameRateDisplaySettings) {
    vxtest::UseTestClock(true);
    // 1: the title while windowed and without a text buffer; nothing in fullscreen.
    engine->Settings.FpsDisplay = 1;
    Windowed();
    ASSERT_TRUE(engine->OnShowRate);
    for (int i = 0; i < 25; ++i)
        Frame(50);
    EXPECT_EQ(engine->FrameRate, 20);
    char title[32] = {};
    GetWindowTextA(wnd, title, sizeof(title));
    EXPECT_STREQ(title, "20");
    Fullscreen();
    EXPECT_FALSE(engine->OnShowRate);

    // 0: never shown.
    engine->Settings.FpsDisplay = 0;
    Windowed();
    EXPECT_FALSE(engine->OnShowRate);

    // 2: only the span from BeginFrame to EndFrame is timed; the rate only moves for a frame of a
    // second or more.
    engine->Settings.FpsDisplay = 2;
    Windowed();
    engine->FrameRate = 0;
    for (int i = 0; i < 30; ++i) {
        vxtest::AdvanceClock(40 * TicksPerMs); // between frames: not counted
        EXPECT_EQ(Frame(10), prOk);
        EXPECT_FLOAT_EQ(engine->FrameTime, 10.0f);
    }
    EXPECT_EQ(engine->FrameRate, 0);
    EXPECT_EQ(Frame(1250), prOk);
    EXPECT_EQ(engine->FrameRate, 1); // 1 frame in 1.25 s
}

TEST_F(EngineMachine, WithoutACounterNothingIsTimed) {
    vxtest::SetPerformanceCounterPresent(false);
    Windowed();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Frame(), prOk);
        EXPECT_EQ(engine->FrameTime, 0.0f);
    }
    EXPECT_EQ(engine->FrameRate, 0);
    EXPECT_EQ(engine->RateTime, 0.0);
}

// ---- Text buffer --------------------------------------------------------------------------------

TEST_F(EngineMachine, FontSlotsCountTheFrameRateFont) {
    engine->Settings.FpsDisplay = 1;
    engine->CreateTextBuffer(2);
    EXPECT_EQ(engine->FontSlots, 3);
    engine->Settings.FpsDisplay = 0;
    engine->CreateTextBuffer(2);
    EXPECT_EQ(engine->FontSlots, 2);
}

struct QuadLog {
    std::vector<TSpriteVertex> first; // the first vertex of every quad
    std::vector<int> blends;
    static HRESULT Quad(void* self, TSpriteVertex* v) {
        static_cast<QuadLog*>(self)->first.push_back(v[0]);
        return 0;
    }
    static void Bind(void* self, IDirectDrawSurface7*, uint8_t blend) {
        static_cast<QuadLog*>(self)->blends.push_back(blend);
    }
};

TEST_F(EngineMachine, TextBufferWithTheFrameRateFont) {
    engine->Settings.FpsDisplay = 1;
    engine->Settings.FpsColor = 0x00FF00;
    engine->Settings.FpsBlend = 1;
    Windowed();
    EXPECT_TRUE(engine->OnShowRate == TShowRateHook::Bind<&TEngineDX::ShowRateInTitle>(engine.get()));
    engine->CreateTextBuffer(1);
    ASSERT_NE(engine->TextBuffer, nullptr);
    TTextBuffer& b = *engine->TextBuffer;
    EXPECT_EQ(b.Capacity, 2);
    ASSERT_EQ(b.Count, 1);
    const TFontLayout& f = b.Fonts[0];
    EXPECT_EQ(f.CharSet, StringToCharSet(",-./0123456789"));
    EXPECT_STREQ(f.LogFont.lfFaceName, "MS Sans Serif");
    EXPECT_EQ(f.LogFont.lfWidth, 6);
    EXPECT_EQ(f.LogFont.lfHeight, 9);
    EXPECT_EQ(f.LogFont.lfWeight, 600);
    EXPECT_EQ(f.Options.Color, 0x00FF00u);
    EXPECT_EQ(f.Options.AlphaMode, amColorKey);
    EXPECT_EQ(f.Options.Textured, engine->Settings.DeviceIndex >= 2);
    EXPECT_TRUE(f.Surface);
    EXPECT_TRUE(engine->OnShowRate == TShowRateHook::Bind<&TEngineDX::DrawRate>(engine.get()));
    // The application's font comes next.
    EXPECT_EQ(b.AddFont("MS Sans Serif", StringToCharSet("VSync"), 6, 9, 0x80CAFF, amColorKey, true), 1);

    // The rate is drawn at (10, 10) with its blend setting, last in the frame, one quad a digit.
    QuadLog log;
    engine->OnDrawQuad = TDrawQuadHook::FromFunction(&QuadLog::Quad, &log);
    engine->OnBindTexture = TBindTextureHook::FromFunction(&QuadLog::Bind, &log);
    engine->FrameRate = 1907;
    engine->Settings.FpsBlend = 7;
    EXPECT_EQ(Frame(), prOk);
    ASSERT_EQ(log.first.size(), 4u);
    EXPECT_EQ(log.first[0].X, 9.5f);
    EXPECT_EQ(log.first[0].Y, 9.5f);
    EXPECT_EQ(log.blends, std::vector<int>{7});
    // Skipping the scene skips the rate.
    ASSERT_TRUE(engine->BeginFrame(true, false));
    EXPECT_EQ(engine->EndFrame(true), prOk);
    EXPECT_EQ(log.first.size(), 4u);
    engine->OnBindTexture = TBindTextureHook::Bind<&TEngineDX::BindTexture>(engine.get());
    engine->OnDrawQuad = TDrawQuadHook::Bind<&TEngineDX::DrawQuad>(engine.get());

    // A second call changes the slots only.
    engine->CreateTextBuffer(3);
    EXPECT_EQ(engine->FontSlots, 4);
    EXPECT_EQ(engine->TextBuffer, &b);
    EXPECT_EQ(b.Count, 2);

    // Every atlas is built again after restored surfaces, a re-initialisation and a new Init, with
    // the cells they had.
    const std::vector<RECT> cells = b.Fonts[1].GlyphRects;
    vxtest::RecordCalls(true);
    vxtest::ClearCalls();
    vxtest::LoseSurfaces();
    EXPECT_EQ(Frame(), prRestored);
    EXPECT_GE(CountCalls("CreateSurface"), 2);
    EXPECT_TRUE(b.Fonts[0].Surface);
    EXPECT_TRUE(b.Fonts[1].Surface);
    vxtest::ClearCalls();
    vxtest::ChangeDesktopMode(800, 600, 16);
    PumpMessages();
    EXPECT_EQ(Frame(), prReinitialized);
    EXPECT_GE(CountCalls("CreateSurface"), 2 + 2); // the device's own surfaces and the two atlases
    vxtest::ClearCalls();
    Fullscreen();
    EXPECT_GE(CountCalls("CreateSurface"), 2);
    ASSERT_EQ(b.Fonts[1].GlyphRects.size(), cells.size());
    for (size_t i = 1; i < cells.size(); ++i)
        EXPECT_EQ(std::memcmp(&b.Fonts[1].GlyphRects[i], &cells[i], sizeof(RECT)), 0) << i;
    // On screen in fullscreen too, once the buffer exists.
    EXPECT_TRUE(engine->OnShowRate == TShowRateHook::Bind<&TEngineDX::DrawRate>(engine.get()));
    engine.reset();
    EXPECT_EQ(vxtest::LiveGdiFonts(), 0);
    EXPECT_EQ(vxtest::LiveGdiObjects(), 0);
}

TEST_F(EngineMachine, NoFrameRateFontWhenTheDisplayIsOff) {
    engine->Settings.FpsDisplay = 0;
    Windowed();
    engine->CreateTextBuffer(2);
    ASSERT_NE(engine->TextBuffer, nullptr);
    EXPECT_EQ(engine->TextBuffer->Capacity, 2);
    EXPECT_EQ(engine->TextBuffer->Count, 0);
    EXPECT_FALSE(engine->OnShowRate);
    EXPECT_EQ(
        engine->TextBuffer->AddFont("MS Sans Serif", StringToCharSet("ab"), 6, 9, 0xFFFFFF, amColorKey, true),
        0);
}

// ---- Settings store -------------------------------------------------------------------------------

class EngineStore : public testing::Test {
  protected:
    void SetUp() override {
        vxtest::Reset();
        const char* home = std::getenv("XDG_CONFIG_HOME");
        savedHome = home ? home : "";
        config = std::filesystem::current_path() / "engine-store";
        std::filesystem::remove_all(config);
        std::filesystem::create_directories(config);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
    void TearDown() override {
        if (savedHome.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", savedHome.c_str(), 1);
        std::filesystem::remove_all(config);
    }
    // Constructs an engine and tells how many device set-ups it made.
    int ProbesOf(const char* root) {
        vxtest::ClearCalls();
        vxtest::RecordCalls(true);
        { TEngineDX engine(root); }
        vxtest::RecordCalls(false);
        return CountCalls("CreateSurface") > 0 ? 1 : 0;
    }

    std::string savedHome;
    std::filesystem::path config;
};

TEST_F(EngineStore, OnlyTheFirstRunProbes) {
    EXPECT_EQ(ProbesOf("Software\\Kestrovane\\"), 1);
    EXPECT_TRUE(std::filesystem::exists(vxtest::RegistryFilePath()));
    EXPECT_EQ(ProbesOf("Software\\Kestrovane\\"), 0);
    EXPECT_EQ(ProbesOf("Software\\Kestrovane\\"), 0);
}

TEST_F(EngineStore, EmptyRootProbesEveryRunAndStoresNothing) {
    EXPECT_EQ(ProbesOf(""), 1);
    EXPECT_EQ(ProbesOf(""), 1);
    EXPECT_FALSE(std::filesystem::exists(vxtest::RegistryFilePath()));
}

TEST_F(EngineStore, UnwritableRegistryRunsOnAndTriesAgainNextRun) {
    // The registry's folder cannot be made: a file stands where it would go.
    const std::filesystem::path blocked = config / "blocked";
    std::filesystem::create_directories(blocked);
    {
        std::FILE* f = std::fopen((blocked / "vellux").c_str(), "w");
        std::fclose(f);
    }
    setenv("XDG_CONFIG_HOME", blocked.c_str(), 1);
    {
        TEngineDX engine("Software\\Kestrovane\\");
        EXPECT_TRUE(engine.Ready);
        EXPECT_GT(engine.Caps.NumModes, 0); // the probed list is there for this run
        EXPECT_FALSE(engine.Caps.Description.empty());
    }
    EXPECT_EQ(ProbesOf("Software\\Kestrovane\\"), 1);
    // Writable again: stored once, then read.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    EXPECT_EQ(ProbesOf("Software\\Kestrovane\\"), 1);
    EXPECT_EQ(ProbesOf("Software\\Kestrovane\\"), 0);
}

} // namespace
