// Activation and focus: the active window and the keyboard focus, WM_ACTIVATEAPP, WM_NCACTIVATE,
// WM_ACTIVATE, WM_SETFOCUS and WM_KILLFOCUS as the window system or the host causes them, what the
// listeners are told, and SetForegroundWindow (the desktop window included: it deactivates this
// program), SetActiveWindow and SetFocus.
#include "platform/win32/WindowsInternal.h"

namespace vx::win {

void ReportActivation() {
    // Listeners may change windows or listeners; collect first, then tell.
    struct Change {
        HWND wnd;
        bool active;
    };
    Change changes[16];
    int n = 0;
    for (auto& [id, w] : S().windows) {
        const bool now = IsActiveWindow(w->handle);
        if (now != w->reportedActive && n < 16) {
            w->reportedActive = now;
            changes[n++] = Change{w->handle, now};
        }
    }
    // Deactivations first, so nobody sees two active windows.
    for (const bool active : {false, true})
        for (int i = 0; i < n; ++i) {
            if (changes[i].active != active)
                continue;
            const std::vector<Listener> listeners = S().listeners;
            for (const Listener& l : listeners)
                if (l.activationChanged)
                    l.activationChanged(l.context, changes[i].wnd, changes[i].active);
        }
}

void Activate(HWND wnd, WORD how) {
    Window* w = Find(wnd);
    State& s = S();
    if (!w || s.active == wnd || w->destroying)
        return;
    // As Windows orders it: the old window hears it is inactive, the new one that it is active,
    // then the keyboard focus moves.
    const HWND prev = s.active;
    const bool appWasActive = prev != nullptr;
    s.active = wnd;
    if (Find(prev))
        Send(prev, WM_NCACTIVATE, FALSE, 0);
    if (Window* p = Find(prev))
        Send(prev, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, p->minimized ? 1 : 0), reinterpret_cast<LPARAM>(wnd));
    if (s.active != wnd || !Find(wnd))
        return; // the window procedure changed activation itself
    if (!appWasActive)
        Send(wnd, WM_ACTIVATEAPP, TRUE, 0);
    if (Find(wnd))
        Send(wnd, WM_NCACTIVATE, TRUE, 0);
    if (!(w = Find(wnd)))
        return;
    Send(wnd, WM_ACTIVATE, MAKEWPARAM(how, w->minimized ? 1 : 0), reinterpret_cast<LPARAM>(prev));
    if ((w = Find(wnd)) && !w->minimized && s.active == wnd && s.focus != wnd) {
        const HWND oldFocus = s.focus;
        s.focus = wnd;
        if (Find(oldFocus))
            Send(oldFocus, WM_KILLFOCUS, reinterpret_cast<WPARAM>(wnd), 0);
        Send(wnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(oldFocus), 0);
    }
    ReportActivation();
}

void DeactivateApp() {
    State& s = S();
    const HWND prev = s.active;
    if (!prev)
        return;
    s.active = nullptr;
    if (Find(prev))
        Send(prev, WM_NCACTIVATE, FALSE, 0);
    if (Window* p = Find(prev)) {
        Send(prev, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, p->minimized ? 1 : 0), 0);
        Send(prev, WM_ACTIVATEAPP, FALSE, 0);
        if (s.focus == prev) {
            s.focus = nullptr;
            Send(prev, WM_KILLFOCUS, 0, 0);
        }
    }
    ReportActivation();
}

// When the window that leaves (hidden, minimised, destroyed) is the active one, the next window of
// the program becomes active; with none, another program has the foreground.
void PassActivationOn(HWND leaving) {
    if (S().active != leaving)
        return;
    if (HWND next = NextToActivate(leaving))
        Activate(next, WA_ACTIVE);
    else
        DeactivateApp();
}

bool IsActiveWindow(HWND wnd) {
    const Window* w = Find(wnd);
    return w && S().active == wnd && !w->minimized && w->visible && !w->destroying;
}

} // namespace vx::win

using namespace vx::win;

HWND WINAPI GetForegroundWindow() { return S().active; }
HWND WINAPI GetActiveWindow() { return S().active; }
HWND WINAPI GetFocus() { return S().focus; }

BOOL WINAPI SetForegroundWindow(HWND wnd) {
    // The desktop takes the foreground as another program would: this one is deactivated.
    if (wnd && wnd == DesktopHandle()) {
        DeactivateApp();
        return TRUE;
    }
    Window* w = Find(wnd);
    if (!w || !w->visible)
        return FALSE;
    Activate(wnd, WA_ACTIVE);
    return TRUE;
}

HWND WINAPI SetActiveWindow(HWND wnd) {
    const HWND prev = S().active;
    if (Find(wnd))
        Activate(wnd, WA_ACTIVE);
    return prev;
}

HWND WINAPI SetFocus(HWND wnd) {
    State& s = S();
    const HWND prev = s.focus;
    if (wnd && !Find(wnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (wnd == prev)
        return prev;
    s.focus = wnd;
    if (prev)
        Send(prev, WM_KILLFOCUS, reinterpret_cast<WPARAM>(wnd), 0);
    if (wnd)
        Send(wnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(prev), 0);
    return prev;
}
