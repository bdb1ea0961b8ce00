// Windows, classes and messages through the public Win32 API: what is sent at once and in which
// order, what waits in the queue, and how frame and client rectangles relate.
#include "platform/Win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One message as the window procedure received it, with the client rectangle of that moment, so a
// test can tell whether the window already had its new size while the message was being handled.
struct Seen {
    HWND wnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    RECT clientAtTheTime; // GetClientRect from inside the window procedure
};

// Global because the window procedure is a plain function that knows nothing of the fixture. SetUp
// empties it, and tests empty it again to look at a single call.
std::vector<Seen> g_seen;

// Keeps only the messages the tests ask about, so that painting, activation and the like do not
// fill the record. Everything from WM_USER up passes.
bool Interesting(UINT msg) {
    switch (msg) {
    case WM_CREATE: case WM_DESTROY: case WM_MOVE: case WM_SIZE: case WM_SHOWWINDOW: case WM_CLOSE:
        return true;
    default:
        return msg >= WM_USER;
    }
}

// Records before passing the message on, so messages sent by the default handling come later in
// g_seen: WM_CLOSE stands before the WM_DESTROY it causes. The default procedure must still be
// called, because it is what sends WM_SIZE and WM_MOVE after a position change.
LRESULT CALLBACK RecordingProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (Interesting(msg)) {
        RECT rc{};
        GetClientRect(wnd, &rc);
        g_seen.push_back(Seen{wnd, msg, wParam, lParam, rc});
    }
    return DefWindowProcA(wnd, msg, wParam, lParam);
}

const char* kClass = "VelluxWin32Tests";

// Registers the class, starts each test with an empty record, and destroys the windows made
// through Make.
class Windows : public ::testing::Test {
  protected:
    void SetUp() override {
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = RecordingProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = kClass;
        RegisterClassA(&wc); // may exist from an earlier test of this program
        g_seen.clear();
    }
    void TearDown() override {
        // A test may have destroyed a window itself, or its creation may have failed; IsWindow
        // skips both.
        for (HWND w : made_)
            if (IsWindow(w))
                DestroyWindow(w);
        MSG m;
        // The tests run on one thread and share its queue, so a posted message left here would
        // turn up in a later test. The null window also takes messages posted to no window.
        while (PeekMessageA(&m, nullptr, WM_USER, WM_USER + 100, PM_REMOVE)) {
        }
    }
    // Creates a top-level window that stays hidden unless the style has WS_VISIBLE, and remembers
    // it for TearDown. The sizes are those of the outer rectangle, not of the client area.
    HWND Make(DWORD style, int x = 40, int y = 30, int w = 400, int h = 300) {
        HWND wnd = CreateWindowExA(0, kClass, "test", style, x, y, w, h, nullptr, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
        made_.push_back(wnd);
        return wnd;
    }
    // Copies the matching records in order of arrival, so back() is the latest and the result
    // outlives a clearing of g_seen.
    std::vector<Seen> Of(HWND wnd, UINT msg) const {
        std::vector<Seen> out;
        for (const Seen& s : g_seen)
            if (s.wnd == wnd && s.msg == msg)
                out.push_back(s);
        return out;
    }
    std::vector<HWND> made_;
};

TEST_F(Windows, SecondRegistrationFailsQuietlyAndTheClassStillServes) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClass;
    // SetUp has registered the class already, so this attempt must be refused; 0 in place of a
    // class atom means failure.
    EXPECT_EQ(RegisterClassA(&wc), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_ALREADY_EXISTS));
    HWND a = Make(WS_OVERLAPPEDWINDOW);
    HWND b = Make(WS_OVERLAPPEDWINDOW);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
}

