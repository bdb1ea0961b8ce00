// The SDL2 host: one SDL window per window that has been shown, keyboard events as Windows
// virtual keys, focus, minimise/restore, user resizing and the close button as events, message
// boxes as SDL message boxes (their text also on standard error), and a vertical blank paced from
// the display's refresh rate.
//
// Frames. A window's frame is written by the window system and shown by the changed rectangle
// only, in one of two ways chosen once per process:
// - the window surface (SDL_GetWindowSurface): on X11 with SDL_HINT_FRAMEBUFFER_ACCELERATION "0"
//   a shared-memory image, so the frame is the memory the X server reads and a show is one
//   XShmPutImage of the rectangle. Taken when the renderer SDL would give draws in software
//   (SDL's software renderer, or OpenGL on Mesa's llvmpipe/softpipe/swrast): that renderer costs
//   an upload and a software quad per frame, several times the X server's own cost.
// - a streaming texture drawn by a GPU renderer: the frame is our own memory and a show uploads
//   the rectangle. Also on video drivers other than x11 (Wayland), whose window surface is
//   itself a renderer.
// A window-surface show runs on a thread of its own (see Presenter) unless VX_SDL_PRESENT_THREAD=0.
// VX_SDL_PRESENT=surface or =texture forces one path (for measuring both).
#include "platform/host/Host.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vx::host {
namespace {

uint32_t VirtualKey(const SDL_Keysym& key) {
    const SDL_Keycode code = key.sym;
    if (code >= SDLK_a && code <= SDLK_z)
        return uint32_t('A' + (code - SDLK_a));
    if (code >= SDLK_0 && code <= SDLK_9)
        return uint32_t('0' + (code - SDLK_0));
    if (code >= SDLK_F1 && code <= SDLK_F12)
        return VK_F1 + uint32_t(code - SDLK_F1);
    if (code >= SDLK_KP_1 && code <= SDLK_KP_9)
        return VK_NUMPAD1 + uint32_t(code - SDLK_KP_1);
    switch (code) {
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_PRINTSCREEN: return VK_SNAPSHOT;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    case SDLK_LGUI: return VK_LWIN;
    case SDLK_RGUI: return VK_RWIN;
    case SDLK_APPLICATION: return VK_APPS;
    case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDLK_SCROLLLOCK: return VK_SCROLL;
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_QUOTE: return VK_OEM_7;
    default: return 0;
    }
}

bool IsExtendedKey(SDL_Keycode code) {
    switch (code) {
    case SDLK_RALT: case SDLK_RCTRL: case SDLK_INSERT: case SDLK_DELETE: case SDLK_HOME: case SDLK_END:
    case SDLK_PAGEUP: case SDLK_PAGEDOWN: case SDLK_LEFT: case SDLK_RIGHT: case SDLK_UP: case SDLK_DOWN:
    case SDLK_KP_ENTER: case SDLK_KP_DIVIDE: case SDLK_NUMLOCKCLEAR: case SDLK_LGUI: case SDLK_RGUI:
    case SDLK_APPLICATION: case SDLK_PRINTSCREEN:
        return true;
    default:
        return false;
    }
}

enum class PresentPath : uint8_t { WindowSurface, Texture };

bool SoftwareGl(SDL_Renderer* renderer) {
    using GetString = const unsigned char* (*)(unsigned int);
    (void)renderer; // the renderer made its context current
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString ? getString(0x1F01 /* GL_RENDERER */) : nullptr;
    if (!name)
        return true;
    const char* n = reinterpret_cast<const char*>(name);
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software", "software"})
        if (std::strstr(n, soft))
            return true;
    return false;
}

// What the renderer SDL would give a window draws with: probed once, on a hidden window.
PresentPath ChoosePath() {
    if (const char* forced = std::getenv("VX_SDL_PRESENT")) {
        if (std::strcmp(forced, "surface") == 0)
            return PresentPath::WindowSurface;
        if (std::strcmp(forced, "texture") == 0)
            return PresentPath::Texture;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
        return PresentPath::Texture;
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    if (!probe)
        return PresentPath::WindowSurface;
    PresentPath path = PresentPath::WindowSurface;
    if (SDL_Renderer* r = SDL_CreateRenderer(probe, -1, SDL_RENDERER_ACCELERATED)) {
        SDL_RendererInfo info{};
        const bool software = SDL_GetRendererInfo(r, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE) ||
                              !info.name || std::strcmp(info.name, "software") == 0 ||
                              (std::strncmp(info.name, "opengl", 6) == 0 && SoftwareGl(r));
        if (!software)
            path = PresentPath::Texture;
        SDL_DestroyRenderer(r);
    }
    SDL_DestroyWindow(probe);
    return path;
}

struct SdlWindow {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr; // texture path only
    SDL_Texture* texture = nullptr;
    uint32_t textureWidth = 0;
    uint32_t textureHeight = 0;
    // The frame: the window surface, or (texture path, or a window surface of another size or
    // format than the frame's) our own pixels.
    SDL_Surface* surface = nullptr;
    std::vector<uint32_t> own;
    uint32_t ownWidth = 0;
    uint32_t ownHeight = 0;
};

// Shows window-surface frames on a thread of its own, so the next frame is drawn while the X
// server takes this one (XShmPutImage + XSync). One show is in flight at most: every other call
// that touches a window, and every GetFrame (whose caller is about to write into the frame),
// waits for it first. Xlib is thread-safe from libX11 1.8 on; SDL's event pump may run beside a
// show (it never frees the framebuffer: only SDL_GetWindowSurface and SDL_DestroyWindow do).
class Presenter {
  public:
    Presenter() : thread_([this] { Run(); }) {}
    ~Presenter() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    void Post(SDL_Window* window, const SDL_Rect* rects, int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !window_; });
        window_ = window;
        count_ = std::min(count, kMaxRects);
        std::copy(rects, rects + count_, rects_);
        lock.unlock();
        changed_.notify_all();
    }

    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !window_; });
    }

  private:
    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return quit_ || window_; });
            if (!window_)
                return;
            SDL_Window* window = window_;
            SDL_Rect rects[kMaxRects];
            const int count = count_;
            std::copy(rects_, rects_ + count, rects);
            lock.unlock();
            SDL_UpdateWindowSurfaceRects(window, rects, count);
            lock.lock();
            window_ = nullptr;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    SDL_Window* window_ = nullptr; // the show in flight (null: none)
    static constexpr int kMaxRects = 16;
    SDL_Rect rects_[kMaxRects]{};
    int count_ = 0;
    bool quit_ = false;
    std::thread thread_;
};

