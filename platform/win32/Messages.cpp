// The message queue: posted messages waiting for PeekMessageA/GetMessageA, sent messages calling
// the window procedure at once (re-entrantly), the quit message, key translation, the default
// window procedure, host events turned into messages, and message boxes.
#include "platform/win32/WindowState.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace vx::win {
namespace {

// Messages wait in one queue in the shared State: Post stamps and appends them, PeekMessageA scans
// from the oldest, and GetMessageA loops over PeekMessageA. A peek first runs PumpHost, which
// drains the host's events and either queues messages or changes window state directly, so window
// procedures may run inside a peek. The quit request is a flag beside the queue, looked at once no
// queued message matches. Sent and dispatched messages bypass the queue and go to Send.
DWORD Now() {
    using namespace std::chrono;
    return DWORD(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A filter of -1 accepts only messages posted without a window, null accepts them all, and another
// handle must match exactly, so messages of its child windows are not included.
bool Matches(const MSG& m, HWND filter, UINT first, UINT last) {
    if (filter == reinterpret_cast<HWND>(LONG_PTR(-1))) {
        if (m.hwnd != nullptr)
            return false;
    } else if (filter != nullptr && m.hwnd != filter) {
        return false;
    }
    if (first == 0 && last == 0)
        return true;
    return m.message >= first && m.message <= last;
}

// Packs a repeat count of 1, the scan code in bits 16 to 23 and the state flags above. Scan code
// 0x1E first pressed gives 0x001E0001, and its release gives 0xC01E0001.
LPARAM KeyLParam(const host::Event& e) {
    uint32_t l = 1 | ((e.scancode & 0xFF) << 16);
    if (e.extended)
        l |= 1u << 24;
    if (e.alt)
        l |= 1u << 29;
    // A key being released was down before, so a release sets the previous-state bit just as
    // auto-repeat does.
    if (e.repeat || !e.down)
        l |= 1u << 30;
    if (!e.down)
        l |= 1u << 31;
    return LPARAM(l);
}

} // namespace

// Does not check the handle: PostMessageA does so for the program, and a null one makes a message
// that belongs to no window.
void Post(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    MSG m{};
    m.hwnd = wnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = Now();
    S().queue.push_back(m);
}

void PumpHost() {
    State& s = S();
    if (!s.host)
        return;
    host::Event e;
    // Handling an event can run window procedures, so the host is tested again before each poll.
    while (s.host && s.host->PollEvent(e)) {
        if (e.kind == host::Event::DesktopChanged) {
            // The display took another size (the page the program runs in was resized): a change of
            // the desktop's mode, as another program's would be.
            const DisplayMode mode{uint32_t(std::max<int32_t>(1, e.width)), uint32_t(std::max<int32_t>(1, e.height)),
                                   s.desktop.bpp};
            if (!(mode == s.desktop))
                ChangeDesktopMode(mode);
            continue;
        }
        Window* w = FindByHost(e.window);
        if (!w)
            continue;
        const HWND wnd = w->handle;
        switch (e.kind) {
        case host::Event::Key: {
            // Alt itself and F10 count as system keys even when the event carries no Alt flag.
            const bool sys = e.alt || e.vk == VK_F10 || e.vk == VK_MENU;
            const UINT msg = e.down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
            // Keys follow the focus window while its handle still resolves, otherwise they go to
            // the window the host named.
            Post(s.focus && Find(s.focus) ? s.focus : wnd, msg, e.vk, KeyLParam(e));
            break;
        }
        case host::Event::Close:
            Post(wnd, WM_CLOSE, 0, 0);
            break;
        case host::Event::Focus:
            // A loss of focus counts only for the window that is active now, so a late report
            // about another one does not deactivate the program.
            if (e.value && w->visible && !w->minimized)
                Activate(wnd, WA_ACTIVE);
            else if (!e.value && s.active == wnd)
                DeactivateApp();
            break;
        case host::Event::Minimized:
            // The change came from the host, so false keeps it from being sent back there.
            MinimizeInternal(wnd, false);
            break;
        case host::Event::Restored:
            RestoreInternal(wnd, false);
            break;
        case host::Event::Resized: {
            if (w->fullscreen || w->minimized)
                break;
            RECT r = w->rect;
            // The host reports the client size, so the frame is added: 640 by 480 with insets of
            // 4, 4 and 4 and 30 on top gives 648 by 514.
            r.right = r.left + e.width + w->insets.left + w->insets.right;
            r.bottom = r.top + e.height + w->insets.top + w->insets.bottom;
            MoveTo(wnd, r, false, false);
            break;
        }
        default:
            break;
        }
    }
}

} // namespace vx::win

using namespace vx::win;

BOOL WINAPI PostMessageA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (wnd && !Find(wnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Post(wnd, msg, wParam, lParam);
    return TRUE;
}

LRESULT WINAPI SendMessageA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!Find(wnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return Send(wnd, msg, wParam, lParam);
}

void WINAPI PostQuitMessage(int exitCode) {
    // A flag and not a queued message: a second call before it is taken replaces the exit code and
    // still yields one WM_QUIT.
    S().quitPosted = true;
    S().quitCode = exitCode;
}

BOOL WINAPI PeekMessageA(LPMSG out, HWND filter, UINT first, UINT last, UINT remove) {
    PumpHost();
    State& s = S();
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
        if (!Matches(*it, filter, first, last))
            continue;
        if (out)
            *out = *it;
        // Read before the erase, which invalidates the iterator; a peek without PM_REMOVE sets the
        // time too.
        s.lastMessageTime = it->time;
        if (remove & PM_REMOVE)
            s.queue.erase(it);
        return TRUE;
    }
    // The quit message comes once nothing else matches, whatever the filters.
    if (s.quitPosted) {
        if (out) {
            *out = MSG{};
            out->message = WM_QUIT;
            out->wParam = WPARAM(s.quitCode);
        }
        if (remove & PM_REMOVE)
            s.quitPosted = false;
        return TRUE;
    }
    return FALSE;
}

BOOL WINAPI GetMessageA(LPMSG out, HWND filter, UINT first, UINT last) {
    if (!out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    for (;;) {
        // Peeks again after each wait, because the event that arrived may have produced no message
        // that passes the filter.
        if (PeekMessageA(out, filter, first, last, PM_REMOVE))
            return out->message == WM_QUIT ? FALSE : TRUE;
        // Nothing can arrive on a host without input of its own: fail rather than wait for ever.
        if (!S().host || !S().host->WaitEvent(10)) {
            SetLastError(ERROR_INVALID_FUNCTION);
            return -1;
        }
    }
}

BOOL WINAPI WaitMessage() {
    if (!S().queue.empty() || S().quitPosted)
        return TRUE;
    return S().host && S().host->WaitEvent(10) ? TRUE : FALSE;
}

DWORD WINAPI GetMessageTime() { return S().lastMessageTime; }

BOOL WINAPI TranslateMessage(const MSG* m) {
    if (!m)
        return FALSE;
    if (m->message != WM_KEYDOWN && m->message != WM_SYSKEYDOWN)
        return m->message == WM_KEYUP || m->message == WM_SYSKEYUP ? TRUE : FALSE;
    const UINT vk = UINT(m->wParam);
    // Stays -1 for keys without a character, such as the arrows: nothing is posted then, but the
    // result is still TRUE.
    int ch = -1;
    if (vk >= 'A' && vk <= 'Z')
        ch = int('a' + (vk - 'A'));
    else if (vk >= '0' && vk <= '9')
        ch = int(vk);
    else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        ch = int('0' + (vk - VK_NUMPAD0));
    else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB || vk == VK_ESCAPE)
        ch = int(vk);
    if (ch >= 0)
        Post(m->hwnd, m->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, WPARAM(ch), m->lParam);
    return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* m) {
    if (!m || !m->hwnd)
        return 0;
    // The window may have been destroyed while its message waited in the queue.
    if (!Find(m->hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return Send(m->hwnd, m->message, m->wParam, m->lParam);
}

LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(wnd, msg, wParam, lParam) : 0;
}

LRESULT WINAPI DefWindowProcA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(wnd);
    if (!w)
        return 0;
    switch (msg) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(wnd);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are reserved, so 0xF061 is still handled as
        // SC_CLOSE, 0xF060.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessageA(wnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(wnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(wnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(wnd, SW_RESTORE); break;
        default: break;
        }
        return 0;
    case WM_SYSKEYDOWN:
        // Bit 29 is the Alt flag set by KeyLParam. Alt+F4 goes on as WM_SYSCOMMAND, then WM_CLOSE,
        // then DestroyWindow, and the window procedure can stop it at either message.
        if (wParam == VK_F4 && (lParam & (1 << 29)))
            SendMessageA(wnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SETTEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        w->title = text ? text : "";
        if (w->hostId && S().host)
            S().host->SetTitle(w->hostId, w->title.c_str());
        return TRUE;
    }
    case WM_GETTEXT: {
        char* out = reinterpret_cast<char*>(lParam);
        // A zero size must leave here, as wParam - 1 would wrap to a huge count below.
        if (!out || wParam == 0)
            return 0;
        // The size includes the terminator: with 5, the title "Window" is copied as "Wind" and 4
        // is returned.
        const size_t n = std::min(w->title.size(), size_t(wParam - 1));
        std::memcpy(out, w->title.data(), n);
        out[n] = '\0';
        return LRESULT(n);
    }
    case WM_GETTEXTLENGTH:
        return LRESULT(w->title.size());
    case WM_NCACTIVATE:
    case WM_QUERYENDSESSION:
        return TRUE;
    default:
        return 0;
    }
}

int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    State& s = S();
    // Windows' default caption is "Error" when none is given.
    s.boxes.push_back(MessageBoxEntry{text ? text : "", caption ? caption : "Error", type});
    if (!s.host)
        return IDOK;
    return s.host->MessageBox(text ? text : "", caption ? caption : "Error", type);
}