TEST_F(Windows, CreationSendsCreateFirstAndSizeAndMoveByTheTimeItIsShown) {
    HWND wnd = Make(WS_OVERLAPPEDWINDOW);
    ASSERT_NE(wnd, nullptr);
    ShowWindow(wnd, SW_SHOW);
    std::vector<UINT> order;
    for (const Seen& s : g_seen)
        if (s.wnd == wnd && (s.msg == WM_CREATE || s.msg == WM_SIZE || s.msg == WM_MOVE))
            order.push_back(s.msg);
    // One each of WM_CREATE, WM_SIZE and WM_MOVE is the least; more sizes or moves are allowed.
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], UINT(WM_CREATE));
    const auto sizes = Of(wnd, WM_SIZE);
    const auto moves = Of(wnd, WM_MOVE);
    ASSERT_FALSE(sizes.empty());
    ASSERT_FALSE(moves.empty());
    RECT rc{};
    GetClientRect(wnd, &rc);
    // WM_SIZE packs the client width into the low word and the height into the high word. The last
    // message is compared, as earlier ones may carry sizes since replaced.
    EXPECT_EQ(LOWORD(sizes.back().lParam), rc.right);
    EXPECT_EQ(HIWORD(sizes.back().lParam), rc.bottom);
    POINT origin{0, 0};
    ClientToScreen(wnd, &origin);
    // The words are unsigned but screen positions can be negative: -8 arrives as 65528, and the
    // cast to short turns it back.
    EXPECT_EQ(short(LOWORD(moves.back().lParam)), origin.x);
    EXPECT_EQ(short(HIWORD(moves.back().lParam)), origin.y);
}

