// The browser host: the page is the display. Its size is the desktop; the window that presents
// shows in one <canvas> placed at the window's client rectangle (the whole page when fullscreen),
// its image written with putImageData; keys of the page's keyboard events become the same virtual
// keys and scan codes as on a PC keyboard; the page gaining or losing the focus or being hidden is
// activation. A resize of the page is a change of the desktop's size. A window placed fullscreen
// asks the browser for its own fullscreen (the key that switched is the gesture the browser
// wants); the user leaving it (the browser's Esc) is the window losing fullscreen, as when the
// user switches away from a fullscreen program: it is deactivated until the next press on the
// page. Message boxes are the page's dialog; the program waits for its button.
// Waiting (for events, the vertical blank) hands the browser its turn through
// Asyncify: the program's loop stays blocking while the page's events, timers and painting run.
//
// The browser paints and runs the page's scripts only in those turns, so the host shows on its
// turns: just before each, the window system writes what changed into the frames and the host
// writes the frame into the canvas (converted, putImageData), all that was presented since the
// last turn at once. Whatever the browser paints or a script reads is then the latest present.
// Presenting alone hands the browser a turn only every few milliseconds (more often would only
// write images the browser never paints), or after each present while the program waits for the
// vertical blank.
#include "platform/host/Host.h"

#include <emscripten.h>
#include <emscripten/html5.h>
#include <wasm_simd128.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>

extern "C" {
// vx_browser.js
void vx_web_desktop(int* width, int* height);
void vx_web_show(const uint8_t* rgba, int width, int height, int x, int y, int w, int h);
void vx_web_presented(int count);
void vx_web_place(int left, int top, int width, int height, int visible);
void vx_web_title(const char* title);
void vx_web_yield(int ms);
void vx_web_wait_frame();
int vx_web_message_box(const char* text, const char* caption, const char* labels);
int vx_web_fullscreen(int on); // 1 when it asked the browser to leave its fullscreen
double vx_web_now();
}

