// gdi32 device contexts of windows and the screen, and the desktop's device capabilities. They live
// in the one GDI object table (GdiObjects.h) beside memory device contexts, bitmaps and fonts.
#include "platform/win32/GdiObjects.h"
#include "platform/win32/WindowState.h"

HDC WINAPI GetDC(HWND wnd) {
    if (wnd && !IsWindow(wnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    auto dc = std::make_unique<vx::win::gdi::Dc>();
    dc->window = wnd;
    return static_cast<HDC>(vx::win::gdi::Add(std::move(dc)));
}

int WINAPI ReleaseDC(HWND, HDC dc) {
    const vx::win::gdi::Dc* d = vx::win::gdi::FindDc(dc);
    if (!d || d->memory)
        return 0;
    return vx::win::gdi::Remove(dc) ? 1 : 0;
}

int WINAPI GetDeviceCaps(HDC dc, int index) {
    if (!vx::win::gdi::FindDc(dc))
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
