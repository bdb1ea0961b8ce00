// The display side of the window system (WindowSystem.h): the state and its host, the desktop
// image, what each window shows (its part of the desktop image, or a scaled fullscreen image),
// fullscreen emulation, the vertical blank and the listeners. Pixel conversion and scaling are
// SDL's (SDL_ConvertPixels, SDL_BlitScaled on surfaces made once per size). What a window shows is
// copied when needed: at once for a host with a display, on a capture for the headless host.
#include "platform/win32/WindowState.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vx::win {
namespace {

Uint32 SdlFormat(uint32_t bpp) { return bpp == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888; }

std::unique_ptr<host::Host> ChooseHost(bool& sdl) {
    const char* choice = std::getenv("VX_HOST");
    const bool wantHeadless = choice && std::strcmp(choice, "headless") == 0;
    const bool haveDisplay = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if (!wantHeadless && (haveDisplay || (choice && std::strcmp(choice, "sdl") == 0))) {
        if (auto h = host::CreateSdlHost()) {
            sdl = true;
            return h;
        }
    }
    sdl = false;
    return host::CreateHeadlessHost(DisplayMode{1024, 768, 32}, RECT{0, 0, 1024, 768});
}

// Copies the part of the desktop image inside `screen` into what the window shows.
void CopyFromDesktop(Window& w, const RECT& screen) {
    const State& s = S();
    const RECT client = ClientScreenRect(w);
    const RECT desk{0, 0, LONG(s.desktop.width), LONG(s.desktop.height)};
    RECT r{};
    if (!IntersectRect(&r, &client, &screen) || !IntersectRect(&r, &r, &desk))
        return;
    if (w.shown.pixels.empty())
        return;
    const uint32_t bytes = s.desktop.bpp / 8;
    const int srcPitch = int(s.desktop.width * bytes);
    const uint8_t* src = s.desktopPixels.data() + size_t(r.top) * size_t(srcPitch) + size_t(r.left) * bytes;
    uint32_t* dst = w.shown.pixels.data() + size_t(r.top - client.top) * w.shown.width + size_t(r.left - client.left);
    SDL_ConvertPixels(int(r.right - r.left), int(r.bottom - r.top), SdlFormat(s.desktop.bpp), src, srcPitch,
                      SDL_PIXELFORMAT_RGB888, dst, int(w.shown.width * 4));
}

bool Showing(const Window& w) { return w.visible && !w.minimized && !w.destroying; }

// Whether every change is shown at once: a host with a display shows each one, the headless host
// has nobody to show it to until a test asks.
bool Eager() { return S().host && !S().host->IsHeadless(); }

// Puts a whole fullscreen image into what the window shows (already sized to the client area):
// converted, and scaled with its aspect ratio kept when the sizes differ (black bars).
void DrawFullscreen(Window& w, const PixelView& image) {
    const int cw = int(w.shown.width), ch = int(w.shown.height);
    const Uint32 format = SdlFormat(image.bpp);
    if (image.width == uint32_t(cw) && image.height == uint32_t(ch)) {
        SDL_ConvertPixels(cw, ch, format, image.pixels, image.pitch, SDL_PIXELFORMAT_RGB888, w.shown.pixels.data(),
                          cw * 4);
        return;
    }
    w.staging.Resize(image.width, image.height);
    if (!w.staging.surface || !w.shown.surface)
        return;
    SDL_ConvertPixels(int(image.width), int(image.height), format, image.pixels, image.pitch, SDL_PIXELFORMAT_RGB888,
                      w.staging.pixels.data(), int(image.width * 4));
    // The largest size with the image's aspect ratio that fits, centred; black bars around it.
    const uint64_t iw = image.width, ih = image.height;
    SDL_Rect dst{};
    if (iw * uint64_t(ch) <= ih * uint64_t(cw)) {
        dst.h = ch;
        dst.w = int((iw * uint64_t(ch) + ih / 2) / ih);
    } else {
        dst.w = cw;
        dst.h = int((ih * uint64_t(cw) + iw / 2) / iw);
    }
    dst.w = std::clamp(dst.w, 1, cw);
    dst.h = std::clamp(dst.h, 1, ch);
    dst.x = (cw - dst.w) / 2;
    dst.y = (ch - dst.h) / 2;
    const SDL_Rect bars[4] = {{0, 0, cw, dst.y},
                              {0, dst.y + dst.h, cw, ch - dst.y - dst.h},
                              {0, dst.y, dst.x, dst.h},
                              {dst.x + dst.w, dst.y, cw - dst.x - dst.w, dst.h}};
    for (const SDL_Rect& b : bars)
        if (b.w > 0 && b.h > 0)
            SDL_FillRect(w.shown.surface, &b, 0);
    SDL_Rect target = dst;
    SDL_BlitScaled(w.staging.surface, nullptr, w.shown.surface, &target);
}

} // namespace

