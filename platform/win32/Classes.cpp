// Window classes: RegisterClassA, UnregisterClassA, GetClassInfoA and GetClassNameA. Class
// names compare without case; a class in use by a window cannot be unregistered.
#include "platform/win32/WindowsInternal.h"

#include <algorithm>
#include <cstring>

using namespace vx::win;

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
    // The null tests come first; a class given by atom is refused too, because the name is read as
    // a string below.
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || IS_INTRESOURCE(wc->lpszClassName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (FindClass(wc->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    WindowClass c;
    // The name keeps the caller's spelling for GetClassNameA, while the lower-case key is what
    // UnregisterClassA compares.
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
        // Windows are matched by class name, and before the erase, so a refused call leaves the
        // class registered.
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
    // Only these fields are filled in; the others, such as the icon and background, stay zero from
    // the reset above.
    out->style = c->style;
    out->lpfnWndProc = c->proc;
    out->hInstance = c->instance;
    out->hCursor = c->cursor;
    // This is the caller's own pointer, so it shows the caller's spelling and lasts only as long
    // as that buffer.
    out->lpszClassName = name;
    return TRUE;
}

int WINAPI GetClassNameA(HWND wnd, LPSTR out, int maxCount) {
    const Window* w = Find(wnd);
    if (!w || !out || maxCount <= 0)
        return 0;
    // One byte is kept for the terminator: with maxCount 4, "Button" becomes "But" and 3 is
    // returned. The check above keeps the subtraction from going negative.
    const size_t n = std::min(w->className.size(), size_t(maxCount - 1));
    std::memcpy(out, w->className.data(), n);
    out[n] = '\0';
    return int(n);
}