TEST_F(Windows, SetWindowPosSendsSizeReentrantlyOnlyWhenTheClientSizeChanges) {
    HWND wnd = Make(WS_OVERLAPPEDWINDOW);
    ASSERT_NE(wnd, nullptr);
    RECT outer{}, client{};
    GetWindowRect(wnd, &outer);
    GetClientRect(wnd, &client);
    // The frame is measured and not assumed, because its thickness depends on system settings. The
    // client rectangle starts at 0, so its right edge is its width.
    const LONG frameW = (outer.right - outer.left) - client.right;
    const LONG frameH = (outer.bottom - outer.top) - client.bottom;

    // One SetWindowPos call in outer coordinates, and whether WM_SIZE and WM_MOVE should follow.
    // The cases run in order on one window: the second repeats 500 by 420 and so sends no size.
    struct Case {
        const char* what;
        int x, y, cx, cy;
        UINT flags;
        bool sized;
        bool moved;
    };
    const Case cases[] = {
        {"grow", 0, 0, 500, 420, SWP_NOMOVE | SWP_NOZORDER, true, false},
        {"same size again", 0, 0, 500, 420, SWP_NOMOVE | SWP_NOZORDER, false, false},
        {"move only", 70, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER, false, true},
        {"both", 10, 20, 320, 240, SWP_NOZORDER, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Leaves only the messages of this one call to be counted.
        g_seen.clear();
        ASSERT_TRUE(SetWindowPos(wnd, HWND_TOP, c.x, c.y, c.cx, c.cy, c.flags));
        const auto sizes = Of(wnd, WM_SIZE);
        EXPECT_EQ(!sizes.empty(), c.sized);
        if (!sizes.empty()) {
            // Sent during the call, with the new client size, which GetClientRect already reports.
            EXPECT_EQ(LOWORD(sizes.back().lParam), c.cx - frameW);
            EXPECT_EQ(HIWORD(sizes.back().lParam), c.cy - frameH);
            // Taken inside the window procedure, so it shows that the client area had changed
            // before WM_SIZE was sent.
            EXPECT_EQ(sizes.back().clientAtTheTime.right, c.cx - frameW);
            EXPECT_EQ(sizes.back().clientAtTheTime.bottom, c.cy - frameH);
        }
        EXPECT_EQ(!Of(wnd, WM_MOVE).empty(), c.moved);
    }
}

TEST_F(Windows, ClientAreaSitsInsideTheFrameAndPopupsHaveNone) {
    struct Case {
        const char* what;
        DWORD style;
        bool framed;
    };
    const Case cases[] = {
        {"overlapped window", WS_OVERLAPPEDWINDOW, true},
        {"caption and system menu", WS_CAPTION | WS_SYSMENU, true},
        {"sizing frame only", WS_POPUP | WS_THICKFRAME, true},
        {"popup", WS_POPUP, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND wnd = Make(c.style, 100, 80, 360, 280);
        ASSERT_NE(wnd, nullptr);
        RECT outer{}, client{};
        ASSERT_TRUE(GetWindowRect(wnd, &outer));
        ASSERT_TRUE(GetClientRect(wnd, &client));
        EXPECT_EQ(client.left, 0);
        EXPECT_EQ(client.top, 0);
        // The client's corners are turned into screen coordinates, the ones GetWindowRect uses.
        POINT tl{0, 0}, br{client.right, client.bottom};
        ASSERT_TRUE(ClientToScreen(wnd, &tl));
        ASSERT_TRUE(ClientToScreen(wnd, &br));
        EXPECT_GE(tl.x, outer.left);
        EXPECT_GE(tl.y, outer.top);
        EXPECT_LE(br.x, outer.right);
        EXPECT_LE(br.y, outer.bottom);
        // A frame has to take space in both directions to count.
        const bool smaller = client.right < outer.right - outer.left && client.bottom < outer.bottom - outer.top;
        EXPECT_EQ(smaller, c.framed);
        if (!c.framed) {
            EXPECT_EQ(tl.x, outer.left);
            EXPECT_EQ(tl.y, outer.top);
        }
        // The frame the system computes for this style gives back the outer rectangle.
        RECT adjusted{tl.x, tl.y, br.x, br.y};
        ASSERT_TRUE(AdjustWindowRectEx(&adjusted, DWORD(GetWindowLongA(wnd, GWL_STYLE)), FALSE,
                                       DWORD(GetWindowLongA(wnd, GWL_EXSTYLE))));
        EXPECT_TRUE(EqualRect(&adjusted, &outer));
    }
}

TEST_F(Windows, PeekMessageFiltersByWindowAndRangeAndRemovesOnlyWhenAsked) {
    HWND a = Make(WS_POPUP);
    HWND b = Make(WS_POPUP);
    // Four messages go into one thread queue: two for a, one for b, and one for no window.
    ASSERT_TRUE(PostMessageA(a, WM_USER + 1, 11, 0));
    ASSERT_TRUE(PostMessageA(b, WM_USER + 2, 22, 0));
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 3, 33, 0));
    ASSERT_TRUE(PostMessageA(a, WM_USER + 4, 44, 0));

    MSG m{};
    // The oldest message that matches is returned and stays in place.
    ASSERT_TRUE(PeekMessageA(&m, a, WM_USER, WM_USER + 10, PM_NOREMOVE));
    EXPECT_EQ(m.message, UINT(WM_USER + 1));
    ASSERT_TRUE(PeekMessageA(&m, a, WM_USER, WM_USER + 10, PM_NOREMOVE));
    EXPECT_EQ(m.message, UINT(WM_USER + 1)) << "PM_NOREMOVE leaves it in the queue";
    ASSERT_TRUE(PeekMessageA(&m, a, WM_USER + 4, WM_USER + 4, PM_REMOVE));
    EXPECT_EQ(m.wParam, WPARAM(44)) << "the range skips the earlier message";
    ASSERT_TRUE(PeekMessageA(&m, a, WM_USER, WM_USER + 10, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_USER + 1));
    EXPECT_EQ(m.hwnd, a);
    EXPECT_FALSE(PeekMessageA(&m, a, WM_USER, WM_USER + 10, PM_REMOVE)) << "b's and the thread's are not a's";

    std::vector<UINT> rest;
    while (PeekMessageA(&m, nullptr, WM_USER, WM_USER + 10, PM_REMOVE))
        rest.push_back(m.message);
    // With a null window the filter takes both b's message and the thread's own, in the order they
    // were posted.
    EXPECT_EQ(rest, (std::vector<UINT>{WM_USER + 2, WM_USER + 3}));
}

TEST_F(Windows, TheQuitMessageComesLastWithItsExitCodeWhateverTheFilter) {
    HWND wnd = Make(WS_POPUP);
    // Called first on purpose. It only marks the thread as quitting, and WM_QUIT is handed out
    // once no posted message matches, so the message posted afterwards still comes first.
    PostQuitMessage(5);
    ASSERT_TRUE(PostMessageA(wnd, WM_USER + 5, 0, 0));
    std::vector<MSG> got;
    MSG m{};
    // Stops after 50 messages, so a steady stream of others cannot keep the loop going. WM_QUIT
    // gets through although the filter names a window.
    for (int i = 0; i < 50 && PeekMessageA(&m, wnd, 0, 0, PM_REMOVE); ++i)
        if (m.message == WM_USER + 5 || m.message == WM_QUIT)
            got.push_back(m);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, UINT(WM_USER + 5));
    EXPECT_EQ(got[1].message, UINT(WM_QUIT));
    EXPECT_EQ(got[1].wParam, WPARAM(5));
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "taken once";
}

