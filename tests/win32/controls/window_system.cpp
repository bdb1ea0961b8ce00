// The window system on the headless host: its desktop, user actions through the test controls,
// what listeners and window procedures are told, message boxes, sleeping, and what windows show
// of the desktop image and of fullscreen images.
#include "platform/testing/Testing.h"
#include "platform/win32/WindowSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

namespace {

// Drives the window system through plain Win32 calls and the vxtest controls, then checks the
// messages, listener calls and pixels that result. Each test runs on a fixture whose Start resets
// the host, registers the one window class and attaches a listener. What reaches the window
// procedure is kept in the global g_seen and what the listener hears in log_, while posted
// messages wait in the queue until a test drains or dispatches them. Several tests empty these
// logs just before the action they check, so that creating and showing windows doesn't count. The
// picture tests write desktop pixels or present a fullscreen image and compare what CaptureClient
// returns.
struct Seen {
    HWND wnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
// Global because a window procedure is a plain function with no pointer to the fixture. Start
// empties it, so entries don't carry over from one test to the next.
std::vector<Seen> g_seen;

// Records before it passes the message on. A message that DefWindowProcA answers by sending
// others, as WM_CLOSE leads to WM_DESTROY, therefore stands in g_seen ahead of those it causes.
LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    g_seen.push_back(Seen{wnd, msg, wParam, lParam});
    return DefWindowProcA(wnd, msg, wParam, lParam);
}

// Filled through the listener's context pointer. The vectors keep the order of the calls, so a
// test can check that one window lost activation before another gained it.
struct ListenerLog {
    std::vector<std::pair<HWND, bool>> activation;
    std::vector<vx::win::DisplayMode> modes;
    std::vector<HWND> destroyed;
};

class WindowSystem : public ::testing::Test {
  protected:
    void SetUp() override { Start(vxtest::MachineProfile{}); }
    void TearDown() override {
        // The listener holds the address of log_, a member of this fixture object, so it has to be
        // detached before the object is destroyed.
        vx::win::RemoveListener(&log_);
        vxtest::Reset();
    }
    // Builds a fresh host for the given profile. SetUp has already called it with the default
    // profile, so a test that calls it again starts over: windows made before that are gone.
    void Start(const vxtest::MachineProfile& profile) {
        // On a second call the listener from the first is still attached with the same context;
        // without this line each event could be logged twice.
        vx::win::RemoveListener(&log_);
        vxtest::Reset(profile);
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "DXF";
        // On failure ASSERT_NE returns from this function, which is why Start must return void.
        // When that happens inside SetUp, gtest doesn't run the test body.
        ASSERT_NE(RegisterClassA(&wc), 0);
        vx::win::Listener l;
        // The callbacks capture nothing and get back to the log through context, which arrives as
        // their first argument.
        l.context = &log_;
        l.activationChanged = [](void* c, HWND w, bool a) { static_cast<ListenerLog*>(c)->activation.push_back({w, a}); };
        l.desktopModeChanged = [](void* c, const vx::win::DisplayMode& m) { static_cast<ListenerLog*>(c)->modes.push_back(m); };
        l.windowDestroyed = [](void* c, HWND w) { static_cast<ListenerLog*>(c)->destroyed.push_back(w); };
        vx::win::AddListener(l);
        // Emptied last, so a test begins with clear logs whatever the reset and the registration
        // caused.
        log_ = ListenerLog{};
        g_seen.clear();
    }
    // Makes a top-level window; x, y, w and h describe the outer rectangle, frame included. With
    // show false the window stays hidden, as long as the style has no WS_VISIBLE. A failed
    // creation gives back null and skips ShowWindow.
    HWND Make(DWORD style, int x, int y, int w, int h, bool show = true) {
        HWND wnd = CreateWindowExA(0, "DXF", "D3D Vellux", style, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
        if (wnd && show)
            ShowWindow(wnd, SW_SHOW);
        return wnd;
    }
    // Returns copies in the order of arrival, so [0] is the earliest match and back() the latest.
    // Callers check the size before they index.
    std::vector<Seen> Of(HWND wnd, UINT msg) const {
        std::vector<Seen> out;
        for (const Seen& s : g_seen)
            if (s.wnd == wnd && s.msg == msg)
                out.push_back(s);
        return out;
    }
    // Takes the posted messages of one window off the queue without dispatching them, so they
    // don't reach Proc or g_seen. PeekMessageA doesn't wait, and the loop ends once nothing is
    // left for that window.
    static std::vector<MSG> Drain(HWND wnd) {
        std::vector<MSG> out;
        MSG m;
        while (PeekMessageA(&m, wnd, 0, 0, PM_REMOVE))
            out.push_back(m);
        return out;
    }
    ListenerLog log_;
};

TEST_F(WindowSystem, HeadlessDesktopFollowsTheProfile) {
    struct Case {
        uint32_t w, h, bpp;
        RECT work;
    };
    // The second and third work areas leave out 40 rows, at the bottom and at the top, so a work
    // area simply derived from the screen size would fail.
    const Case cases[] = {{1024, 768, 32, {0, 0, 1024, 768}}, {800, 600, 16, {0, 0, 800, 560}},
                          {1920, 1080, 32, {0, 40, 1920, 1080}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        vxtest::MachineProfile p;
        p.desktopWidth = c.w;
        p.desktopHeight = c.h;
        p.desktopBpp = c.bpp;
        p.workArea = c.work;
        Start(p);
        EXPECT_EQ(vxtest::CurrentHost(), "headless");
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), int(c.w));
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), int(c.h));
        HDC dc = GetDC(nullptr);
        EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), int(c.bpp));
        ReleaseDC(nullptr, dc);
        RECT work{};
        ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
        EXPECT_TRUE(EqualRect(&work, &c.work));
        const vx::raster::View desk = vx::win::DesktopPixels();
        EXPECT_EQ(desk.width, c.w);
        EXPECT_EQ(desk.height, c.h);
        EXPECT_EQ(desk.Bpp(), c.bpp);
        // Rows have no padding: 1024 pixels at 32 bits give 4096 bytes, 800 at 16 bits give 1600.
        EXPECT_EQ(desk.pitch, int32_t(c.w * c.bpp / 8));
        EXPECT_FALSE(vx::win::WaitVerticalBlank()) << "headless has no vertical blank";
    }
}

