// A change of the desktop's mode, as a windowed DirectDraw object's SetDisplayMode (or a test, for
// another program) makes it: the work area keeps its distances from the desktop's edges, the
// desktop image takes the new size and depth, the listeners (every DirectDraw object) hear of it,
// and every top-level window gets WM_DISPLAYCHANGE, then is kept on the new desktop (a fullscreen
// one covers it).
#include "platform/win32/WindowState.h"

#include <algorithm>

namespace vx::win {
namespace {

// After the desktop changed its size: a fullscreen window covers the new desktop, and a window
// that no longer fits inside the work area is moved (and, when bigger, made smaller) to lie
// inside it, as a window the user can no longer reach would be.
void KeepOnDesktop(HWND wnd) {
    Window* w = Find(wnd);
    if (!w || w->minimized || w->destroying)
        return;
    if (w->fullscreen) {
        const State& s = S();
        const RECT desk{0, 0, LONG(s.desktop.width), LONG(s.desktop.height)};
        if (!EqualRect(&w->rect, &desk))
            MoveTo(wnd, desk, false, true);
        return;
    }
    if (!w->visible)
        return;
    const RECT inside = InsideWorkArea(w->rect);
    if (!EqualRect(&w->rect, &inside))
        MoveTo(wnd, inside, false, true);
}

} // namespace

RECT InsideWorkArea(const RECT& r) {
    const RECT wa = S().workArea;
    // Not below the smallest size a window keeps: on a tinier desktop it stays at the top left.
    constexpr LONG kSmallest = 100;
    const LONG width = std::min(r.right - r.left, std::max(wa.right - wa.left, kSmallest));
    const LONG height = std::min(r.bottom - r.top, std::max(wa.bottom - wa.top, kSmallest));
    const LONG left = std::max(wa.left, std::min(r.left, wa.right - width));
    const LONG top = std::max(wa.top, std::min(r.top, wa.bottom - height));
    return RECT{left, top, left + width, top + height};
}

void ChangeDesktopMode(const DisplayMode& mode) {
    State& s = S();
    // What the windows show was noted from the old desktop image: copy it before the image goes.
    UpdateAllShown(s);
    // The work area keeps its distances from the desktop's edges (a task bar stays as tall).
    const RECT wa = s.workArea;
    const LONG right = LONG(s.desktop.width) - wa.right, bottom = LONG(s.desktop.height) - wa.bottom;
    s.desktop = mode;
    s.workArea = RECT{wa.left, wa.top, std::max<LONG>(wa.left, LONG(mode.width) - right),
                      std::max<LONG>(wa.top, LONG(mode.height) - bottom)};
    ResizeDesktopImage();
    const std::vector<Listener> listeners = s.listeners;
    for (const Listener& l : listeners)
        if (l.desktopModeChanged)
            l.desktopModeChanged(l.context, mode);
    std::vector<HWND> windows;
    for (auto& [id, w] : s.windows)
        if (!(w->style & WS_CHILD))
            windows.push_back(w->handle);
    for (HWND wnd : windows) {
        Send(wnd, WM_DISPLAYCHANGE, WPARAM(mode.bpp), MAKELPARAM(mode.width, mode.height));
        KeepOnDesktop(wnd);
        RefreshShown(wnd);
    }
}

} // namespace vx::win
