// The SDL2 host: one SDL window per window that has been shown, keyboard events as Windows
// virtual keys, focus, minimise/restore, user resizing and the close button as events, message
// boxes as SDL message boxes (their text also on standard error), and a vertical blank paced from
// the display's refresh rate.
//
// Frames. A window's frame is written by the window system and shown by the changed rectangle
// only, in one of two ways chosen once per process:
// - a shared-memory image the X server reads: the frame is that memory, and a show is one
//   XShmPutImage per rectangle. Taken when the renderer SDL would give draws in software (SDL's
//   software renderer, or OpenGL on Mesa's llvmpipe/softpipe/swrast): that renderer costs an
//   upload and a software quad per frame, several times the X server's own cost. The image is our
//   own (MIT-SHM on the host's own connection): a show does not wait for the server, which reads
//   the image while the program draws its next frame; the server's completion of the last show is
//   awaited only before the frame is written again (GetFrame). Where the server cannot share
//   memory with us (a remote display) it is SDL's window surface, whose every show waits for the
//   server (SDL_HINT_FRAMEBUFFER_ACCELERATION "0").
// - a streaming texture drawn by a GPU renderer: the frame is our own memory and a show uploads
//   the rectangle. Also on video drivers other than x11 (Wayland), whose window surface is
//   itself a renderer.
// The choice is made at the first window: on an X server without direct rendering (DRI3 or DRI2:
// Xvfb, a remote display) no renderer can draw on a GPU, so nothing is probed; else a renderer is
// made on a hidden window and asked what it draws with. A probe that fails takes the image.
// VX_SDL_PRESENT=shm, =surface (SDL's window surface) or =texture forces one way (for measuring
// and testing each).
//
// Threads. SDL's video functions may be called only on the thread that started SDL's video: every
// call of this host, and so every SDL call, is made on the thread that called CreateSdlHost (the
// program's, through the window system), and the host makes no thread of its own. Showing a frame
// is a put on the host's connection there, never waited for in the show itself.
//
// Start and end. The host starts when the window system is first used (in main, not before) and
// only on a display the environment names (DISPLAY, WAYLAND_DISPLAY); a start that fails says why
// and leaves nothing of SDL behind. SIGINT, SIGTERM and SIGHUP close the program's window as its
// close button does (CatchSignals). A display that goes away while the program runs ends it with
// Xlib's own message.
//
// Windows. Where a window manager runs, it frames the windows and is asked for fullscreen; the
// host places a window so that the manager's frame is where the window system put the whole
// window. Without one, a fullscreen window is made to cover the display itself.
#include "platform/host/Host.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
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

enum class PresentPath : uint8_t { SharedImage, WindowSurface, Texture };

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

// The X window of an SDL window, 0 on other video drivers.
::Window XWindowOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return info.info.x11.window;
}

// Whether the X server can give direct rendering to a GPU at all: without DRI3 or DRI2 (Xvfb, a
// remote display) every OpenGL renderer is Mesa's software one, and probing for it would load
// software OpenGL for nothing (tens of milliseconds and most of the process's memory).
bool ServerHasDirectRendering(Display* display) {
    int opcode = 0, event = 0, error = 0;
    return XQueryExtension(display, "DRI3", &opcode, &event, &error) ||
           XQueryExtension(display, "DRI2", &opcode, &event, &error);
}

