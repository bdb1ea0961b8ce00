// Window creation and placement in the desktop work area, read from the system as the code does.
#include "support/winstuff_light.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Window placement and creation are checked here against numbers worked out independently of the
// code under test. PlaceInArea gets literal inputs and rectangles, while PlaceInWorkArea and
// CreateAppWindow are compared with sizes derived from WorkArea and Rounded, so the expectations
// follow the desktop the tests run on. Created windows are real ones: a Window owns the handle and
// destroys it at scope end, and this procedure gives their messages default handling. Registration
// of the class outlives the individual windows, so later tests meet the class an earlier one left
// behind.
LRESULT CALLBACK TestWndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcA(wnd, msg, wp, lp);
}

RECT WorkArea() {
    // Starting from zeros means a failed query leaves an empty area; EXPECT_TRUE records the
    // failure but does not stop the caller.
    RECT work{0, 0, 0, 0};
    EXPECT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    return work;
}

// Halves to even, as a second opinion next to the code's own helper.
LONG Rounded(LONG size, float factor) {
    // The product is formed in double, and nearbyint follows the current rounding mode, which by
    // default sends ties to even: 1021 * 0.5 = 510.5 becomes 510.
    return static_cast<LONG>(std::nearbyint(static_cast<double>(size) * factor));
}

// Owns one window handle. The destructor also runs when an ASSERT leaves the test early, and a
// null handle from a failed creation is skipped.
struct Window {
    HWND wnd = nullptr;
    ~Window() {
        if (wnd)
            DestroyWindow(wnd);
    }
};

TEST(PlaceInArea, RoundingAndCentring) {
    struct Case {
        int32_t w, h;
        bool centre;
        float factor;
        RECT expected;
    } const cases[] = {
        {1024, 768, false, 1.0f, {0, 0, 1024, 768}},
        {1024, 768, true, 1.0f, {0, 0, 1024, 768}},
        {1024, 768, true, 0.5f, {256, 192, 768, 576}},
        {1024, 768, false, 0.5f, {0, 0, 512, 384}},
        // halves go to the even neighbour: 510.5 -> 510, 511.5 -> 512
        {1021, 1023, false, 0.5f, {0, 0, 510, 512}},
        // 1021 - 510 = 511, halved with truncation: 255
        {1021, 1023, true, 0.5f, {255, 255, 765, 767}},
        // oversize: 1001 * 1.5 = 1501.5 -> 1502; (1001 - 1502) / 2 = -250 (toward zero, not -251)
        {1001, 600, true, 1.5f, {-250, -150, 1252, 750}},
        {1024, 768, true, 2.0f, {-512, -384, 1536, 1152}},
        {1024, 768, true, 0.0f, {512, 384, 512, 384}},
    };
    // A plain centred row, 1024x768 at 0.5: the size is 512x384, left is (1024 - 512) / 2 = 256
    // and right is 256 + 512 = 768. Factor 0 keeps the same rule and collapses to an empty
    // rectangle at the centre, 512,384.
    for (const Case& c : cases) {
        const RECT r = PlaceInArea(c.w, c.h, c.centre, c.factor);
        EXPECT_EQ(r.left, c.expected.left) << c.w << "x" << c.h << " f=" << c.factor << " c=" << c.centre;
        EXPECT_EQ(r.top, c.expected.top) << c.w << "x" << c.h << " f=" << c.factor << " c=" << c.centre;
        EXPECT_EQ(r.right, c.expected.right) << c.w << "x" << c.h << " f=" << c.factor << " c=" << c.centre;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.w << "x" << c.h << " f=" << c.factor << " c=" << c.centre;
    }
}