void ImageBuffer::Resize(uint32_t w, uint32_t h) {
    if (w == width && h == height && (surface || w == 0 || h == 0))
        return;
    Free();
    width = w;
    height = h;
    pixels.assign(size_t(w) * size_t(h), 0u);
    if (w > 0 && h > 0)
        surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), int(w), int(h), 32, int(w * 4),
                                                     SDL_PIXELFORMAT_RGB888);
}

void ImageBuffer::Free() {
    if (surface)
        SDL_FreeSurface(surface);
    surface = nullptr;
    pixels.clear();
    pixels.shrink_to_fit();
    width = height = 0;
}

State& S() {
    static State* state = [] {
        auto* s = new State();
        bool sdl = false;
        s->host = ChooseHost(sdl);
        s->sdl = sdl;
        s->desktop = s->host->Desktop();
        s->workArea = s->host->WorkArea();
        ResizeDesktopImageOf(*s);
        return s;
    }();
    return *state;
}

void ResizeDesktopImageOf(State& s) {
    s.desktopPixels.assign(size_t(s.desktop.width) * s.desktop.height * (s.desktop.bpp / 8), 0);
}

void ResizeDesktopImage() { ResizeDesktopImageOf(S()); }

void StartHost(std::unique_ptr<host::Host> h, bool sdl) {
    State& s = S();
    s.host = std::move(h);
    s.sdl = sdl;
    s.desktop = s.host->Desktop();
    s.workArea = s.host->WorkArea();
    ResizeDesktopImage();
}

void PresentShown(Window& w) {
    if (w.hostId && w.shownValid && S().host && !w.shown.pixels.empty())
        S().host->Present(w.hostId, host::Image{w.shown.pixels.data(), int32_t(w.shown.width * 4), w.shown.width,
                                                w.shown.height});
}

void UpdateShown(Window& w) {
    if (w.shown.pixels.empty()) {
        w.pendingDesktop = RECT{};
        w.pendingImage = PixelView{};
        return;
    }
    if (!IsRectEmpty(&w.pendingDesktop)) {
        if (!w.fullscreen)
            CopyFromDesktop(w, w.pendingDesktop);
        w.pendingDesktop = RECT{};
    }
    if (w.pendingImage.pixels) {
        const PixelView image = w.pendingImage;
        w.pendingImage = PixelView{};
        DrawFullscreen(w, image);
    }
}

void UpdateAllShown(State& s) {
    for (auto& [id, w] : s.windows)
        if (w->shownValid)
            UpdateShown(*w);
}

void RefreshShown(HWND wnd) {
    Window* w = Find(wnd);
    if (!w)
        return;
    w->pendingDesktop = RECT{};
    w->pendingImage = PixelView{};
    if (!Showing(*w)) {
        w->shownValid = false;
        return;
    }
    LONG cw = 0, ch = 0;
    ClientSize(*w, cw, ch);
    w->shown.Resize(uint32_t(cw), uint32_t(ch));
    // Not per frame (the window appeared, moved or changed size): copied now, whatever the host.
    std::fill(w->shown.pixels.begin(), w->shown.pixels.end(), 0u);
    if (!w->fullscreen)
        CopyFromDesktop(*w, ClientScreenRect(*w));
    w->shownValid = true;
    PresentShown(*w);
}

DisplayMode DesktopMode() { return S().desktop; }

void HostModes(std::vector<DisplayMode>& out) {
    State& s = S();
    s.host->Modes(out);
    for (uint32_t bpp : {32u, 16u}) {
        const DisplayMode d{s.desktop.width, s.desktop.height, bpp};
        if (std::find(out.begin(), out.end(), d) == out.end())
            out.push_back(d);
    }
}

