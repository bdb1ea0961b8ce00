#!/usr/bin/env python3
"""The real vellux on the Linux host as a user meets it, judged from the whole X screen: fullscreen
on a bare X server and under a window manager (openbox) covers the screen from (0, 0); a window's
frame stays on the screen; a window of another program over it and gone again leaves it whole; SIGINT, SIGTERM and SIGHUP end it with status 0 and whole files; no
display (or an unknown VX_HOST) is one line on standard error and a non-zero status within a
second, also in a small address space; a display that goes away ends it with Xlib's message.

Usage: host_e2e.py VELLUX [scenario ...]"""
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "lib"))
import demo_e2e as e2e  # noqa: E402
from demo_e2e import Failure, check  # noqa: E402
from xserver import XServer, XServerError  # noqa: E402


# A build with a sanitizer (its shadow memory reserves terabytes of address space).
SANITIZED = os.environ.get("VX_E2E_SANITIZED", "0") not in ("", "0")


# ---- The X screen through Xlib ------------------------------------------------------------------

class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class SetWindowAttributes(ctypes.Structure):
    _fields_ = [("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
                ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("cursor", ctypes.c_ulong)]


class Screen:
    """A connection to the X server for reading what it shows."""

    def __init__(self, server):
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                            ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
        x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] + \
            [ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                         ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.POINTER(ctypes.c_long))]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x = x
        self.d = x.XOpenDisplay(server.display.encode())
        check(self.d, "cannot open the X display")
        self.root = x.XDefaultRootWindow(self.d)

    def close(self):
        self.x.XCloseDisplay(self.d)

    def cover(self, x0, y0, width, height):
        """A white window of another client over the rectangle, past any window manager; removed
        again by uncover."""
        x = self.x
        x.XCreateSimpleWindow.restype = ctypes.c_ulong
        x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        x.XChangeWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                              ctypes.POINTER(SetWindowAttributes)]
        x.XMapRaised.argtypes = x.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        window = x.XCreateSimpleWindow(self.d, self.root, x0, y0, width, height, 0, 0, 0xFFFFFF)
        attributes = SetWindowAttributes(override_redirect=1)
        x.XChangeWindowAttributes(self.d, window, 1 << 9, ctypes.byref(attributes))  # CWOverrideRedirect
        x.XMapRaised(self.d, window)
        x.XSync(self.d, 0)
        return window

    def uncover(self, window):
        self.x.XDestroyWindow(self.d, window)
        self.x.XSync(self.d, 0)

    def size(self):
        root = ctypes.c_ulong()
        xy = [ctypes.c_int() for _ in range(2)]
        wh = [ctypes.c_uint() for _ in range(4)]
        self.x.XGetGeometry(self.d, self.root, ctypes.byref(root), *[ctypes.byref(v) for v in xy],
                            *[ctypes.byref(v) for v in wh])
        return wh[0].value, wh[1].value

    def client_rect(self, window):
        """The window's client area on the screen: (x, y, width, height)."""
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.x.XTranslateCoordinates(self.d, window, self.root, 0, 0, ctypes.byref(x), ctypes.byref(y),
                                     ctypes.byref(child))
        root = ctypes.c_ulong()
        xy = [ctypes.c_int() for _ in range(2)]
        wh = [ctypes.c_uint() for _ in range(4)]
        self.x.XGetGeometry(self.d, window, ctypes.byref(root), *[ctypes.byref(v) for v in xy],
                            *[ctypes.byref(v) for v in wh])
        return x.value, y.value, wh[0].value, wh[1].value

    def frame_extents(self, window):
        """The window manager's frame around the window (left, right, top, bottom); zeros without one."""
        atom = self.x.XInternAtom(self.d, b"_NET_FRAME_EXTENTS", 0)
        kind, fmt, n, after = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_long)()
        self.x.XGetWindowProperty(self.d, window, atom, 0, 4, 0, 6, ctypes.byref(kind), ctypes.byref(fmt),
                                  ctypes.byref(n), ctypes.byref(after), ctypes.byref(data))
        values = tuple(data[i] for i in range(n.value)) if data and n.value == 4 else (0, 0, 0, 0)
        if data:
            self.x.XFree(data)
        return values

    def capture(self, x0=0, y0=0, width=None, height=None):
        """What the screen shows in the rectangle, as read_bmp gives a screenshot."""
        sw, sh = self.size()
        width = sw - x0 if width is None else width
        height = sh - y0 if height is None else height
        img = self.x.XGetImage(self.d, self.root, x0, y0, width, height, 0xFFFFFFFF, 2)  # ZPixmap
        check(img, "XGetImage of the root window failed")
        im = img.contents
        check(im.bits_per_pixel == 32, f"a screen of {im.bits_per_pixel} bits per pixel")
        raw = ctypes.string_at(im.data, im.bytes_per_line * height)
        pitch = im.bytes_per_line
        rows = []
        for y in range(height):
            line = raw[y * pitch: y * pitch + width * 4]
            rows.append([(line[i + 2], line[i + 1], line[i]) for i in range(0, width * 4, 4)])
        self.x.XFree(im.data)
        self.x.XFree(img)
        return width, height, rows