// What the renderer SDL would give a window draws with. Asked at the first window (where the
// choice is made), on a hidden window of its own; the window surface when the probe fails.
PresentPath ChoosePath(Display* display) {
    if (const char* forced = std::getenv("VX_SDL_PRESENT")) {
        if (std::strcmp(forced, "shm") == 0)
            return PresentPath::SharedImage;
        if (std::strcmp(forced, "surface") == 0)
            return PresentPath::WindowSurface;
        if (std::strcmp(forced, "texture") == 0)
            return PresentPath::Texture;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
        return PresentPath::Texture;
    if (display && !ServerHasDirectRendering(display))
        return PresentPath::SharedImage;
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    if (!probe)
        return PresentPath::SharedImage;
    PresentPath path = PresentPath::SharedImage;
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

// ---- The window manager -------------------------------------------------------------------------

// Whether a window manager runs (EWMH: the root window names its check window). Without one a
// window gets no frame and nobody acts on fullscreen requests.
bool HasWindowManager(Display* display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int got = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                       &format, &count, &after, &data);
    const bool has = got == Success && type == XA_WINDOW && count == 1;
    if (data)
        XFree(data);
    return has;
}

struct Extents {
    int left = 0, right = 0, top = 0, bottom = 0;
};

// The frame the window manager puts around the window (_NET_FRAME_EXTENTS); false while it has not
// said (before the window is first mapped).
bool FrameExtents(Display* display, ::Window xwindow, Extents& out) {
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int got =
        XGetWindowProperty(display, xwindow, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data);
    const bool known = got == Success && type == XA_CARDINAL && format == 32 && count == 4;
    if (known) {
        const long* v = reinterpret_cast<const long*>(data);
        out = Extents{int(v[0]), int(v[1]), int(v[2]), int(v[3])};
    }
    if (data)
        XFree(data);
    return known;
}

// Where a frame of `width` x `height` goes: at the top left of `frame`, pulled back inside it when
// it is larger (a window manager's frame wider than the window system's), and inside `bounds`.
SDL_Point FrameOrigin(const RECT& frame, int width, int height, const SDL_Rect& bounds) {
    int x = frame.left, y = frame.top;
    if (x + width > frame.right)
        x = frame.right - width;
    if (y + height > frame.bottom)
        y = frame.bottom - height;
    x = std::max(std::min(x, bounds.x + bounds.w - width), bounds.x);
    y = std::max(std::min(y, bounds.y + bounds.h - height), bounds.y);
    return SDL_Point{x, y};
}

// ---- Signals ------------------------------------------------------------------------------------

// SIGINT, SIGTERM and SIGHUP close the program's window, as its close button does. The handler only
// notes the signal; the event pump turns it into a close. A second signal, after the first has
// put the default action back, ends the process as usual if the close goes unanswered.
volatile sig_atomic_t g_signalled = 0;

extern "C" void OnSignal(int) { g_signalled = 1; }

void CatchSignals() {
    struct sigaction action{};
    action.sa_handler = &OnSignal;
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &action, nullptr);
}

// ---- Shared-memory images ------------------------------------------------------------------------

// X errors while an image is attached: a server that cannot share memory with us (a remote
// display) refuses the attach, which is not fatal.
bool g_xRefused = false;

extern "C" int NoteXError(Display*, XErrorEvent*) {
    g_xRefused = true;
    return 0;
}

// An image the X server reads from memory shared with us, of the window's depth, laid out as
// X8R8G8B8 rows (else none: the server's visual is of another layout).
struct SharedImage {
    XImage* image = nullptr;
    XShmSegmentInfo segment{};

    bool Make(Display* x, ::Window window, uint32_t width, uint32_t height) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(x, window, &a))
            return false;
        image = XShmCreateImage(x, a.visual, unsigned(a.depth), ZPixmap, nullptr, &segment, width, height);
        if (!image)
            return false;
        if (image->bits_per_pixel != 32 || image->byte_order != LSBFirst || image->red_mask != 0xFF0000 ||
            image->green_mask != 0xFF00 || image->blue_mask != 0xFF) {
            XDestroyImage(image);
            image = nullptr;
            return false;
        }
        segment.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * height, IPC_CREAT | 0600);
        void* at = segment.shmid >= 0 ? shmat(segment.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
        if (at == reinterpret_cast<void*>(-1)) {
            if (segment.shmid >= 0)
                shmctl(segment.shmid, IPC_RMID, nullptr);
            XDestroyImage(image);
            image = nullptr;
            return false;
        }
        segment.shmaddr = image->data = static_cast<char*>(at);
        segment.readOnly = False;
        g_xRefused = false;
        XSync(x, False);
        auto* previous = XSetErrorHandler(&NoteXError);
        const bool attached = XShmAttach(x, &segment) && (XSync(x, False), !g_xRefused);
        XSetErrorHandler(previous);
        // Gone with the last detach: nothing is left behind by a process that ends.
        shmctl(segment.shmid, IPC_RMID, nullptr);
        if (!attached) {
            shmdt(segment.shmaddr);
            XDestroyImage(image);
            image = nullptr;
            return false;
        }
        return true;
    }

    void Free(Display* x) {
        if (!image)
            return;
        XShmDetach(x, &segment);
        XDestroyImage(image); // the image record only: the memory is the segment's
        shmdt(segment.shmaddr);
        XFlush(x);
        image = nullptr;
        segment = XShmSegmentInfo{};
    }
};