bool PresentOnThread() {
    const char* v = std::getenv("VX_SDL_PRESENT_THREAD");
    return !v || std::strcmp(v, "0") != 0;
}

class SdlHost final : public Host {
  public:
    // SDL's video stays initialised for the rest of the process: quitting it unloads the X
    // libraries SDL opened, which loses track of what they still hold.
    ~SdlHost() override {
        Settle();
        for (auto& [id, w] : windows_)
            Release(w);
    }

    bool IsHeadless() const override { return false; }

    DisplayMode Desktop() override {
        SDL_DisplayMode mode{};
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
            return {1024, 768, 32};
        return {uint32_t(mode.w), uint32_t(mode.h), SDL_BITSPERPIXEL(mode.format) == 16 ? 16u : 32u};
    }

    RECT WorkArea() override {
        SDL_Rect r{};
        if (SDL_GetDisplayUsableBounds(0, &r) != 0) {
            const DisplayMode d = Desktop();
            return RECT{0, 0, LONG(d.width), LONG(d.height)};
        }
        return RECT{r.x, r.y, r.x + r.w, r.y + r.h};
    }

    void Modes(std::vector<DisplayMode>& out) override {
        out.clear();
        const int n = SDL_GetNumDisplayModes(0);
        for (int i = 0; i < n; ++i) {
            SDL_DisplayMode m{};
            if (SDL_GetDisplayMode(0, i, &m) != 0)
                continue;
            const DisplayMode mode{uint32_t(m.w), uint32_t(m.h), SDL_BITSPERPIXEL(m.format) == 16 ? 16u : 32u};
            bool known = false;
            for (const auto& k : out)
                known = known || k == mode;
            if (!known)
                out.push_back(mode);
        }
        if (out.empty())
            out.push_back(Desktop());
    }

    uint32_t CreateWindow(const char* title, const RECT& client, bool borderless) override {
        Settle();
        const int w = client.right - client.left > 0 ? client.right - client.left : 1;
        const int h = client.bottom - client.top > 0 ? client.bottom - client.top : 1;
        Uint32 flags = SDL_WINDOW_HIDDEN | (borderless ? SDL_WINDOW_BORDERLESS : SDL_WINDOW_RESIZABLE);
        SdlWindow sw;
        sw.window = SDL_CreateWindow(title ? title : "", client.left, client.top, w, h, flags);
        if (!sw.window)
            return 0;
        if (path_ == PresentPath::Texture) {
            sw.renderer = SDL_CreateRenderer(sw.window, -1, 0);
            if (!sw.renderer)
                sw.renderer = SDL_CreateRenderer(sw.window, -1, SDL_RENDERER_SOFTWARE);
        }
        const uint32_t id = SDL_GetWindowID(sw.window);
        windows_[id] = sw;
        return id;
    }