TEST_F(WindowSystem, ResetForgetsWindowsClassesQueueAndRecords) {
    HWND wnd = Make(WS_OVERLAPPEDWINDOW, 0, 0, 300, 200);
    PostMessageA(wnd, WM_USER, 0, 0);
    // This message and the quit request below are both left pending, so the PeekMessageA after the
    // reset would return one of them if either survived.
    PostQuitMessage(3);
    MessageBoxA(nullptr, "x", "y", MB_OK);
    vxtest::SetInstantSleep(true);
    vxtest::Reset();
    EXPECT_FALSE(IsWindow(wnd));
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(vxtest::MessageBoxes().empty());
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "DXF";
    // RegisterClassA returns 0 for a name that is already registered, so success here shows that
    // the earlier registration was dropped.
    EXPECT_NE(RegisterClassA(&wc), 0) << "the class is gone too";
    LARGE_INTEGER f{}, a{}, b{};
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&a);
    Sleep(30);
    QueryPerformanceCounter(&b);
    // The limit is 5 ms under the 30 ms asked for, which leaves room for timer granularity but is
    // far above a sleep that returns at once.
    EXPECT_GE(double(b.QuadPart - a.QuadPart) / double(f.QuadPart), 0.025) << "instant sleep is off again";
}

TEST_F(WindowSystem, MessageBoxesAreRecordedAndAnsweredAtOnce) {
    EXPECT_EQ(MessageBoxA(nullptr, "Sorry, can't initialize", "D3D Vellux", MB_OK | MB_ICONWARNING), IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "CreateSurface:: out of memory", "Error", MB_OK | MB_ICONHAND), IDOK);
    const std::vector<vxtest::MessageBoxRecord> want = {
        {"Sorry, can't initialize", "D3D Vellux", MB_OK | MB_ICONWARNING},
        {"CreateSurface:: out of memory", "Error", MB_OK | MB_ICONHAND},
    };
    // Compares text, caption and flags of each box, and also their number and order.
    EXPECT_EQ(vxtest::MessageBoxes(), want);
    vxtest::ClearMessageBoxes();
    EXPECT_TRUE(vxtest::MessageBoxes().empty());
}

