// Window classes and windows: creation and destruction with their sent messages, visibility,
// activation, minimise/maximise, placement and the non-client frame, window text and longs, the
// desktop window, rectangles and the system metrics.
//
// Frame sizes follow a current Windows desktop at 96 dpi: caption 23, sizing frame 4 + 4 padding,
// fixed frame 3, thin border 1. An overlapped window (neither WS_POPUP nor WS_CHILD) always gets a
// caption, as on Windows.
#include "platform/win32/WindowState.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vx::win {
namespace {

constexpr LONG kCaption = 23;
constexpr LONG kSizeFrame = 4;
constexpr LONG kPaddedBorder = 4;
constexpr LONG kFixedFrame = 3;
constexpr LONG kBorder = 1;
constexpr LONG kIconic = -32000;

std::string Lower(const char* s) {
    std::string out = s ? s : "";
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

HWND HandleFor(uint32_t id) { return reinterpret_cast<HWND>(uintptr_t(id) << 4); }

WindowClass* FindClass(const char* name) {
    const std::string key = Lower(name);
    for (auto& c : S().classes)
        if (c.key == key)
            return &c;
    return nullptr;
}

bool IsTopLevel(const Window& w) { return (w.style & WS_CHILD) == 0; }

// Another visible top-level window to hand activation to, or null.
HWND NextToActivate(HWND leaving) {
    for (auto& [id, w] : S().windows)
        if (w->handle != leaving && w->visible && !w->minimized && !w->destroying && IsTopLevel(*w))
            return w->handle;
    return nullptr;
}

void SyncStyleBits(Window& w) {
    w.style = (w.style & ~DWORD(WS_MINIMIZE | WS_MAXIMIZE | WS_VISIBLE)) | (w.minimized ? WS_MINIMIZE : 0) |
              (w.maximized ? WS_MAXIMIZE : 0) | (w.visible ? WS_VISIBLE : 0);
}

RECT IconicRect() { return RECT{kIconic, kIconic, kIconic + 160, kIconic + 28}; }

void EnsureHostWindow(Window& w) {
    if (w.hostId != 0 || !S().host)
        return;
    const RECT client = ClientScreenRect(w);
    w.hostId = S().host->CreateWindow(w.title.c_str(), client, w.insets.top == 0 && w.insets.left == 0);
    if (w.hostId && w.fullscreen)
        S().host->Place(w.hostId, client, true, true);
}

} // namespace

HWND DesktopHandle() { return HandleFor(1); }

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
    const LONG b = w.insets.left;
    return RECT{wa.left - b, wa.top - b, wa.right + b, wa.bottom + b};
}

LRESULT Send(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(wnd);
    if (!w || !w->proc)
        return 0;
    return w->proc(wnd, msg, wParam, lParam);
}

void MoveTo(HWND wnd, const RECT& rect, bool frameChanged, bool tellHost) {
    Window* w = Find(wnd);
    if (!w)
        return;
    if (w->minimized) {
        w->restoreRect = rect;
        return;
    }
    const RECT oldClient = ClientScreenRect(*w);
    if (frameChanged)
        w->insets = FrameInsets(w->style, w->exStyle);
    w->rect = rect;
    const RECT client = ClientScreenRect(*w);
    const bool moved = client.left != oldClient.left || client.top != oldClient.top;
    const bool sized = (client.right - client.left) != (oldClient.right - oldClient.left) ||
                       (client.bottom - client.top) != (oldClient.bottom - oldClient.top);
    if (tellHost && w->hostId && (moved || sized || frameChanged))
        S().host->Place(w->hostId, client, w->insets.top == 0 && w->insets.left == 0, w->fullscreen);
    if (moved || sized)
        RefreshShown(wnd);
    if (moved)
        Send(wnd, WM_MOVE, 0, MAKELPARAM(client.left, client.top));
    // WM_MOVE may have destroyed the window: look it up again.
    if (sized && (w = Find(wnd))) {
        w->needSize = false;
        Send(wnd, WM_SIZE, w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
             MAKELPARAM(client.right - client.left, client.bottom - client.top));
    }
}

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
    if (Window* p = Find(prev))
        Send(prev, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, p->minimized ? 1 : 0), reinterpret_cast<LPARAM>(wnd));
    if (s.active != wnd || !Find(wnd))
        return; // the window procedure changed activation itself
    if (!appWasActive)
        Send(wnd, WM_ACTIVATEAPP, TRUE, 0);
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