TEST_F(Windows, PostedMessagesWaitAndSentOnesArriveAtOnce) {
    HWND wnd = Make(WS_POPUP);
    g_seen.clear();
    PostMessageA(wnd, WM_USER + 7, 0, 0);
    // A posted message does not reach the window procedure until it is taken from the queue and
    // dispatched.
    EXPECT_TRUE(Of(wnd, WM_USER + 7).empty());
    // The answer comes from the default procedure, which returns 0 for messages it does not know.
    // This message overtakes the one posted before it.
    EXPECT_EQ(SendMessageA(wnd, WM_USER + 8, 0, 0), 0);
    EXPECT_EQ(Of(wnd, WM_USER + 8).size(), 1u);
    MSG m{};
    ASSERT_TRUE(PeekMessageA(&m, wnd, WM_USER, WM_USER + 10, PM_REMOVE));
    // Calls the window procedure directly, so the record is there when it returns.
    DispatchMessageA(&m);
    EXPECT_EQ(Of(wnd, WM_USER + 7).size(), 1u);
}

TEST_F(Windows, CloseThroughTheDefaultProcedureDestroysTheWindow) {
    HWND wnd = Make(WS_OVERLAPPEDWINDOW);
    g_seen.clear();
    // The default procedure answers WM_CLOSE with DestroyWindow, all before SendMessageA returns.
    SendMessageA(wnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(wnd));
    EXPECT_EQ(Of(wnd, WM_DESTROY).size(), 1u);
}

TEST_F(Windows, ShowWindowSendsShowWindowAndReportsTheEarlierState) {
    HWND wnd = Make(WS_OVERLAPPEDWINDOW);
    g_seen.clear();
    // The result tells whether the window was visible before, so FALSE here is no failure.
    EXPECT_FALSE(ShowWindow(wnd, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(wnd));
    ASSERT_EQ(Of(wnd, WM_SHOWWINDOW).size(), 1u);
    EXPECT_EQ(Of(wnd, WM_SHOWWINDOW)[0].wParam, WPARAM(TRUE));
    EXPECT_TRUE(ShowWindow(wnd, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(wnd));
    g_seen.clear();
    ShowWindow(wnd, SW_SHOW);
    EXPECT_TRUE(Of(wnd, WM_SIZE).empty()) << "only the first showing sends the size";
}

TEST_F(Windows, TextStyleAndTheDesktopWindow) {
    HWND wnd = Make(WS_OVERLAPPEDWINDOW);
    ASSERT_TRUE(SetWindowTextA(wnd, "VSync on"));
    char buf[64];
    // The count leaves out the terminating zero.
    EXPECT_EQ(GetWindowTextA(wnd, buf, sizeof buf), 8);
    EXPECT_STREQ(buf, "VSync on");
    char small[4];
    // Four bytes hold three characters and the zero, so the text is cut and still terminated.
    EXPECT_EQ(GetWindowTextA(wnd, small, sizeof small), 3);
    EXPECT_STREQ(small, "VSy");

    const LONG style = GetWindowLongA(wnd, GWL_STYLE);
    EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, LONG(WS_OVERLAPPEDWINDOW));
    // Returns the style being replaced.
    EXPECT_EQ(SetWindowLongA(wnd, GWL_STYLE, WS_POPUP), style);
    // Top-level windows keep WS_CLIPSIBLINGS whatever is asked.
    EXPECT_EQ(GetWindowLongA(wnd, GWL_STYLE) & ~LONG(WS_VISIBLE | WS_CLIPSIBLINGS), LONG(WS_POPUP));

    RECT desk{};
    ASSERT_TRUE(GetClientRect(GetDesktopWindow(), &desk));
    EXPECT_EQ(desk.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(desk.bottom, GetSystemMetrics(SM_CYSCREEN));
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    // The work area leaves out the taskbar, so it may be as wide as the screen but no wider.
    EXPECT_LE(work.right - work.left, desk.right);
    EXPECT_GT(work.bottom - work.top, 0);
    // A null window gives a device context for the whole screen; it has to be given back with
    // ReleaseDC.
    HDC dc = GetDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), desk.right);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), desk.bottom);
    EXPECT_GE(GetDeviceCaps(dc, BITSPIXEL), 8);
    ReleaseDC(nullptr, dc);
}