TEST_F(WindowSystem, InstantSleepReturnsAtOnce) {
    vxtest::SetInstantSleep(true);
    LARGE_INTEGER f{}, a{}, b{};
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&a);
    for (int i = 0; i < 50; ++i)
        Sleep(100);
    QueryPerformanceCounter(&b);
    // Fifty sleeps of 100 ms would take 5 seconds in real time; half a second allows for a slow
    // machine and still tells the two apart.
    EXPECT_LT(double(b.QuadPart - a.QuadPart) / double(f.QuadPart), 0.5);
}

TEST_F(WindowSystem, ActivationAsTheUserCausesItReachesProceduresAndListeners) {
    HWND a = Make(WS_OVERLAPPEDWINDOW, 0, 0, 400, 300);
    ASSERT_TRUE(vx::win::IsActiveWindow(a)) << "showing activates";
    EXPECT_EQ(GetForegroundWindow(), a);
    // Showing the second window takes the activation away from the first without any test control
    // being used.
    HWND b = Make(WS_OVERLAPPEDWINDOW, 50, 50, 400, 300);
    EXPECT_FALSE(vx::win::IsActiveWindow(a));
    EXPECT_TRUE(vx::win::IsActiveWindow(b));

    g_seen.clear();
    log_ = ListenerLog{};
    vxtest::SetWindowActive(a, true);
    ASSERT_EQ(Of(b, WM_ACTIVATE).size(), 1u);
    EXPECT_EQ(LOWORD(Of(b, WM_ACTIVATE)[0].wParam), WA_INACTIVE);
    ASSERT_EQ(Of(a, WM_ACTIVATE).size(), 1u);
    // The control acts like a mouse click on the window, so the code is WA_CLICKACTIVE and not
    // WA_ACTIVE.
    EXPECT_EQ(LOWORD(Of(a, WM_ACTIVATE)[0].wParam), WA_CLICKACTIVE);
    // The window that loses activation is reported before the one that gains it. The extra
    // parentheses are needed because the preprocessor would otherwise split the macro argument at
    // the comma inside the template brackets.
    EXPECT_EQ((log_.activation), (std::vector<std::pair<HWND, bool>>{{b, false}, {a, true}}));

    // To another program: the window is told, the program loses the foreground.
    g_seen.clear();
    log_ = ListenerLog{};
    vxtest::SetWindowActive(a, false);
    ASSERT_EQ(Of(a, WM_ACTIVATE).size(), 1u);
    EXPECT_EQ(LOWORD(Of(a, WM_ACTIVATE)[0].wParam), WA_INACTIVE);
    ASSERT_EQ(Of(a, WM_ACTIVATEAPP).size(), 1u);
    EXPECT_EQ(Of(a, WM_ACTIVATEAPP)[0].wParam, WPARAM(FALSE));
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    EXPECT_EQ((log_.activation), (std::vector<std::pair<HWND, bool>>{{a, false}}));
    // The window is already inactive, so this second call changes nothing and the log must keep
    // its single entry.
    vxtest::SetWindowActive(a, false);
    EXPECT_EQ(log_.activation.size(), 1u) << "nothing more to tell";
}

TEST_F(WindowSystem, MinimiseAndRestore) {
    HWND wnd = Make(WS_OVERLAPPEDWINDOW, 10, 10, 500, 400);
    RECT before{};
    // Kept to compare with the size that WM_SIZE reports on restoring. A client rectangle starts
    // at 0,0, so right and bottom are its width and height.
    GetClientRect(wnd, &before);
    g_seen.clear();
    log_ = ListenerLog{};
    vxtest::Minimize(wnd);
    EXPECT_TRUE(IsIconic(wnd));
    ASSERT_EQ(Of(wnd, WM_SIZE).size(), 1u);
    EXPECT_EQ(Of(wnd, WM_SIZE)[0].wParam, WPARAM(SIZE_MINIMIZED));
    ASSERT_EQ(Of(wnd, WM_ACTIVATE).size(), 1u);
    // The low word of wParam holds the activation state and the high word the minimised state, so
    // the two are checked apart.
    EXPECT_EQ(LOWORD(Of(wnd, WM_ACTIVATE)[0].wParam), WA_INACTIVE);
    EXPECT_EQ(HIWORD(Of(wnd, WM_ACTIVATE)[0].wParam), 1) << "minimised flag";
    EXPECT_EQ((log_.activation), (std::vector<std::pair<HWND, bool>>{{wnd, false}}));
    // Starts with values other than zero, so that the check below can tell whether GetClientRect
    // really wrote the zero size of a minimised window.
    RECT rc{1, 1, 1, 1};
    GetClientRect(wnd, &rc);
    EXPECT_TRUE(IsRectEmpty(&rc));

    g_seen.clear();
    log_ = ListenerLog{};
    vxtest::Restore(wnd);
    EXPECT_FALSE(IsIconic(wnd));
    ASSERT_EQ(Of(wnd, WM_ACTIVATE).size(), 1u);
    EXPECT_NE(LOWORD(Of(wnd, WM_ACTIVATE)[0].wParam), WA_INACTIVE);
    ASSERT_EQ(Of(wnd, WM_SIZE).size(), 1u);
    EXPECT_EQ(Of(wnd, WM_SIZE)[0].wParam, WPARAM(SIZE_RESTORED));
    EXPECT_EQ(LOWORD(Of(wnd, WM_SIZE)[0].lParam), before.right);
    EXPECT_EQ(HIWORD(Of(wnd, WM_SIZE)[0].lParam), before.bottom);
    EXPECT_EQ((log_.activation), (std::vector<std::pair<HWND, bool>>{{wnd, true}}));
}