    void DestroyWindow(uint32_t id) override {
        Settle();
        auto it = windows_.find(id);
        if (it == windows_.end())
            return;
        Release(it->second);
        windows_.erase(it);
    }

    void ShowWindow(uint32_t id, bool shown) override {
        Settle();
        if (SdlWindow* w = Find(id)) {
            if (shown) {
                SDL_ShowWindow(w->window);
                SDL_RaiseWindow(w->window);
            } else {
                SDL_HideWindow(w->window);
            }
        }
    }

    void SetTitle(uint32_t id, const char* title) override {
        Settle();
        if (SdlWindow* w = Find(id))
            SDL_SetWindowTitle(w->window, title ? title : "");
    }

    void Place(uint32_t id, const RECT& client, bool borderless, bool fullscreen) override {
        Settle();
        SdlWindow* w = Find(id);
        if (!w)
            return;
        if (fullscreen) {
            SDL_SetWindowFullscreen(w->window, SDL_WINDOW_FULLSCREEN_DESKTOP);
            return;
        }
        SDL_SetWindowFullscreen(w->window, 0);
        SDL_SetWindowBordered(w->window, borderless ? SDL_FALSE : SDL_TRUE);
        SDL_SetWindowPosition(w->window, client.left, client.top);
        const int cw = client.right - client.left, ch = client.bottom - client.top;
        SDL_SetWindowSize(w->window, cw > 0 ? cw : 1, ch > 0 ? ch : 1);
    }

    void Minimize(uint32_t id) override {
        Settle();
        if (SdlWindow* w = Find(id))
            SDL_MinimizeWindow(w->window);
    }

    void Restore(uint32_t id) override {
        Settle();
        if (SdlWindow* w = Find(id))
            SDL_RestoreWindow(w->window);
    }