def check_covers_screen(server, demo):
    """The fullscreen demo as the screen shows it: its window from (0, 0) in the screen's size, and
    the frame itself (texts and squares where the program drew them) read from the screen."""
    screen = Screen(server)
    try:
        sw, sh = screen.size()
        rect = screen.client_rect(demo.window)
        check(rect == (0, 0, sw, sh), f"the fullscreen window is at {rect[:2]}, {rect[2]} x {rect[3]}, "
                                      f"not at (0, 0) in the screen's {sw} x {sh}")
        shot = demo.screenshot()
        check((shot[0], shot[1]) == (sw, sh), f"the back buffer is {shot[0]} x {shot[1]}, not {sw} x {sh}")
        e2e.check_frame(shot, windowed=False)
        e2e.check_frame(screen.capture(), windowed=False)
    finally:
        screen.close()


# ---- Scenarios -----------------------------------------------------------------------------------

def scenario_fullscreen(server, work, config):
    """Run on a bare X server and under openbox alike (NEEDS_WM says which)."""
    demo = e2e.Demo(server, work, config)
    try:
        check_covers_screen(server, demo)
        demo.key("Escape", settle=0)
        demo.wait_exit(e2e.EXIT_LIMIT)
    finally:
        demo.kill()


def windowed(server, work, config, look):
    """The demo switched to a window (space), `look(demo, screen)` at it, then Esc and its exit."""
    demo = e2e.Demo(server, work, config)
    try:
        demo.key("space", settle=1.5)
        screen = Screen(server)
        try:
            look(demo, screen)
        finally:
            screen.close()
        demo.key("Escape", settle=0)
        demo.wait_exit(e2e.EXIT_LIMIT)
    finally:
        demo.kill()


def scenario_window_on_screen(server, work, config):
    # The window the demo makes fills the work area: a frame of the window manager's added on top
    # of the window system's place runs off the screen.
    def look(demo, screen):
        sw, sh = screen.size()
        x, y, w, h = screen.client_rect(demo.window)
        left, right, top, bottom = screen.frame_extents(demo.window)
        check(top > 0, "openbox gave the window no frame")
        frame = (x - left, y - top, x + w + right, y + h + bottom)
        check(frame[0] >= 0 and frame[1] >= 0 and frame[2] <= sw and frame[3] <= sh,
              f"the window's frame {frame} leaves the {sw} x {sh} screen")
        shot = demo.screenshot()
        check((shot[0], shot[1]) == (w, h), f"the back buffer is {shot[0]} x {shot[1]}, "
                                            f"the window's client area {w} x {h}")
        e2e.check_frame(screen.capture(x, y, w, h), windowed=True)
    windowed(server, work, config, look)