TEST_F(WindowSystem, KeysAndTheCloseButtonArePostedAndCloseEndsInDestroy) {
    HWND wnd = Make(WS_OVERLAPPEDWINDOW, 0, 0, 300, 200);
    vxtest::PressKey(wnd, 'S', 2);
    const std::vector<MSG> keys = Drain(wnd);
    // A count of 2 gives one first press, two repeats and one release: four messages.
    ASSERT_EQ(keys.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(keys[i].message, UINT(WM_KEYDOWN));
        EXPECT_EQ(keys[i].wParam, WPARAM('S'));
        EXPECT_EQ((keys[i].lParam >> 30) & 1, i == 0 ? 0 : 1) << "bit 30 marks repeats";
    }
    EXPECT_EQ(keys[3].message, UINT(WM_KEYUP));
    // Bit 31 is set when the key goes up. The cast to an unsigned type keeps the sign of LPARAM
    // out of the shift.
    EXPECT_EQ((uint32_t(keys[3].lParam) >> 31) & 1, 1u);

    g_seen.clear();
    vxtest::ClickClose(wnd);
    EXPECT_TRUE(Of(wnd, WM_CLOSE).empty()) << "posted, not sent";
    MSG m{};
    ASSERT_TRUE(PeekMessageA(&m, wnd, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_CLOSE));
    // Dispatching hands WM_CLOSE to Proc, and DefWindowProcA answers it by destroying the window.
    // That sends WM_DESTROY through Proc again and tells the listener, all before this call
    // returns.
    DispatchMessageA(&m);
    EXPECT_FALSE(IsWindow(wnd));
    EXPECT_EQ(Of(wnd, WM_DESTROY).size(), 1u);
    EXPECT_EQ(log_.destroyed, std::vector<HWND>{wnd});
    EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST_F(WindowSystem, DesktopModeChangeTellsListenersAndWindows) {
    HWND top = Make(WS_OVERLAPPEDWINDOW, 0, 0, 300, 200);
    // Not shown, yet it must get WM_DISPLAYCHANGE as well, because the message goes to top-level
    // windows whether they are visible or not.
    HWND hidden = Make(WS_POPUP, 0, 0, 100, 100, false);
    g_seen.clear();
    vxtest::ChangeDesktopMode(800, 600, 16);
    ASSERT_EQ(log_.modes.size(), 1u);
    EXPECT_EQ(log_.modes[0], (vx::win::DisplayMode{800, 600, 16}));
    EXPECT_EQ(vx::win::DesktopMode(), (vx::win::DisplayMode{800, 600, 16}));
    for (HWND w : {top, hidden}) {
        const auto dc = Of(w, WM_DISPLAYCHANGE);
        ASSERT_EQ(dc.size(), 1u);
        // WM_DISPLAYCHANGE carries the colour depth in wParam and the width and height in the low
        // and high words of lParam.
        EXPECT_EQ(dc[0].wParam, WPARAM(16));
        EXPECT_EQ(LOWORD(dc[0].lParam), 800);
        EXPECT_EQ(HIWORD(dc[0].lParam), 600);
    }
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    HDC dc = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 16);
    ReleaseDC(nullptr, dc);
    const vx::raster::View desk = vx::win::DesktopPixels();
    // 800 pixels of 2 bytes each: the desktop image has been laid out anew for the 16-bit mode.
    // The view is fetched after the change because an earlier one would describe the old layout.
    EXPECT_EQ(desk.pitch, 1600);
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(work.right, 800);
    EXPECT_EQ(work.bottom, 600);
    std::vector<vx::win::DisplayMode> modes;
    vx::win::HostModes(modes);
    // The mode just set must also appear in the list of modes that the host offers.
    EXPECT_NE(std::find(modes.begin(), modes.end(), vx::win::DisplayMode{800, 600, 16}), modes.end());
}

