// Windows: creation and destruction with their sent messages, handles and the desktop window, sent
// messages, window text and window longs. An overlapped window (neither WS_POPUP nor WS_CHILD)
// always gets a caption, as on Windows.
#include "platform/win32/WindowsInternal.h"

#include <algorithm>
#include <cstring>

namespace vx::win {

// Keeps the table of windows and the calls that create, destroy and query them. A handle is the
// window's id shifted left by four bits, and Find turns it back into a table entry. Messages are
// sent by calling the window's procedure directly, so a procedure may destroy the very window
// being worked on; creation and destruction therefore keep the handle and look the window up again
// after sending. Window text goes through messages, while window longs read and write the entry
// itself.
HWND DesktopHandle() { return HandleFor(1); }

// Handles have their low four bits clear, so id 2 is handle 0x20 and a value such as 0x21 is
// refused before the lookup. The pointer is good only while the window stays in the table.
Window* Find(HWND wnd) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(wnd);
    if (v == 0 || (v & 0xF) != 0)
        return nullptr;
    auto& windows = S().windows;
    auto it = windows.find(uint32_t(v >> 4));
    return it == windows.end() ? nullptr : it->second.get();
}

Window* FindByHost(uint32_t hostId) {
    if (hostId == 0)
        return nullptr;
    for (auto& [id, w] : S().windows)
        if (w->hostId == hostId)
            return w.get();
    return nullptr;
}

// Runs the procedure synchronously on the caller's thread. A missing window and one without a
// procedure both answer 0, which WM_NCCREATE treats as a refusal. Pointers from Find must be
// fetched again afterwards.
LRESULT Send(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(wnd);
    if (!w || !w->proc)
        return 0;
    return w->proc(wnd, msg, wParam, lParam);
}

bool IsExistingWindow(HWND wnd) { return wnd == DesktopHandle() || Find(wnd) != nullptr; }

} // namespace vx::win

