// What the window system of the stand-in offers the DirectDraw stand-in: the desktop image the
// primary surface lives in, fullscreen emulation on a window, presentation to the host, vertical
// blank, and notifications of activation and desktop-mode changes. Private to platform/.
#pragma once

#include "platform/Win32.h"
#include "platform/host/DisplayMode.h"
#include "platform/raster/Region.h"
#include "platform/raster/View.h"

#include <cstdint>
#include <vector>

namespace vx::win {

using DisplayMode = host::DisplayMode;

// The desktop's current mode (what GetSystemMetrics and GetDeviceCaps(BITSPIXEL) report).
DisplayMode DesktopMode();

// Changes the desktop's mode (a windowed SetDisplayMode): the desktop image and work area follow,
// every listener hears of it and every top-level window gets WM_DISPLAYCHANGE.
void ChangeDesktopMode(const DisplayMode& mode);

// The modes the host display itself can take (the stand-in adds the classic ones on top).
void HostModes(std::vector<DisplayMode>& out);

// The desktop image: the memory of the windowed primary surface, in the desktop's mode, up to date
// (what went straight into windows is written back first). Valid until the next desktop-mode change
// or CopyToDesktop.
raster::View DesktopPixels();
// The same memory and size without bringing the pixels up to date: for its geometry alone.
raster::View DesktopExtent();
// A lock of the windowed primary begins (true) or ends: while any is held its holder reads and
// writes the desktop image's memory itself, so every present writes all of its pixels there.
void HoldDesktop(bool held);

// A plain copy of `src` (in the desktop's depth) onto the desktop image at `to` (inside the
// desktop, the size of src), told to the windows as DesktopChanged would. Where the rectangle lies
// inside one shown window that no other overlaps, and the host shows every change, the pixels go
// straight into what that window shows, converted on the way (the one copy of a windowed present),
// and the desktop image takes them only when someone reads it.
//
// With `parts` (screen rectangles inside `to`), only they differ from what the last CopyToDesktop
// put at `to`: where nothing else has written to the desktop or the windows since (ShownSerial)
// and the copy goes the same way as that one, only they are copied; else the whole of `to` is.
//
// With `solid`, the source is one value outside its rectangles (screen coordinates): there the
// destination is filled with it (converted as a copy would) and src is not read; only inside them
// are its pixels copied. Where such a present goes into the desktop image and covers all of it,
// the fill is deferred (raster::DeferredFill) until someone reads or writes the image, unless a
// lock of it is held (HoldDesktop).
struct Solid {
    uint32_t value = 0; // raw, in the source's layout
    raster::Rect rects[raster::Region::kMax];
    int count = 0;
    // Whether the source's memory outside the rectangles may not hold the value yet (a deferred
    // fill): then it is never read there. Else reading it gives the value too.
    bool stale = true;
};
void CopyToDesktop(const RECT& to, const raster::View& src, const raster::Region* parts = nullptr,
                   const Solid* solid = nullptr);

// Changes whenever what a window shows or the desktop image changes (presents included).
uint64_t ShownSerial();

// Tells the window system that the given screen rectangle of the desktop image changed: every
// window whose client area overlaps it shows the new pixels. (A headless window reads them when
// asked what it shows; until then, the rectangles told are merged into one.)
void DesktopChanged(const RECT& screenRect);

// Fullscreen emulation: the window becomes a borderless topmost window covering the desktop (the
// real desktop mode never changes), shown, then activated and focused, with the messages Windows
// sends in its order (style, WM_WINDOWPOSCHANGING to WM_SIZE, WM_ACTIVATEAPP to WM_SETFOCUS). EndFullscreen gives the window its previous style back; where it
// stands afterwards is up to the caller (SetWindowPos).
bool BeginFullscreen(HWND wnd);
void EndFullscreen(HWND wnd);
bool IsFullscreen(HWND wnd);

// Shows a whole image in a fullscreen window, scaled to the window with its aspect ratio kept
// (black bars). 16-bit images are converted. The window may read the image until the next present
// into it, or until ImageGoing is called for its memory. With `parts` (image rectangles), the image
// differs from the one presented before it only there (the caller has checked ShownSerial), and
// only they are drawn. False when the window took no image (it is not shown, or not fullscreen).
// `solid` (image coordinates) as for CopyToDesktop; only where PresentsAtOnce(), since the image's
// memory outside its rectangles is not read, now or later.
bool PresentFullscreen(HWND wnd, const raster::View& image, const raster::Region* parts = nullptr,
                       const Solid* solid = nullptr);

// Whether a present is written into what the windows show within the call (the host shows every
// change at once), so that nothing reads the presented pixels afterwards.
bool PresentsAtOnce();

// Whether a window may still read an image given to PresentFullscreen at this memory (it was
// presented and has not been drawn yet): its pixels must stay what they are until then.
bool ImageHeld(const uint8_t* pixels);

// The memory of an image given to PresentFullscreen is about to be freed: windows still showing it
// take their copy now.
void ImageGoing(const uint8_t* pixels);

// Waits for the host's next vertical blank; returns false at once when the host has none.
bool WaitVerticalBlank();

// Whether wnd is an existing window and whether it is the active (foreground, not minimised) one.
bool IsExistingWindow(HWND wnd);
bool IsActiveWindow(HWND wnd);

// Listeners are called synchronously on the thread that caused the change.
struct Listener {
    void* context = nullptr;
    void (*activationChanged)(void* context, HWND wnd, bool active) = nullptr;
    void (*desktopModeChanged)(void* context, const DisplayMode& mode) = nullptr;
    void (*windowDestroyed)(void* context, HWND wnd) = nullptr;
};
void AddListener(const Listener& listener);
void RemoveListener(void* context);

} // namespace vx::win
