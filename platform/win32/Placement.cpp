// Where windows stand and how they show: the non-client frame, window and client rectangles,
// moves with their WM_MOVE and WM_SIZE, showing and hiding, minimise, maximise and restore,
// SetWindowPos, MoveWindow and AdjustWindowRect(Ex).
#include "platform/win32/WindowsInternal.h"
#include "platform/machine/Hooks.h"

#include <algorithm>

namespace vx::win {

// Keeps each window's outer rectangle and frame insets, and derives the client area from the two.
// Most changes of place end in MoveTo, which compares the client area before and after and sends
// WM_MOVE and WM_SIZE for what differs; while a window is minimised it only updates restoreRect. A
// sent message may destroy the window, so code holds the handle and calls Find again before using
// the pointer after a Send. The tellHost argument is false when the host itself reported the
// change.
Insets FrameInsets(DWORD style, DWORD exStyle) {
    Insets in;
    if (style & WS_CHILD && !(style & (WS_CAPTION | WS_THICKFRAME | WS_BORDER)))
        return in;
    LONG b = 0;
    if (style & WS_THICKFRAME)
        b = kSizeFrame + kPaddedBorder;
    else if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        b = kFixedFrame;
    else if (style & WS_BORDER)
        b = kBorder;
    if (exStyle & WS_EX_CLIENTEDGE)
        b += 2;
    in.left = in.right = in.bottom = b;
    in.top = b + ((style & WS_CAPTION) == WS_CAPTION ? kCaption : 0);
    return in;
}

// A minimised window has an empty client area, and a frame larger than the window gives zero,
// never a negative size.
void ClientSize(const Window& w, LONG& width, LONG& height) {
    if (w.minimized) {
        width = height = 0;
        return;
    }
    width = std::max<LONG>(0, (w.rect.right - w.rect.left) - w.insets.left - w.insets.right);
    height = std::max<LONG>(0, (w.rect.bottom - w.rect.top) - w.insets.top - w.insets.bottom);
}

RECT ClientScreenRect(const Window& w) {
    LONG cw = 0, ch = 0;
    ClientSize(w, cw, ch);
    const LONG x = w.rect.left + w.insets.left, y = w.rect.top + w.insets.top;
    return RECT{x, y, x + cw, y + ch};
}

RECT MaximizedRect(const Window& w) {
    // The frame hangs off the work area; the caption and client area fill it.
    const RECT& wa = S().workArea;
    // The left inset is the plain border without the caption, so it serves for all four sides: a
    // work area of 0,0 to 1024,740 and a border of 4 give -4,-4 to 1028,744.
    const LONG b = w.insets.left;
    return RECT{wa.left - b, wa.top - b, wa.right + b, wa.bottom + b};
}

void MoveTo(HWND wnd, const RECT& asked, bool frameChanged, bool tellHost) {
    Window* w = Find(wnd);
    if (!w)
        return;
    // A host with nothing beyond its desktop (a page) keeps its windows inside.
    const RECT rect =
        S().host && S().host->ConfinesWindows() && !w->fullscreen && IsTopLevel(*w) ? InsideWorkArea(asked) : asked;
    // Only the rectangle to come back to changes here; RestoreInternal applies it later, and that
    // is when the messages go out.
    if (w->minimized) {
        w->restoreRect = rect;
        return;
    }
    // Must be taken before the insets and the rectangle change, as it is the base of both
    // comparisons below.
    const RECT oldClient = ClientScreenRect(*w);
    if (frameChanged)
        w->insets = FrameInsets(w->style, w->exStyle);
    w->rect = rect;
    const RECT client = ClientScreenRect(*w);
    // Judged by the client area: gaining a caption within the same outer rectangle pushes the
    // client top down and makes it lower, so both messages are sent.
    const bool moved = client.left != oldClient.left || client.top != oldClient.top;
    const bool sized = (client.right - client.left) != (oldClient.right - oldClient.left) ||
                       (client.bottom - client.top) != (oldClient.bottom - oldClient.top);
    if (tellHost && w->hostId && (moved || sized || frameChanged))
        S().host->Place(w->hostId, client, w->rect, w->fullscreen);
    if (moved || sized)
        RefreshShown(wnd);
    if (moved)
        Send(wnd, WM_MOVE, 0, MAKELPARAM(client.left, client.top));
    // WM_MOVE may have destroyed the window: look it up again.
    if (sized && (w = Find(wnd))) {
        // Cleared before the send, so that SendSizeMoveIfNeeded does not report the size a second
        // time, not even from inside the handler.
        w->needSize = false;
        Send(wnd, WM_SIZE, w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
             MAKELPARAM(client.right - client.left, client.bottom - client.top));
    }
}

// Handles the style first and the extended style second, each with its own pair of messages, and
// sends nothing for a value that stays the same. The insets keep their old values until MoveTo is
// called with frameChanged.
void ChangeStyles(HWND wnd, DWORD style, DWORD exStyle) {
    const struct {
        int index;
        DWORD Window::*field;
        DWORD value;
    } changes[] = {{GWL_STYLE, &Window::style, style}, {GWL_EXSTYLE, &Window::exStyle, exStyle}};
    for (const auto& c : changes) {
        Window* w = Find(wnd);
        if (!w)
            return;
        STYLESTRUCT ss{(*w).*c.field, c.value};
        if (ss.styleOld == ss.styleNew)
            continue;
        Send(wnd, WM_STYLECHANGING, WPARAM(c.index), reinterpret_cast<LPARAM>(&ss));
        if (!(w = Find(wnd)))
            return;
        (*w).*c.field = c.value;
        Send(wnd, WM_STYLECHANGED, WPARAM(c.index), reinterpret_cast<LPARAM>(&ss));
    }
}

// The order is WM_WINDOWPOSCHANGING, WM_NCCALCSIZE for a frame change, becoming visible,
// WM_WINDOWPOSCHANGED, and last MoveTo with its WM_MOVE and WM_SIZE. Any of the handlers may
// destroy the window, which ends the sequence.
void PlaceWithMessages(HWND wnd, HWND insertAfter, const RECT& rect, UINT flags) {
    WINDOWPOS pos{wnd, insertAfter, int(rect.left), int(rect.top), int(rect.right - rect.left),
                  int(rect.bottom - rect.top), flags};
    Send(wnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    if (!Find(wnd))
        return;
    if (flags & SWP_FRAMECHANGED) {
        RECT proposed = rect;
        Send(wnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&proposed));
    }
    Window* w = Find(wnd);
    if (!w)
        return;
    const bool show = (flags & SWP_SHOWWINDOW) && !w->visible;
    if (show) {
        w->visible = true;
        SyncStyleBits(*w);
        EnsureHostWindow(*w);
        // Read after EnsureHostWindow, and still tested because a window may be left without a
        // host window.
        if (w->hostId)
            S().host->ShowWindow(w->hostId, true);
    }
    Send(wnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    if (!Find(wnd))
        return;
    MoveTo(wnd, rect, (flags & SWP_FRAMECHANGED) != 0, true);
    if (show)
        RefreshShown(wnd);
    // Does nothing when MoveTo has already sent WM_SIZE, since that cleared needSize.
    SendSizeMoveIfNeeded(wnd);
}

// Delivers a size and position still owed to the window, but only once it is visible. WM_SIZE
// comes first here, the reverse of MoveTo, and WM_MOVE carries the position taken before the
// WM_SIZE handler ran.
void SendSizeMoveIfNeeded(HWND wnd) {
    Window* w = Find(wnd);
    if (!w || !w->needSize || !w->visible)
        return;
    w->needSize = false;
    LONG cw = 0, ch = 0;
    ClientSize(*w, cw, ch);
    const RECT client = ClientScreenRect(*w);
    Send(wnd, WM_SIZE, w->minimized ? SIZE_MINIMIZED : w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
         MAKELPARAM(cw, ch));
    if (Find(wnd))
        Send(wnd, WM_MOVE, 0, MAKELPARAM(client.left, client.top));
}

void ShowInternal(HWND wnd, bool tellHost) {
    Window* w = Find(wnd);
    if (!w || w->visible)
        return;
    // Sent while the window still counts as hidden; the handler may destroy it, hence the new
    // lookup.
    Send(wnd, WM_SHOWWINDOW, TRUE, 0);
    if (!(w = Find(wnd)))
        return;
    w->visible = true;
    SyncStyleBits(*w);
    EnsureHostWindow(*w);
    if (tellHost && w->hostId)
        S().host->ShowWindow(w->hostId, true);
    RefreshShown(wnd);
}

void HideInternal(HWND wnd, bool tellHost) {
    Window* w = Find(wnd);
    if (!w || !w->visible)
        return;
    Send(wnd, WM_SHOWWINDOW, FALSE, 0);
    if (!(w = Find(wnd)))
        return;
    w->visible = false;
    w->shownValid = false;
    SyncStyleBits(*w);
    if (tellHost && w->hostId)
        S().host->ShowWindow(w->hostId, false);
    // Comes after the window is marked hidden, so activation is handed on with its new state in
    // place.
    PassActivationOn(wnd);
    ReportActivation();
}

void MinimizeInternal(HWND wnd, bool tellHost) {
    Window* w = Find(wnd);
    if (!w || w->minimized)
        return;
    // A maximised window saved its normal rectangle when it was maximised; storing the current one
    // would lose it.
    if (!w->maximized)
        w->restoreRect = w->rect;
    w->minimized = true;
    w->rect = IconicRect();
    w->shownValid = false;
    SyncStyleBits(*w);
    // The WM_SIZE below reports the current state, so no earlier one is owed any more.
    w->needSize = false;
    if (tellHost && w->hostId)
        S().host->Minimize(w->hostId);
    // Narrowed to its 16-bit pattern, as MAKELPARAM packs two words; a coordinate of -1 would
    // travel as 0xFFFF.
    const WORD iconic = WORD(uint16_t(int16_t(kIconic)));
    Send(wnd, WM_MOVE, 0, MAKELPARAM(iconic, iconic));
    if (Find(wnd))
        Send(wnd, WM_SIZE, SIZE_MINIMIZED, 0);
    // The next window of the program becomes active; with none, another program has the foreground.
    PassActivationOn(wnd);
    ReportActivation();
}

void RestoreInternal(HWND wnd, bool tellHost) {
    Window* w = Find(wnd);
    if (!w || !w->minimized)
        return;
    // As on Windows: the window is activated while still minimised, then takes its size back.
    Activate(wnd, WA_ACTIVE);
    // Handlers run by the activation may have destroyed the window or already restored it.
    if (!(w = Find(wnd)) || !w->minimized)
        return;
    // Must be cleared before MoveTo, which would otherwise just store the target in restoreRect.
    w->minimized = false;
    // The maximised flag survives minimising, so such a window comes back maximised.
    const RECT target = w->maximized ? MaximizedRect(*w) : w->restoreRect;
    // With an empty old rectangle MoveTo compares against a client area of 0 by 0, so WM_SIZE is
    // sent for any target whose client area is not empty.
    w->rect = RECT{0, 0, 0, 0};
    SyncStyleBits(*w);
    if (tellHost && w->hostId)
        S().host->Restore(w->hostId);
    MoveTo(wnd, target, false, tellHost);
    // Gives the focus back only if the window is still active and the handlers above have not
    // already done so.
    if ((w = Find(wnd)) && S().active == wnd && S().focus != wnd) {
        S().focus = wnd;
        Send(wnd, WM_SETFOCUS, 0, 0);
    }
    ReportActivation();
}

} // namespace vx::win

using namespace vx::win;

BOOL WINAPI ShowWindow(HWND wnd, int cmd) {
    Window* w = Find(wnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The result is the visibility before the call, not success, so it is read before anything
    // changes.
    const BOOL wasVisible = w->visible ? TRUE : FALSE;
    switch (cmd) {
    case SW_HIDE:
        HideInternal(wnd, true);
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
        // A hidden window is shown first, as a minimised window here is also a visible one.
        ShowInternal(wnd, true);
        MinimizeInternal(wnd, true);
        break;
    case SW_SHOWMAXIMIZED:
        ShowInternal(wnd, true);
        if ((w = Find(wnd)) && w->minimized) {
            // Set before the restore, so that RestoreInternal picks the maximised rectangle as its
            // target.
            w->maximized = true;
            RestoreInternal(wnd, true);
        } else if (w && !w->maximized) {
            // Saved before the move, since this is what SW_RESTORE later returns to.
            w->restoreRect = w->rect;
            w->maximized = true;
            SyncStyleBits(*w);
            MoveTo(wnd, MaximizedRect(*w), false, true);
        }
        Activate(wnd, WA_ACTIVE);
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
        ShowInternal(wnd, true);
        if ((w = Find(wnd)) && w->minimized) {
            // SW_RESTORE brings a window minimised from the maximised state back maximised; the
            // other two commands return it to its normal rectangle.
            if (cmd != SW_RESTORE)
                w->maximized = false;
            RestoreInternal(wnd, true);
        } else if (w && w->maximized) {
            // Cleared before the move, so that WM_SIZE reports SIZE_RESTORED.
            w->maximized = false;
            SyncStyleBits(*w);
            MoveTo(wnd, w->restoreRect, false, true);
        }
        Activate(wnd, WA_ACTIVE);
        break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
        // Shows the window without the Activate call that SW_SHOW makes.
        ShowInternal(wnd, true);
        break;
    case SW_SHOW:
    default:
        ShowInternal(wnd, true);
        Activate(wnd, WA_ACTIVE);
        break;
    }
    SendSizeMoveIfNeeded(wnd);
    vx::machine::Record(vx::machine::entry::kShowWindow, uint32_t(cmd), 0, HRESULT(wasVisible));
    return wasVisible;
}

BOOL WINAPI IsWindowVisible(HWND wnd) {
    if (wnd == DesktopHandle())
        return TRUE;
    const Window* w = Find(wnd);
    return w && w->visible ? TRUE : FALSE;
}
BOOL WINAPI IsIconic(HWND wnd) {
    const Window* w = Find(wnd);
    return w && w->minimized ? TRUE : FALSE;
}
BOOL WINAPI IsZoomed(HWND wnd) {
    const Window* w = Find(wnd);
    // Both flags can be set at once, and a minimised window then counts as iconic, not zoomed.
    return w && w->maximized && !w->minimized ? TRUE : FALSE;
}

BOOL WINAPI GetWindowRect(HWND wnd, LPRECT out) {
    if (!out)
        return FALSE;
    if (wnd == DesktopHandle()) {
        *out = RECT{0, 0, LONG(S().desktop.width), LONG(S().desktop.height)};
        return TRUE;
    }
    const Window* w = Find(wnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *out = w->rect;
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND wnd, LPRECT out) {
    if (!out)
        return FALSE;
    if (wnd == DesktopHandle()) {
        *out = RECT{0, 0, LONG(S().desktop.width), LONG(S().desktop.height)};
        return TRUE;
    }
    const Window* w = Find(wnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    LONG cw = 0, ch = 0;
    ClientSize(*w, cw, ch);
    *out = RECT{0, 0, cw, ch};
    return TRUE;
}

BOOL WINAPI ClientToScreen(HWND wnd, LPPOINT p) {
    if (!p)
        return FALSE;
    if (wnd == DesktopHandle())
        return TRUE;
    const Window* w = Find(wnd);
    if (!w)
        return FALSE;
    // Adds the outer corner and the frame: for a window at 100,50 with insets of 4 left and 30
    // top, the point 10,10 becomes 114,90.
    p->x += w->rect.left + w->insets.left;
    p->y += w->rect.top + w->insets.top;
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND wnd, LPPOINT p) {
    if (!p)
        return FALSE;
    if (wnd == DesktopHandle())
        return TRUE;
    const Window* w = Find(wnd);
    if (!w)
        return FALSE;
    p->x -= w->rect.left + w->insets.left;
    p->y -= w->rect.top + w->insets.top;
    return TRUE;
}

BOOL WINAPI SetWindowPos(HWND wnd, HWND, int x, int y, int cx, int cy, UINT flags) {
    Window* w = Find(wnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A minimised window is changed through its restore rectangle, the one MoveTo will store, and
    // not through its iconic place.
    const RECT& current = w->minimized ? w->restoreRect : w->rect;
    RECT r = current;
    // Moving keeps the size: 10,10 to 110,60 moved to 30,20 becomes 30,20 to 130,70. The size
    // below is then measured from the new corner.
    if (!(flags & SWP_NOMOVE))
        r = RECT{x, y, x + (current.right - current.left), y + (current.bottom - current.top)};
    if (!(flags & SWP_NOSIZE)) {
        r.right = r.left + std::max(cx, 0);
        r.bottom = r.top + std::max(cy, 0);
    }
    MoveTo(wnd, r, (flags & SWP_FRAMECHANGED) != 0, true);
    // Destroyed by a handler during the move: the call still reports success.
    if (!(w = Find(wnd)))
        return TRUE;
    if (flags & SWP_HIDEWINDOW && w->visible) {
        w->visible = false;
        w->shownValid = false;
        SyncStyleBits(*w);
        if (w->hostId)
            S().host->ShowWindow(w->hostId, false);
        if (S().active == wnd)
            DeactivateApp();
    } else if (flags & SWP_SHOWWINDOW && !w->visible) {
        w->visible = true;
        SyncStyleBits(*w);
        EnsureHostWindow(*w);
        if (w->hostId)
            S().host->ShowWindow(w->hostId, true);
        RefreshShown(wnd);
        SendSizeMoveIfNeeded(wnd);
    }
    // Brings the window to the front of this program; the foreground is not taken from another one.
    if ((w = Find(wnd)) && !(flags & SWP_NOACTIVATE) && w->visible && S().active && S().active != wnd)
        Activate(wnd, WA_ACTIVE);
    ReportActivation();
    return TRUE;
}

BOOL WINAPI MoveWindow(HWND wnd, int x, int y, int width, int height, BOOL) {
    // The two flags leave the stacking order and the activation as they are.
    return SetWindowPos(wnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Turns a wanted client rectangle into the outer one, the inverse of ClientSize. With insets of 4
// and a top of 30, 0,0 to 640,480 becomes -4,-30 to 644,484, so callers must take the width as
// right minus left.
BOOL WINAPI AdjustWindowRectEx(LPRECT r, DWORD style, BOOL, DWORD exStyle) {
    if (!r)
        return FALSE;
    const Insets in = FrameInsets(style, exStyle);
    r->left -= in.left;
    r->top -= in.top;
    r->right += in.right;
    r->bottom += in.bottom;
    return TRUE;
}

BOOL WINAPI AdjustWindowRect(LPRECT r, DWORD style, BOOL menu) { return AdjustWindowRectEx(r, style, menu, 0); }
