// The window system's own state: the host, the virtual desktop, classes, windows, the message
// queue, activation and the listeners. Shared by the files of platform/win32/ and the window
// system's test controls; nothing outside those includes it.
#pragma once

#include "platform/host/Host.h"
#include "platform/raster/Copy.h"
#include "platform/raster/DeferredFill.h"
#include "platform/raster/Region.h"
#include "platform/win32/WindowSystem.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vx::win {

struct WindowClass {
    std::string name;
    std::string key; // lower case: class names compare without case
    UINT style = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HCURSOR cursor = nullptr;
};

// Widths of the non-client frame on each side.
struct Insets {
    LONG left = 0, top = 0, right = 0, bottom = 0;
};

// 32-bit X8R8G8B8 pixels the window system keeps itself, reallocated only when the size changes
// (and then black).
struct ImageBuffer {
    std::vector<uint32_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
    void Resize(uint32_t w, uint32_t h); // keeps the memory when the size is the same
    void Free();
};

struct Window {
    HWND handle = nullptr;
    uint32_t id = 0;
    std::string className;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HWND parent = nullptr;
    std::string title;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{};        // outer rectangle in screen coordinates
    RECT restoreRect{}; // where a minimised or maximised window goes back to
    Insets insets;      // frame widths, recomputed when the frame changes
    LONG_PTR userData = 0;
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool destroying = false;
    bool needSize = true; // WM_SIZE and WM_MOVE not sent yet: the first showing sends them
    bool reportedActive = false; // what the listeners were last told

    // Fullscreen emulation: the style and place to give back.
    bool fullscreen = false;
    DWORD savedStyle = 0;
    DWORD savedExStyle = 0;

    uint32_t hostId = 0;
    // What the client area shows: the host's frame where the host keeps one (the memory the
    // display reads), else `own`. It is brought up to date when someone needs the pixels (a
    // capture, or a host that puts every change on a display): until then the changes are only
    // noted below, so a headless present copies nothing.
    raster::View shown{}; // X8R8G8B8; pixels null: none yet
    ImageBuffer own;
    bool shownValid = false;
    // Whether `shown` is memory another process reads (the X server's shared image): large copies
    // into it go by streaming stores.
    bool shownShared = false;
    RECT pendingDesktop{};    // screen rectangle of the desktop image not yet in shown (empty: none)
    raster::View pendingImage{}; // a fullscreen image presented but not yet in shown (pixels null: none)
    // The parts of pendingImage that differ from what shown holds (image coordinates), unless the
    // whole image must go in (pendingWhole).
    raster::Region pendingParts;
    bool pendingWhole = true;
    // What PresentFullscreen said of pendingImage: one value outside rectangles (see Solid), or not.
    Solid pendingSolid;
    bool pendingHasSolid = false;
    raster::Region drawnParts; // client rectangles the last partial DrawFullscreen wrote
    // The other way round: a screen rectangle where shown is newer than the desktop image (a
    // windowed present went straight into the window), with the client origin it was written at.
    // The desktop image takes it back when someone reads the desktop or the window changes.
    RECT desktopAhead{};
    POINT aheadOrigin{};
    // The fullscreen layout last drawn (image size and where it went): the bars around it are
    // cleared only when it changes.
    uint32_t layoutWidth = 0;
    uint32_t layoutHeight = 0;
    RECT layoutTarget{};
    raster::RowScaler scaler; // planned for that layout
};

struct PostedMessage {
    MSG msg{};
};

struct MessageBoxEntry {
    std::string text;
    std::string caption;
    UINT type = 0;
};

struct State {
    std::unique_ptr<host::Host> host;
    DisplayMode desktop{1024, 768, 32};
    RECT workArea{0, 0, 1024, 768};
    std::vector<uint8_t> desktopPixels;
    // A present of one value over all of the desktop fills the image only where someone reads or
    // writes it (DesktopPixels, a window drawn from the desktop, a window's pixels given back):
    // until then its memory holds the pixels only inside desktopFill's rectangles.
    raster::DeferredFill desktopFill;
    int desktopHolds = 0; // locks of the memory held (HoldDesktop): no fill is deferred meanwhile

    std::vector<WindowClass> classes;
    std::map<uint32_t, std::unique_ptr<Window>> windows;
    uint32_t nextId = 16;

    std::deque<MSG> queue;
    bool quitPosted = false;
    int quitCode = 0;
    DWORD lastMessageTime = 0;