struct Completion {
    int type;
    ::Window drawable;
};

Bool IsCompletion(Display*, XEvent* e, XPointer arg) {
    const auto* want = reinterpret_cast<const Completion*>(arg);
    return e->type == want->type && reinterpret_cast<const XShmCompletionEvent*>(e)->drawable == want->drawable;
}

struct SdlWindow {
    SDL_Window* window = nullptr;
    // Where the window system put it (screen coordinates), for placing it again once the window
    // manager has said how large its frame is.
    RECT client{};
    RECT frame{};
    bool fullscreen = false;
    bool placedFullscreen = false; // fullscreen by our own placement (no window manager to ask)
    SDL_Renderer* renderer = nullptr; // texture path only
    SDL_Texture* texture = nullptr;
    uint32_t textureWidth = 0;
    uint32_t textureHeight = 0;
    // The frame: the window surface, or (texture path, or a window surface of another size or
    // format than the frame's) our own pixels.
    SDL_Surface* surface = nullptr;
    // The shared image (when the host shows frames that way): the window's X window, the image,
    // and the shows whose completion the server has not said yet.
    ::Window xwindow = 0;
    GC gc = nullptr;
    SharedImage shared;
    int unfinished = 0;
    std::vector<uint32_t> own;
    uint32_t ownWidth = 0;
    uint32_t ownHeight = 0;
};

class SdlHost final : public Host {
  public:
    // SDL's video stays initialised for the rest of the process: quitting it unloads the X
    // libraries SDL opened, which loses track of what they still hold.
    explicit SdlHost(Display* x) : x_(x) {
        if (x_ && XShmQueryExtension(x_))
            completion_ = XShmGetEventBase(x_) + ShmCompletion;
    }
    ~SdlHost() override {
        for (auto& [id, w] : windows_)
            Release(w);
        if (x_)
            XCloseDisplay(x_);
    }
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    const char* Name() const override { return "sdl"; }
    Presentation Presents() const override { return Presentation::Eager; }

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

    uint32_t CreateWindow(const char* title, const RECT& client, const RECT& frame) override {
        const int w = client.right - client.left > 0 ? client.right - client.left : 1;
        const int h = client.bottom - client.top > 0 ? client.bottom - client.top : 1;
        const bool borderless = EqualRect(&client, &frame) != FALSE;
        Uint32 flags = SDL_WINDOW_HIDDEN | (borderless ? SDL_WINDOW_BORDERLESS : SDL_WINDOW_RESIZABLE);
        SdlWindow sw;
        sw.client = client;
        sw.frame = frame;
        // A window manager puts its frame where a new window asks to be (its top left): there the
        // frame goes where the window system put the whole window.
        const bool framed = !borderless && ManagedDisplay();
        sw.window = SDL_CreateWindow(title ? title : "", framed ? frame.left : client.left,
                                     framed ? frame.top : client.top, w, h, flags);
        if (!sw.window)
            return 0;
        if (!pathChosen_) {
            path_ = ChoosePath(x_);
            if (path_ == PresentPath::SharedImage && completion_ < 0)
                path_ = PresentPath::WindowSurface;
            pathChosen_ = true;
        }
        if (path_ == PresentPath::SharedImage) {
            sw.xwindow = XWindowOf(sw.window);
            XGCValues values{};
            values.graphics_exposures = False; // a put asks for nothing back but its completion
            sw.gc = sw.xwindow ? XCreateGC(x_, sw.xwindow, GCGraphicsExposures, &values) : nullptr;
            if (!sw.gc)
                sw.xwindow = 0;
        }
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
        auto it = windows_.find(id);
        if (it == windows_.end())
            return;
        Release(it->second);
        windows_.erase(it);
    }