// A desktop that becomes smaller (a page or a screen resized): a window that no longer fits is
// moved inside it, and made smaller when it is bigger; one that fits stays; a fullscreen window
// covers the new desktop; a bigger desktop moves nothing.
TEST_F(WindowSystem, WindowsStayOnADesktopThatChangesSize) {
    HWND inside = Make(WS_OVERLAPPEDWINDOW, 10, 10, 300, 200);
    HWND beyond = Make(WS_OVERLAPPEDWINDOW, 700, 500, 300, 200);
    HWND wide = Make(WS_OVERLAPPEDWINDOW, 100, 50, 900, 300);
    HWND full = Make(WS_OVERLAPPEDWINDOW, 20, 20, 640, 480);
    ASSERT_TRUE(vx::win::BeginFullscreen(full));
    auto rectOf = [](HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        return std::make_tuple(r.left, r.top, r.right, r.bottom);
    };
    using R = std::tuple<LONG, LONG, LONG, LONG>;
    vxtest::ChangeDesktopMode(800, 600, 32);
    EXPECT_EQ(rectOf(inside), (R{10, 10, 310, 210}));
    // The right edge was at 700 + 300 = 1000, 200 beyond the new width, and the bottom at 700, 100
    // beyond the new height. The window moves by just that much, to 500,400, and keeps its size.
    EXPECT_EQ(rectOf(beyond), (R{500, 400, 800, 600}));
    // 900 is wider than the desktop, so the width is cut to 800 and the left edge goes to 0. The
    // height of 300 fits, so the top stays at 50 and the bottom at 350.
    EXPECT_EQ(rectOf(wide), (R{0, 50, 800, 350}));
    EXPECT_EQ(rectOf(full), (R{0, 0, 800, 600}));
    RECT client{};
    GetClientRect(full, &client);
    // The client area equals the whole window here, which shows that no frame takes space in
    // fullscreen.
    EXPECT_EQ(std::make_pair(client.right, client.bottom), std::make_pair(LONG(800), LONG(600)));
    ASSERT_FALSE(Of(wide, WM_SIZE).empty());
    vxtest::ChangeDesktopMode(1600, 1200, 32);
    // A larger desktop doesn't send the window back to 700,500, where it was before the first
    // change.
    EXPECT_EQ(rectOf(beyond), (R{500, 400, 800, 600}));
    EXPECT_EQ(rectOf(full), (R{0, 0, 1600, 1200}));
}