def scenario_uncovered(server, work, config):
    # Another program's window over the demo's and then gone: the X server keeps nothing of what it
    # covered, and the demo's presents change only where the squares move, so the texts and the
    # black come back only if the window is drawn again whole when the server asks.
    def look(demo, screen):
        x, y, w, h = screen.client_rect(demo.window)
        cover = screen.cover(x, y, w, h)
        time.sleep(0.5)
        check((255, 255, 255) in screen.capture(x, y, 8, 8)[2][0], "the covering window is not on the screen")
        screen.uncover(cover)
        time.sleep(0.5)
        e2e.check_frame(screen.capture(x, y, w, h), windowed=True)
    windowed(server, work, config, look)


def registry_whole(config):
    reg = os.path.join(config, "vellux", "registry.reg")
    check(os.path.exists(reg), "no registry file")
    text = open(reg, encoding="latin-1").read()
    at = text.find('"ModeCount"=dword:')
    check(at >= 0, "no ModeCount in the registry file")
    count = int(text[at + len('"ModeCount"=dword:'):].split()[0], 16)
    modes = e2e.stored_modes(config)
    check(count > 0 and len(modes) == count, f"ModeCount {count}, but {len(modes)} modes stored: the file is cut")


def scenario_signals(server, work, config):
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        demo = e2e.Demo(server, work, config)
        try:
            shot = demo.screenshot()
            check(shot[0] > 0, "no screenshot")
            demo.proc.send_signal(sig)
            print(f"  {sig.name}:", end="", flush=True)
            demo.wait_exit(e2e.EXIT_LIMIT)
        finally:
            demo.kill()
        e2e.read_bmp(os.path.join(work, "screenshot.bmp"))
        registry_whole(config)
        check(not os.path.exists(os.path.join(work, "errorlog.txt")), f"errorlog.txt after {sig.name}")


def run_alone(env, limit=1.0, memory_kb=None):
    """vellux with this environment and no X server; returns (status, stderr lines, seconds)."""
    def small():
        if memory_kb:
            import resource
            resource.setrlimit(resource.RLIMIT_AS, (memory_kb * 1024, memory_kb * 1024))
    start = time.time()
    try:
        out = subprocess.run([e2e.VELLUX], env=env, capture_output=True, text=True, timeout=limit + 4,
                             preexec_fn=small)
    except subprocess.TimeoutExpired:
        raise Failure(f"with {env_text(env)} the program still ran after {limit + 4:.0f} s")
    took = time.time() - start
    lines = [line for line in out.stderr.splitlines() if line.strip()]
    return out.returncode, lines, took


def env_text(env):
    return " ".join(f"{k}={env[k]}" for k in ("DISPLAY", "VX_HOST") if k in env) or "no DISPLAY"


def scenario_no_display(server, work, config):
    base = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "VX_HOST",
                                                             "SDL_VIDEODRIVER")}
    base["XDG_CONFIG_HOME"] = config
    dead = ":" + str(int(server.display[1:]) + 517)  # a display number no server answers on
    cases = [
        (dict(base), "VX_HOST=headless", None),
        (dict(base, DISPLAY=dead), "VX_HOST=headless", None),
        (dict(base, DISPLAY=server.display, VX_HOST="nosuchhost"), "nosuchhost", None),
    ]
    if not SANITIZED:
        # No SDL, no renderer probe before the message: a small address space does not matter.
        cases.append((dict(base), "VX_HOST=headless", 1000000))
    for env, says, memory in cases:
        code, lines, took = run_alone(env, memory_kb=memory)
        what = env_text(env) + (f", ulimit -v {memory}" if memory else "")
        check(code > 0, f"{what}: exit status {code}, not an error")
        check(len(lines) == 1, f"{what}: {len(lines)} lines on stderr, not one: {lines}")
        check(says in lines[0], f"{what}: the line {lines[0]!r} does not say {says!r}")
        check(took <= 1.0, f"{what}: took {took:.2f} s")
        print(f"  {what}: status {code} in {took:.2f} s: {lines[0]}", flush=True)
    check(not os.listdir(config), "a failed start wrote into the configuration folder")