TEST_F(Windows, MinimiseMaximiseAndRestoreReportTheirSizes) {
    HWND wnd = Make(WS_OVERLAPPEDWINDOW, 60, 40, 400, 300);
    ShowWindow(wnd, SW_SHOW);
    RECT normal{};
    // The client size that restoring has to bring back.
    GetClientRect(wnd, &normal);

    g_seen.clear();
    ShowWindow(wnd, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(wnd));
    auto sizes = Of(wnd, WM_SIZE);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().wParam, WPARAM(SIZE_MINIMIZED));
    // A minimised window reports width and height 0, and its client rectangle is empty too.
    EXPECT_EQ(sizes.back().lParam, 0);
    RECT rc{1, 1, 1, 1};
    GetClientRect(wnd, &rc);
    EXPECT_TRUE(IsRectEmpty(&rc));

    g_seen.clear();
    // Restoring from minimised leads back to the normal size, reported as SIZE_RESTORED.
    ShowWindow(wnd, SW_RESTORE);
    EXPECT_FALSE(IsIconic(wnd));
    sizes = Of(wnd, WM_SIZE);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().wParam, WPARAM(SIZE_RESTORED));
    EXPECT_EQ(LOWORD(sizes.back().lParam), normal.right);
    EXPECT_EQ(HIWORD(sizes.back().lParam), normal.bottom);

    g_seen.clear();
    ShowWindow(wnd, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(IsZoomed(wnd));
    sizes = Of(wnd, WM_SIZE);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().wParam, WPARAM(SIZE_MAXIMIZED));
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    GetClientRect(wnd, &rc);
    EXPECT_EQ(rc.right, work.right - work.left) << "the frame hangs off the work area";
    POINT tl{0, 0};
    ClientToScreen(wnd, &tl);
    EXPECT_EQ(tl.x, work.left);
    // The caption takes space at the top, so the client's bottom edge is compared and not its
    // height.
    EXPECT_EQ(tl.y + rc.bottom, work.bottom);
}

TEST(Rectangles, HelpersFollowTheirDefinitions) {
    RECT r{};
    SetRect(&r, 10, 20, 110, 220);
    // Both edges move by the same amount, so the size stays: 10 and 110 become -5 and 95.
    OffsetRect(&r, -15, 5);
    EXPECT_EQ(r.left, -5);
    EXPECT_EQ(r.top, 25);
    EXPECT_EQ(r.right, 95);
    EXPECT_EQ(r.bottom, 225);
    RECT a{0, 0, 10, 10}, b{5, 5, 20, 20}, out{};
    // The overlap runs from the larger left edge, 5, to the smaller right edge, 10.
    EXPECT_TRUE(IntersectRect(&out, &a, &b));
    EXPECT_EQ(out.left, 5);
    EXPECT_EQ(out.right, 10);
    RECT c{30, 30, 40, 40};
    // Rectangles that do not meet give FALSE and an empty result in place of the earlier one.
    EXPECT_FALSE(IntersectRect(&out, &a, &c));
    EXPECT_TRUE(IsRectEmpty(&out));
    EXPECT_EQ(LOWORD(0x12345678), 0x5678);
    EXPECT_EQ(HIWORD(0x12345678), 0x1234);
    EXPECT_EQ(LOBYTE(0x1234), 0x34);
    // Red lies in the lowest byte, so the arguments appear reversed in the number.
    EXPECT_EQ(RGB(0x12, 0x34, 0x56), COLORREF(0x563412));
    static_assert(sizeof(RECT) == 16 && sizeof(POINT) == 8);
}

} // namespace