TEST_F(WindowSystem, AWindowShowsItsPartOfTheDesktopOnceTold) {
    HWND wnd = Make(WS_OVERLAPPEDWINDOW, 100, 50, 300, 200);
    // Client pixel 0,0 lies inside the frame and caption, not at the window's 100,50, so its place
    // on the desktop has to be asked for.
    POINT origin{0, 0};
    ClientToScreen(wnd, &origin);
    RECT client{};
    GetClientRect(wnd, &client);
    const vx::raster::View desk = vx::win::DesktopPixels();
    auto put = [&](LONG x, LONG y, uint32_t v) {
        // Writes straight into the desktop image. Rows are pitch bytes apart, and x * 4 holds only
        // for a 32-bit desktop.
        std::memcpy(desk.pixels + y * desk.pitch + x * 4, &v, 4);
    };
    put(origin.x, origin.y, 0x00112233);
    put(origin.x + 5, origin.y + 7, 0x00ABCDEF);
    put(origin.x - 1, origin.y, 0x00FFFFFF); // outside the client area

    std::vector<uint32_t> px;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(vxtest::CaptureClient(wnd, px, w, h));
    EXPECT_EQ(px[0], 0u) << "not shown before DesktopChanged";

    // Right and bottom are exclusive, so this rectangle covers exactly one pixel, the first of the
    // client area.
    RECT changed{origin.x, origin.y, origin.x + 1, origin.y + 1};
    vx::win::DesktopChanged(changed);
    ASSERT_TRUE(vxtest::CaptureClient(wnd, px, w, h));
    EXPECT_EQ(w, uint32_t(client.right));
    EXPECT_EQ(h, uint32_t(client.bottom));
    // If the client area were taken one column too far to the left, the white pixel written beside
    // it would show up here.
    EXPECT_EQ(px[0], 0x00112233u);
    // Row 7, column 5 is where the second pixel was put. It is already in the desktop image but
    // must not show until a rectangle that contains it has been told.
    EXPECT_EQ(px[7 * w + 5], 0u) << "outside the rectangle told";
    RECT all{0, 0, LONG(desk.width), LONG(desk.height)};
    vx::win::DesktopChanged(all);
    ASSERT_TRUE(vxtest::CaptureClient(wnd, px, w, h));
    EXPECT_EQ(px[7 * w + 5], 0x00ABCDEFu);

    vxtest::Minimize(wnd);
    EXPECT_FALSE(vxtest::CaptureClient(wnd, px, w, h)) << "a minimised window shows nothing";
}

// Changes told while windowed stay shown when the window turns fullscreen without moving (it
// already covers the desktop), until the first fullscreen image replaces them.
TEST_F(WindowSystem, WhatWasToldWhileWindowedStaysWhenTheWindowTurnsFullscreen) {
    const vx::raster::View desk = vx::win::DesktopPixels();
    // A popup without a frame has a client area as large as the window, so it covers the desktop
    // exactly and client and desktop coordinates are the same.
    HWND wnd = Make(WS_POPUP, 0, 0, LONG(desk.width), LONG(desk.height));
    const uint32_t value = 0x00406080;
    // Column 2, row 3; the rectangle told next, from 2,3 to 3,4, covers this one pixel.
    std::memcpy(desk.pixels + 3 * desk.pitch + 2 * 4, &value, 4);
    vx::win::DesktopChanged(RECT{2, 3, 3, 4});
    ASSERT_TRUE(vx::win::BeginFullscreen(wnd));
    std::vector<uint32_t> px;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(vxtest::CaptureClient(wnd, px, w, h));
    ASSERT_EQ(w, desk.width);
    EXPECT_EQ(px[3 * w + 2], value);

    // The image has the size of the window, so it is shown unscaled and each captured pixel must
    // have this one colour.
    std::vector<uint32_t> image(size_t(desk.width) * desk.height, 0x00102030);
    vx::win::PresentFullscreen(wnd, vx::raster::View{reinterpret_cast<uint8_t*>(image.data()),
                                                       int32_t(desk.width * 4), desk.width, desk.height, vx::raster::DisplayLayout(32)});
    ASSERT_TRUE(vxtest::CaptureClient(wnd, px, w, h));
    EXPECT_EQ(px[3 * w + 2], 0x00102030u);
}