def scenario_small_address_space(server, work, config):
    # The demo runs on a display under ulimit -v 1000000: nothing that needs more (software OpenGL)
    # starts before main or where it is not needed.
    if SANITIZED:
        print("  skipped: a sanitizer's shadow memory needs more address space", flush=True)
        return
    env = dict(os.environ, DISPLAY=server.display, XDG_CONFIG_HOME=config, VX_HOST="sdl")
    env.pop("WAYLAND_DISPLAY", None)

    def small():
        import resource
        resource.setrlimit(resource.RLIMIT_AS, (1000000 * 1024, 1000000 * 1024))
    proc = subprocess.Popen([e2e.VELLUX], cwd=work, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            preexec_fn=small)
    demo = e2e.Demo.__new__(e2e.Demo)
    demo.server, demo.workdir, demo.proc = server, work, proc
    try:
        rc, out = e2e.xdotool(server, "search", "--sync", "--onlyvisible", "--name", "^D3D Vellux$", timeout=20)
        if rc != 0 or not out:
            demo.kill()
            raise Failure(f"no window appeared (xdotool {rc} {out!r}): {demo.output()}")
        demo.window = int(out.split()[0])
        time.sleep(1.0)
        e2e.check_frame(demo.screenshot(), windowed=False)
        demo.key("Escape", settle=0)
        demo.wait_exit(e2e.EXIT_LIMIT)
    finally:
        demo.kill()


def scenario_display_gone(server, work, config):
    demo = e2e.Demo(server, work, config)
    try:
        server.proc.kill()
        try:
            code = demo.proc.wait(5)
        except subprocess.TimeoutExpired:
            raise Failure("the program ran on after its display went away")
        out = demo.output()
        check(code != 0, "exit status 0 after the display went away")
        check("X" in out and ("connection" in out or "XIO" in out), f"not Xlib's message: {out!r}")
        print(f"  status {code}: {out.strip().splitlines()[-1]}", flush=True)
    finally:
        demo.kill()


SCENARIOS = {
    # A screen whose own mode is the largest listed one, so the start mode is the screen's (a
    # smaller screen starts in 1280 x 1024 scaled down: demo_e2e.py's bigger_mode).
    "fullscreen_bare": ((1280, 1024), scenario_fullscreen),
    "fullscreen_openbox": ((1280, 1024), scenario_fullscreen),
    "window_on_screen": ((1600, 1200), scenario_window_on_screen),
    "uncovered_bare": ((1600, 1200), scenario_uncovered),
    "uncovered_openbox": ((1600, 1200), scenario_uncovered),
    "signals": ((1024, 768), scenario_signals),
    "no_display": ((640, 480), scenario_no_display),
    "small_address_space": ((1024, 768), scenario_small_address_space),
    "display_gone": ((1024, 768), scenario_display_gone),
}
NEEDS_WM = {"fullscreen_openbox", "window_on_screen", "uncovered_openbox"}


def main():
    args = sys.argv[1:]
    e2e.VELLUX = os.path.abspath(args[0])
    if SANITIZED:
        e2e.EXIT_LIMIT = 2 * e2e.EXIT_LIMIT
    names = args[1:] or list(SCENARIOS)
    failed = []
    for name in names:
        size, fn = SCENARIOS[name]
        if name in NEEDS_WM and not shutil.which("openbox"):
            print(f"FAIL {name}: openbox is not installed (scripts/install-deps.sh)", flush=True)
            failed.append(name)
            continue
        try:
            server = XServer(*size, wm=["openbox"] if name in NEEDS_WM else None)
        except XServerError as e:
            print(f"FAIL {name}: {e}", flush=True)
            failed.append(name)
            continue
        with tempfile.TemporaryDirectory(prefix="vellux-host-e2e-") as tmp:
            work = os.path.join(tmp, "work")
            config = os.path.join(tmp, "config")
            os.makedirs(work)
            os.makedirs(config)
            start = time.time()
            try:
                fn(server, work, config)
                print(f"PASS {name} ({time.time() - start:.1f} s)", flush=True)
            except Failure as e:
                print(f"FAIL {name}: {e}", flush=True)
                failed.append(name)
            finally:
                server.close()
    if failed:
        print("failed:", " ".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