    bool GetFrame(uint32_t id, uint32_t width, uint32_t height, Frame& out, bool& made) override {
        Settle();
        made = false;
        SdlWindow* w = Find(id);
        if (!w || width == 0 || height == 0)
            return false;
        if (!w->renderer) {
            SDL_Surface* ws = SDL_GetWindowSurface(w->window);
            if (ws && uint32_t(ws->w) == width && uint32_t(ws->h) == height &&
                ws->format->format == SDL_PIXELFORMAT_RGB888) {
                if (ws != w->surface) {
                    // A new framebuffer holds whatever its memory held: our own pixels of this size
                    // where they served meanwhile, else black.
                    const bool keep = !w->surface && w->ownWidth == width && w->ownHeight == height;
                    for (int y = 0; y < ws->h; ++y) {
                        uint8_t* row = static_cast<uint8_t*>(ws->pixels) + ptrdiff_t(y) * ws->pitch;
                        if (keep)
                            std::memcpy(row, w->own.data() + size_t(y) * width, size_t(width) * 4);
                        else
                            std::memset(row, 0, size_t(ws->w) * 4);
                    }
                    w->surface = ws;
                    made = !keep;
                }
                out = Frame{static_cast<uint8_t*>(ws->pixels), ws->pitch, width, height, raster::layouts::kXrgb8888};
                return true;
            }
            w->surface = nullptr; // the window is not of the frame's size yet: our own pixels meanwhile
        }
        if (w->ownWidth != width || w->ownHeight != height) {
            w->own.assign(size_t(width) * height, 0u);
            w->ownWidth = width;
            w->ownHeight = height;
            made = true;
        }
        if (w->renderer && (!w->texture || w->textureWidth != width || w->textureHeight != height)) {
            if (w->texture)
                SDL_DestroyTexture(w->texture);
            w->texture = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                           int(width), int(height));
            w->textureWidth = width;
            w->textureHeight = height;
            if (w->texture)
                SDL_UpdateTexture(w->texture, nullptr, w->own.data(), int(width * 4));
        }
        out = Frame{reinterpret_cast<uint8_t*>(w->own.data()), int32_t(width * 4), width, height,
                    raster::layouts::kXrgb8888};
        return true;
    }

    // The window surface is the X server's shared-memory image; our own pixels and a texture's are not.
    bool FrameShared(uint32_t id) const override {
        const auto it = windows_.find(id);
        return it != windows_.end() && !it->second.renderer && it->second.surface;
    }

    void ShowFrame(uint32_t id, const RECT& changed) override {
        SdlWindow* w = Find(id);
        if (!w || changed.right <= changed.left || changed.bottom <= changed.top)
            return;
        const SDL_Rect r{changed.left, changed.top, changed.right - changed.left, changed.bottom - changed.top};
        if (w->renderer) {
            if (!w->texture || w->own.empty())
                return;
            const uint32_t* from = w->own.data() + size_t(r.y) * w->ownWidth + size_t(r.x);
            SDL_UpdateTexture(w->texture, &r, from, int(w->ownWidth * 4));
            Redraw(*w);
            return;
        }
        if (!w->surface) {
            // Our own pixels while the window has another size: what fits of them.
            Settle();
            SDL_Surface* ws = SDL_GetWindowSurface(w->window);
            if (!ws || w->own.empty())
                return;
            const int cw = std::min(ws->w, int(w->ownWidth)), ch = std::min(ws->h, int(w->ownHeight));
            if (cw <= 0 || ch <= 0)
                return;
            SDL_ConvertPixels(cw, ch, SDL_PIXELFORMAT_RGB888, w->own.data(), int(w->ownWidth * 4), ws->format->format,
                              ws->pixels, ws->pitch);
            SDL_UpdateWindowSurface(w->window);
            return;
        }
        if (presenter_)
            presenter_->Post(w->window, &r, 1);
        else
            SDL_UpdateWindowSurfaceRects(w->window, &r, 1);
    }

    void ShowFrameRects(uint32_t id, const RECT* changed, int count) override {
        SdlWindow* w = Find(id);
        if (w && w->renderer) {
            // Each rectangle into the texture, then one draw of it.
            if (!w->texture || w->own.empty())
                return;
            for (int i = 0; i < count; ++i) {
                const RECT& c = changed[i];
                if (c.right <= c.left || c.bottom <= c.top)
                    continue;
                const SDL_Rect r{c.left, c.top, c.right - c.left, c.bottom - c.top};
                SDL_UpdateTexture(w->texture, &r, w->own.data() + size_t(r.y) * w->ownWidth + size_t(r.x),
                                  int(w->ownWidth * 4));
            }
            Redraw(*w);
            return;
        }
        // One put of each rectangle in one request, where the frame is the window surface.
        if (!w || !w->surface || count > kMaxShown) {
            Host::ShowFrameRects(id, changed, count);
            return;
        }
        SDL_Rect rects[kMaxShown];
        int n = 0;
        for (int i = 0; i < count; ++i)
            if (changed[i].right > changed[i].left && changed[i].bottom > changed[i].top)
                rects[n++] = SDL_Rect{changed[i].left, changed[i].top, changed[i].right - changed[i].left,
                                      changed[i].bottom - changed[i].top};
        if (n == 0)
            return;
        if (presenter_)
            presenter_->Post(w->window, rects, n);
        else
            SDL_UpdateWindowSurfaceRects(w->window, rects, n);
    }

    bool PollEvent(Event& out) override {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (Translate(e, out))
                return true;
        }
        return false;
    }

    bool WaitEvent(uint32_t ms) override {
        SDL_WaitEventTimeout(nullptr, int(ms));
        return true;
    }

    int MessageBox(const char* text, const char* caption, UINT type) override {
        Settle();
        std::fprintf(stderr, "[message box] %s: %s\n", caption ? caption : "", text ? text : "");
        Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
        const UINT icon = type & MB_ICONMASK;
        if (icon == MB_ICONHAND)
            flags = SDL_MESSAGEBOX_ERROR;
        else if (icon == MB_ICONWARNING)
            flags = SDL_MESSAGEBOX_WARNING;
        struct Button {
            int id;
            const char* label;
        };
        Button buttons[3]{};
        int count = 0;
        switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL: buttons[0] = {IDOK, "OK"}; buttons[1] = {IDCANCEL, "Cancel"}; count = 2; break;
        case MB_ABORTRETRYIGNORE:
            buttons[0] = {IDABORT, "Abort"}; buttons[1] = {IDRETRY, "Retry"}; buttons[2] = {IDIGNORE, "Ignore"};
            count = 3;
            break;
        case MB_YESNOCANCEL:
            buttons[0] = {IDYES, "Yes"}; buttons[1] = {IDNO, "No"}; buttons[2] = {IDCANCEL, "Cancel"}; count = 3;
            break;
        case MB_YESNO: buttons[0] = {IDYES, "Yes"}; buttons[1] = {IDNO, "No"}; count = 2; break;
        case MB_RETRYCANCEL: buttons[0] = {IDRETRY, "Retry"}; buttons[1] = {IDCANCEL, "Cancel"}; count = 2; break;
        default: buttons[0] = {IDOK, "OK"}; count = 1; break;
        }
        SDL_MessageBoxButtonData data[3]{};
        for (int i = 0; i < count; ++i) {
            data[i].buttonid = buttons[i].id;
            data[i].text = buttons[i].label;
            if (i == 0)
                data[i].flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        }
        SDL_MessageBoxData box{};
        box.flags = flags;
        box.title = caption ? caption : "";
        box.message = text ? text : "";
        box.numbuttons = count;
        box.buttons = data;
        int pressed = buttons[0].id;
        if (SDL_ShowMessageBox(&box, &pressed) != 0 || pressed < 0)
            pressed = (type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
        return pressed;
    }

    bool WaitVerticalBlank() override {
        SDL_DisplayMode mode{};
        int hz = 60;
        if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0)
            hz = mode.refresh_rate;
        // Sleep to the next multiple of the refresh period since this host started.
        using clock = std::chrono::steady_clock;
        const auto period = std::chrono::nanoseconds(1000000000LL / hz);
        const auto since = clock::now() - start_;
        const auto next = start_ + (since / period + 1) * period;
        std::this_thread::sleep_until(next);
        return true;
    }

  private:
    void Settle() {
        if (presenter_)
            presenter_->Wait();
    }

    static PresentPath Path() {
        static const PresentPath path = ChoosePath();
        return path;
    }

    SdlWindow* Find(uint32_t id) {
        auto it = windows_.find(id);
        return it == windows_.end() ? nullptr : &it->second;
    }

    static void Redraw(SdlWindow& w) {
        SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
        SDL_RenderPresent(w.renderer);
    }

    // The X server asks for what it lost (a window uncovered): the whole frame again.
    void Exposed(uint32_t id) {
        Settle();
        SdlWindow* w = Find(id);
        if (!w)
            return;
        if (w->renderer && w->texture)
            Redraw(*w);
        else if (!w->renderer && w->surface && SDL_GetWindowSurface(w->window) == w->surface)
            SDL_UpdateWindowSurface(w->window);
    }

    static void Release(SdlWindow& w) {
        if (w.texture)
            SDL_DestroyTexture(w.texture);
        if (w.renderer)
            SDL_DestroyRenderer(w.renderer);
        if (w.window)
            SDL_DestroyWindow(w.window);
        w = SdlWindow{};
    }

    bool Translate(const SDL_Event& e, Event& out) {
        out = Event{};
        switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const uint32_t vk = VirtualKey(e.key.keysym);
            if (vk == 0)
                return false;
            out.kind = Event::Key;
            out.window = e.key.windowID;
            out.vk = vk;
            out.scancode = uint32_t(e.key.keysym.scancode);
            out.down = e.type == SDL_KEYDOWN;
            out.repeat = e.key.repeat != 0;
            out.extended = IsExtendedKey(e.key.keysym.sym);
            out.alt = (e.key.keysym.mod & KMOD_ALT) != 0;
            return true;
        }
        case SDL_WINDOWEVENT:
            out.window = e.window.windowID;
            switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE: out.kind = Event::Close; return true;
            case SDL_WINDOWEVENT_FOCUS_GAINED: out.kind = Event::Focus; out.value = true; return true;
            case SDL_WINDOWEVENT_FOCUS_LOST: out.kind = Event::Focus; out.value = false; return true;
            case SDL_WINDOWEVENT_EXPOSED: Exposed(e.window.windowID); return false;
            case SDL_WINDOWEVENT_MINIMIZED: out.kind = Event::Minimized; return true;
            case SDL_WINDOWEVENT_RESTORED: out.kind = Event::Restored; return true;
            // RESIZED comes only for changes the program did not ask for (the user, the window manager).
            case SDL_WINDOWEVENT_RESIZED:
                out.kind = Event::Resized;
                out.width = e.window.data1;
                out.height = e.window.data2;
                return true;
            default: return false;
            }
        default:
            return false;
        }
    }

    static constexpr int kMaxShown = 16;
    std::unordered_map<uint32_t, SdlWindow> windows_;
    const PresentPath path_ = Path();
    const std::unique_ptr<Presenter> presenter_ =
        path_ == PresentPath::WindowSurface && PresentOnThread() ? std::make_unique<Presenter>() : nullptr;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

} // namespace

std::unique_ptr<Host> CreateSdlHost() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return nullptr;
    if (SDL_GetNumVideoDisplays() < 1) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Only x11 has a window framebuffer of its own (shared memory); elsewhere the window surface
    // is a renderer's texture, and the hint would take that away.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return std::make_unique<SdlHost>();
}

} // namespace vx::host
