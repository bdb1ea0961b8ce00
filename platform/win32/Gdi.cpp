// gdi32 device contexts of windows and the screen, and the desktop's device capabilities. Fonts,
// text and DIB sections will join these device contexts here.
#include "platform/win32/WindowState.h"

#include <unordered_map>

namespace {

struct DeviceContext {
    HWND wnd = nullptr;
};

std::unordered_map<uintptr_t, DeviceContext>& Contexts() {
    static std::unordered_map<uintptr_t, DeviceContext> contexts;
    return contexts;
}
uintptr_t g_nextDc = 0x7D000;

} // namespace

HDC WINAPI GetDC(HWND wnd) {
    if (wnd && !IsWindow(wnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    const uintptr_t id = (g_nextDc += 16);
    Contexts()[id] = DeviceContext{wnd};
    return reinterpret_cast<HDC>(id);
}

int WINAPI ReleaseDC(HWND, HDC dc) { return Contexts().erase(reinterpret_cast<uintptr_t>(dc)) ? 1 : 0; }

int WINAPI GetDeviceCaps(HDC dc, int index) {
    if (!Contexts().count(reinterpret_cast<uintptr_t>(dc)))
        return 0;
    const vx::win::DisplayMode d = vx::win::DesktopMode();
    switch (index) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZRES: case DESKTOPHORZRES: return int(d.width);
    case VERTRES: case DESKTOPVERTRES: return int(d.height);
    case BITSPIXEL: return int(d.bpp);
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case LOGPIXELSX: case LOGPIXELSY: return 96;
    case VREFRESH: return 60;
    case HORZSIZE: return int(d.width * 254 / 960); // millimetres at 96 dpi
    case VERTSIZE: return int(d.height * 254 / 960);
    default: return 0;
    }
}
