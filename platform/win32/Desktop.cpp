// A change of the desktop's mode, as a windowed DirectDraw object's SetDisplayMode (or a test, for
// another program) makes it: the work area keeps its distances from the desktop's edges, the
// desktop image takes the new size and depth, the listeners (every DirectDraw object) hear of it,
// and every top-level window gets WM_DISPLAYCHANGE.
#include "platform/win32/WindowState.h"

#include <algorithm>

namespace vx::win {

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
        RefreshShown(wnd);
    }
}

} // namespace vx::win