    HWND active = nullptr;
    HWND focus = nullptr;

    std::vector<Listener> listeners;
    std::vector<MessageBoxEntry> boxes;
    // Counts every change to what windows show or to the desktop image (ShownSerial), and where
    // the last windowed present went: a present of only the parts that changed is good only while
    // nothing else has written since, and it goes the same way.
    uint64_t shownSerial = 0;
    struct LastPresent {
        RECT to{};
        Window* window = nullptr; // the one window it went straight into, or null: the desktop image
        uint64_t serial = 0;      // shownSerial after it
        bool valid = false;
    } lastPresent;
};

// The window system's state; the first call starts the host (host::StartHost).
State& S();
// Whether S() has been called: the state exists.
bool Started();

// The kernel's clock and sleep, as the test controls set them. Apart from State: the program asks
// for the time before main, and that must not start the host.
struct ClockControls {
    bool instantSleep = false;
    bool testClock = false;
    int64_t testClockTicks = 0;
    bool counterPresent = true;
};
ClockControls& Clock();
void ResizeDesktopImage();
void ResizeDesktopImageOf(State& s);

// Starts the window system on this host (tests; the program's own start is S()'s).
void StartHost(std::unique_ptr<host::Host> host);

HWND DesktopHandle();
Window* Find(HWND wnd);
Window* FindByHost(uint32_t hostId);
LRESULT Send(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
void Post(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Geometry.
Insets FrameInsets(DWORD style, DWORD exStyle);
RECT ClientScreenRect(const Window& w); // empty when minimised
void ClientSize(const Window& w, LONG& width, LONG& height);
RECT MaximizedRect(const Window& w);

// Changes the window's outer rectangle and tells it (WM_MOVE when the client origin moves, WM_SIZE
// when the client size changes). `frameChanged` recomputes the frame from the style first. On a
// host that confines windows (host::Host::ConfinesWindows) a top-level window that is not
// fullscreen is kept inside the work area.
void MoveTo(HWND wnd, const RECT& rect, bool frameChanged, bool tellHost);
// Sets the style and extended style with WM_STYLECHANGING and WM_STYLECHANGED for each that
// changes, as SetWindowLong does.
void ChangeStyles(HWND wnd, DWORD style, DWORD exStyle);
// Places a window with the messages Windows' SetWindowPos sends: WM_WINDOWPOSCHANGING,
// WM_NCCALCSIZE (with SWP_FRAMECHANGED), WM_WINDOWPOSCHANGED, then WM_MOVE and WM_SIZE as the
// client area moved and changed size. SWP_SHOWWINDOW shows a hidden window.
void PlaceWithMessages(HWND wnd, HWND insertAfter, const RECT& rect, UINT flags);
// The rectangle moved (and, when bigger, made smaller) to lie inside the work area.
RECT InsideWorkArea(const RECT& rect);

// Visibility, activation, minimise and restore, as the window system or the host causes them.
void ShowInternal(HWND wnd, bool tellHost);
void HideInternal(HWND wnd, bool tellHost);
void Activate(HWND wnd, WORD how);
void DeactivateApp();
void MinimizeInternal(HWND wnd, bool tellHost);
void RestoreInternal(HWND wnd, bool tellHost);
void ReportActivation();
// The first WM_SIZE and WM_MOVE of a window, sent when it is first shown (as Windows does).
void SendSizeMoveIfNeeded(HWND wnd);

// Display: refresh what a window shows from the desktop image (or black when fullscreen).
void RefreshShown(HWND wnd);
void PresentShown(Window& w);
// Brings w.shown up to date with what was noted since (see Window).
void UpdateShown(Window& w);
// Brings every window's shown image up to date: before the pixels it was noted from change.
void UpdateAllShown(State& s);
// Gives the desktop image back what went straight into windows (see Window::desktopAhead): for one
// window, before its shown image goes or changes size, or for all, before the desktop is read.
void SettleWindow(Window& w);
void SettleDesktop();
// What the window shows as 0x00RRGGBB rows (see vxtest::CaptureClient).
bool ReadShown(Window& w, std::vector<uint32_t>& xrgb, uint32_t& width, uint32_t& height);

// Host events to messages; called from PeekMessageA.
void PumpHost();

// The registry's test controls (Registry.cpp).
void ResetRegistryControls();
void InterruptNextRegistryWrite(int64_t bytes);
std::string RegistryFilePath();

} // namespace vx::win
