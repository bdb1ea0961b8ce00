// Cooperative levels, activation and surface loss through the public API, with no test control:
// what exclusive fullscreen does to its window (and in which order the window hears it), which
// surfaces each change of level or activation loses, and the way back through RestoreAllSurfaces.
// The same tests run against the system's DirectDraw on Windows.
#include "ddraw/DDrawTestUtil.h"
#include "tests/TestWindows.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using vxt::PumpMessages;

std::vector<UINT> g_heard; // messages to the recording window, in order
HWND g_recorded = nullptr;

bool Recorded(UINT msg) {
    switch (msg) {
    case WM_STYLECHANGING: case WM_STYLECHANGED: case WM_WINDOWPOSCHANGING: case WM_NCCALCSIZE:
    case WM_WINDOWPOSCHANGED: case WM_MOVE: case WM_SIZE: case WM_ACTIVATEAPP: case WM_NCACTIVATE:
    case WM_ACTIVATE: case WM_SETFOCUS:
        return true;
    default:
        return false;
    }
}

LRESULT CALLBACK RecordingProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (wnd == g_recorded && Recorded(msg))
        g_heard.push_back(msg);
    return DefWindowProcA(wnd, msg, wp, lp);
}

const char* Name(UINT msg) {
    switch (msg) {
    case WM_STYLECHANGING: return "WM_STYLECHANGING";
    case WM_STYLECHANGED: return "WM_STYLECHANGED";
    case WM_WINDOWPOSCHANGING: return "WM_WINDOWPOSCHANGING";
    case WM_NCCALCSIZE: return "WM_NCCALCSIZE";
    case WM_WINDOWPOSCHANGED: return "WM_WINDOWPOSCHANGED";
    case WM_MOVE: return "WM_MOVE";
    case WM_SIZE: return "WM_SIZE";
    case WM_ACTIVATEAPP: return "WM_ACTIVATEAPP";
    case WM_NCACTIVATE: return "WM_NCACTIVATE";
    case WM_ACTIVATE: return "WM_ACTIVATE";
    case WM_SETFOCUS: return "WM_SETFOCUS";
    default: return "?";
    }
}

std::string Names(const std::vector<UINT>& msgs) {
    std::string out;
    for (UINT m : msgs)
        out += std::string(out.empty() ? "" : " ") + Name(m);
    return out;
}

class CooperativeLevel : public ::testing::Test {
  protected:
    HWND wnd = nullptr, other = nullptr;
    TComRef<IDirectDraw7> dd;