void ShowInternal(HWND wnd, bool tellHost) {
    Window* w = Find(wnd);
    if (!w || w->visible)
        return;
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
    PassActivationOn(wnd);
    ReportActivation();
}

void MinimizeInternal(HWND wnd, bool tellHost) {
    Window* w = Find(wnd);
    if (!w || w->minimized)
        return;
    if (!w->maximized)
        w->restoreRect = w->rect;
    w->minimized = true;
    w->rect = IconicRect();
    w->shownValid = false;
    SyncStyleBits(*w);
    w->needSize = false;
    if (tellHost && w->hostId)
        S().host->Minimize(w->hostId);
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
    if (!(w = Find(wnd)) || !w->minimized)
        return;
    w->minimized = false;
    const RECT target = w->maximized ? MaximizedRect(*w) : w->restoreRect;
    w->rect = RECT{0, 0, 0, 0};
    SyncStyleBits(*w);
    if (tellHost && w->hostId)
        S().host->Restore(w->hostId);
    MoveTo(wnd, target, false, tellHost);
    if ((w = Find(wnd)) && S().active == wnd && S().focus != wnd) {
        S().focus = wnd;
        Send(wnd, WM_SETFOCUS, 0, 0);
    }
    ReportActivation();
}

bool IsExistingWindow(HWND wnd) { return wnd == DesktopHandle() || Find(wnd) != nullptr; }

bool IsActiveWindow(HWND wnd) {
    const Window* w = Find(wnd);
    return w && S().active == wnd && !w->minimized && w->visible && !w->destroying;
}

} // namespace vx::win

using namespace vx::win;