    void ShowWindow(uint32_t id, bool shown) override {
        if (SdlWindow* w = Find(id)) {
            if (shown) {
                SDL_ShowWindow(w->window);
                SDL_RaiseWindow(w->window);
                // Mapped: the window manager has framed it, and says how large the frame is.
                if (!w->fullscreen && !EqualRect(&w->client, &w->frame))
                    PlaceWindowed(*w);
            } else {
                SDL_HideWindow(w->window);
            }
        }
    }

    void SetTitle(uint32_t id, const char* title) override {
        if (SdlWindow* w = Find(id))
            SDL_SetWindowTitle(w->window, title ? title : "");
    }

    void Place(uint32_t id, const RECT& client, const RECT& frame, bool fullscreen) override {
        SdlWindow* w = Find(id);
        if (!w)
            return;
        w->client = client;
        w->frame = frame;
        w->fullscreen = fullscreen;
        if (fullscreen) {
            if (ManagedDisplay()) {
                SDL_SetWindowFullscreen(w->window, SDL_WINDOW_FULLSCREEN_DESKTOP);
                return;
            }
            // Nobody to ask for fullscreen: the window covers the display itself.
            SDL_Rect bounds{};
            if (SDL_GetDisplayBounds(0, &bounds) != 0) {
                const DisplayMode d = Desktop();
                bounds = SDL_Rect{0, 0, int(d.width), int(d.height)};
            }
            SDL_SetWindowBordered(w->window, SDL_FALSE);
            SDL_SetWindowPosition(w->window, bounds.x, bounds.y);
            SDL_SetWindowSize(w->window, bounds.w, bounds.h);
            SDL_RaiseWindow(w->window);
            w->placedFullscreen = true;
            return;
        }
        if (!w->placedFullscreen)
            SDL_SetWindowFullscreen(w->window, 0);
        w->placedFullscreen = false;
        PlaceWindowed(*w);
    }

    void Minimize(uint32_t id) override {
        if (SdlWindow* w = Find(id))
            SDL_MinimizeWindow(w->window);
    }

    void Restore(uint32_t id) override {
        if (SdlWindow* w = Find(id))
            SDL_RestoreWindow(w->window);
    }

    bool GetFrame(uint32_t id, uint32_t width, uint32_t height, Frame& out, bool& made) override {
        made = false;
        SdlWindow* w = Find(id);
        if (!w || width == 0 || height == 0)
            return false;
        if (w->xwindow) {
            // The server may still be reading the last show.
            AwaitShown(*w);
            XImage* image = w->shared.image;
            if (!image || uint32_t(image->width) != width || uint32_t(image->height) != height) {
                w->shared.Free(x_);
                if (w->shared.Make(x_, w->xwindow, width, height))
                    made = true; // a new segment is zeros: black
                else
                    StopSharedImages(); // the server cannot share memory with us: SDL's window surface
            }
            if (w->xwindow) {
                image = w->shared.image;
                out = Frame{reinterpret_cast<uint8_t*>(image->data), image->bytes_per_line, width, height,
                            raster::layouts::kXrgb8888};
                return true;
            }
        }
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
        return it != windows_.end() && !it->second.renderer && (it->second.surface || it->second.shared.image);
    }

    void ShowFrame(uint32_t id, const RECT& changed) override {
        SdlWindow* w = Find(id);
        if (!w || changed.right <= changed.left || changed.bottom <= changed.top)
            return;
        if (w->xwindow && w->shared.image) {
            Put(*w, &changed, 1);
            return;
        }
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
        if (w && w->xwindow && w->shared.image) {
            Put(*w, changed, count);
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
        SDL_UpdateWindowSurfaceRects(w->window, rects, n);
    }

    bool PollEvent(Event& out) override {
        if (g_signalled && CloseForSignal(out))
            return true;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (Translate(e, out))
                return true;
        }
        return false;
    }

