// The SDL2 host under a real X server: a window opens, keys typed into it with xdotool arrive as
// WM_KEYDOWN/WM_KEYUP with the Windows virtual-key codes, focus changes reach WM_ACTIVATE, and the
// present paths run against real SDL windows. Run under xvfb-run (see extra.cmake).
#include "platform/testing/Testing.h"
#include "platform/win32/WindowSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<MSG> g_keys;
std::vector<std::pair<HWND, WORD>> g_activations;
std::vector<LPARAM> g_sizes;

LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP) {
        MSG m{};
        m.hwnd = wnd;
        m.message = msg;
        m.wParam = wParam;
        m.lParam = lParam;
        g_keys.push_back(m);
    }
    if (msg == WM_ACTIVATE)
        g_activations.push_back({wnd, LOWORD(wParam)});
    if (msg == WM_SIZE)
        g_sizes.push_back(lParam);
    return DefWindowProcA(wnd, msg, wParam, lParam);
}

// Pumps messages for up to `ms` milliseconds or until `done` says so.
template <class Done>
bool PumpUntil(int ms, Done done) {
    for (int t = 0; t < ms; t += 10) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        if (done())
            return true;
        Sleep(10);
    }
    return done();
}

class SdlHost : public ::testing::Test {
  protected:
    void SetUp() override {
        vxtest::Reset();
        ASSERT_TRUE(vxtest::UseHost(vxtest::HostKind::Sdl)) << "no X display for SDL";
        ASSERT_EQ(vxtest::CurrentHost(), vxtest::HostKind::Sdl);
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "DXF";
        ASSERT_NE(RegisterClassA(&wc), 0);
        wnd_ = CreateWindowExA(0, "DXF", "VelluxHostTest", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr,
                               nullptr, nullptr);
        ASSERT_NE(wnd_, nullptr);
        ShowWindow(wnd_, SW_SHOW);
        PumpUntil(200, [] { return false; });
        g_keys.clear();
    }
    void TearDown() override { vxtest::Reset(); }
    HWND wnd_ = nullptr;
};

TEST_F(SdlHost, KeysTypedIntoTheWindowArriveAsVirtualKeys) {
    struct Case {
        const char* xdotoolKey;
        UINT vk;
    };
    const Case cases[] = {{"s", 'S'}, {"Escape", VK_ESCAPE}, {"space", VK_SPACE}, {"1", '1'},
                          {"4", '4'}, {"F11", VK_F11},       {"F1", VK_F1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdotoolKey);
        g_keys.clear();
        const std::string cmd = std::string("timeout 10 xdotool search --sync --onlyvisible --name VelluxHostTest windowfocus "
                                            "--sync key ") + c.xdotoolKey + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        ASSERT_TRUE(PumpUntil(3000, [] {
            for (const MSG& m : g_keys)
                if (m.message == WM_KEYUP)
                    return true;
            return false;
        }));
        ASSERT_GE(g_keys.size(), 2u);
        EXPECT_EQ(g_keys.front().message, UINT(WM_KEYDOWN));
        EXPECT_EQ(g_keys.front().wParam, WPARAM(c.vk));
        EXPECT_EQ((g_keys.front().lParam >> 30) & 1, 0) << "a first press, not a repeat";
        EXPECT_EQ(g_keys.back().message, UINT(WM_KEYUP));
        EXPECT_EQ(g_keys.back().wParam, WPARAM(c.vk));
    }
}

TEST_F(SdlHost, AHeldKeyRepeatsWithTheRepeatBitSet) {
    ASSERT_EQ(std::system("timeout 10 xdotool search --sync --onlyvisible --name VelluxHostTest windowfocus --sync "
                          "keydown s sleep 1.2 keyup s"),
              0);
    ASSERT_TRUE(PumpUntil(3000, [] {
        for (const MSG& m : g_keys)
            if (m.message == WM_KEYUP)
                return true;
        return false;
    }));
    std::vector<MSG> downs;
    for (const MSG& m : g_keys)
        if (m.message == WM_KEYDOWN && m.wParam == 'S')
            downs.push_back(m);
    ASSERT_GE(downs.size(), 2u) << "the X server repeats a held key";
    EXPECT_EQ((downs[0].lParam >> 30) & 1, 0);
    for (size_t i = 1; i < downs.size(); ++i)
        EXPECT_EQ((downs[i].lParam >> 30) & 1, 1) << i;
}