TEST(PlaceInWorkArea, UsesTheSystemWorkArea) {
    const RECT work = WorkArea();
    const LONG W = work.right - work.left;
    const LONG H = work.bottom - work.top;
    // Left uninitialised, so PlaceInWorkArea has to write all four sides itself.
    RECT r;
    PlaceInWorkArea(true, 0.5f, r);
    const LONG w = Rounded(W, 0.5f), h = Rounded(H, 0.5f);
    // The expected position is relative to the area's own size and does not add work.left or
    // work.top: for an area 1860 wide, w is 930 and left is 465, wherever the area starts.
    EXPECT_EQ(r.left, (W - w) / 2);
    EXPECT_EQ(r.top, (H - h) / 2);
    EXPECT_EQ(r.right - r.left, w);
    EXPECT_EQ(r.bottom - r.top, h);
}

TEST(WindowStyleOf, FlagsToStyles) {
    struct Case {
        TWindowFlags flags;
        DWORD style;
    } const cases[] = {
        {0, WS_POPUP},
        {wfRedrawOnSize, 0}, // not the empty set, so no popup; no style bit of its own
        {wfCaption, WS_CAPTION | WS_SYSMENU},
        {wfMinimizeBox, WS_MINIMIZEBOX},
        {wfMaximizeBox, WS_MAXIMIZEBOX},
        {wfSizeable, WS_THICKFRAME},
        {wfMaximized, WS_MAXIMIZE},
        {15, WS_OVERLAPPEDWINDOW},
        {63, WS_OVERLAPPEDWINDOW | WS_MAXIMIZE},
    };
    // Styles are compared for equality, so an extra bit fails as well as a missing one. The cast
    // makes a failure print the flags as a number.
    for (const Case& c : cases)
        EXPECT_EQ(WindowStyleOf(c.flags), c.style) << int(c.flags);
    EXPECT_EQ(WS_CAPTION | WS_SYSMENU, 0xC80000u);
}