TEST_F(WindowSystem, SixteenBitDesktopsShowConverted) {
    vxtest::MachineProfile p;
    p.desktopBpp = 16;
    Start(p);
    // The window is as large as the row written below, so the capture holds those four pixels and
    // nothing else.
    HWND wnd = Make(WS_POPUP, 0, 0, 4, 1);
    const vx::raster::View desk = vx::win::DesktopPixels();
    // Red, green, blue and white in 5-6-5 layout: five bits of red at the top, six of green, five
    // of blue.
    const uint16_t row[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    std::memcpy(desk.pixels, row, sizeof row);
    vx::win::DesktopChanged(RECT{0, 0, 4, 1});
    std::vector<uint32_t> px;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(vxtest::CaptureClient(wnd, px, w, h));
    ASSERT_EQ(px.size(), 4u);
    // Each channel at full scale comes out within SDL's rounding of full scale.
    const uint32_t want[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};
    for (int i = 0; i < 4; ++i)
        for (int shift : {0, 8, 16}) {
            // Each 8-bit channel is compared by itself, since a tolerance on the whole 32-bit
            // value would let a wrong blue pass and reject a tiny difference in red.
            const int got = int((px[i] >> shift) & 0xFF), expected = int((want[i] >> shift) & 0xFF);
            EXPECT_NEAR(got, expected, 2) << "pixel " << i << " channel at bit " << shift;
        }
}

TEST_F(WindowSystem, FullscreenCoversTheDesktopScalesWithBarsAndGivesTheStyleBack) {
    vxtest::MachineProfile p;
    p.desktopWidth = 1280;
    p.desktopHeight = 720;
    p.workArea = RECT{0, 0, 1280, 720};
    Start(p);
    HWND wnd = Make(WS_OVERLAPPEDWINDOW, 20, 20, 640, 480);
    // Fullscreen takes the caption and sizing border bits away, so the style is kept here to check
    // that EndFullscreen restores it unchanged.
    const LONG style = GetWindowLongA(wnd, GWL_STYLE);
    g_seen.clear();
    ASSERT_TRUE(vx::win::BeginFullscreen(wnd));
    EXPECT_TRUE(vx::win::IsFullscreen(wnd));
    RECT r{};
    GetWindowRect(wnd, &r);
    EXPECT_TRUE(EqualRect(&r, &(const RECT&)RECT{0, 0, 1280, 720}));
    GetClientRect(wnd, &r);
    EXPECT_EQ(r.right, 1280);
    EXPECT_EQ(r.bottom, 720);
    EXPECT_EQ(GetWindowLongA(wnd, GWL_STYLE) & LONG(WS_CAPTION | WS_THICKFRAME), 0);
    ASSERT_FALSE(Of(wnd, WM_SIZE).empty());
    // Going fullscreen may send more than one WM_SIZE; the last one has to carry the final size.
    EXPECT_EQ(LOWORD(Of(wnd, WM_SIZE).back().lParam), 1280);
    EXPECT_EQ(vx::win::DesktopMode(), (vx::win::DisplayMode{1280, 720, 32})) << "the desktop never changes";

    // An 800 x 600 (4:3) image in 16 bits on a 16:9 window: 960 x 720 in the middle, bars of 160.
    std::vector<uint16_t> image(800 * 600, 0xF800);
    // One blue pixel in the red image marks its top left corner, so the probe at 160,0 shows both
    // where the image begins and which way up it is.
    image[0] = 0x001F;
    vx::raster::View view{reinterpret_cast<uint8_t*>(image.data()), 1600, 800, 600, vx::raster::DisplayLayout(16)};
    vx::win::PresentFullscreen(wnd, view);
    std::vector<uint32_t> px;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(vxtest::CaptureClient(wnd, px, w, h));
    ASSERT_EQ(w, 1280u);
    ASSERT_EQ(h, 720u);
    struct Probe {
        uint32_t x, y, want;
    };
    // The scale is 720 / 600 = 1.2. The image fills columns 160 to 1119, so the probes take the
    // columns on both sides of each edge: 159 and 1120 must be black, 160 and 1119 must belong to
    // the image.
    const Probe probes[] = {{0, 0, 0}, {159, 360, 0}, {160, 0, 0x0000FF}, {170, 10, 0xFF0000},
                            {640, 360, 0xFF0000}, {1119, 719, 0xFF0000}, {1120, 360, 0}, {1279, 719, 0}};
    for (const Probe& pr : probes)
        EXPECT_EQ(px[pr.y * w + pr.x], pr.want) << pr.x << "," << pr.y;

    // A 32-bit image of the window's own size lands unscaled.
    std::vector<uint32_t> full(1280 * 720, 0x00336699);
    vx::win::PresentFullscreen(wnd, vx::raster::View{reinterpret_cast<uint8_t*>(full.data()), 1280 * 4, 1280, 720, vx::raster::DisplayLayout(32)});
    ASSERT_TRUE(vxtest::CaptureClient(wnd, px, w, h));
    EXPECT_EQ(px[0], 0x00336699u);
    EXPECT_EQ(px[1280 * 720 - 1], 0x00336699u);

    vx::win::EndFullscreen(wnd);
    EXPECT_FALSE(vx::win::IsFullscreen(wnd));
    EXPECT_EQ(GetWindowLongA(wnd, GWL_STYLE), style);
    // The window can be placed normally again after fullscreen. The size is that of the outer
    // rectangle, so the edges are 20 + 640 = 660 and 20 + 480 = 500.
    ASSERT_TRUE(SetWindowPos(wnd, HWND_TOP, 20, 20, 640, 480, SWP_NOZORDER));
    GetWindowRect(wnd, &r);
    EXPECT_TRUE(EqualRect(&r, &(const RECT&)RECT{20, 20, 660, 500}));
}

} // namespace