using namespace vx::win;

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    State& s = S();
    const WindowClass* c = className ? FindClass(className) : nullptr;
    if (!c) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    // Top-level windows always clip their siblings, and overlapped ones always have a caption.
    if (!(style & WS_CHILD))
        style |= WS_CLIPSIBLINGS;
    if (!(style & (WS_POPUP | WS_CHILD)))
        style |= WS_CAPTION;
    // A default x replaces y as well. The step cascades with the number of windows: 26 pixels for
    // none, 208 for seven, and 26 again for eight.
    if (x == CW_USEDEFAULT) {
        const LONG step = LONG((s.windows.size() % 8) * 26 + 26);
        x = s.workArea.left + step;
        y = s.workArea.top + step;
    }
    // A default width also replaces the height; a work area 1920 wide gives 1440.
    if (width == CW_USEDEFAULT) {
        width = int((s.workArea.right - s.workArea.left) * 3 / 4);
        height = int((s.workArea.bottom - s.workArea.top) * 3 / 4);
    }
    width = std::max(width, 0);
    height = std::max(height, 0);

    auto window = std::make_unique<Window>();
    Window& w = *window;
    w.id = s.nextId++;
    w.handle = reinterpret_cast<HWND>(uintptr_t(w.id) << 4);
    w.className = c->name;
    w.proc = c->proc;
    w.instance = instance;
    w.parent = parent;
    w.title = windowName ? windowName : "";
    w.exStyle = exStyle;
    // Visibility and maximising are held in fields of their own, and SyncStyleBits writes them
    // back into the style. The window thus starts hidden, whatever the caller's style says.
    w.style = style & ~DWORD(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    w.insets = FrameInsets(style, exStyle);
    w.rect = RECT{x, y, x + width, y + height};
    // Taken before maximising, so it holds the normal placement.
    w.restoreRect = w.rect;
    const HWND hwnd = w.handle;
    s.windows[w.id] = std::move(window);

    if (style & WS_MAXIMIZE) {
        Window* pw = Find(hwnd);
        pw->maximized = true;
        pw->rect = MaximizedRect(*pw);
        SyncStyleBits(*pw);
    }

    // The procedure gets the requested position and size, even for a window maximised above, and
    // the style with the bits added here.
    CREATESTRUCTA cs{};
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.cx = width;
    cs.cy = height;
    cs.x = x;
    cs.y = y;
    cs.style = LONG(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;

    // A refusal here drops the entry without WM_DESTROY or WM_NCDESTROY; a refusal of WM_CREATE
    // goes through the whole of DestroyWindow.
    if (Send(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) == 0) {
        s.windows.erase(uint32_t(reinterpret_cast<uintptr_t>(hwnd) >> 4));
        return nullptr;
    }
    if (!Find(hwnd))
        return nullptr;
    if (Send(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // WM_SIZE and WM_MOVE follow when the window is first shown, as on Windows.
    if ((style & WS_VISIBLE) && Find(hwnd)) {
        ShowInternal(hwnd, true);
        Activate(hwnd, WA_ACTIVE);
        SendSizeMoveIfNeeded(hwnd);
    }
    // Showing and activating may have ended the window, and then the caller must not get a stale
    // handle.
    return Find(hwnd) ? hwnd : nullptr;
}

BOOL WINAPI DestroyWindow(HWND wnd) {
    Window* w = Find(wnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A procedure that calls DestroyWindow again while handling WM_DESTROY ends here, so the
    // messages are sent once.
    if (w->destroying)
        return TRUE;
    State& s = S();
    // Hidden before activation moves on, and with its style bit cleared to match.
    if (w->visible) {
        w->visible = false;
        w->shownValid = false;
        SyncStyleBits(*w);
        if (w->hostId)
            s.host->ShowWindow(w->hostId, false);
    }
    PassActivationOn(wnd);
    // The window may be gone after activation was handed on, so the old pointer is not used again.
    if (!(w = Find(wnd)))
        return TRUE;
    // Must be set before WM_DESTROY is sent; it also keeps NextToActivate from choosing this
    // window.
    w->destroying = true;
    if (s.focus == wnd)
        s.focus = nullptr;
    Send(wnd, WM_DESTROY, 0, 0);
    Send(wnd, WM_NCDESTROY, 0, 0);
    // A copy, so that a listener may add or remove listeners while the loop runs.
    const std::vector<Listener> listeners = s.listeners;
    for (const Listener& l : listeners)
        if (l.windowDestroyed)
            l.windowDestroyed(l.context, wnd);
    // The entry lives until here, so the handle still works in both messages and in the listeners.
    if ((w = Find(wnd))) {
        SettleWindow(*w); // its frame goes with the host window
        if (w->hostId && s.host)
            s.host->DestroyWindow(w->hostId);
        s.windows.erase(w->id);
    }
    // Messages still queued for the window would otherwise be delivered to a handle that names
    // nothing.
    std::erase_if(s.queue, [wnd](const MSG& m) { return m.hwnd == wnd; });
    if (s.active == wnd)
        s.active = nullptr;
    ReportActivation();
    return TRUE;
}

// Sends no paint message; the result only tells whether the window exists.
BOOL WINAPI UpdateWindow(HWND wnd) { return Find(wnd) ? TRUE : FALSE; }
BOOL WINAPI IsWindow(HWND wnd) { return IsExistingWindow(wnd) ? TRUE : FALSE; }
HWND WINAPI GetDesktopWindow() { return DesktopHandle(); }

BOOL WINAPI SetWindowTextA(HWND wnd, LPCSTR text) {
    if (!Find(wnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Null text is sent as an empty string, so the procedure gets a valid pointer.
    return Send(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int WINAPI GetWindowTextA(HWND wnd, LPSTR out, int maxCount) {
    if (!out || maxCount <= 0)
        return 0;
    // Terminated first, so an invalid window leaves the caller an empty string.
    out[0] = '\0';
    if (!Find(wnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return int(Send(wnd, WM_GETTEXT, WPARAM(maxCount), reinterpret_cast<LPARAM>(out)));
}

int WINAPI GetWindowTextLengthA(HWND wnd) {
    if (!Find(wnd))
        return 0;
    return int(Send(wnd, WM_GETTEXTLENGTH, 0, 0));
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND wnd, int index) {
    const Window* w = Find(wnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    // Passing through LONG extends the sign: a style with WS_POPUP, the top bit, comes back
    // negative.
    case GWL_STYLE: return LONG_PTR(LONG(w->style));
    case GWL_EXSTYLE: return LONG_PTR(LONG(w->exStyle));
    case GWLP_USERDATA: return w->userData;
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_ID: return 0;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND wnd, int index, LONG_PTR value) {
    Window* w = Find(wnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR old = 0;
    switch (index) {
    case GWL_STYLE:
        old = LONG_PTR(LONG(w->style));
        // The frame follows on the next SetWindowPos with SWP_FRAMECHANGED, as on Windows.
        w->style = DWORD(value) | (w->style & WS_CHILD ? 0 : DWORD(WS_CLIPSIBLINGS));
        // The field follows the new style bit, since SyncStyleBits would otherwise undo the change
        // the next time it runs.
        w->visible = (w->style & WS_VISIBLE) != 0;
        if (!w->visible)
            w->shownValid = false;
        break;
    case GWL_EXSTYLE:
        old = LONG_PTR(LONG(w->exStyle));
        w->exStyle = DWORD(value);
        break;
    case GWLP_USERDATA:
        old = w->userData;
        w->userData = value;
        break;
    case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Clearing the error lets a caller tell a previous value of 0 from a failure.
    SetLastError(0);
    return old;
}

LONG WINAPI GetWindowLongA(HWND wnd, int index) {
    if (index == GWLP_WNDPROC || index == GWLP_HINSTANCE) {
        SetLastError(ERROR_INVALID_PARAMETER); // a pointer does not fit 32 bits here
        return 0;
    }
    return LONG(GetWindowLongPtrA(wnd, index));
}

LONG WINAPI SetWindowLongA(HWND wnd, int index, LONG value) {
    if (index == GWLP_WNDPROC || index == GWLP_HINSTANCE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Style bits are widened without a sign, so 0x80000000 stays a positive 64-bit number; other
    // values, such as a user data of -1, keep theirs.
    if (index == GWL_STYLE || index == GWL_EXSTYLE)
        return LONG(SetWindowLongPtrA(wnd, index, LONG_PTR(DWORD(value))));
    return LONG(SetWindowLongPtrA(wnd, index, value));
}