TEST(CreateAppWindow, PlacementStyleAndVisibility) {
    const RECT work = WorkArea();
    const LONG W = work.right - work.left;
    const LONG H = work.bottom - work.top;
    const RECT bounds{30, 40, 330, 240};

    struct Case {
        const char* name;
        TWindowFlags styles;
        // In the rows below, 0 leaves the window hidden, 1 shows it at the origin and 2 shows it
        // centred.
        uint8_t showMode;
        float factor;
        // Null lets the factor and show mode decide the placement; otherwise the rectangle does,
        // so 30,40,330,240 gives a 300x200 window at 30,40.
        const RECT* bounds;
        LONG x, y, w, h;
        bool visible;
        DWORD styleBits; // must all be present
    } const cases[] = {
        {"full size centred", 15, 2, 1.0f, nullptr, 0, 0, W, H, true, WS_OVERLAPPEDWINDOW},
        {"half size centred", 15, 2, 0.5f, nullptr, (W - Rounded(W, 0.5f)) / 2, (H - Rounded(H, 0.5f)) / 2,
         Rounded(W, 0.5f), Rounded(H, 0.5f), true, WS_OVERLAPPEDWINDOW},
        {"half size at origin", 15, 1, 0.5f, nullptr, 0, 0, Rounded(W, 0.5f), Rounded(H, 0.5f), true,
         WS_OVERLAPPEDWINDOW},
        // A popup, since the system limits framed windows to about the screen's size.
        {"oversize centred", 0, 2, 1.25f, nullptr, (W - Rounded(W, 1.25f)) / 2, (H - Rounded(H, 1.25f)) / 2,
         Rounded(W, 1.25f), Rounded(H, 1.25f), true, WS_POPUP},
        {"bounds win over the factor", wfCaption | wfSizeable, 2, 0.25f, &bounds, 30, 40, 300, 200, true,
         WS_CAPTION | WS_THICKFRAME},
        {"hidden", 15, 0, 0.5f, nullptr, 0, 0, Rounded(W, 0.5f), Rounded(H, 0.5f), false,
         WS_OVERLAPPEDWINDOW},
        {"empty styles: popup", 0, 1, 0.5f, nullptr, 0, 0, Rounded(W, 0.5f), Rounded(H, 0.5f), true,
         WS_POPUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window win;
        win.wnd = CreateAppWindow(c.name, TestWndProc, c.styles, c.showMode, c.factor, c.bounds);
        ASSERT_NE(win.wnd, nullptr);
        RECT r;
        ASSERT_TRUE(GetWindowRect(win.wnd, &r));
        EXPECT_EQ(r.left, c.x);
        EXPECT_EQ(r.top, c.y);
        EXPECT_EQ(r.right - r.left, c.w);
        EXPECT_EQ(r.bottom - r.top, c.h);
        const DWORD style = static_cast<DWORD>(GetWindowLongA(win.wnd, GWL_STYLE));
        // Tested as a subset, because the system may add bits of its own to a created window's
        // style.
        EXPECT_EQ(style & c.styleBits, c.styleBits);
        EXPECT_EQ((style & WS_VISIBLE) != 0, c.visible);
        char title[64] = {};
        GetWindowTextA(win.wnd, title, sizeof(title));
        EXPECT_STREQ(title, c.name);
        // The subset test cannot notice a surplus caption or frame, so popups are checked for
        // their absence separately.
        if (c.styles == 0) {
            EXPECT_EQ(style & WS_CAPTION, 0u);
            EXPECT_EQ(style & WS_THICKFRAME, 0u);
        }
    }
}

TEST(CreateAppWindow, HiddenMaximisedKeepsTheStyle) {
    Window win;
    win.wnd = CreateAppWindow("hidden maximised", TestWndProc, 15 | wfMaximized, 0, 0.5f);
    ASSERT_NE(win.wnd, nullptr);
    const DWORD style = static_cast<DWORD>(GetWindowLongA(win.wnd, GWL_STYLE));
    // The maximise bit has to survive in the style although the window was not shown; the two
    // states are independent.
    EXPECT_NE(style & WS_MAXIMIZE, 0u);
    EXPECT_EQ(style & WS_VISIBLE, 0u);
}

// The class name is what other programs find the window by.
TEST(CreateAppWindow, RegistersTheClassDXF) {
    Window win;
    win.wnd = CreateAppWindow("class", TestWndProc, 15, 0, 0.5f);
    ASSERT_NE(win.wnd, nullptr);
    WNDCLASSA wc;
    std::memset(&wc, 0, sizeof(wc));
    // The lookup uses this module's handle because window classes are registered per module.
    ASSERT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), "DXF", &wc));
    EXPECT_NE(wc.style & CS_DBLCLKS, 0u);
    // System cursors loaded with a null instance are shared, so loading the arrow again yields the
    // same handle and the two can be compared.
    EXPECT_EQ(wc.hCursor, LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(wc.hIcon, nullptr);
    EXPECT_EQ(wc.hbrBackground, nullptr);
    EXPECT_EQ(wc.lpszMenuName, nullptr);
    EXPECT_EQ(wc.cbClsExtra, 0);
    EXPECT_EQ(wc.cbWndExtra, 0);
    char name[16] = {};
    GetClassNameA(win.wnd, name, sizeof(name));
    EXPECT_STREQ(name, "DXF");
}

TEST(CreateAppWindow, MaximisedIsShownMaximised) {
    Window win;
    win.wnd = CreateAppWindow("maximised", TestWndProc, 15 | wfMaximized, 1, 0.5f);
    ASSERT_NE(win.wnd, nullptr);
    EXPECT_TRUE(IsWindowVisible(win.wnd));
    EXPECT_TRUE(IsZoomed(win.wnd));
}

TEST(CreateAppWindow, SecondCallUsesTheExistingClass) {
    Window first, second;
    first.wnd = CreateAppWindow("first", TestWndProc, 15, 0, 0.5f);
    // The first window is still alive here and the class name is already taken, so creation must
    // succeed without a fresh registration.
    second.wnd = CreateAppWindow("second", TestWndProc, 15 | wfRedrawOnSize, 0, 0.5f);
    ASSERT_NE(first.wnd, nullptr);
    ASSERT_NE(second.wnd, nullptr);
    EXPECT_NE(first.wnd, second.wnd);
    EXPECT_TRUE(IsWindow(first.wnd));
    EXPECT_TRUE(IsWindow(second.wnd));
}

} // namespace