PixelView DesktopPixels() {
    State& s = S();
    PixelView v;
    v.pixels = s.desktopPixels.data();
    v.pitch = int32_t(s.desktop.width * (s.desktop.bpp / 8));
    v.width = s.desktop.width;
    v.height = s.desktop.height;
    v.bpp = s.desktop.bpp;
    return v;
}

void DesktopChanged(const RECT& screenRect) {
    const bool eager = Eager();
    for (auto& [id, w] : S().windows) {
        if (!Showing(*w) || w->fullscreen || !w->shownValid)
            continue;
        const RECT client = ClientScreenRect(*w);
        RECT r{};
        if (!IntersectRect(&r, &client, &screenRect))
            continue;
        if (IsRectEmpty(&w->pendingDesktop))
            w->pendingDesktop = r;
        else
            UnionRect(&w->pendingDesktop, &w->pendingDesktop, &r);
        if (eager) {
            UpdateShown(*w);
            PresentShown(*w);
        }
    }
}

bool BeginFullscreen(HWND wnd) {
    Window* w = Find(wnd);
    if (!w)
        return false;
    if (w->fullscreen)
        return true;
    if (w->shownValid)
        UpdateShown(*w); // what was told while windowed, before it stops reading the desktop
    w->fullscreen = true;
    w->savedStyle = w->style;
    w->savedExStyle = w->exStyle;
    w->style = WS_POPUP | (w->style & (WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_MINIMIZE));
    w->exStyle |= WS_EX_TOPMOST;
    const DisplayMode& d = S().desktop;
    MoveTo(wnd, RECT{0, 0, LONG(d.width), LONG(d.height)}, true, true);
    if ((w = Find(wnd)) && w->hostId)
        S().host->Place(w->hostId, ClientScreenRect(*w), true, true);
    return Find(wnd) != nullptr;
}

void EndFullscreen(HWND wnd) {
    Window* w = Find(wnd);
    if (!w || !w->fullscreen)
        return;
    w->fullscreen = false;
    const DWORD keep = w->style & (WS_VISIBLE | WS_MINIMIZE);
    w->style = (w->savedStyle & ~DWORD(WS_VISIBLE | WS_MINIMIZE)) | keep;
    w->exStyle = w->savedExStyle;
    MoveTo(wnd, w->minimized ? w->restoreRect : w->rect, true, true);
    if ((w = Find(wnd))) {
        if (w->hostId)
            S().host->Place(w->hostId, ClientScreenRect(*w), w->insets.top == 0 && w->insets.left == 0, false);
        RefreshShown(wnd);
    }
}

bool IsFullscreen(HWND wnd) {
    const Window* w = Find(wnd);
    return w && w->fullscreen;
}

void PresentFullscreen(HWND wnd, const PixelView& image) {
    Window* w = Find(wnd);
    if (!w || !w->fullscreen || !Showing(*w) || !image.pixels || image.width == 0 || image.height == 0 ||
        (image.bpp != 16 && image.bpp != 32))
        return;
    LONG cw = 0, ch = 0;
    ClientSize(*w, cw, ch);
    if (cw <= 0 || ch <= 0)
        return;
    w->shown.Resize(uint32_t(cw), uint32_t(ch));
    w->shownValid = true;
    // The image covers the whole client area: whatever was noted before it is gone.
    w->pendingDesktop = RECT{};
    w->pendingImage = image;
    if (Eager()) {
        UpdateShown(*w);
        PresentShown(*w);
    }
}

void ImageGoing(const uint8_t* pixels) {
    if (!pixels)
        return;
    for (auto& [id, w] : S().windows) {
        if (w->pendingImage.pixels != pixels)
            continue;
        if (w->shownValid)
            UpdateShown(*w);
        w->pendingImage = PixelView{};
    }
}

bool WaitVerticalBlank() { return S().host && S().host->WaitVerticalBlank(); }

void AddListener(const Listener& listener) { S().listeners.push_back(listener); }

void RemoveListener(void* context) {
    std::erase_if(S().listeners, [context](const Listener& l) { return l.context == context; });
}

} // namespace vx::win