    void SetUp() override {
        WNDCLASSA wc{};
        wc.lpfnWndProc = RecordingProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "VxCoopLevelTest";
        RegisterClassA(&wc); // registered by an earlier test: fine
        wnd = Make(WS_POPUP | WS_VISIBLE, 50, 40, 200, 100);
        other = Make(WS_POPUP | WS_VISIBLE, 300, 200, 120, 80);
        ASSERT_NE(wnd, nullptr);
        ASSERT_NE(other, nullptr);
        ASSERT_EQ(DirectDrawCreateEx(nullptr, dd.PutVoid(), IID_IDirectDraw7, nullptr), DD_OK);
    }
    void TearDown() override {
        if (dd)
            dd->SetCooperativeLevel(wnd, DDSCL_NORMAL);
        dd.Clear();
        g_recorded = nullptr;
        DestroyWindow(other);
        DestroyWindow(wnd);
        PumpMessages();
    }
    HWND Make(DWORD style, int x, int y, int w, int h) {
        HWND made = CreateWindowExA(0, "VxCoopLevelTest", "coop", style, x, y, w, h, nullptr, nullptr,
                                    GetModuleHandleA(nullptr), nullptr);
        PumpMessages();
        return made;
    }
    void Exclusive(HWND on) {
        ASSERT_EQ(dd->SetCooperativeLevel(on, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
        PumpMessages();
    }
    TComRef<IDirectDrawSurface7> Create(DWORD caps, DWORD backBuffers = 0) {
        DDSURFACEDESC2 d = ddt::Desc();
        d.dwFlags = DDSD_CAPS;
        d.ddsCaps.dwCaps = caps;
        if (backBuffers) {
            d.dwFlags |= DDSD_BACKBUFFERCOUNT;
            d.dwBackBufferCount = backBuffers;
        }
        if (!(caps & DDSCAPS_PRIMARYSURFACE)) {
            d.dwFlags |= DDSD_WIDTH | DDSD_HEIGHT;
            d.dwWidth = 32;
            d.dwHeight = 16;
        }
        TComRef<IDirectDrawSurface7> s;
        EXPECT_EQ(dd->CreateSurface(&d, s.Put(), nullptr), DD_OK) << std::hex << caps;
        return s;
    }
    bool CoversTheScreen(HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        return r.left == 0 && r.top == 0 && r.right == GetSystemMetrics(SM_CXSCREEN) &&
               r.bottom == GetSystemMetrics(SM_CYSCREEN);
    }
};

// Taken on a window of a program that is not active (another one has the foreground), shown or
// hidden, exclusive fullscreen makes it the active, focused window over the whole screen before the
// call returns; the window hears the change of its styles and place first, then its activation.
// (Whether a hidden window is shown, and whether it is made topmost, the documentation leaves to the
// program: a fullscreen program is to give its window WS_VISIBLE and WS_EX_TOPMOST itself. Wine does
// not make it topmost; the stand-in does, and its own tests check that.)
TEST_F(CooperativeLevel, ExclusiveFullscreenActivatesTheWindowInsideTheCall) {
    for (bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden window" : "shown window");
        if (hidden)
            ShowWindow(wnd, SW_HIDE);
        ASSERT_TRUE(SetForegroundWindow(GetDesktopWindow()));
        PumpMessages();
        ASSERT_NE(GetForegroundWindow(), wnd);
        ASSERT_NE(GetForegroundWindow(), other);
        ASSERT_EQ(dd->TestCooperativeLevel(), DD_OK);

        g_heard.clear();
        g_recorded = wnd;
        ASSERT_EQ(dd->SetCooperativeLevel(wnd, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
        const std::vector<UINT> during = g_heard;
        g_recorded = nullptr;
        EXPECT_EQ(GetForegroundWindow(), wnd);
        EXPECT_EQ(GetActiveWindow(), wnd);
        EXPECT_EQ(GetFocus(), wnd);
        EXPECT_TRUE(CoversTheScreen(wnd));
        EXPECT_EQ(dd->TestCooperativeLevel(), DD_OK);
        EXPECT_EQ(dd->RestoreAllSurfaces(), DD_OK);

        // The order of the messages that matter; whatever else comes between them is the system's.
        const UINT order[] = {WM_STYLECHANGING, WM_STYLECHANGED, WM_WINDOWPOSCHANGING, WM_NCCALCSIZE,
                              WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE, WM_ACTIVATEAPP, WM_NCACTIVATE,
                              WM_ACTIVATE, WM_SETFOCUS};
        size_t at = 0;
        for (UINT m : order) {
            const auto found = std::find(during.begin() + std::ptrdiff_t(at), during.end(), m);
            EXPECT_NE(found, during.end()) << Name(m) << " missing or out of order in: " << Names(during);
            if (found != during.end())
                at = size_t(found - during.begin()) + 1;
        }

        ASSERT_EQ(dd->SetCooperativeLevel(wnd, DDSCL_NORMAL), DD_OK);
        SetWindowPos(wnd, HWND_NOTOPMOST, 50, 40, 200, 100, SWP_SHOWWINDOW);
        PumpMessages();
    }
}

TEST_F(CooperativeLevel, FullscreenBesideTheNormalLevelIsTheNormalLevel) {
    const struct {
        const char* name;
        DWORD flags;
        HRESULT expected;
    } cases[] = {
        {"normal and fullscreen", DDSCL_NORMAL | DDSCL_FULLSCREEN, DD_OK},
        {"fullscreen alone", DDSCL_FULLSCREEN, DDERR_INVALIDPARAMS},
        {"exclusive alone", DDSCL_EXCLUSIVE, DDERR_INVALIDPARAMS},
        {"nothing", 0, DDERR_INVALIDPARAMS},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dd->SetCooperativeLevel(wnd, c.flags), c.expected) << c.name;
    ASSERT_EQ(dd->SetCooperativeLevel(wnd, DDSCL_NORMAL | DDSCL_FULLSCREEN), DD_OK);
    TComRef<IDirectDrawSurface7> primary = Create(DDSCAPS_PRIMARYSURFACE);
    EXPECT_TRUE(primary);
    EXPECT_EQ(dd->TestCooperativeLevel(), DD_OK);
}

// Normal to exclusive loses what is in display memory and nothing in system memory; exclusive back
// to normal keeps the primary; exclusive on another window loses the primary and its back buffer.
TEST_F(CooperativeLevel, SurfaceLossFollowsTheCooperativeLevel) {
    ASSERT_EQ(dd->SetCooperativeLevel(wnd, DDSCL_NORMAL), DD_OK);
    TComRef<IDirectDrawSurface7> desktop = Create(DDSCAPS_PRIMARYSURFACE);
    TComRef<IDirectDrawSurface7> video = Create(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY);
    TComRef<IDirectDrawSurface7> system = Create(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
    ASSERT_TRUE(desktop && video && system);

    Exclusive(wnd);
    EXPECT_EQ(desktop->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(video->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(system->IsLost(), DD_OK);
    DDSURFACEDESC2 d = ddt::Desc();
    EXPECT_EQ(video->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(ddt::FillRaw(system.Get(), nullptr, 0x1234), DD_OK);
    ASSERT_EQ(dd->RestoreAllSurfaces(), DD_OK);
    EXPECT_EQ(video->IsLost(), DD_OK);
    desktop.Clear();

    TComRef<IDirectDrawSurface7> front =
        Create(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX, 1);
    ASSERT_TRUE(front);
    DDSCAPS2 backCaps{DDSCAPS_BACKBUFFER, 0, 0, 0};
    TComRef<IDirectDrawSurface7> back;
    ASSERT_EQ(front->GetAttachedSurface(&backCaps, back.Put()), DD_OK);

    ASSERT_EQ(dd->SetCooperativeLevel(wnd, DDSCL_NORMAL), DD_OK);
    EXPECT_EQ(front->IsLost(), DD_OK);
    EXPECT_EQ(back->IsLost(), DD_OK);
    EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DDERR_NOEXCLUSIVEMODE);

    Exclusive(wnd);
    ASSERT_EQ(dd->RestoreAllSurfaces(), DD_OK);
    EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);

    Exclusive(other);
    EXPECT_EQ(front->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(back->IsLost(), DDERR_SURFACELOST);
    TComRef<IDirectDrawSurface7> again;
    EXPECT_EQ(front->GetAttachedSurface(&backCaps, again.Put()), DDERR_SURFACELOST);
    EXPECT_FALSE(again);
    EXPECT_EQ(system->IsLost(), DD_OK);
    ASSERT_EQ(dd->RestoreAllSurfaces(), DD_OK);
    EXPECT_EQ(back->IsLost(), DD_OK);
    EXPECT_EQ(ddt::ReadPixels(system.Get()).front(), 0x1234u) << "system memory kept its pixels";
}

// Giving the foreground to the desktop is how another program takes it, and minimising the window
// gives it up too: the exclusive primary is lost and stays so, refusing flips and restores, until
// the window is active again.
class FocusAway : public CooperativeLevel {
  protected:
    template <class Away, class Back> void LoseAndRegain(Away away, Back back) {
        Exclusive(wnd);
        TComRef<IDirectDrawSurface7> front =
            Create(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX, 1);
        TComRef<IDirectDrawSurface7> system = Create(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
        ASSERT_TRUE(front && system);
        ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);

        away();
        PumpMessages();
        if (GetForegroundWindow() == wnd && IsIconic(wnd))
            GTEST_SKIP() << "this window system keeps a minimised window active (Wine with no window "
                            "manager cannot iconify; Windows activates the next window)";
        EXPECT_NE(GetForegroundWindow(), wnd);
        EXPECT_EQ(dd->TestCooperativeLevel(), DDERR_NOEXCLUSIVEMODE);
        EXPECT_EQ(front->IsLost(), DDERR_SURFACELOST);
        EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACELOST);
        EXPECT_EQ(front->Restore(), DDERR_WRONGMODE);
        EXPECT_EQ(system->IsLost(), DD_OK);

        back();
        PumpMessages();
        EXPECT_EQ(GetForegroundWindow(), wnd);
        EXPECT_EQ(dd->TestCooperativeLevel(), DD_OK);
        EXPECT_EQ(front->IsLost(), DDERR_SURFACELOST) << "restoring is the program's business";
        EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACELOST);
        ASSERT_EQ(dd->RestoreAllSurfaces(), DD_OK);
        EXPECT_EQ(front->IsLost(), DD_OK);
        EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    }
};

TEST_F(FocusAway, TheDesktopTakingTheForegroundLosesThePrimaryUntilTheWindowIsBack) {
    LoseAndRegain([] { ASSERT_TRUE(SetForegroundWindow(GetDesktopWindow())); },
                  [this] { ASSERT_TRUE(SetForegroundWindow(wnd)); });
}

TEST_F(FocusAway, MinimisingLosesThePrimaryUntilTheWindowIsBack) {
    LoseAndRegain([this] { ShowWindow(wnd, SW_MINIMIZE); },
                  [this] {
                      ShowWindow(wnd, SW_RESTORE);
                      SetForegroundWindow(wnd);
                  });
}

} // namespace

namespace {

// Another program changing the display's mode (here another DirectDraw object at the normal
// level) loses every surface, and this object answers DDERR_WRONGMODE until it is set up anew.
TEST_F(CooperativeLevel, AnotherProgramChangingTheModeLosesEverything) {
    ASSERT_EQ(dd->SetCooperativeLevel(wnd, DDSCL_NORMAL), DD_OK);
    TComRef<IDirectDrawSurface7> primary = Create(DDSCAPS_PRIMARYSURFACE);
    TComRef<IDirectDrawSurface7> plain = Create(DDSCAPS_OFFSCREENPLAIN);
    ASSERT_TRUE(primary && plain);

    DDSURFACEDESC2 before = ddt::Desc();
    ASSERT_EQ(dd->GetDisplayMode(&before), DD_OK);
    TComRef<IDirectDraw7> other;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, other.PutVoid(), IID_IDirectDraw7, nullptr), DD_OK);
    ASSERT_EQ(other->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    const DWORD bpp = before.ddpfPixelFormat.dwRGBBitCount;
    const DWORD width = before.dwWidth == 640 ? 800 : 640, height = before.dwWidth == 640 ? 600 : 480;
    const HRESULT changed = other->SetDisplayMode(width, height, bpp, 0, 0);
    DDSURFACEDESC2 now = ddt::Desc();
    ASSERT_EQ(dd->GetDisplayMode(&now), DD_OK);
    if (changed != DD_OK || now.dwWidth == before.dwWidth)
        GTEST_SKIP() << "this display cannot change its mode (0x" << std::hex << changed
                     << "): Wine in a virtual X server keeps the one mode it has";
    PumpMessages();
    EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(plain->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(dd->TestCooperativeLevel(), DDERR_WRONGMODE);
    EXPECT_EQ(plain->Restore(), DDERR_WRONGMODE);
    ASSERT_EQ(other->RestoreDisplayMode(), DD_OK);
    PumpMessages();
}

} // namespace
