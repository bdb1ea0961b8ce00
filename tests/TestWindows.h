// Window helpers shared by the tests: a window procedure that does the defaults, and a pump for
// the messages waiting on this thread.
#pragma once

#include "platform/Win32.h"

namespace vxt {

inline LRESULT CALLBACK DefaultWndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcA(wnd, msg, wp, lp);
}

inline void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

} // namespace vxt
