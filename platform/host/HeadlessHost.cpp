// The headless host: a virtual desktop of a given mode and work area, no windows to see, no input
// but what tests script through the window system, message boxes answered at once and printed on
// standard error, and no vertical blank.
#include "platform/host/Host.h"

#include <cstdio>

namespace vx::host {
namespace {

class HeadlessHost final : public Host {
  public:
    HeadlessHost(const DisplayMode& desktop, const RECT& workArea) : desktop_(desktop), workArea_(workArea) {}

    const char* Name() const override { return "headless"; }
    Presentation Presents() const override { return Presentation::OnCapture; }
    DisplayMode Desktop() override { return desktop_; }
    RECT WorkArea() override { return workArea_; }
    void Modes(std::vector<DisplayMode>& out) override {
        out.clear();
        out.push_back({desktop_.width, desktop_.height, 32});
        out.push_back({desktop_.width, desktop_.height, 16});
    }

    uint32_t CreateWindow(const char*, const RECT&, const RECT&) override { return ++nextId_; }
    void DestroyWindow(uint32_t) override {}
    void ShowWindow(uint32_t, bool) override {}
    void SetTitle(uint32_t, const char*) override {}
    void Place(uint32_t, const RECT&, const RECT&, bool) override {}
    void Minimize(uint32_t) override {}
    void Restore(uint32_t) override {}
    bool GetFrame(uint32_t, uint32_t, uint32_t, Frame&, bool&) override { return false; }
    void ShowFrame(uint32_t, const RECT&) override {}

    bool PollEvent(Event&) override { return false; }
    bool WaitEvent(uint32_t) override { return false; }

    int MessageBox(const char* text, const char* caption, UINT type) override {
        std::fprintf(stderr, "[message box] %s: %s\n", caption ? caption : "", text ? text : "");
        // The first button of the box: what pressing Enter on it would give.
        switch (type & MB_TYPEMASK) {
        case MB_ABORTRETRYIGNORE:
            return IDABORT;
        case MB_YESNO:
        case MB_YESNOCANCEL:
            return IDYES;
        case MB_RETRYCANCEL:
            return IDRETRY;
        case MB_CANCELTRYCONTINUE:
            return IDCANCEL;
        default:
            return IDOK;
        }
    }

    bool WaitVerticalBlank() override { return false; }

  private:
    DisplayMode desktop_;
    RECT workArea_;
    uint32_t nextId_ = 0;
};

} // namespace

std::unique_ptr<Host> CreateHeadlessHost(const DisplayMode& desktop, const RECT& workArea) {
    return std::make_unique<HeadlessHost>(desktop, workArea);
}

} // namespace vx::host
