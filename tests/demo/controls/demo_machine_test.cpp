// The whole demo on the stand-in's headless machine: start-up and its start mode, the keys, mode
// switches that fail and recover, deactivation in fullscreen, the screenshot, bad paths at start
// and in the working directory, and a shutdown that leaves no object alive.
#include "app/Vellux2.h"
#include "dx/DX7_Utils.h"
#include "platform/testing/Testing.h"
#include "support/my_sysutils.h"
#include "support/winstuff_light.h"
#include "tests/CountedNew.h"
#include "text/TextBuffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%06X", v);
    return text;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int CountCalls(const char* operation) {
    return int(vxtest::CallsOf(operation).size());
}

class Demo : public testing::Test {
  protected:
    void SetUp() override {
        vxtest::Reset();
        vxtest::SetInstantSleep(true);
        std::filesystem::remove_all("screenshot.bmp");
        std::filesystem::remove("errorlog.txt");
        const std::filesystem::path config = std::filesystem::current_path() / "demo-config";
        std::filesystem::remove_all(config);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
    void TearDown() override {
        if (Engine || MainWnd) StopVellux();
        EXPECT_EQ(vxtest::LiveObjects(), 0);
    }
    // n passes of the main loop, then as many as the waiting messages take and two frames, so that
    // what the window shows is the frame of the sprites' present places.
    void Passes(int n) {
        for (int i = 0; i < n && !Quitting; ++i)
            MainLoopPass();
        MSG msg;
        for (int guard = 0; guard < 1000 && !Quitting && PeekMessageA(&msg, MainWnd, 0, 0, PM_NOREMOVE);
             ++guard)
            MainLoopPass();
        for (int i = 0; i < 2 && !Quitting; ++i)
            MainLoopPass();
    }
    // The colour the user sees at (x, y) of the back buffer: the client area shows it as it is, or
    // in fullscreen scaled to fit with its aspect kept.
    uint32_t Shown(int x, int y) {
        std::vector<uint32_t> pixels;
        uint32_t w = 0, h = 0;
        if (!vxtest::CaptureClient(MainWnd, pixels, w, h)) return 0xDEADBEEF;
        const double bw = Engine->Settings.Mode.Width, bh = Engine->Settings.Mode.Height;
        const double scale = std::min(w / bw, h / bh);
        const int sx = int((x + 0.5) * scale + (w - bw * scale) / 2),
                  sy = int((y + 0.5) * scale + (h - bh * scale) / 2);
        if (sx < 0 || sy < 0 || uint32_t(sx) >= w || uint32_t(sy) >= h) return 0xDEADBEEF;
        return pixels[size_t(sy) * w + size_t(sx)] & 0xFFFFFF;
    }
    // Whether the sprites show white at their centres (those inside the picture).
    ::testing::AssertionResult SpritesShowWhite() {
        for (int i = 0; i < 2; ++i) {
            const int cx = int(Sprites[i].X) + SpriteSize / 2, cy = int(Sprites[i].Y) + SpriteSize / 2;
            if (cy < 30) // under the text line
                continue;
            const uint32_t c = Shown(cx, cy);
            if (c != 0xFFFFFF && c != 0xDEADBEEF)
                return ::testing::AssertionFailure()
                       << "sprite " << i << " centre (" << cx << ", " << cy << ") shows " << Hex(c);
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(Demo, StartsFullscreenInTheModeNeedingMostMemory) {
    // Every screen lists the classic modes up to 1280 x 1024 and its own; the start mode is the one
    // needing most memory, shown scaled to fit when it is bigger than the screen, and the display
    // memory holds it whatever its size.
    struct Case {
        uint32_t width, height;
        TVidMode start;
        const char* text;
    } const cases[] = {
        {1024, 768, MakeVidMode(1280, 1024, 32), "1280 * 1024 * 32"},
        {640, 480, MakeVidMode(1280, 1024, 32), "1280 * 1024 * 32"},
        {3840, 2160, MakeVidMode(3840, 2160, 32), "3840 * 2160 * 32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "screen " << c.width << " x " << c.height);
        vxtest::MachineProfile p;
        p.desktopWidth = c.width;
        p.desktopHeight = c.height;
        p.workArea = RECT{0, 0, LONG(c.width), LONG(c.height)};
        vxtest::Reset(p);
        vxtest::SetInstantSleep(true);
        std::filesystem::remove_all(std::getenv("XDG_CONFIG_HOME"));
        ASSERT_TRUE(StartVellux());
        EXPECT_FALSE(Engine->Settings.Windowed);
        EXPECT_EQ(Engine->Settings.Mode, c.start);
        EXPECT_EQ(ModeText, c.text);
        EXPECT_EQ(VSyncText, "VSync off");
        ASSERT_NE(Engine->TextBuffer, nullptr);
        char title[64] = {};
        GetWindowTextA(MainWnd, title, sizeof(title));
        EXPECT_STREQ(title, "D3D Vellux");
        Passes(5);
        EXPECT_TRUE(Engine->Initialized);
        EXPECT_EQ(Engine->FrameState, prOk);
        EXPECT_TRUE(SpritesShowWhite());
        std::vector<uint32_t> shown;
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(vxtest::CaptureClient(MainWnd, shown, w, h));
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_TRUE(vxtest::MessageBoxes().empty()) << vxtest::MessageBoxes().front().text;
        EXPECT_FALSE(std::filesystem::exists("errorlog.txt"));
        StopVellux();
    }
}

TEST_F(Demo, AModeListStoredOnABiggerScreenStartsOnASmallerOne) {
    // The first run, on a 1280 x 1024 screen, probes and stores its modes; the next, on an
    // 800 x 600 screen, reads them and starts in the stored 1280 x 1024, scaled down to fit.
    vxtest::MachineProfile big;
    big.desktopWidth = 1280;
    big.desktopHeight = 1024;
    big.workArea = RECT{0, 0, 1280, 1024};
    vxtest::Reset(big);
    vxtest::SetInstantSleep(true);
    ASSERT_TRUE(StartVellux());
    ASSERT_EQ(Engine->Settings.Mode, MakeVidMode(1280, 1024, 32));
    StopVellux();
    const std::string stored = vxtest::RegistryFilePath();
    ASSERT_TRUE(std::filesystem::exists(stored));
    const auto stamp = std::filesystem::last_write_time(stored);

    vxtest::MachineProfile small;
    small.desktopWidth = 800;
    small.desktopHeight = 600;
    small.workArea = RECT{0, 0, 800, 600};
    vxtest::Reset(small);
    vxtest::SetInstantSleep(true);
    ASSERT_TRUE(StartVellux());
    EXPECT_EQ(std::filesystem::last_write_time(stored), stamp) << "the second run probed again";
    EXPECT_FALSE(Engine->Settings.Windowed);
    EXPECT_EQ(Engine->Settings.Mode, MakeVidMode(1280, 1024, 32));
    Passes(5);
    EXPECT_TRUE(Engine->Initialized);
    EXPECT_TRUE(SpritesShowWhite());
    // Scaled down with the aspect kept: 750 x 600 in the middle, black bars left and right.
    std::vector<uint32_t> shown;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(vxtest::CaptureClient(MainWnd, shown, w, h));
    ASSERT_EQ(w, 800u);
    ASSERT_EQ(h, 600u);
    for (uint32_t y = 0; y < h; y += 7)
        for (uint32_t x : {0u, 24u, 776u, 799u})
            ASSERT_EQ(shown[size_t(y) * w + x], 0u) << "bar pixel (" << x << ", " << y << ")";
    EXPECT_TRUE(vxtest::MessageBoxes().empty());
    EXPECT_FALSE(std::filesystem::exists("errorlog.txt"));
}

TEST_F(Demo, StartModeChoice) {
    Engine = new TEngineDX("");
    struct Case {
        const char* what;
        std::vector<TVidMode> modes;
        bool windowed;
        TVidMode chosen;
    };
    const TVidMode a = MakeVidMode(640, 480, 16), b = MakeVidMode(800, 600, 32),
                   c = MakeVidMode(800, 600, 32);
    TVidMode zero = MakeVidMode(1024, 768, 32);
    zero.MemKB = 0;
    const Case cases[] = {
        {"empty list", {}, true, TVidMode{}},
        {"only MemKB 0", {zero}, true, TVidMode{}},
        {"most memory wins", {b, a}, false, b},
        {"a tie keeps the earlier", {a, b, c}, false, b},
    };
    for (const Case& k : cases) {
        Engine->Settings.Windowed = true;
        Engine->Settings.Mode = TVidMode{};
        Engine->Caps.Modes = k.modes;
        Engine->Caps.NumModes = int32_t(k.modes.size());
        ChooseStartMode();
        EXPECT_EQ(Engine->Settings.Windowed, k.windowed) << k.what;
        EXPECT_EQ(Engine->Settings.Mode, k.chosen) << k.what;
    }
}

TEST_F(Demo, KeysSwitchModesAndVSync) {
    // A machine whose card lists no 1280 x 1024: key 4 has no mode to go to.
    vxtest::MachineProfile p;
    p.removedModes = {{1280, 1024, 16}, {1280, 1024, 32}};
    vxtest::Reset(p);
    vxtest::SetInstantSleep(true);
    ASSERT_TRUE(StartVellux());
    EXPECT_EQ(Engine->Settings.Mode, MakeVidMode(1024, 768, 32));
    Passes(3);
    // 1: the last listed mode 640 wide.
    vxtest::PressKey(MainWnd, '1');
    Passes(3);
    EXPECT_FALSE(Engine->Settings.Windowed);
    EXPECT_EQ(Engine->Settings.Mode.Width, 640);
    EXPECT_EQ(SpriteSize, 140);
    // 4: 1280 is not listed on this desktop: nothing is set up again.
    vxtest::RecordCalls(true);
    vxtest::PressKey(MainWnd, '4');
    Passes(3);
    EXPECT_EQ(Engine->Settings.Mode.Width, 640);
    EXPECT_EQ(CountCalls("SetCooperativeLevel"), 0);
    // S in fullscreen: the state and the line change, the title does not.
    vxtest::PressKey(MainWnd, 'S');
    Passes(3);
    EXPECT_TRUE(Engine->Settings.VSync);
    EXPECT_EQ(VSyncText, "VSync on");
    char title[64] = {};
    GetWindowTextA(MainWnd, title, sizeof(title));
    EXPECT_STREQ(title, "D3D Vellux");
    // Space: a window of the client area's size; S there retitles it.
    vxtest::PressKey(MainWnd, VK_SPACE);
    Passes(3);
    EXPECT_TRUE(Engine->Settings.Windowed);
    EXPECT_EQ(ModeText, "Windowed");
    RECT client{};
    GetClientRect(MainWnd, &client);
    EXPECT_EQ(Engine->Settings.Mode.Width, client.right);
    EXPECT_EQ(Engine->Settings.Mode.Height, client.bottom);
    vxtest::PressKey(MainWnd, 'S', 1); // the auto-repeat acts again: on, off, on
    Passes(4);
    EXPECT_EQ(VSyncText, "VSync on");
    GetWindowTextA(MainWnd, title, sizeof(title));
    EXPECT_STREQ(title, "VSync on");
    Passes(3);
    EXPECT_TRUE(SpritesShowWhite());
    // Space again: fullscreen in the desktop's mode.
    vxtest::PressKey(MainWnd, VK_SPACE);
    Passes(3);
    EXPECT_FALSE(Engine->Settings.Windowed);
    EXPECT_EQ(Engine->Settings.Mode, MakeVidMode(1024, 768, 32));
    EXPECT_TRUE(SpritesShowWhite());
}

TEST_F(Demo, WindowResizeLaysTheSceneOutAgain) {
    ASSERT_TRUE(StartVellux());
    vxtest::PressKey(MainWnd, VK_SPACE);
    Passes(3);
    ASSERT_TRUE(Engine->Settings.Windowed);
    SetWindowPos(MainWnd, nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER);
    Passes(3);
    RECT client{};
    GetClientRect(MainWnd, &client);
    EXPECT_EQ(Engine->Settings.Mode.Width, client.right);
    EXPECT_EQ(SpriteSize, RoundHalfEven((client.right + client.bottom) / 8.0));
    EXPECT_EQ(MaxX, client.right - SpriteHalf);
}

TEST_F(Demo, EscAndCloseEndTheProgram) {
    for (bool close : {false, true}) {
        ASSERT_TRUE(StartVellux());
        Passes(2);
        if (close)
            vxtest::ClickClose(MainWnd);
        else
            vxtest::PressKey(MainWnd, VK_ESCAPE);
        Passes(10);
        EXPECT_TRUE(Quitting) << close;
        StopVellux();
        EXPECT_EQ(vxtest::LiveObjects(), 0);
    }
}

TEST_F(Demo, ScreenshotOfTheBackBuffer) {
    ASSERT_TRUE(StartVellux());
    vxtest::PressKey(MainWnd, VK_SPACE);
    Passes(4);
    vxtest::PressKey(MainWnd, VK_F11);
    Passes(2);
    std::ifstream in("screenshot.bmp", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(file.size(), 54u);
    auto u32 = [&](size_t at) {
        return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
               uint32_t(file[at + 3]) << 24;
    };
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(u32(18), Engine->Settings.Mode.Width);
    EXPECT_EQ(u32(22), Engine->Settings.Mode.Height);
    EXPECT_EQ(file[28], 24);
    // Not writable (a folder of that name): the program goes on.
    std::filesystem::remove("screenshot.bmp");
    std::filesystem::create_directory("screenshot.bmp");
    vxtest::PressKey(MainWnd, VK_F11);
    Passes(4);
    EXPECT_FALSE(Quitting);
    EXPECT_TRUE(std::filesystem::is_directory("screenshot.bmp"));
    std::filesystem::remove_all("screenshot.bmp");
}

TEST_F(Demo, DeviceThatCannotComeUpAtStart) {
    vxtest::InjectFault("DirectDrawCreateEx", DDERR_NODIRECTDRAWHW);
    EXPECT_EQ(RunVellux(), 1);
    bool told = false;
    for (const vxtest::MessageBoxRecord& box : vxtest::MessageBoxes())
        if (box.text == "Sorry, can't initialize") {
            told = true;
            EXPECT_EQ(box.caption, "D3D Vellux");
            EXPECT_EQ(box.type, UINT(MB_OK | MB_ICONWARNING));
        }
    EXPECT_TRUE(told);
    EXPECT_EQ(Engine, nullptr);
    EXPECT_EQ(MainWnd, nullptr);
}

// A stored mode list the device cannot set, however its records look: each start probes the
// device anew and starts in what it finds, and stores that, so the next start is a plain one.
// Records no display can have are damage and probed over at once; sound records the device refuses
// fail the first Init, then the fresh probe's best mode is taken.
TEST_F(Demo, AStoredListTheDeviceCannotSetNeverStopsTheStart) {
    const std::string key = std::string(AppRegistryRoot) + EngineRegistryKey;
    // What a fresh probe of the default machine starts in: the listed mode needing most memory.
    const TVidMode best = MakeVidMode(1280, 1024, 32);
    struct Case {
        const char* what;
        DWORD type;
        std::vector<TVidMode> modes;
    } const cases[] = {
        {"a mode the driver does not offer", REG_BINARY, {MakeVidMode(640, 480, 16), MakeVidMode(1600, 1200, 32)}},
        {"a width of 65535", REG_BINARY, {MakeVidMode(65535, 480, 16)}},
        {"a size of 0", REG_BINARY, {MakeVidMode(1024, 768, 32), MakeVidMode(0, 0, 32)}},
        {"0 bits per pixel", REG_BINARY, {MakeVidMode(1024, 768, 0)}},
        {"a memory count not the size's", REG_BINARY, {TVidMode{1024, 768, 32, 60000}}},
        {"a list of the wrong type", REG_SZ, {MakeVidMode(1600, 1200, 32)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        const DWORD count = DWORD(c.modes.size());
        RegWriteString(k, "DevName", "Vellux Software Display");
        RegSetValueExA(k, "ModeCount", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), 4);
        RegSetValueExA(k, "VidModes", 0, c.type, reinterpret_cast<const BYTE*>(c.modes.data()),
                       count * DWORD(sizeof(TVidMode)));
        RegCloseKey(k);
        vxtest::ClearMessageBoxes();
        ASSERT_TRUE(StartVellux());
        EXPECT_TRUE(Engine->Initialized);
        EXPECT_FALSE(Engine->Settings.Windowed);
        EXPECT_EQ(Engine->Settings.Mode, best);
        for (const vxtest::MessageBoxRecord& box : vxtest::MessageBoxes())
            EXPECT_NE(box.text, "Sorry, can't initialize");
        Passes(3);
        EXPECT_TRUE(SpritesShowWhite());
        // The device brought up so late is the program's as any other: F11 saves what it shows.
        std::filesystem::remove("screenshot.bmp");
        vxtest::PressKey(MainWnd, VK_F11);
        Passes(1);
        EXPECT_TRUE(std::filesystem::exists("screenshot.bmp"));
        StopVellux();
        // The store now holds what the device offers: the next start reads it and needs no probe.
        vxtest::ClearMessageBoxes();
        const std::string stored = ReadWhole(vxtest::RegistryFilePath());
        EXPECT_EQ(stored.find("hex(1):"), std::string::npos) << "the list is binary again";
        ASSERT_TRUE(StartVellux());
        EXPECT_TRUE(Engine->ModesFromStore);
        EXPECT_EQ(Engine->Settings.Mode, best);
        EXPECT_TRUE(vxtest::MessageBoxes().empty());
        EXPECT_EQ(ReadWhole(vxtest::RegistryFilePath()), stored);
        StopVellux();
        RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
    }
}

// The fresh probe's best mode fails too: the program starts windowed. A sound stored list whose
// modes all fail, then, and a window that fails as well: only then "Sorry, can't initialize".
TEST_F(Demo, AfterTheFreshProbeTheStartFallsBackToAWindow) {
    ASSERT_TRUE(StartVellux()); // a first run stores the device's list
    StopVellux();
    vxtest::InjectFault("SetDisplayMode", DDERR_INVALIDMODE);
    ASSERT_TRUE(StartVellux());
    EXPECT_TRUE(Engine->Initialized);
    EXPECT_TRUE(Engine->Settings.Windowed);
    EXPECT_EQ(ModeText, "Windowed");
    Passes(3);
    EXPECT_TRUE(SpritesShowWhite());
    StopVellux();
    vxtest::ClearFaults();
    // Nothing at all comes up: the user is told, after one fresh probe.
    vxtest::ClearMessageBoxes();
    vxtest::InjectFault("CreateSurface", DDERR_OUTOFMEMORY);
    EXPECT_EQ(RunVellux(), 1);
    bool told = false;
    for (const vxtest::MessageBoxRecord& box : vxtest::MessageBoxes())
        told = told || box.text == "Sorry, can't initialize";
    EXPECT_TRUE(told);
    vxtest::ClearFaults();
}

TEST_F(Demo, FailedModeSwitchDrawsNothingUntilTheNextOneWorks) {
    ASSERT_TRUE(StartVellux());
    Passes(3);
    // The error log cannot be written either: a folder stands in its place.
    std::filesystem::create_directory("errorlog.txt");
    vxtest::ClearMessageBoxes();
    vxtest::InjectFault("CreateSurface", DDERR_OUTOFMEMORY);
    vxtest::PressKey(MainWnd, '1');
    Passes(2);
    EXPECT_FALSE(Engine->Initialized);
    ASSERT_FALSE(vxtest::MessageBoxes().empty()); // the failure was still shown
    EXPECT_EQ(vxtest::MessageBoxes().front().caption, "Error");
    EXPECT_TRUE(std::filesystem::is_directory("errorlog.txt"));
    vxtest::ClearFaults();
    vxtest::RecordCalls(true);
    Passes(5);
    EXPECT_EQ(CountCalls("BeginScene"), 0);
    EXPECT_FALSE(Quitting);
    vxtest::PressKey(MainWnd, '2');
    Passes(4);
    EXPECT_TRUE(Engine->Initialized);
    EXPECT_EQ(Engine->Settings.Mode.Width, 800);
    EXPECT_GT(CountCalls("BeginScene"), 0);
    EXPECT_TRUE(SpritesShowWhite());
    std::filesystem::remove_all("errorlog.txt");
}

TEST_F(Demo, FullscreenRecoversAfterDeactivation) {
    ASSERT_TRUE(StartVellux());
    Passes(3);
    ASSERT_FALSE(Engine->Settings.Windowed);
    vxtest::SetWindowActive(MainWnd, false);
    Passes(5);
    EXPECT_FALSE(AppActive);
    vxtest::SetWindowActive(MainWnd, true);
    Passes(6);
    EXPECT_TRUE(AppActive);
    EXPECT_EQ(Engine->FrameState, prOk);
    EXPECT_TRUE(SpritesShowWhite());
}

// While the window is inactive each pass sleeps 100 ms and moves nothing; coming back restarts the
// timer, so the sprites do not jump by the time spent away.
TEST_F(Demo, AwayTheLoopSleepsAndBackTheSpritesDoNotJump) {
    constexpr int64_t TicksPerMs = vxtest::CounterTicksPerSecond / 1000;
    vxtest::UseTestClock(true); // moved only by the sleeps: frames themselves take no time
    ASSERT_TRUE(StartVellux());
    vxtest::PressKey(MainWnd, VK_SPACE); // windowed: going away loses no surface
    Passes(3);
    ASSERT_TRUE(Engine->Settings.Windowed);
    const auto drain = [] {
        MSG msg;
        for (int guard = 0; guard < 100 && PeekMessageA(&msg, MainWnd, 0, 0, PM_NOREMOVE); ++guard)
            MainLoopPass();
    };
    vxtest::SetWindowActive(MainWnd, false);
    drain();
    ASSERT_FALSE(AppActive);
    const TSceneSprite before[2] = {Sprites[0], Sprites[1]};
    const auto same = [&before] {
        for (int i = 0; i < 2; ++i)
            if (std::memcmp(&Sprites[i], &before[i], sizeof(TSceneSprite)) != 0) return false;
        return true;
    };
    LARGE_INTEGER t0{}, t1{};
    QueryPerformanceCounter(&t0);
    vxtest::RecordCalls(true);
    for (int i = 0; i < 10; ++i)
        MainLoopPass();
    QueryPerformanceCounter(&t1);
    EXPECT_EQ(t1.QuadPart - t0.QuadPart, 10 * 100 * TicksPerMs);
    EXPECT_EQ(CountCalls("BeginScene"), 0);
    EXPECT_TRUE(same());
    vxtest::SetWindowActive(MainWnd, true);
    drain();
    ASSERT_TRUE(AppActive);
    for (int i = 0; i < 3; ++i)
        MainLoopPass();
    EXPECT_GT(CountCalls("BeginScene"), 0);
    EXPECT_TRUE(same()) << "sprite 0 moved from (" << before[0].X << ", " << before[0].Y << ") to ("
                        << Sprites[0].X << ", " << Sprites[0].Y << ")";
}

// The demo's own pass, with its scene, its two texts and the frame rate, allocates nothing, in
// fullscreen and in a window.
TEST_F(Demo, APassOfTheLoopAllocatesNothing) {
    ASSERT_TRUE(StartVellux());
    for (bool windowed : {false, true}) {
        SCOPED_TRACE(windowed ? "windowed" : "fullscreen");
        if (windowed) vxtest::PressKey(MainWnd, VK_SPACE);
        Passes(5);
        ASSERT_EQ(Engine->Settings.Windowed, windowed);
        vxt::g_news = 0;
        vxt::g_countingNews = true;
        for (int i = 0; i < 200; ++i)
            MainLoopPass();
        vxt::g_countingNews = false;
        EXPECT_EQ(vxt::g_news.load(), 0);
        EXPECT_EQ(Engine->FrameState, prOk);
    }
}

TEST_F(Demo, ReinitialisedDeviceGetsANewSpriteSurface) {
    ASSERT_TRUE(StartVellux());
    vxtest::PressKey(MainWnd, VK_SPACE);
    Passes(3);
    IDirectDrawSurface7* before = SpriteSurface.Get();
    vxtest::ChangeDesktopMode(1024, 768, 16);
    Passes(6);
    EXPECT_NE(SpriteSurface.Get(), before);
    EXPECT_EQ(Engine->FrameState, prOk);
    EXPECT_TRUE(SpritesShowWhite());
}

} // namespace
