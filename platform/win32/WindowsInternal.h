// What the window system's user32 files share (Classes.cpp, Windows.cpp, Placement.cpp, Focus.cpp,
// SysParams.cpp): the frame sizes, window handles, class lookup and a few small helpers. Private to
// platform/win32/.
//
// Frame sizes follow a current Windows desktop at 96 dpi: caption 23, sizing frame 4 + 4 padding,
// fixed frame 3, thin border 1.
#pragma once

#include "platform/win32/WindowState.h"

#include <cctype>
#include <string>

namespace vx::win {

inline constexpr LONG kCaption = 23;
inline constexpr LONG kSizeFrame = 4;
inline constexpr LONG kPaddedBorder = 4;
inline constexpr LONG kFixedFrame = 3;
inline constexpr LONG kBorder = 1;
inline constexpr LONG kIconic = -32000;

inline std::string Lower(const char* s) {
    std::string out = s ? s : "";
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

inline HWND HandleFor(uint32_t id) { return reinterpret_cast<HWND>(uintptr_t(id) << 4); }

inline WindowClass* FindClass(const char* name) {
    const std::string key = Lower(name);
    for (auto& c : S().classes)
        if (c.key == key)
            return &c;
    return nullptr;
}

inline bool IsTopLevel(const Window& w) { return (w.style & WS_CHILD) == 0; }

// Another visible top-level window to hand activation to, or null.
inline HWND NextToActivate(HWND leaving) {
    for (auto& [id, w] : S().windows)
        if (w->handle != leaving && w->visible && !w->minimized && !w->destroying && IsTopLevel(*w))
            return w->handle;
    return nullptr;
}

inline void SyncStyleBits(Window& w) {
    w.style = (w.style & ~DWORD(WS_MINIMIZE | WS_MAXIMIZE | WS_VISIBLE)) | (w.minimized ? WS_MINIMIZE : 0) |
              (w.maximized ? WS_MAXIMIZE : 0) | (w.visible ? WS_VISIBLE : 0);
}

inline RECT IconicRect() { return RECT{kIconic, kIconic, kIconic + 160, kIconic + 28}; }

inline void EnsureHostWindow(Window& w) {
    if (w.hostId != 0 || !S().host)
        return;
    const RECT client = ClientScreenRect(w);
    w.hostId = S().host->CreateWindow(w.title.c_str(), client, w.rect);
    if (w.hostId && w.fullscreen)
        S().host->Place(w.hostId, client, w.rect, true);
}

// Hands activation on when the active window leaves (hidden, minimised, destroyed): to another
// visible top-level window, or to another program (Focus.cpp).
void PassActivationOn(HWND leaving);

} // namespace vx::win
