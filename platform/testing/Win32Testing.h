// Test controls of the window system: which host shows the windows, the virtual desktop, user
// actions (activation, minimise, keys, the close button), message boxes, sleeping, what a window
// shows, and an interrupted registry write. Linux only; reached through platform/testing/Testing.h.
#pragma once

#include "platform/Win32.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vxtest {

// Picks the host by the name VX_HOST would give it ("sdl", "headless") and starts from a fresh
// window system on it (as Reset does for the headless one). Returns false, leaving the headless
// host in place and what failed in `error`, when that host cannot start (SDL without a display).
bool UseHost(const std::string& name, std::string* error = nullptr);
// The name of the host the window system runs on.
std::string CurrentHost();

// The desktop changes its mode as another program or the user would cause it: metrics change, the
// desktop image is re-made (black), WindowSystem listeners are told, and every top-level window gets
// WM_DISPLAYCHANGE (wParam = bits per pixel, lParam = MAKELPARAM(width, height)).
void ChangeDesktopMode(uint32_t width, uint32_t height, uint32_t bpp);

// Activation as the user would cause it: true makes the window the foreground one (WM_ACTIVATE with
// WA_CLICKACTIVE sent to it, WA_INACTIVE to the one before); false hands the foreground to another
// program (WM_ACTIVATE WA_INACTIVE, WM_ACTIVATEAPP FALSE, WM_KILLFOCUS). Listeners are told.
// vxtest::Reset keeps the WindowSystem listeners: their owners remove them.
void SetWindowActive(HWND wnd, bool active);
// The minimise button and restoring from the task bar.
void Minimize(HWND wnd);
void Restore(HWND wnd);
// Posts WM_KEYDOWN for the virtual key, `repeats` auto-repeated WM_KEYDOWNs after it (bit 30 of
// lParam set), then WM_KEYUP.
void PressKey(HWND wnd, UINT vk, int repeats = 0);
// The close button: posts WM_CLOSE.
void ClickClose(HWND wnd);

// Message boxes shown so far (all hosts record them; the headless host answers at once).
struct MessageBoxRecord {
    std::string text;
    std::string caption;
    UINT type = 0;
    bool operator==(const MessageBoxRecord&) const = default;
};
const std::vector<MessageBoxRecord>& MessageBoxes();
void ClearMessageBoxes();

// Sleep returns at once while on (off after Reset).
void SetInstantSleep(bool on);

// The performance counter as a test clock (off after Reset): while on, QueryPerformanceCounter
// reports a count that moves only by AdvanceClock, and by the time asked of Sleep while instant
// sleep is on. The counter runs at CounterTicksPerSecond either way.
inline constexpr int64_t CounterTicksPerSecond = 10000000;
void UseTestClock(bool on);
void AdvanceClock(int64_t ticks);
// false: QueryPerformanceFrequency fails, as on a machine without a performance counter (true after
// Reset).
void SetPerformanceCounterPresent(bool present);

// What the window's client area shows now, as 0x00RRGGBB pixels, rows top to bottom: windowed, its
// part of the desktop image as last told by DesktopChanged; fullscreen, the scaled image of the last
// PresentFullscreen. False for a window that does not exist or shows nothing (hidden, minimised).
bool CaptureClient(HWND wnd, std::vector<uint32_t>& xrgb, uint32_t& width, uint32_t& height);

// The next registry write stops after `bytes` bytes of its temporary file, as a crash would leave
// it: the write fails and the file on disk keeps its previous content. -1 disarms.
void InterruptNextRegistryWrite(int64_t bytes);
// Where the registry file is (from XDG_CONFIG_HOME or HOME, read at each call).
std::string RegistryFilePath();

} // namespace vxtest
