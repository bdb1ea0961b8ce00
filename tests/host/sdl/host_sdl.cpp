// The SDL2 host under a real X server: a window opens, keys typed into it with xdotool arrive as
// WM_KEYDOWN/WM_KEYUP with the Windows virtual-key codes, focus changes reach WM_ACTIVATE, and the
// present paths run against real SDL windows: a windowed present goes straight into the one
// window that shows it, and the desktop image (what Lock of the primary reads) still gets it, at
// 32 and 16 bits, across overlapping windows and a window that moves away. Run under xvfb-run
// (see extra.cmake). SDL's calls stay on the thread that started it, and the pixels reach the X
// server.
#include "dx/DX_ComRef.h"
#include "platform/DirectX7.h"
#include "platform/testing/Testing.h"
#include "platform/win32/WindowSystem.h"
#include "tests/ddraw/DDrawTestUtil.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// operator new is counted while a frame loop runs (see PresentsAllocateNothing).
#include "tests/CountedNew.h"

namespace {

// Sends input, resizes and focus changes to real windows from outside with xdotool, then checks
// the messages that come back, and draws frames and compares pixels. Proc appends what it receives
// to three shared vectors, which fill only while PumpUntil or a PeekMessageA loop dispatches. A
// test therefore clears the vector it reads, acts, pumps, then looks. SdlHost supplies the host
// and a visible window; WindowedPresent adds the DirectDraw objects, which have to be released
// before the host is reset.
std::vector<MSG> g_keys;
std::vector<std::pair<HWND, WORD>> g_activations;
std::vector<LPARAM> g_sizes;

// Records first and then still hands the message to DefWindowProcA, so default handling goes on as
// in an ordinary program. Tests see the messages in the order of arrival.
LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP) {
        MSG m{};
        m.hwnd = wnd;
        m.message = msg;
        m.wParam = wParam;
        m.lParam = lParam;
        g_keys.push_back(m);
    }
    // The low word of wParam is the activation state (WA_INACTIVE, WA_ACTIVE or WA_CLICKACTIVE);
    // the high word tells whether the window is minimised and is dropped.
    if (msg == WM_ACTIVATE)
        g_activations.push_back({wnd, LOWORD(wParam)});
    if (msg == WM_SIZE)
        g_sizes.push_back(lParam);
    return DefWindowProcA(wnd, msg, wParam, lParam);
}

// Pumps messages for up to `ms` milliseconds or until `done` says so.
template <class Done>
bool PumpUntil(int ms, Done done) {
    // Time is counted in sleeps of 10 ms, not by a clock: 3000 means at most 300 rounds, and the
    // real wait is somewhat longer. The condition is tested after the queue is drained, so it sees
    // all messages of that round.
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
    // Asked once more after the last sleep; with `ms` at 0 this is the only test and nothing is
    // pumped.
    return done();
}

