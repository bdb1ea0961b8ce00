// The one small interface between the window system and the outside world: windows to show pixels
// in, input events, the desktop and its modes, message boxes and the vertical blank. The backends
// are listed once, in host/Hosts.cpp: SDL2 (real windows), headless (a virtual desktop, for tests
// and for running without a display) and, in the WebAssembly build, the browser page (host/web/).
// Private to platform/.
#pragma once

#include "platform/Win32.h"
#include "platform/host/DisplayMode.h"
#include "platform/raster/View.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::host {

// What happened on the host side. `window` is the id the host gave the window at CreateWindow.
struct Event {
    enum Kind : uint8_t {
        None,
        Key,       // vk, down, repeat, scancode, extended, alt
        Close,     // the close button
        Focus,     // value: gained (true) or lost
        Minimized, // the user minimised the window
        Restored,  // ... and brought it back
        Resized,   // the user changed the client size to width x height
        DesktopChanged, // the display's size is now width x height (any window; window may be 0)
    };
    Kind kind = None;
    uint32_t window = 0;
    uint32_t vk = 0;
    uint32_t scancode = 0;
    bool down = false;
    bool repeat = false;
    bool extended = false;
    bool alt = false;
    bool value = false;
    int32_t width = 0;
    int32_t height = 0;
};

// What a window shows in its client area: a view of X8R8G8B8 rows (raster::layouts::kXrgb8888).
// The memory is the host's (on X11, the shared-memory image the X server reads) and keeps what was
// written into it from one present to the next while its size holds.
using Frame = raster::View;

// When the window system writes a change into the frames and shows it:
// - OnCapture: nobody looks (the headless host): only when a test reads what a window shows;
// - Eager: at once (a real display);
// - OnTurns: the display looks at the frames only at moments of its own (the browser paints only
//   between the program's turns): the window system writes nothing at a change, it only tells the
//   host (Changed), and writes all that is pending (ShowFrame as usual) when the host calls
//   ShowPending, which the host does before each of its turns.
enum class Presentation : uint8_t { OnCapture, Eager, OnTurns };

class Host {
  public:
    virtual ~Host() = default;
    // The name VX_HOST gives it (see host/Hosts.cpp).
    virtual const char* Name() const = 0;
    virtual Presentation Presents() const = 0;

    // The desktop the host starts with, its work area and the modes its display can take.
    virtual DisplayMode Desktop() = 0;
    virtual RECT WorkArea() = 0;
    virtual void Modes(std::vector<DisplayMode>& out) = 0;

    // Host windows, placed as Place places them. Ids are never 0; 0 from CreateWindow means no
    // host window (the window system works on without one).
    virtual uint32_t CreateWindow(const char* title, const RECT& client, const RECT& frame) = 0;
    virtual void DestroyWindow(uint32_t id) = 0;
    virtual void ShowWindow(uint32_t id, bool shown) = 0;
    virtual void SetTitle(uint32_t id, const char* title) = 0;
    // Places the window (screen coordinates): `frame` is its outer rectangle, `client` its client
    // area inside it (equal: no border). A host whose windows get a frame of someone else's (a
    // window manager's) keeps the client's size and puts that frame where `frame` is. Fullscreen
    // covers the whole display.
    virtual void Place(uint32_t id, const RECT& client, const RECT& frame, bool fullscreen) = 0;
    virtual void Minimize(uint32_t id) = 0;
    virtual void Restore(uint32_t id) = 0;
    // The window's frame of the given size. `made` is true when the frame is new (black): what an
    // earlier frame held is gone. Allocates only then. False when the host keeps no frame for the
    // window: the window system keeps the image itself and has nothing to show it on.
    virtual bool GetFrame(uint32_t id, uint32_t width, uint32_t height, Frame& out, bool& made) = 0;
    // Whether the frame GetFrame last gave is memory another process reads as soon as it is shown
    // (the X server's shared-memory image): large copies into it go by streaming stores.
    virtual bool FrameShared(uint32_t) const { return false; }
    // Shows `changed` (client coordinates, inside the frame) of the frame GetFrame last gave.
    virtual void ShowFrame(uint32_t id, const RECT& changed) = 0;
    // Shows several rectangles of it at once (the parts of a frame that changed).
    virtual void ShowFrameRects(uint32_t id, const RECT* changed, int count) {
        for (int i = 0; i < count; ++i)
            ShowFrame(id, changed[i]);
    }

    // Next pending event, false when there is none.
    virtual bool PollEvent(Event& out) = 0;
    // Waits up to `ms` milliseconds for an event; false when the host can never deliver one.
    virtual bool WaitEvent(uint32_t ms) = 0;

    // Shows a message box and returns the button pressed (IDOK ...).
    virtual int MessageBox(const char* text, const char* caption, UINT type) = 0;

    // Waits for the next vertical blank; false at once when the host has none.
    virtual bool WaitVerticalBlank() = 0;

    // A display with nothing beyond the desktop (the browser's page): windows are kept inside its
    // work area, as a window manager keeps them on the screen.
    virtual bool ConfinesWindows() const { return false; }
    // Presentation::OnTurns only: a change is pending.
    virtual void Changed() {}
    void SetShowPending(void (*showPending)()) { showPending_ = showPending; }

  protected:
    void ShowPending() {
        if (showPending_) showPending_();
    }

  private:
    void (*showPending_)() = nullptr;
};

// The host the program runs on, started when the window system is first used: the one VX_HOST
// names, else the first of the list (host/Hosts.cpp) that starts. When none does (no display) or
// VX_HOST names none, this prints one line on standard error saying what failed and ends the
// process with status 1: a program without windows to show would run unseen.
std::unique_ptr<Host> StartHost();
// The host of that name, null with `error` set when it is unknown or cannot start.
std::unique_ptr<Host> CreateHost(const std::string& name, std::string& error);

// The backends (host/Hosts.cpp lists them).
std::unique_ptr<Host> CreateHeadlessHost(const DisplayMode& desktop, const RECT& workArea);
// Null, with what failed in `error`, when SDL cannot open a display.
std::unique_ptr<Host> CreateSdlHost(std::string& error);
// The page the program runs in (the WebAssembly build only: host/web/).
std::unique_ptr<Host> CreateBrowserHost();

} // namespace vx::host
