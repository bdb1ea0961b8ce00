// The window system's test controls: the host, the desktop mode, user actions, message boxes,
// instant sleep, what a window shows and the registry-write interruption; and the window system's
// part of vxtest::Reset.
#include "platform/testing/Testing.h"
#include "platform/win32/WindowState.h"

#include <algorithm>

namespace {

using namespace vx::win;

// Forgets every window without calling its window procedure: the test that made it is over.
void DropWindows() {
    ClockControls& clock = Clock();
    clock.instantSleep = false;
    clock.testClock = false;
    clock.testClockTicks = 0;
    clock.counterPresent = true;
    if (!Started())
        return; // nothing to forget, and no host to start only to replace it
    State& s = S();
    for (auto& [id, w] : s.windows)
        if (w->hostId && s.host)
            s.host->DestroyWindow(w->hostId);
    s.windows.clear();
    s.queue.clear();
    s.quitPosted = false;
    s.quitCode = 0;
    s.active = nullptr;
    s.focus = nullptr;
    s.classes.clear();
    s.boxes.clear();
}

void ApplyProfileDesktop() {
    State& s = S();
    const vxtest::MachineProfile& p = vxtest::Profile();
    s.desktop = DisplayMode{p.desktopWidth, p.desktopHeight, p.desktopBpp};
    s.workArea = p.workArea;
    ResizeDesktopImage();
}

} // namespace

namespace vx::testing {

void ResetWindowSystem() {
    DropWindows();
    const vxtest::MachineProfile& p = vxtest::Profile();
    const DisplayMode desktop{p.desktopWidth, p.desktopHeight, p.desktopBpp};
    StartHost(host::CreateHeadlessHost(desktop, p.workArea));
    ApplyProfileDesktop();
    ResetRegistryControls();
}

} // namespace vx::testing

namespace vxtest {

bool UseHost(const std::string& name, std::string* error) {
    if (name == "headless") {
        vx::testing::ResetWindowSystem();
        return true;
    }
    DropWindows();
    if (Started())
        S().host.reset(); // one host at a time: SDL's windows go before another host starts
    std::string why;
    auto h = vx::host::CreateHost(name, why);
    if (!h) {
        if (error)
            *error = why;
        vx::testing::ResetWindowSystem();
        return false;
    }
    StartHost(std::move(h));
    return true;
}

std::string CurrentHost() { return S().host ? S().host->Name() : ""; }

void ChangeDesktopMode(uint32_t width, uint32_t height, uint32_t bpp) {
    vx::win::ChangeDesktopMode(DisplayMode{width, height, bpp});
}

void SetWindowActive(HWND wnd, bool active) {
    if (active) {
        if (Find(wnd))
            Activate(wnd, WA_CLICKACTIVE);
    } else if (S().active == wnd) {
        DeactivateApp();
    }
}

void Minimize(HWND wnd) { MinimizeInternal(wnd, true); }
void Restore(HWND wnd) { RestoreInternal(wnd, true); }

void PressKey(HWND wnd, UINT vk, int repeats) {
    // lParam as Windows builds it: repeat count 1, a scan code, bit 30 on repeats, 30 and 31 on release.
    const LPARAM scan = LPARAM((vk & 0xFF) << 16);
    Post(wnd, WM_KEYDOWN, vk, 1 | scan);
    for (int i = 0; i < repeats; ++i)
        Post(wnd, WM_KEYDOWN, vk, LPARAM(1 | scan | (1u << 30)));
    Post(wnd, WM_KEYUP, vk, LPARAM(1u | uint32_t(scan) | (1u << 30) | (1u << 31)));
}

void ClickClose(HWND wnd) { Post(wnd, WM_CLOSE, 0, 0); }

const std::vector<MessageBoxRecord>& MessageBoxes() {
    static std::vector<MessageBoxRecord> view;
    view.clear();
    for (const MessageBoxEntry& e : S().boxes)
        view.push_back(MessageBoxRecord{e.text, e.caption, e.type});
    return view;
}

void ClearMessageBoxes() { S().boxes.clear(); }

void SetInstantSleep(bool on) { Clock().instantSleep = on; }

void UseTestClock(bool on) {
    ClockControls& s = Clock();
    if (on && !s.testClock) {
        // Start where the real counter is, so readings taken before stay in the past.
        LARGE_INTEGER now{};
        s.testClock = false;
        QueryPerformanceCounter(&now);
        s.testClockTicks = now.QuadPart;
    }
    s.testClock = on;
}

void AdvanceClock(int64_t ticks) { Clock().testClockTicks += ticks; }

void SetPerformanceCounterPresent(bool present) { Clock().counterPresent = present; }

bool CaptureClient(HWND wnd, std::vector<uint32_t>& xrgb, uint32_t& width, uint32_t& height) {
    Window* w = Find(wnd);
    if (!w || !w->shownValid || !w->visible || w->minimized)
        return false;
    return ReadShown(*w, xrgb, width, height);
}

void InterruptNextRegistryWrite(int64_t bytes) { vx::win::InterruptNextRegistryWrite(bytes); }
std::string RegistryFilePath() { return vx::win::RegistryFilePath(); }

} // namespace vxtest