TEST_F(SdlHost, FocusGivenByTheXServerActivatesTheWindow) {
    HWND other = CreateWindowExA(0, "DXF", "VelluxOther", WS_OVERLAPPEDWINDOW, 400, 300, 200, 150, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    ShowWindow(other, SW_SHOW);
    PumpUntil(200, [] { return false; });
    ASSERT_EQ(std::system("timeout 10 xdotool search --sync --onlyvisible --name VelluxOther windowfocus --sync"), 0);
    PumpUntil(1000, [&] { return GetForegroundWindow() == other; });
    g_activations.clear();
    ASSERT_EQ(std::system("timeout 10 xdotool search --sync --onlyvisible --name VelluxHostTest windowfocus --sync"),
              0);
    ASSERT_TRUE(PumpUntil(3000, [&] { return GetForegroundWindow() == wnd_; }));
    EXPECT_TRUE(vx::win::IsActiveWindow(wnd_));
    bool activated = false, deactivated = false;
    for (const auto& [w, state] : g_activations) {
        activated = activated || (w == wnd_ && state != WA_INACTIVE);
        deactivated = deactivated || (w == other && state == WA_INACTIVE);
    }
    EXPECT_TRUE(activated);
    EXPECT_TRUE(deactivated);
}

TEST_F(SdlHost, ASizeChangeFromOutsideArrivesAsTheClientSize) {
    g_sizes.clear();
    ASSERT_EQ(std::system("timeout 10 xdotool search --sync --onlyvisible --name VelluxHostTest windowsize --sync 500 350"),
              0);
    ASSERT_TRUE(PumpUntil(3000, [] { return !g_sizes.empty(); }));
    EXPECT_EQ(LOWORD(g_sizes.back()), 500);
    EXPECT_EQ(HIWORD(g_sizes.back()), 350);
    RECT rc{};
    GetClientRect(wnd_, &rc);
    EXPECT_EQ(rc.right, 500);
    EXPECT_EQ(rc.bottom, 350);
}

TEST_F(SdlHost, PresentingToRealWindowsKeepsWhatTheClientShows) {
    POINT origin{0, 0};
    ClientToScreen(wnd_, &origin);
    const vx::win::PixelView desk = vx::win::DesktopPixels();
    ASSERT_NE(desk.pixels, nullptr);
    ASSERT_EQ(desk.bpp, 32u);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            reinterpret_cast<uint32_t*>(desk.pixels + (origin.y + y) * desk.pitch)[origin.x + x] = 0x00208040;
    vx::win::DesktopChanged(RECT{origin.x, origin.y, origin.x + 10, origin.y + 10});
    std::vector<uint32_t> px;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(vxtest::CaptureClient(wnd_, px, w, h));
    EXPECT_EQ(px[0], 0x00208040u);

    ASSERT_TRUE(vx::win::BeginFullscreen(wnd_));
    std::vector<uint32_t> image(64 * 48, 0x00FF8000);
    vx::win::PresentFullscreen(wnd_, vx::win::PixelView{reinterpret_cast<uint8_t*>(image.data()), 64 * 4, 64, 48, 32});
    ASSERT_TRUE(vxtest::CaptureClient(wnd_, px, w, h));
    EXPECT_EQ(px[(h / 2) * w + w / 2], 0x00FF8000u);
    vx::win::EndFullscreen(wnd_);
    EXPECT_FALSE(vx::win::IsFullscreen(wnd_));
    EXPECT_TRUE(vx::win::WaitVerticalBlank()) << "SDL paces a vertical blank";
}

} // namespace