class SdlHost : public ::testing::Test {
  protected:
    void SetUp() override {
        vxtest::Reset();
        std::string why;
        ASSERT_TRUE(vxtest::UseHost("sdl", &why)) << why;
        ASSERT_EQ(vxtest::CurrentHost(), "sdl");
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
    // Virtual-key codes of letters and digits equal the ASCII codes of the capitals and digits, so
    // typing a lower-case "s" has to give 'S' (0x53), not 's'.
    const Case cases[] = {{"s", 'S'}, {"Escape", VK_ESCAPE}, {"space", VK_SPACE}, {"1", '1'},
                          {"4", '4'}, {"F11", VK_F11},       {"F1", VK_F1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdotoolKey);
        g_keys.clear();
        // The call blocks, so nothing is pumped until xdotool has finished. `--sync` waits for the
        // window and for its focus, and `timeout` turns an endless wait into a non-zero exit that
        // the assertion reports.
        const std::string cmd = std::string("timeout 10 xdotool search --sync --onlyvisible --name VelluxHostTest windowfocus "
                                            "--sync key ") + c.xdotoolKey + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        // The key's release is the last message expected, so waiting for it ensures that the press
        // has been recorded too.
        ASSERT_TRUE(PumpUntil(3000, [] {
            for (const MSG& m : g_keys)
                if (m.message == WM_KEYUP)
                    return true;
            return false;
        }));
        ASSERT_GE(g_keys.size(), 2u);
        EXPECT_EQ(g_keys.front().message, UINT(WM_KEYDOWN));
        EXPECT_EQ(g_keys.front().wParam, WPARAM(c.vk));
        // Bit 30 of lParam is the key's previous state: 0 if it was up before this message, 1 if
        // it was already down.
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
    // Only presses of the held key count; the release that ended the wait is left out. With three
    // presses the bits have to read 0, 1, 1.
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
    // The result is not checked here: if the other window never became active, it has nothing to
    // lose and the `deactivated` check below fails.
    PumpUntil(1000, [&] { return GetForegroundWindow() == other; });
    // Cleared once the other window has had its turn, so that the list holds the switch back and
    // not the activations from creating and showing the windows.
    g_activations.clear();
    ASSERT_EQ(std::system("timeout 10 xdotool search --sync --onlyvisible --name VelluxHostTest windowfocus --sync"),
              0);
    ASSERT_TRUE(PumpUntil(3000, [&] { return GetForegroundWindow() == wnd_; }));
    EXPECT_TRUE(vx::win::IsActiveWindow(wnd_));
    bool activated = false, deactivated = false;
    for (const auto& [w, state] : g_activations) {
        // Any state but WA_INACTIVE counts as active, whether the window was activated by a click
        // or otherwise. The order of the two messages is not checked.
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
    // WM_SIZE packs the client width in the low word and the height in the high word. The last
    // message is read, since a resize may be reported in more than one step.
    EXPECT_EQ(LOWORD(g_sizes.back()), 500);
    EXPECT_EQ(HIWORD(g_sizes.back()), 350);
    RECT rc{};
    GetClientRect(wnd_, &rc);
    EXPECT_EQ(rc.right, 500);
    EXPECT_EQ(rc.bottom, 350);
}

TEST_F(SdlHost, PresentingToRealWindowsKeepsWhatTheClientShows) {
    // The desktop image is addressed in screen coordinates, so the client's corner is translated
    // first.
    POINT origin{0, 0};
    ClientToScreen(wnd_, &origin);
    const vx::raster::View desk = vx::win::DesktopPixels();
    ASSERT_NE(desk.pixels, nullptr);
    ASSERT_EQ(desk.Bpp(), 32u);
    // The pitch is in bytes, so the row offset is added to the byte pointer before the cast; the
    // column is then counted in 32-bit pixels, which is why the depth is asserted above.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            reinterpret_cast<uint32_t*>(desk.pixels + (origin.y + y) * desk.pitch)[origin.x + x] = 0x00208040;
    // The pixels were written straight into memory, so the changed area has to be announced. Right
    // and bottom are exclusive: 10 by 10 pixels.
    vx::win::DesktopChanged(RECT{origin.x, origin.y, origin.x + 10, origin.y + 10});
    std::vector<uint32_t> px;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(vxtest::CaptureClient(wnd_, px, w, h));
    EXPECT_EQ(px[0], 0x00208040u);

    ASSERT_TRUE(vx::win::BeginFullscreen(wnd_));
    // One colour throughout, so the pixel at the window's centre must have it however the 64 x 48
    // image is scaled, and borders at the edges would not matter.
    std::vector<uint32_t> image(64 * 48, 0x00FF8000);
    vx::win::PresentFullscreen(wnd_, vx::raster::View{reinterpret_cast<uint8_t*>(image.data()), 64 * 4, 64, 48, vx::raster::DisplayLayout(32)});
    ASSERT_TRUE(vxtest::CaptureClient(wnd_, px, w, h));
    EXPECT_EQ(px[(h / 2) * w + w / 2], 0x00FF8000u);
    vx::win::EndFullscreen(wnd_);
    EXPECT_FALSE(vx::win::IsFullscreen(wnd_));
    EXPECT_TRUE(vx::win::WaitVerticalBlank()) << "SDL paces a vertical blank";
}

// A windowed DirectDraw program on the SDL host: a primary with a clipper on the test's window and
// a back buffer of the client's size holding a pattern.
class WindowedPresent : public SdlHost {
  protected:
    void Open(DWORD bpp) {
        // The mode is changed before DirectDraw is opened, because the primary surface takes its
        // size and format from the desktop.
        if (bpp == 16) {
            vxtest::ChangeDesktopMode(uint32_t(GetSystemMetrics(SM_CXSCREEN)), uint32_t(GetSystemMetrics(SM_CYSCREEN)),
                                      16);
            RefreshShown();
        }
        ASSERT_EQ(DirectDrawCreateEx(nullptr, dd_.PutVoid(), IID_IDirectDraw7, nullptr), DD_OK);
        ASSERT_EQ(dd_->SetCooperativeLevel(wnd_, DDSCL_NORMAL), DD_OK);
        DDSURFACEDESC2 d = ddt::Desc();
        d.dwFlags = DDSD_CAPS;
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        ASSERT_EQ(dd_->CreateSurface(&d, primary_.Put(), nullptr), DD_OK);
        ASSERT_EQ(dd_->CreateClipper(0, clipper_.Put(), nullptr), DD_OK);
        ASSERT_EQ(clipper_->SetHWnd(0, wnd_), DD_OK);
        ASSERT_EQ(primary_->SetClipper(clipper_.Get()), DD_OK);
        // The back buffer gets exactly the client's size, so Present copies pixel for pixel
        // without stretching.
        GetClientRect(wnd_, &client_);
        ASSERT_EQ(ddt::CreatePlain(dd_.Get(), DWORD(client_.right), DWORD(client_.bottom), nullptr, back_), DD_OK);
        pattern_.resize(size_t(client_.right) * size_t(client_.bottom));
        // The multipliers are odd, so neighbouring pixels differ and an image shifted by a row or
        // column cannot pass. At 16 bits, pixels 0, 1 and 2 become 0, 40503 and 15470 (81006 -
        // 65536).
        for (size_t i = 0; i < pattern_.size(); ++i)
            pattern_[i] = bpp == 16 ? uint32_t(i * 40503u) & 0xFFFF : (uint32_t(i) * 2654435761u) & 0x00FFFFFF;
        ASSERT_TRUE(ddt::WritePixels(back_.Get(), pattern_));
        bpp_ = bpp;
    }
    // What a raw pixel of the back buffer looks like in a window.
    uint32_t Shown(uint32_t raw) const {
        if (bpp_ == 32)
            return raw & 0x00FFFFFF;
        // Splits 5-6-5 bits and widens each channel by repeating its top bits, so that full stays
        // full. 0x8410 is 16, 32, 16 and becomes 132, 130, 132, or 0x848284. Red is not masked, so
        // `raw` must fit in 16 bits.
        const uint32_t r = raw >> 11, g = (raw >> 5) & 63, b = raw & 31;
        return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
    }
    // Computed anew on each call because a test moves the window; the size stays the one read in
    // Open.
    RECT ScreenClient() const {
        POINT o{0, 0};
        ClientToScreen(wnd_, &o);
        return RECT{o.x, o.y, o.x + client_.right, o.y + client_.bottom};
    }
    // The destination is in screen coordinates because the primary covers the whole desktop. The
    // null source rectangle means the entire back buffer.
    void Present() {
        RECT to = ScreenClient();
        ASSERT_EQ(primary_->Blt(&to, back_.Get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
    }
    // The desktop as the primary's Lock reads it, at screen rectangle r.
    std::vector<uint32_t> Desktop(const RECT& r) {
        // Reads the whole primary, as raw pixels in its own depth and rows of the screen's width,
        // then cuts out `r`, which must lie within the screen. If the read fails, each pixel
        // becomes 0xBAD, so the comparison fails rather than indexing an empty vector.
        const std::vector<uint32_t> all = ddt::ReadPixels(primary_.Get());
        std::vector<uint32_t> out;
        const LONG width = GetSystemMetrics(SM_CXSCREEN);
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x)
                out.push_back(all.empty() ? 0xBADu : all[size_t(y) * size_t(width) + size_t(x)]);
        return out;
    }
    void RefreshShown() { PumpUntil(50, [] { return false; }); }
    // Surfaces and clipper are let go before the DirectDraw object, and all of them before the
    // base class resets the window system they draw on.
    void TearDown() override {
        back_.Clear();
        clipper_.Clear();
        primary_.Clear();
        dd_.Clear();
        SdlHost::TearDown();
    }
    TComRef<IDirectDraw7> dd_;
    TComRef<IDirectDrawSurface7> primary_, back_;
    TComRef<IDirectDrawClipper> clipper_;
    RECT client_{};
    std::vector<uint32_t> pattern_;
    DWORD bpp_ = 32;
};

TEST_F(WindowedPresent, ReachesTheWindowAndTheDesktopAtBothDepths) {
    for (DWORD bpp : {32u, 16u}) {
        SCOPED_TRACE(bpp);
        // The second depth starts from a new window and empty references, since Open fills the
        // members again. These are the overrides of this class, so the DirectDraw objects go as
        // well.
        if (bpp == 16) {
            TearDown();
            SetUp();
        }
        Open(bpp);
        for (int frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE(frame);
            // Frame 1 flips bits in every pixel, so a window still showing frame 0 would fail. The
            // masks stay within 16 and 24 bits, which keeps the raw comparison with the desktop
            // exact. Frame 2 presents the same pixels again.
            if (frame == 1) { // the next frame differs
                for (uint32_t& p : pattern_)
                    p ^= bpp == 16 ? 0x5555u : 0x00A5A5A5u;
                ASSERT_TRUE(ddt::WritePixels(back_.Get(), pattern_));
            }
            Present();
            std::vector<uint32_t> px;
            uint32_t w = 0, h = 0;
            ASSERT_TRUE(vxtest::CaptureClient(wnd_, px, w, h));
            ASSERT_EQ(px.size(), pattern_.size());
            for (size_t i = 0; i < px.size(); ++i)
                ASSERT_EQ(px[i], Shown(pattern_[i])) << "pixel " << i;
            if (frame == 2)
                break; // the last frame is read from the desktop by the check below only
            // Compared raw, without Shown: the desktop keeps the display's own format, while a
            // capture of the window holds 8-bit channels.
            const std::vector<uint32_t> desk = Desktop(ScreenClient());
            ASSERT_EQ(desk, pattern_) << "the primary's Lock reads what was presented, exactly";
        }
        // A window that moves away leaves the last frame on the desktop where it was shown.
        const RECT before = ScreenClient();
        // The old rectangle is taken before the move, as ScreenClient would give the new place
        // afterwards. SWP_NOSIZE makes the two zero sizes irrelevant.
        ASSERT_TRUE(SetWindowPos(wnd_, nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
        ASSERT_EQ(Desktop(before), pattern_);
    }
}

// Where windows overlap, the present goes through the desktop image: each shows its part.
TEST_F(WindowedPresent, OverlappingWindowsBothShowTheirPart) {
    Open(32);
    const RECT mine = ScreenClient();
    // A popup without a frame has its client area at exactly the given position, so its pixel (0,
    // 0) lies over pixel (100, 50) of the first window's client.
    HWND other = CreateWindowExA(0, "DXF", "VelluxOther", WS_POPUP | WS_VISIBLE, mine.left + 100, mine.top + 50, 200,
                                 150, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    RefreshShown();
    Present();
    std::vector<uint32_t> px;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(vxtest::CaptureClient(other, px, w, h));
    ASSERT_EQ(w, 200u);
    const LONG cw = client_.right;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Shifts the other window's pixel into the first one's client: (5, 2) is looked up at
            // (105, 52). Where the popup reaches past that client, nothing was presented and 0 is
            // expected.
            const LONG bx = LONG(x) + 100, by = LONG(y) + 50;
            const uint32_t want = bx < cw && by < client_.bottom ? Shown(pattern_[size_t(by) * size_t(cw) + size_t(bx)]) : 0;
            ASSERT_EQ(px[size_t(y) * w + x], want) << x << "," << y;
        }
    // The first window is expected to hold the full pattern, including the part that lies under
    // the popup.
    ASSERT_TRUE(vxtest::CaptureClient(wnd_, px, w, h));
    for (size_t i = 0; i < px.size(); ++i)
        ASSERT_EQ(px[i], Shown(pattern_[i])) << "pixel " << i;
    DestroyWindow(other);
}

// Once a window shows frames, presenting more allocates nothing on this host either: windowed
// presents straight into the window, and fullscreen images with and without scaling.
TEST_F(WindowedPresent, PresentsAllocateNothing) {
    Open(32);
    // Buffers may be set up during the first frames, so these run before counting starts.
    for (int i = 0; i < 3; ++i)
        Present();
    vxt::g_news = 0;
    vxt::g_countingNews = true;
    for (int i = 0; i < 50; ++i) {
        Present();
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
    }
    // Counting stops before the check, so that allocations by the test framework are not included.
    vxt::g_countingNews = false;
    EXPECT_EQ(vxt::g_news.load(), 0) << "windowed";

    ASSERT_TRUE(vx::win::BeginFullscreen(wnd_));
    std::vector<uint16_t> small(320 * 240, 0x07E0);
    const LONG dw = GetSystemMetrics(SM_CXSCREEN), dh = GetSystemMetrics(SM_CYSCREEN);
    std::vector<uint32_t> full(size_t(dw) * size_t(dh), 0x00123456);
    // Both views only point into the vectors, which must outlive the presents. The pitch is in
    // bytes: 320 pixels of 2 bytes make 640.
    const vx::raster::View scaled{reinterpret_cast<uint8_t*>(small.data()), 640, 320, 240, vx::raster::DisplayLayout(16)};
    const vx::raster::View exact{reinterpret_cast<uint8_t*>(full.data()), int32_t(dw * 4), uint32_t(dw),
                                   uint32_t(dh), vx::raster::DisplayLayout(32)};
    // Warms up both paths: frames 0 and 2 have the screen's size, 1 and 3 need scaling. The
    // counted loop alternates in the same way, so a buffer rebuilt at each switch would show up as
    // well.
    for (int i = 0; i < 4; ++i)
        vx::win::PresentFullscreen(wnd_, (i & 1) ? scaled : exact);
    vxt::g_news = 0;
    vxt::g_countingNews = true;
    for (int i = 0; i < 50; ++i) {
        vx::win::PresentFullscreen(wnd_, (i & 1) ? scaled : exact);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
    }
    vxt::g_countingNews = false;
    EXPECT_EQ(vxt::g_news.load(), 0) << "fullscreen";
    std::vector<uint32_t> px;
    uint32_t w = 0, h = 0;
    // The counted loop ended on frame 49, a scaled one, so an image of the exact size is presented
    // once more to have a known colour at the centre.
    vx::win::PresentFullscreen(wnd_, exact);
    ASSERT_TRUE(vxtest::CaptureClient(wnd_, px, w, h));
    EXPECT_EQ(px[(h / 2) * w + w / 2], 0x00123456u) << "the frames did reach the window";
    vx::win::EndFullscreen(wnd_);
}

} // namespace

namespace {

size_t ThreadCount() {
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// The pixels of screen rectangle r that the X server shows (on a connection of the test's own)
// and differ from `want` (the client's rows), 0 when they all match; waits up to `ms` for them
// (the host shows a frame without waiting for the server).
size_t ShownDiffer(Display* x, const RECT& r, const std::vector<uint32_t>& want, int ms) {
    size_t wrong = 0;
    for (int t = 0;; t += 10) {
        XImage* img = XGetImage(x, DefaultRootWindow(x), r.left, r.top, unsigned(r.right - r.left),
                                unsigned(r.bottom - r.top), AllPlanes, ZPixmap);
        if (!img)
            return want.size();
        wrong = 0;
        for (LONG y = 0; y < r.bottom - r.top; ++y)
            for (LONG xx = 0; xx < r.right - r.left; ++xx)
                wrong += (XGetPixel(img, xx, y) & 0xFFFFFFu) != want[size_t(y) * size_t(r.right - r.left) + size_t(xx)];
        XDestroyImage(img);
        if (wrong == 0 || t >= ms)
            return wrong;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool TexturePath() {
    const char* path = std::getenv("VX_SDL_PRESENT");
    return path && std::strcmp(path, "texture") == 0;
}

} // namespace

// SDL's video runs only on the thread that started it: the host makes no thread of its own to show
// frames, and what is shown reaches the X server.
TEST_F(WindowedPresent, ShowsOnTheCallingThreadOnly) {
    if (TexturePath())
        GTEST_SKIP() << "OpenGL (Mesa) makes threads of its own";
    TearDown();
    const size_t before = ThreadCount(); // the headless host: no SDL running
    SetUp();
    Open(32);
    for (int i = 0; i < 20; ++i)
        Present();
    EXPECT_EQ(ThreadCount(), before) << "threads beside the caller's while SDL shows frames";

    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(ShownDiffer(x, ScreenClient(), pattern_, 2000), 0u)
        << "pixels the X server shows differ from the last present";
    XCloseDisplay(x);
}

// A show does not wait for the X server to read the frame, but the next present does before it
// writes the frame again: with the server held by another client, the frame after next waits
// until the server is let go, and the window then shows the last present whole.
TEST_F(WindowedPresent, ANewFrameWaitsUntilTheServerHasReadTheLast) {
    if (TexturePath())
        GTEST_SKIP() << "a texture is our own memory: the server never reads it";
    Open(32);
    Present();
    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(ShownDiffer(x, ScreenClient(), pattern_, 2000), 0u);
    using clock = std::chrono::steady_clock;
    XGrabServer(x);
    XSync(x, False);
    std::atomic<clock::rep> released{0};
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        released = clock::now().time_since_epoch().count();
        XUngrabServer(x);
        XFlush(x);
    });
    for (int frame = 0; frame < 2; ++frame) {
        for (uint32_t& p : pattern_)
            p ^= 0x00A5A5A5u + uint32_t(frame);
        ASSERT_TRUE(ddt::WritePixels(back_.Get(), pattern_));
        Present();
    }
    const clock::rep returned = clock::now().time_since_epoch().count();
    release.join();
    EXPECT_GE(returned, released.load()) << "the second frame was written while the server had yet to read the first";
    EXPECT_EQ(ShownDiffer(x, ScreenClient(), pattern_, 2000), 0u);
    XCloseDisplay(x);
}

// Presents of only what changed through real SDL windows (every present written into the window's
// frame at once, a flip scaled onto the screen): the same captures as whole presents, over the
// randomized run of the DirectDraw tests.
#include "tests/ddraw/controls/RandomPresents.h"

namespace {

TEST(SdlPartialPresents, EveryCapturedFrameEqualsTheWholePresentsFrame) {
    for (uint32_t seed : {12u, 13u}) {
        const std::string failure = randompresents::Compare(seed, 500, "sdl");
        EXPECT_TRUE(failure.empty()) << failure;
    }
}

} // namespace