// The fullscreen image replaces what the window showed in one pass: scaled by an integer ratio
// each pixel becomes an exact block; the bars are black again after a layout without bars, and a
// 16-bit image is widened as the blits widen it.
TEST_F(WindowSystem, FullscreenLayoutsChangeCleanlyAndIntegerRatiosAreExact) {
    vxtest::MachineProfile p;
    p.desktopWidth = 1280;
    p.desktopHeight = 720;
    p.workArea = RECT{0, 0, 1280, 720};
    Start(p);
    HWND wnd = Make(WS_POPUP, 0, 0, 1280, 720);
    ASSERT_TRUE(vx::win::BeginFullscreen(wnd));
    std::vector<uint32_t> px;
    uint32_t w = 0, h = 0;

    // 640 x 360 onto 1280 x 720: every source pixel a 2 x 2 block, no bars.
    std::vector<uint32_t> half(640 * 360);
    // The multiplier is odd and the image has 230400 pixels, fewer than the 2^24 values left by
    // the mask, so no two pixels are equal and a shifted or blended pixel can't pass. The mask
    // clears the top byte, which is zero in the capture too.
    for (size_t i = 0; i < half.size(); ++i)
        half[i] = uint32_t(i * 2654435761u) & 0x00FFFFFF;
    vx::win::PresentFullscreen(wnd, vx::raster::View{reinterpret_cast<uint8_t*>(half.data()), 640 * 4, 640, 360, vx::raster::DisplayLayout(32)});
    ASSERT_TRUE(vxtest::CaptureClient(wnd, px, w, h));
    ASSERT_EQ(w, 1280u);
    // Integer division leads back to the source: captured pixel 5,3 comes from column 2, row 1,
    // which is half[642].
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            ASSERT_EQ(px[y * w + x], half[(y / 2) * 640 + x / 2]) << x << "," << y;

    struct Step {
        // The value is in the image's own pixel format, so 0x001F in the 16-bit step is full blue.
        uint32_t width, height, bpp, value;
        LONG barLeft; // width of the bar on each side (0: none)
    };
    // 4:3 (bars of 160), the full size (none), 4:3 again in 16 bits, 4:3 in 32 bits once more.
    const Step steps[] = {{800, 600, 32, 0x00FF0000, 160}, {1280, 720, 32, 0x0000FF00, 0},
                          {400, 300, 16, 0x001F, 160},     {800, 600, 32, 0x00123456, 160}};
    // The order matters: the second step paints the whole window green, so the third fails if its
    // bars aren't cleared to black. The window stays fullscreen throughout, and each step starts
    // from what the one before left on it.
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << "x" << s.bpp);
        // Filled with a single colour, so scaling can't change it and the edges of the bars are
        // the only transitions. For 16 bits only the two low bytes of the value are copied, which
        // relies on little-endian order.
        std::vector<uint8_t> image(size_t(s.width) * s.height * (s.bpp / 8));
        for (size_t i = 0; i < size_t(s.width) * s.height; ++i)
            std::memcpy(image.data() + i * (s.bpp / 8), &s.value, s.bpp / 8);
        vx::win::PresentFullscreen(wnd, vx::raster::View{image.data(), int32_t(s.width * (s.bpp / 8)), s.width,
                                                           s.height, vx::raster::DisplayLayout(s.bpp)});
        ASSERT_TRUE(vxtest::CaptureClient(wnd, px, w, h));
        // All five blue bits set must widen to exactly 0xFF; unlike the 16-bit desktop test, no
        // tolerance is given here.
        const uint32_t shown = s.bpp == 16 ? 0x000000FFu : s.value;
        // The bars are vertical, so every column is checked but only each seventh row, which keeps
        // the loop short.
        for (uint32_t y = 0; y < h; y += 7)
            for (uint32_t x = 0; x < w; ++x) {
                // With a bar of 160 the columns 0 to 159 and 1120 to 1279 must be black; with 0
                // neither condition can hold and the whole row must show the image.
                const bool bar = LONG(x) < s.barLeft || LONG(x) >= 1280 - s.barLeft;
                ASSERT_EQ(px[y * w + x], bar ? 0u : shown) << x << "," << y;
            }
    }
}