    bool WaitEvent(uint32_t ms) override {
        // In slices, so a signal (noted by its handler, not an event) is seen within one.
        const Uint64 end = SDL_GetTicks64() + ms;
        for (;;) {
            if (g_signalled)
                return true;
            const Uint64 now = SDL_GetTicks64();
            if (now >= end)
                return true;
            if (SDL_WaitEventTimeout(nullptr, int(std::min<Uint64>(end - now, 50))))
                return true;
        }
    }

    int MessageBox(const char* text, const char* caption, UINT type) override {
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
    // Whether a window manager frames the windows and acts on fullscreen requests.
    bool ManagedDisplay() const { return x_ && HasWindowManager(x_); }

    // The window at its client size, its window manager's frame (if any) where the window system
    // put the whole window.
    void PlaceWindowed(SdlWindow& w) {
        const RECT& client = w.client;
        const int cw = std::max<int>(client.right - client.left, 1), ch = std::max<int>(client.bottom - client.top, 1);
        const bool borderless = EqualRect(&w.client, &w.frame) != FALSE;
        SDL_SetWindowBordered(w.window, borderless ? SDL_FALSE : SDL_TRUE);
        int x = client.left, y = client.top;
        if (!borderless && ManagedDisplay()) {
            // SDL moves the client by the frame it knows of; while it knows none the window manager
            // takes the position as its frame's (the client's gravity is north-west).
            int top = 0, left = 0, bottom = 0, right = 0;
            SDL_GetWindowBordersSize(w.window, &top, &left, &bottom, &right);
            const bool sdlKnows = top || left || bottom || right;
            Extents e{left, right, top, bottom};
            if (!sdlKnows)
                FrameExtents(x_, XWindowOf(w.window), e);
            SDL_Rect bounds{};
            if (SDL_GetDisplayBounds(0, &bounds) != 0)
                bounds = SDL_Rect{0, 0, 1 << 16, 1 << 16};
            const SDL_Point at = FrameOrigin(w.frame, e.left + cw + e.right, e.top + ch + e.bottom, bounds);
            x = sdlKnows ? at.x + e.left : at.x;
            y = sdlKnows ? at.y + e.top : at.y;
        }
        SDL_SetWindowPosition(w.window, x, y);
        SDL_SetWindowSize(w.window, cw, ch);
    }

    // The close a signal asks for, as an event for the window that has the keyboard (else the
    // first one made); false while there is no window.
    bool CloseForSignal(Event& out) {
        if (windows_.empty())
            return false;
        g_signalled = 0;
        SDL_Window* focus = SDL_GetKeyboardFocus();
        uint32_t id = focus ? SDL_GetWindowID(focus) : 0;
        if (!Find(id)) {
            id = windows_.begin()->first;
            for (const auto& [i, w] : windows_)
                id = std::min(id, i);
        }
        out = Event{};
        out.kind = Event::Close;
        out.window = id;
        return true;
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
        SdlWindow* w = Find(id);
        if (!w)
            return;
        if (w->xwindow && w->shared.image) {
            const RECT all{0, 0, w->shared.image->width, w->shared.image->height};
            Put(*w, &all, 1);
        } else if (w->renderer && w->texture)
            Redraw(*w);
        else if (!w->renderer && w->surface)
            // Not SDL_GetWindowSurface: after a resize it would free the surface the window system
            // still holds as the frame (GetFrame takes the new one). SDL refuses to show a surface
            // it no longer deems valid.
            SDL_UpdateWindowSurface(w->window);
    }

    // Shows the rectangles of the shared image (inside it), the last one asking for the server's
    // completion; nothing waits for it here.
    void Put(SdlWindow& w, const RECT* rects, int count) {
        const XImage* image = w.shared.image;
        const RECT bounds{0, 0, image->width, image->height};
        int last = -1;
        RECT r{};
        for (int i = 0; i < count; ++i)
            if (IntersectRect(&r, &rects[i], &bounds))
                last = i;
        if (last < 0)
            return;
        for (int i = 0; i <= last; ++i)
            if (IntersectRect(&r, &rects[i], &bounds))
                XShmPutImage(x_, w.xwindow, w.gc, w.shared.image, int(r.left), int(r.top), int(r.left), int(r.top),
                             unsigned(r.right - r.left), unsigned(r.bottom - r.top), i == last ? True : False);
        ++w.unfinished;
        XFlush(x_);
    }

    // Until the server has read every show of the window's image. The server usually answers
    // within microseconds of being asked: the connection is polled for a short while, handing the
    // processor over between polls (the server may run on the same one), before the wait sleeps,
    // which costs a wake-up as long again.
    void AwaitShown(SdlWindow& w) {
        Completion want{completion_, w.xwindow};
        XEvent e;
        const auto until = std::chrono::steady_clock::now() + kAwaitPoll;
        while (w.unfinished > 0 && std::chrono::steady_clock::now() < until) {
            if (XCheckIfEvent(x_, &e, &IsCompletion, reinterpret_cast<XPointer>(&want)))
                --w.unfinished;
            else
                std::this_thread::yield();
        }
        for (; w.unfinished > 0; --w.unfinished)
            XIfEvent(x_, &e, &IsCompletion, reinterpret_cast<XPointer>(&want));
    }

    void ReleaseShared(SdlWindow& w) {
        if (!w.xwindow)
            return;
        AwaitShown(w);
        w.shared.Free(x_);
        XFreeGC(x_, w.gc);
        w.gc = nullptr;
        w.xwindow = 0;
    }

    void StopSharedImages() {
        for (auto& [id, w] : windows_)
            ReleaseShared(w);
        path_ = PresentPath::WindowSurface;
    }

    void Release(SdlWindow& w) {
        ReleaseShared(w);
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
    // How long AwaitShown polls before it sleeps.
    static constexpr std::chrono::microseconds kAwaitPoll{200};
    std::unordered_map<uint32_t, SdlWindow> windows_;
    // A connection of our own to the X server SDL's windows are on (null on other video drivers),
    // for what SDL does not tell: the window manager and its frames, direct rendering.
    Display* x_ = nullptr;
    // The type of MIT-SHM's completion event on it, -1 when the server has no MIT-SHM.
    int completion_ = -1;
    // Chosen at the first window (ChoosePath).
    bool pathChosen_ = false;
    PresentPath path_ = PresentPath::SharedImage;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

} // namespace

std::unique_ptr<Host> CreateSdlHost(std::string& error) {
    // The signals SDL would turn into a quit event are ours (CatchSignals): they close the window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Only the display servers the environment names: SDL would otherwise go on to the others,
    // each saying on standard error why it failed.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool hasX11 = x11 && *x11, hasWayland = wayland && *wayland;
    if (!std::getenv("SDL_VIDEODRIVER") && hasX11 != hasWayland)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, hasX11 ? "x11" : "wayland");
    if (!std::getenv("SDL_VIDEODRIVER") && !hasX11 && !hasWayland) {
        error = "cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY is set";
        return nullptr;
    }
    const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    // SDL falls back to drivers that show nothing (offscreen, dummy) when no display opens: those
    // count only when asked for by name.
    const char* chosen = started ? SDL_GetCurrentVideoDriver() : nullptr;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const bool unseen = chosen && (std::strcmp(chosen, "offscreen") == 0 || std::strcmp(chosen, "dummy") == 0) &&
                        !(asked && std::strstr(asked, chosen));
    if (!started || unseen || SDL_GetNumVideoDisplays() < 1) {
        error = std::string("cannot open the ") +
                (hasX11 ? "X display " + std::string(x11) : "Wayland display " + std::string(hasWayland ? wayland : "")) +
                " (SDL: " + (!started ? SDL_GetError() : unseen ? "no display server answers" : "no screen") + ")";
        // Nothing of SDL stays behind a failed start.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        return nullptr;
    }
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Only x11 has a window framebuffer of its own (shared memory); elsewhere the window surface
    // is a renderer's texture, and the hint would take that away.
    const char* driver = SDL_GetCurrentVideoDriver();
    Display* x = nullptr;
    if (driver && std::strcmp(driver, "x11") == 0) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        x = XOpenDisplay(nullptr);
    }
    CatchSignals();
    return std::make_unique<SdlHost>(x);
}

} // namespace vx::host
