// Window helpers shared by the tests: a window procedure that does the defaults, a pump for the
// messages waiting on this thread, and whether this run brings devices up with a depth buffer.
#pragma once

#include "platform/Win32.h"

#include <cstdlib>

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

// A shown popup window of the given class (registered on first use; the class's procedure does the
// defaults) whose client area is its whole rectangle; the messages its creation sent are handled.
// Null when it cannot be made.
inline HWND OpenPopup(const char* className, const char* title, int x, int y, int width, int height) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefaultWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = className;
    RegisterClassA(&wc); // registered by an earlier test: fine
    HWND wnd = CreateWindowExA(0, className, title, WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    PumpMessages();
    return wnd;
}

// The engine and core tests run twice, the second time with VX_TEST_ZBUFFER=1 (tests/<area>/
// extra.cmake): their fixtures then set Settings.UseZBuffer.
inline bool ZBufferRun() {
    const char* v = std::getenv("VX_TEST_ZBUFFER");
    return v && v[0] == '1';
}

} // namespace vxt