namespace vx::host {
namespace {

struct KeyName {
    const char* code; // KeyboardEvent.code
    uint32_t vk;
    uint16_t scancode;
    bool extended;
};

// The keys a PC keyboard has, by their place on it: virtual key, set-1 scan code, extended.
constexpr KeyName kKeys[] = {
    {"Escape", VK_ESCAPE, 0x01, false},
    {"Digit1", '1', 0x02, false},
    {"Digit2", '2', 0x03, false},
    {"Digit3", '3', 0x04, false},
    {"Digit4", '4', 0x05, false},
    {"Digit5", '5', 0x06, false},
    {"Digit6", '6', 0x07, false},
    {"Digit7", '7', 0x08, false},
    {"Digit8", '8', 0x09, false},
    {"Digit9", '9', 0x0A, false},
    {"Digit0", '0', 0x0B, false},
    {"Minus", VK_OEM_MINUS, 0x0C, false},
    {"Equal", VK_OEM_PLUS, 0x0D, false},
    {"Backspace", VK_BACK, 0x0E, false},
    {"Tab", VK_TAB, 0x0F, false},
    {"KeyQ", 'Q', 0x10, false},
    {"KeyW", 'W', 0x11, false},
    {"KeyE", 'E', 0x12, false},
    {"KeyR", 'R', 0x13, false},
    {"KeyT", 'T', 0x14, false},
    {"KeyY", 'Y', 0x15, false},
    {"KeyU", 'U', 0x16, false},
    {"KeyI", 'I', 0x17, false},
    {"KeyO", 'O', 0x18, false},
    {"KeyP", 'P', 0x19, false},
    {"Enter", VK_RETURN, 0x1C, false},
    {"ControlLeft", VK_CONTROL, 0x1D, false},
    {"KeyA", 'A', 0x1E, false},
    {"KeyS", 'S', 0x1F, false},
    {"KeyD", 'D', 0x20, false},
    {"KeyF", 'F', 0x21, false},
    {"KeyG", 'G', 0x22, false},
    {"KeyH", 'H', 0x23, false},
    {"KeyJ", 'J', 0x24, false},
    {"KeyK", 'K', 0x25, false},
    {"KeyL", 'L', 0x26, false},
    {"ShiftLeft", VK_SHIFT, 0x2A, false},
    {"KeyZ", 'Z', 0x2C, false},
    {"KeyX", 'X', 0x2D, false},
    {"KeyC", 'C', 0x2E, false},
    {"KeyV", 'V', 0x2F, false},
    {"KeyB", 'B', 0x30, false},
    {"KeyN", 'N', 0x31, false},
    {"KeyM", 'M', 0x32, false},
    {"ShiftRight", VK_SHIFT, 0x36, false},
    {"AltLeft", VK_MENU, 0x38, false},
    {"Space", VK_SPACE, 0x39, false},
    {"F1", VK_F1, 0x3B, false},
    {"F2", VK_F2, 0x3C, false},
    {"F3", VK_F3, 0x3D, false},
    {"F4", VK_F4, 0x3E, false},
    {"F5", VK_F5, 0x3F, false},
    {"F6", VK_F6, 0x40, false},
    {"F7", VK_F7, 0x41, false},
    {"F8", VK_F8, 0x42, false},
    {"F9", VK_F9, 0x43, false},
    {"F10", VK_F10, 0x44, false},
    {"F11", VK_F11, 0x57, false},
    {"F12", VK_F12, 0x58, false},
    {"ControlRight", VK_CONTROL, 0x1D, true},
    {"AltRight", VK_MENU, 0x38, true},
    {"Home", VK_HOME, 0x47, true},
    {"ArrowUp", VK_UP, 0x48, true},
    {"PageUp", VK_PRIOR, 0x49, true},
    {"ArrowLeft", VK_LEFT, 0x4B, true},
    {"ArrowRight", VK_RIGHT, 0x4D, true},
    {"End", VK_END, 0x4F, true},
    {"ArrowDown", VK_DOWN, 0x50, true},
    {"PageDown", VK_NEXT, 0x51, true},
    {"Insert", VK_INSERT, 0x52, true},
    {"Delete", VK_DELETE, 0x53, true},
};

const KeyName* FindKey(const char* code) {
    for (const KeyName& k : kKeys)
        if (std::strcmp(k.code, code) == 0) return &k;
    return nullptr;
}

// The display modes a monitor of the page's size would list: the page's own, then the usual ones
// that fit in it, each at 32 and 16 bits.
constexpr uint32_t kUsualModes[][2] = {{1600, 1200}, {1280, 1024}, {1024, 768}, {800, 600}, {640, 480}};

// The page hands the program its turn back at least this often while the program polls.
constexpr double kPollYieldMs = 50.0;
// ... and while it presents without waiting for the vertical blank: a key reaches the program
// within this, and the browser, which paints at most at the display's rate, has a turn at each
// of its frames.
constexpr double kPresentYieldMs = 8.0;

// X8R8G8B8 (bytes B, G, R, X) to the canvas's R, G, B, A with A = 255, four pixels a step.
void ToCanvasOrder(uint32_t* dst, const uint32_t* src, size_t count) {
    const v128_t opaque = wasm_i32x4_splat(int32_t(0xFF000000u));
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const v128_t p = wasm_v128_load(src + i);
        const v128_t q = wasm_i8x16_shuffle(p, p, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
        wasm_v128_store(dst + i, wasm_v128_or(q, opaque));
    }
    for (; i < count; ++i) {
        const uint32_t p = src[i];
        dst[i] = 0xFF000000u | (p & 0x0000FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
    }
}

struct BrowserWindow {
    RECT client{};
    bool shown = false;
    std::vector<uint32_t> frame; // X8R8G8B8, what the window system writes
    std::vector<uint32_t> rgba;  // the same as the canvas takes it: R, G, B, A bytes
    uint32_t width = 0;
    uint32_t height = 0;
    RECT damage{}; // presented since the canvas was last written
    bool fullscreen = false; // placed fullscreen: the browser's fullscreen was asked for
};

class BrowserHost final : public Host {
  public:
    BrowserHost() {
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &BrowserHost::OnKey);
        emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &BrowserHost::OnKey);
        emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &BrowserHost::OnFocus);
        emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &BrowserHost::OnFocus);
        emscripten_set_visibilitychange_callback(this, true, &BrowserHost::OnVisibility);
        emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &BrowserHost::OnResize);
        emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, true,
                                                 &BrowserHost::OnFullscreenChange);
        emscripten_set_mousedown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &BrowserHost::OnPress);
        emscripten_set_touchstart_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &BrowserHost::OnTouch);
        desktop_ = Desktop();
        lastYield_ = vx_web_now();
    }
    ~BrowserHost() override {
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
        emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
        emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
        emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
        emscripten_set_visibilitychange_callback(nullptr, true, nullptr);
        emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
        emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, true, nullptr);
        emscripten_set_mousedown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
        emscripten_set_touchstart_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
    }

    const char* Name() const override { return "browser"; }
    Presentation Presents() const override { return Presentation::OnTurns; }

    // The page's size (less the key bar of a touch screen); a page of no size at all is one pixel.
    DisplayMode Desktop() override {
        int w = 0, h = 0;
        vx_web_desktop(&w, &h);
        return {uint32_t(std::max(1, w)), uint32_t(std::max(1, h)), 32};
    }

    RECT WorkArea() override {
        const DisplayMode d = Desktop();
        return RECT{0, 0, LONG(d.width), LONG(d.height)};
    }

    void Modes(std::vector<DisplayMode>& out) override {
        out.clear();
        const DisplayMode d = Desktop();
        for (uint32_t bpp : {32u, 16u}) {
            out.push_back({d.width, d.height, bpp});
            for (const auto& m : kUsualModes)
                if (m[0] <= d.width && m[1] <= d.height && !(m[0] == d.width && m[1] == d.height))
                    out.push_back({m[0], m[1], bpp});
        }
    }

    uint32_t CreateWindow(const char* title, const RECT& client, const RECT&) override {
        const uint32_t id = ++nextId_;
        windows_[id].client = client;
        if (title) vx_web_title(title);
        return id;
    }

    void DestroyWindow(uint32_t id) override {
        windows_.erase(id);
        if (id == onCanvas_) {
            onCanvas_ = 0;
            vx_web_place(0, 0, 0, 0, 0);
        }
    }

    void ShowWindow(uint32_t id, bool shown) override {
        auto it = windows_.find(id);
        if (it == windows_.end()) return;
        it->second.shown = shown;
        if (shown) onCanvas_ = id;
        if (id == onCanvas_) PlaceCanvas(it->second);
    }

    void SetTitle(uint32_t, const char* title) override { vx_web_title(title ? title : ""); }

    void Place(uint32_t id, const RECT& client, const RECT&, bool fullscreen) override {
        auto it = windows_.find(id);
        if (it == windows_.end()) return;
        if (fullscreen) {
            const DisplayMode d = Desktop();
            it->second.client = RECT{0, 0, LONG(d.width), LONG(d.height)};
        } else {
            it->second.client = client;
        }
        if (id == onCanvas_) PlaceCanvas(it->second);
        // The browser is asked before the next turn: a mode switch leaves fullscreen and enters it
        // again within one turn, which must not leave the browser's fullscreen in between.
        it->second.fullscreen = fullscreen;
        lostFullscreen_ = false;
        fullscreenAsked_ = true;
    }

    void Minimize(uint32_t id) override {
        if (id == onCanvas_) vx_web_place(0, 0, 0, 0, 0);
    }
    void Restore(uint32_t id) override {
        auto it = windows_.find(id);
        if (it != windows_.end() && id == onCanvas_) PlaceCanvas(it->second);
    }

    bool GetFrame(uint32_t id, uint32_t width, uint32_t height, Frame& out, bool& made) override {
        auto it = windows_.find(id);
        if (it == windows_.end() || width == 0 || height == 0) return false;
        BrowserWindow& w = it->second;
        made = w.width != width || w.height != height;
        if (made) {
            w.frame.assign(size_t(width) * height, 0);
            w.rgba.assign(size_t(width) * height, 0xFF000000u);
            w.width = width;
            w.height = height;
        }
        if (made)
            w.damage = RECT{};
        out = Frame{reinterpret_cast<uint8_t*>(w.frame.data()), int32_t(width * 4), width, height,
                    raster::layouts::kXrgb8888};
        return true;
    }

    // Called just before a turn (ShowPending): what changed goes into the canvas then.
    void ShowFrame(uint32_t id, const RECT& changed) override {
        auto it = windows_.find(id);
        if (it == windows_.end() || it->second.frame.empty()) return;
        BrowserWindow& w = it->second;
        const LONG x0 = std::clamp<LONG>(changed.left, 0, LONG(w.width));
        const LONG x1 = std::clamp<LONG>(changed.right, x0, LONG(w.width));
        const LONG y0 = std::clamp<LONG>(changed.top, 0, LONG(w.height));
        const LONG y1 = std::clamp<LONG>(changed.bottom, y0, LONG(w.height));
        if (onCanvas_ != id) {
            // The canvas takes this window's whole image, not only what changed in it.
            onCanvas_ = id;
            PlaceCanvas(w);
            w.damage = RECT{0, 0, LONG(w.width), LONG(w.height)};
        } else if (x0 < x1 && y0 < y1) {
            const RECT r{x0, y0, x1, y1};
            if (IsRectEmpty(&w.damage))
                w.damage = r;
            else
                UnionRect(&w.damage, &w.damage, &r);
        }
    }

    bool ConfinesWindows() const override { return true; }

    // A present (or another change of what a window shows), not written yet.
    void Changed() override {
        ++presents_;
        // The page paints and takes its input only between the program's turns.
        if (waitedBlank_ || vx_web_now() - lastYield_ >= kPresentYieldMs) {
            waitedBlank_ = false;
            Yield(0);
        }
    }

    bool PollEvent(Event& out) override {
        if (events_.empty() && vx_web_now() - lastYield_ >= kPollYieldMs) Yield(0);
        if (events_.empty()) return false;
        out = events_.front();
        events_.pop_front();
        return true;
    }

    bool WaitEvent(uint32_t ms) override {
        const double end = vx_web_now() + ms;
        while (events_.empty()) {
            const double left = end - vx_web_now();
            if (left <= 0) break;
            Yield(int(std::min(left, 10.0)) + 1);
        }
        return true;
    }

    // The page's dialog with the box's buttons; the program waits (through Asyncify) for one.
    // Keys pressed meanwhile are the dialog's.
    int MessageBox(const char* text, const char* caption, UINT type) override {
        struct Buttons {
            const char* labels;
            int ids[3];
        };
        Buttons b{"OK", {IDOK, 0, 0}};
        switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            b = {"OK\nCancel", {IDOK, IDCANCEL, 0}};
            break;
        case MB_ABORTRETRYIGNORE:
            b = {"Abort\nRetry\nIgnore", {IDABORT, IDRETRY, IDIGNORE}};
            break;
        case MB_YESNOCANCEL:
            b = {"Yes\nNo\nCancel", {IDYES, IDNO, IDCANCEL}};
            break;
        case MB_YESNO:
            b = {"Yes\nNo", {IDYES, IDNO, 0}};
            break;
        case MB_RETRYCANCEL:
            b = {"Retry\nCancel", {IDRETRY, IDCANCEL, 0}};
            break;
        case MB_CANCELTRYCONTINUE:
            b = {"Cancel\nTry Again\nContinue", {IDCANCEL, IDTRYAGAIN, IDCONTINUE}};
            break;
        default:
            break;
        }
        // The frame behind the dialog is the latest. The browser's fullscreen waits for the turn after
        // the box: the program may be between two attempts at a mode (a failed start tries again).
        ShowPending();
        WriteCanvas();
        inDialog_ = true;
        const int pressed = vx_web_message_box(text ? text : "", caption ? caption : "", b.labels);
        inDialog_ = false;
        lastYield_ = vx_web_now();
        const int id = pressed >= 0 && pressed < 3 ? b.ids[pressed] : 0;
        return id ? id : b.ids[0];
    }

    bool WaitVerticalBlank() override {
        BeforeTurn();
        vx_web_wait_frame();
        lastYield_ = vx_web_now();
        waitedBlank_ = true;
        return true;
    }

  private:
    void Yield(int ms) {
        BeforeTurn();
        vx_web_yield(ms);
        lastYield_ = vx_web_now();
    }

    // What was presented since the last turn, into the frames and from there into the canvas.
    void BeforeTurn() {
        ShowPending();
        WriteCanvas();
        FollowFullscreen();
    }

    // The browser's fullscreen as the canvas's window is placed now. The browser reports each
    // change later (fullscreenchange): an exit asked for here is not the user's.
    void FollowFullscreen() {
        if (!fullscreenAsked_) return;
        fullscreenAsked_ = false;
        auto it = windows_.find(onCanvas_);
        browserFullscreen_ = it != windows_.end() && it->second.fullscreen;
        if (vx_web_fullscreen(browserFullscreen_ ? 1 : 0)) exitAsked_ = true;
    }

    void WriteCanvas() {
        if (presents_) {
            vx_web_presented(int(presents_));
            presents_ = 0;
        }
        auto it = windows_.find(onCanvas_);
        if (it == windows_.end() || IsRectEmpty(&it->second.damage)) return;
        BrowserWindow& w = it->second;
        const RECT d = w.damage;
        w.damage = RECT{};
        for (LONG y = d.top; y < d.bottom; ++y)
            ToCanvasOrder(w.rgba.data() + size_t(y) * w.width + d.left, w.frame.data() + size_t(y) * w.width + d.left,
                          size_t(d.right - d.left));
        vx_web_show(reinterpret_cast<const uint8_t*>(w.rgba.data()), int(w.width), int(w.height), int(d.left),
                    int(d.top), int(d.right - d.left), int(d.bottom - d.top));
    }

    void PlaceCanvas(const BrowserWindow& w) {
        vx_web_place(int(w.client.left), int(w.client.top), int(w.client.right - w.client.left),
                     int(w.client.bottom - w.client.top), w.shown ? 1 : 0);
    }

    void Push(Event e) {
        e.window = onCanvas_;
        if (e.window) events_.push_back(e);
    }

    static EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* k, void* self) {
        BrowserHost& host = *static_cast<BrowserHost*>(self);
        if (host.inDialog_) return EM_FALSE;
        const KeyName* key = FindKey(k->code);
        if (!key) return EM_FALSE;
        if (type == EMSCRIPTEN_EVENT_KEYDOWN) host.PressedOnPage();
        Event e;
        e.kind = Event::Key;
        e.vk = key->vk;
        e.scancode = key->scancode;
        e.extended = key->extended;
        e.down = type == EMSCRIPTEN_EVENT_KEYDOWN;
        e.repeat = k->repeat != 0;
        e.alt = k->altKey != 0;
        static_cast<BrowserHost*>(self)->Push(e);
        // The program's keys are its own: F11 takes no screenshot of the browser's, Space scrolls nothing.
        return EM_TRUE;
    }

    // A resize of the page: the desktop's new size, for the window system to take up.
    static EM_BOOL OnResize(int, const EmscriptenUiEvent*, void* self) {
        BrowserHost& host = *static_cast<BrowserHost*>(self);
        const DisplayMode d = host.Desktop();
        if (d == host.desktop_) return EM_FALSE;
        host.desktop_ = d;
        Event e;
        e.kind = Event::DesktopChanged;
        e.width = int32_t(d.width);
        e.height = int32_t(d.height);
        host.events_.push_back(e);
        return EM_FALSE;
    }

    // The browser left its fullscreen while the program's window is fullscreen, and not because
    // the program asked: the user took the screen back (Esc), as switching away from a fullscreen
    // program does. The window is deactivated until the next press on the page.
    static EM_BOOL OnFullscreenChange(int, const EmscriptenFullscreenChangeEvent* f, void* self) {
        BrowserHost& host = *static_cast<BrowserHost*>(self);
        if (!f->isFullscreen && host.exitAsked_) {
            host.exitAsked_ = false; // the program's own way out
            return EM_FALSE;
        }
        auto it = host.windows_.find(host.onCanvas_);
        if (f->isFullscreen || !host.browserFullscreen_ || it == host.windows_.end() || !it->second.fullscreen ||
            host.lostFullscreen_)
            return EM_FALSE;
        host.lostFullscreen_ = true;
        Event e;
        e.kind = Event::Focus;
        e.value = false;
        host.Push(e);
        return EM_FALSE;
    }

    static EM_BOOL OnPress(int, const EmscriptenMouseEvent*, void* self) {
        BrowserHost& host = *static_cast<BrowserHost*>(self);
        if (!host.inDialog_) host.PressedOnPage();
        return EM_FALSE;
    }
    static EM_BOOL OnTouch(int, const EmscriptenTouchEvent*, void* self) {
        BrowserHost& host = *static_cast<BrowserHost*>(self);
        if (!host.inDialog_) host.PressedOnPage();
        return EM_FALSE;
    }

    // A press (a key, the mouse, a touch) after the window lost fullscreen brings it back: activated
    // again, and fullscreen asked for from this gesture.
    void PressedOnPage() {
        if (!lostFullscreen_) return;
        lostFullscreen_ = false;
        Event e;
        e.kind = Event::Focus;
        e.value = true;
        Push(e);
        browserFullscreen_ = true;
        vx_web_fullscreen(1);
    }

    // The page's own focus. A capturing listener on the window hears its elements' focus changes
    // too (the dialog's buttons): those are no activation.
    static EM_BOOL OnFocus(int type, const EmscriptenFocusEvent* f, void* self) {
        if (std::strcmp(f->nodeName, "#window") != 0) return EM_FALSE;
        Event e;
        e.kind = Event::Focus;
        e.value = type == EMSCRIPTEN_EVENT_FOCUS;
        static_cast<BrowserHost*>(self)->Push(e);
        return EM_FALSE;
    }

    // A hidden page (another tab, a minimised browser) is a minimised window; shown again, it is
    // restored, and only then: a restore of a window that was never minimised would undo a
    // maximised one.
    static EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* v, void* self) {
        BrowserHost& host = *static_cast<BrowserHost*>(self);
        if (bool(v->hidden) == host.hidden_) return EM_FALSE;
        host.hidden_ = v->hidden != 0;
        Event e;
        e.kind = host.hidden_ ? Event::Minimized : Event::Restored;
        host.Push(e);
        return EM_FALSE;
    }

    std::map<uint32_t, BrowserWindow> windows_;
    std::deque<Event> events_;
    uint32_t nextId_ = 0;
    uint32_t onCanvas_ = 0;
    double lastYield_ = 0;
    uint32_t presents_ = 0; // since the page last counted them
    bool waitedBlank_ = false;
    bool hidden_ = false;
    bool inDialog_ = false;       // a message box waits for its button
    bool lostFullscreen_ = false; // the user left the browser's fullscreen of a fullscreen window
    bool fullscreenAsked_ = false;  // a window was placed: the browser's fullscreen to follow it
    bool browserFullscreen_ = false; // what the browser was last asked for
    bool exitAsked_ = false;         // the program asked the browser to leave; its change is due
    DisplayMode desktop_{};       // the page's size as last told to the window system
};

} // namespace

std::unique_ptr<Host> CreateBrowserHost() {
    return std::make_unique<BrowserHost>();
}

} // namespace vx::host