// --- classes -------------------------------------------------------------------------------------

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || IS_INTRESOURCE(wc->lpszClassName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (FindClass(wc->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    WindowClass c;
    c.name = wc->lpszClassName;
    c.key = Lower(wc->lpszClassName);
    c.style = wc->style;
    c.proc = wc->lpfnWndProc;
    c.instance = wc->hInstance;
    c.cursor = wc->hCursor;
    S().classes.push_back(std::move(c));
    return ATOM(0xC000 + S().classes.size());
}

BOOL WINAPI UnregisterClassA(LPCSTR name, HINSTANCE) {
    auto& classes = S().classes;
    const std::string key = Lower(name);
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        if (it->key != key)
            continue;
        for (auto& [id, w] : S().windows)
            if (Lower(w->className.c_str()) == key) {
                SetLastError(ERROR_CLASS_HAS_WINDOWS);
                return FALSE;
            }
        classes.erase(it);
        return TRUE;
    }
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
}

BOOL WINAPI GetClassInfoA(HINSTANCE, LPCSTR name, LPWNDCLASSA out) {
    const WindowClass* c = FindClass(name);
    if (!c || !out) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *out = WNDCLASSA{};
    out->style = c->style;
    out->lpfnWndProc = c->proc;
    out->hInstance = c->instance;
    out->hCursor = c->cursor;
    out->lpszClassName = name;
    return TRUE;
}

// --- windows -------------------------------------------------------------------------------------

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
    if (x == CW_USEDEFAULT) {
        const LONG step = LONG((s.windows.size() % 8) * 26 + 26);
        x = s.workArea.left + step;
        y = s.workArea.top + step;
    }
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
    w.style = style & ~DWORD(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    w.insets = FrameInsets(style, exStyle);
    w.rect = RECT{x, y, x + width, y + height};
    w.restoreRect = w.rect;
    const HWND hwnd = w.handle;
    s.windows[w.id] = std::move(window);

    if (style & WS_MAXIMIZE) {
        Window* pw = Find(hwnd);
        pw->maximized = true;
        pw->rect = MaximizedRect(*pw);
        SyncStyleBits(*pw);
    }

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
    return Find(hwnd) ? hwnd : nullptr;
}

BOOL WINAPI DestroyWindow(HWND wnd) {
    Window* w = Find(wnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (w->destroying)
        return TRUE;
    State& s = S();
    if (w->visible) {
        w->visible = false;
        w->shownValid = false;
        SyncStyleBits(*w);
        if (w->hostId)
            s.host->ShowWindow(w->hostId, false);
    }
    PassActivationOn(wnd);
    if (!(w = Find(wnd)))
        return TRUE;
    w->destroying = true;
    if (s.focus == wnd)
        s.focus = nullptr;
    Send(wnd, WM_DESTROY, 0, 0);
    Send(wnd, WM_NCDESTROY, 0, 0);
    const std::vector<Listener> listeners = s.listeners;
    for (const Listener& l : listeners)
        if (l.windowDestroyed)
            l.windowDestroyed(l.context, wnd);
    if ((w = Find(wnd))) {
        SettleWindow(*w); // its frame goes with the host window
        if (w->hostId && s.host)
            s.host->DestroyWindow(w->hostId);
        s.windows.erase(w->id);
    }
    std::erase_if(s.queue, [wnd](const MSG& m) { return m.hwnd == wnd; });
    if (s.active == wnd)
        s.active = nullptr;
    ReportActivation();
    return TRUE;
}

BOOL WINAPI ShowWindow(HWND wnd, int cmd) {
    Window* w = Find(wnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const BOOL wasVisible = w->visible ? TRUE : FALSE;
    switch (cmd) {
    case SW_HIDE:
        HideInternal(wnd, true);
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
        ShowInternal(wnd, true);
        MinimizeInternal(wnd, true);
        break;
    case SW_SHOWMAXIMIZED:
        ShowInternal(wnd, true);
        if ((w = Find(wnd)) && w->minimized) {
            w->maximized = true;
            RestoreInternal(wnd, true);
        } else if (w && !w->maximized) {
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
            if (cmd != SW_RESTORE)
                w->maximized = false;
            RestoreInternal(wnd, true);
        } else if (w && w->maximized) {
            w->maximized = false;
            SyncStyleBits(*w);
            MoveTo(wnd, w->restoreRect, false, true);
        }
        Activate(wnd, WA_ACTIVE);
        break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
        ShowInternal(wnd, true);
        break;
    case SW_SHOW:
    default:
        ShowInternal(wnd, true);
        Activate(wnd, WA_ACTIVE);
        break;
    }
    SendSizeMoveIfNeeded(wnd);
    return wasVisible;
}

BOOL WINAPI UpdateWindow(HWND wnd) { return Find(wnd) ? TRUE : FALSE; }
BOOL WINAPI IsWindow(HWND wnd) { return IsExistingWindow(wnd) ? TRUE : FALSE; }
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
    return w && w->maximized && !w->minimized ? TRUE : FALSE;
}
HWND WINAPI GetDesktopWindow() { return DesktopHandle(); }
HWND WINAPI GetForegroundWindow() { return S().active; }
HWND WINAPI GetActiveWindow() { return S().active; }
HWND WINAPI GetFocus() { return S().focus; }

BOOL WINAPI SetForegroundWindow(HWND wnd) {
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

BOOL WINAPI SetWindowTextA(HWND wnd, LPCSTR text) {
    if (!Find(wnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return Send(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int WINAPI GetWindowTextA(HWND wnd, LPSTR out, int maxCount) {
    if (!out || maxCount <= 0)
        return 0;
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

int WINAPI GetClassNameA(HWND wnd, LPSTR out, int maxCount) {
    const Window* w = Find(wnd);
    if (!w || !out || maxCount <= 0)
        return 0;
    const size_t n = std::min(w->className.size(), size_t(maxCount - 1));
    std::memcpy(out, w->className.data(), n);
    out[n] = '\0';
    return int(n);
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND wnd, int index) {
    const Window* w = Find(wnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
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
    if (index == GWL_STYLE || index == GWL_EXSTYLE)
        return LONG(SetWindowLongPtrA(wnd, index, LONG_PTR(DWORD(value))));
    return LONG(SetWindowLongPtrA(wnd, index, value));
}

// --- placement -----------------------------------------------------------------------------------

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
    const RECT& current = w->minimized ? w->restoreRect : w->rect;
    RECT r = current;
    if (!(flags & SWP_NOMOVE))
        r = RECT{x, y, x + (current.right - current.left), y + (current.bottom - current.top)};
    if (!(flags & SWP_NOSIZE)) {
        r.right = r.left + std::max(cx, 0);
        r.bottom = r.top + std::max(cy, 0);
    }
    MoveTo(wnd, r, (flags & SWP_FRAMECHANGED) != 0, true);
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
    return SetWindowPos(wnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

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

// --- rectangles ----------------------------------------------------------------------------------

BOOL WINAPI SetRect(LPRECT r, int left, int top, int right, int bottom) {
    if (!r)
        return FALSE;
    *r = RECT{left, top, right, bottom};
    return TRUE;
}
BOOL WINAPI SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }
BOOL WINAPI CopyRect(LPRECT dst, const RECT* src) {
    if (!dst || !src)
        return FALSE;
    *dst = *src;
    return TRUE;
}
BOOL WINAPI OffsetRect(LPRECT r, int dx, int dy) {
    if (!r)
        return FALSE;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return TRUE;
}
BOOL WINAPI InflateRect(LPRECT r, int dx, int dy) {
    if (!r)
        return FALSE;
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
    return TRUE;
}
BOOL WINAPI IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top ? TRUE : FALSE; }
BOOL WINAPI IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b)
        return FALSE;
    const RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                 std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *dst = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *dst = r;
    return TRUE;
}
BOOL WINAPI UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b)
        return FALSE;
    if (IsRectEmpty(a)) {
        *dst = *b;
    } else if (IsRectEmpty(b)) {
        *dst = *a;
    } else {
        *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                    std::max(a->bottom, b->bottom)};
    }
    return IsRectEmpty(dst) ? FALSE : TRUE;
}
BOOL WINAPI EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom
               ? TRUE
               : FALSE;
}
BOOL WINAPI PtInRect(const RECT* r, POINT p) {
    return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom ? TRUE : FALSE;
}

// --- system information --------------------------------------------------------------------------

BOOL WINAPI SystemParametersInfoA(UINT action, UINT, PVOID param, UINT) {
    if (action == SPI_GETWORKAREA && param) {
        *static_cast<RECT*>(param) = S().workArea;
        return TRUE;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

int WINAPI GetSystemMetrics(int index) {
    const State& s = S();
    const int frame = kSizeFrame + kPaddedBorder;
    switch (index) {
    case SM_CXSCREEN: case SM_CXVIRTUALSCREEN: return int(s.desktop.width);
    case SM_CYSCREEN: case SM_CYVIRTUALSCREEN: return int(s.desktop.height);
    case SM_CYCAPTION: return kCaption;
    case SM_CXBORDER: case SM_CYBORDER: return kBorder;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return kFixedFrame;
    case SM_CXFRAME: case SM_CYFRAME: return kSizeFrame;
    case SM_CXPADDEDBORDER: return kPaddedBorder;
    case SM_CXVSCROLL: case SM_CYHSCROLL: return 17;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 20;
    case SM_CXSIZE: return 36;
    case SM_CYSIZE: return 22;
    case SM_CXMIN: case SM_CXMINTRACK: return 136;
    case SM_CYMIN: case SM_CYMINTRACK: return 39;
    case SM_CXMAXIMIZED: return int(s.workArea.right - s.workArea.left) + 2 * frame;
    case SM_CYMAXIMIZED: return int(s.workArea.bottom - s.workArea.top) + 2 * frame;
    case SM_CXFULLSCREEN: return int(s.workArea.right - s.workArea.left);
    case SM_CYFULLSCREEN: return int(s.workArea.bottom - s.workArea.top) - kCaption;
    case SM_CMONITORS: return 1;
    default: return 0;
    }
}

// --- cursors and icons ---------------------------------------------------------------------------

HCURSOR WINAPI LoadCursorA(HINSTANCE, LPCSTR name) {
    if (!IS_INTRESOURCE(name)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HCURSOR>(uintptr_t(0x10000) + reinterpret_cast<uintptr_t>(name));
}
HICON WINAPI LoadIconA(HINSTANCE, LPCSTR name) {
    if (!IS_INTRESOURCE(name)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HICON>(uintptr_t(0x20000) + reinterpret_cast<uintptr_t>(name));
}
HCURSOR WINAPI SetCursor(HCURSOR cursor) {
    static HCURSOR current = nullptr;
    const HCURSOR prev = current;
    current = cursor;
    return prev;
}
int WINAPI ShowCursor(BOOL show) {
    static int count = 0;
    count += show ? 1 : -1;
    return count;
}
SHORT WINAPI GetAsyncKeyState(int) { return 0; }
SHORT WINAPI GetKeyState(int) { return 0; }
BOOL WINAPI MessageBeep(UINT) { return TRUE; }
