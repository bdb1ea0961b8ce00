// System information: SystemParametersInfoA (the work area only), GetSystemMetrics from the frame
// sizes and the desktop, cursors and icons (handles for the stock resources only), the key state
// (always up) and MessageBeep.
#include "platform/win32/WindowsInternal.h"

using namespace vx::win;

// Only the work area query with a non-null `param` succeeds. Every other action, and a null
// `param`, fails alike with ERROR_INVALID_PARAMETER and writes nothing.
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
    // Sizing border plus padding on one side. The maximized sizes add it twice, since a maximized
    // window's frame hangs over both edges of the work area.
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
    // Client height of a maximized window: only the caption is taken off, because the frame lies
    // outside the work area.
    case SM_CYFULLSCREEN: return int(s.workArea.bottom - s.workArea.top) - kCaption;
    case SM_CMONITORS: return 1;
    // An index not listed gives 0 and leaves the last error untouched.
    default: return 0;
    }
}

// --- cursors and icons ---------------------------------------------------------------------------

HCURSOR WINAPI LoadCursorA(HINSTANCE, LPCSTR name) {
    if (!IS_INTRESOURCE(name)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    // Integer names fit in 16 bits, so cursors land in 0x10000 to 0x1FFFF and icons in 0x20000 to
    // 0x2FFFF: never null and never equal. IDC_ARROW (0x7F00) becomes 0x17F00.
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
    // Kept across calls so that a caller can restore the previous cursor; the first call returns
    // null.
    static HCURSOR current = nullptr;
    const HCURSOR prev = current;
    current = cursor;
    return prev;
}
int WINAPI ShowCursor(BOOL show) {
    // Starts at 0, so a first hide returns -1 and a matching show returns to 0.
    static int count = 0;
    count += show ? 1 : -1;
    return count;
}
// Zero clears both the "down" high bit and the low bit.
SHORT WINAPI GetAsyncKeyState(int) { return 0; }
SHORT WINAPI GetKeyState(int) { return 0; }
BOOL WINAPI MessageBeep(UINT) { return TRUE; }
