#!/usr/bin/env python3
"""The real vellux in a virtual X server with the SDL host, driven with xdotool: start, keys,
screenshots, the registry's first and second run, quitting by Esc and by closing the window, and
recovery after the fullscreen window lost the focus. Each scenario runs in a temporary working
directory with a temporary XDG_CONFIG_HOME.

Usage: demo_e2e.py [--wine] VELLUX [scenario ...]

With --wine, VELLUX is vellux.exe and runs under Wine (its own prefix, $VX_E2E_WINEPREFIX or
wineprefix-e2e beside the executable's build folder), with the registry values read from Wine's
registry through `wine reg`. Wine's display driver on Xvfb lists one fullscreen mode, the screen's
own, so the scenarios expect the widths the program stored in the registry, not a fixed list."""
import ctypes
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "lib"))
from images import ImageError, read_bmp  # noqa: E402
from xserver import XServer, XServerError  # noqa: E402

VELLUX = None
WINE = False
WINEPREFIX = None
# Under Wine a mode switch goes through Wine's display driver and its GL device: slower than ours.
SETTLE = 1.0
# Esc or a close ends the program within this many seconds (Wine: see EXIT_LIMIT_WINE in main).
EXIT_LIMIT = 1.0
TEXT_COLOR = (0x80, 0xCA, 0xFF)


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


# ---- Driving the program in a virtual X server (tests/lib/xserver.py) ---------------------------

def xdotool(server, *args, timeout=10):
    env = dict(os.environ, DISPLAY=server.display)
    out = subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True, timeout=timeout)
    return out.returncode, out.stdout.strip()


def send_close(server, window):
    """What a window manager's close button does: WM_DELETE_WINDOW to the window."""
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("l", ctypes.c_long * 5), ("pad", ctypes.c_long * 24)]

    d = x.XOpenDisplay(server.display.encode())
    check(d, "cannot open the X display")
    ev = ClientMessage()
    ev.type = 33  # ClientMessage
    ev.window = window
    ev.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
    ev.format = 32
    ev.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
    ev.l[1] = 0  # CurrentTime
    x.XSendEvent(d, window, 0, 0, ctypes.byref(ev))
    x.XFlush(d)
    x.XCloseDisplay(d)


# ---- The program ---------------------------------------------------------------------------------

class Demo:
    def __init__(self, server, workdir, config):
        self.server = server
        self.workdir = workdir
        if WINE:
            env = wine_env(server)
            command = ["wine", VELLUX]
        else:
            env = dict(os.environ, DISPLAY=server.display, XDG_CONFIG_HOME=config, VX_HOST="sdl")
            command = [VELLUX]
        env.pop("WAYLAND_DISPLAY", None)
        self.proc = subprocess.Popen(command, cwd=workdir, env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT)
        rc, out = xdotool(server, "search", "--sync", "--onlyvisible", "--name", "^D3D Vellux$", timeout=20)
        check(rc == 0 and out, "no window titled \"D3D Vellux\" appeared")
        self.window = int(out.split()[0])
        time.sleep(1.0 * SETTLE)  # let it draw for a while: the frame rate needs a second to show

    def focus(self):
        xdotool(self.server, "windowfocus", "--sync", str(self.window))

    def key(self, name, settle=0.6):
        self.focus()
        rc, _ = xdotool(self.server, "key", name)
        check(rc == 0, f"xdotool key {name} failed")
        time.sleep(settle * SETTLE)

    def title(self):
        rc, out = xdotool(self.server, "getwindowname", str(self.window))
        return out

    def screenshot(self):
        path = os.path.join(self.workdir, "screenshot.bmp")
        if os.path.exists(path):
            os.remove(path)
        self.key("F11", settle=0.2)
        deadline = time.time() + 5 * SETTLE
        while time.time() < deadline and not os.path.exists(path):
            time.sleep(0.05)
        check(os.path.exists(path), "F11 wrote no screenshot.bmp")
        time.sleep(0.2)
        return read_bmp(path)

    def wait_exit(self, limit):
        start = time.time()
        try:
            code = self.proc.wait(limit + 2)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise Failure("the program did not end")
        took = time.time() - start
        check(code == 0, f"exit status {code}: {self.output()}")
        check(took <= limit, f"the program took {took:.2f} s to end")
        print(f"  ended {took:.2f} s after the request", flush=True)
        return took

    def output(self):
        try:
            return self.proc.stdout.read().decode(errors="replace")[-2000:]
        except Exception:
            return ""

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(5)


# ---- What a frame must show ----------------------------------------------------------------------

def squares_of(width, height, rows, edge, top_band):
    """Checks that the white pixels below the text line are two squares of the edge (clipped at the
    picture's edges, white where they overlap) on black."""
    white = set()
    for y in range(top_band, height):
        for x, c in enumerate(rows[y]):
            if c == (255, 255, 255):
                white.add((x, y))
            elif c != (0, 0, 0):
                raise Failure(f"pixel ({x}, {y}) is {c}, neither white nor black")
    check(white, "no sprite is visible")
    # Connected parts, then each part must be one clipped square or two overlapping ones.
    parts = []
    todo = set(white)
    while todo:
        seed = todo.pop()
        part = {seed}
        stack = [seed]
        while stack:
            px, py = stack.pop()
            for n in ((px + 1, py), (px - 1, py), (px, py + 1), (px, py - 1)):
                if n in todo:
                    todo.remove(n)
                    part.add(n)
                    stack.append(n)
        parts.append(part)
    check(len(parts) <= 2, f"{len(parts)} white areas, not at most two")

    def box(part):
        xs = [p[0] for p in part]
        ys = [p[1] for p in part]
        return min(xs), min(ys), max(xs) + 1, max(ys) + 1

    # A sprite's corners are worked out in 32-bit floats (the quad builder's X + HalfW - 0.5 with
    # HalfW on either side), and the rasterizer snaps them to a sub-pixel grid: when a corner falls
    # within that rounding of the grid step that decides a pixel centre, the square covers one
    # column or row more or less than its edge (the stand-in and a real device alike; on the
    # stand-in about one side in 60000 at random positions). So a side is the edge or one pixel
    # either side of it, and only a side cut by the picture's border (or the text band) is shorter.
    def side_fits(size, lo, hi, first, last):
        return abs(size - edge) <= 1 or (size < edge and (lo == first or hi == last))

    def square_fits(x0, y0, x1, y1):
        # A square of the edge clipped by the picture (and the text band) to this box.
        return side_fits(x1 - x0, x0, x1, 0, width) and side_fits(y1 - y0, y0, y1, top_band, height)

    for part in parts:
        x0, y0, x1, y1 = box(part)
        if len(part) == (x1 - x0) * (y1 - y0):
            check(square_fits(x0, y0, x1, y1) or len(parts) == 1,
                  f"white area {x1 - x0} x {y1 - y0} at ({x0}, {y0}) is no square of edge {edge}")
            continue
        # Two overlapping squares: their union fills the box but for two opposite corners.
        check(len(parts) == 1, "an overlap of squares beside another white area")
        check(x1 - x0 <= 2 * (edge + 1) and y1 - y0 <= 2 * (edge + 1), "the white area is larger than two squares")
    return len(white)


def text_runs(width, rows, y0, y1):
    """The columns in rows y0..y1 that hold pixels of the text colour, as runs of columns with gaps of
    at most 12 pixels closed."""
    cols = sorted({x for y in range(y0, y1) for x, c in enumerate(rows[y]) if is_text_shade(c)})
    runs = []
    for x in cols:
        if runs and x - runs[-1][1] <= 12:
            runs[-1][1] = x
        else:
            runs.append([x, x])
    return runs


def is_text_colour(c):
    # 0x80CAFF as the atlas's 16-bit texels hold it.
    return all(abs(a - b) <= 8 for a, b in zip(c, TEXT_COLOR))


def is_text_shade(c):
    # Glyph pixels: the text colour where a glyph is drawn whole, greys of the atlas's gradient on
    # its edges. Pure white is left out: that is a sprite.
    if c == (0, 0, 0) or c == (255, 255, 255):
        return False
    r, g, b = c
    return is_text_colour(c) or (abs(r - g) <= 8 and abs(r - b) <= 8)


def check_frame(shot, windowed):
    width, height, rows = shot
    edge = round((width + height) / 8)
    band = 10 + 14  # the text line: y = 10, a 9-pixel cell and its descent
    squares_of(width, height, rows, edge, band)
    has_colour = any(is_text_colour(c) for y in range(10, band) for c in rows[y])
    check(has_colour, "no pixel of the text colour 0x80CAFF on the text line")
    above = [c for y in range(0, 10) for c in rows[y] if c not in ((0, 0, 0), (255, 255, 255))]
    check(not above, f"pixels {above[:4]} above the text line, neither sprite nor background")
    runs = text_runs(width, rows, 10, band)
    check(len(runs) >= 3, f"text runs {runs}: not the three texts")
    rate, vsync, mode = runs[0], runs[-2], runs[-1]
    check(10 <= rate[0] <= 12, f"the frame rate starts at x = {rate[0]}, not 10")
    check(width - 14 <= mode[1] <= width - 10, f"the mode text ends at x = {mode[1]}, not 10 from the right edge")
    text_x = mode[0]
    check(abs(vsync[0] - text_x // 2) <= 2, f"the vsync text starts at {vsync[0]}, not halfway to {text_x}")


# ---- The registry ---------------------------------------------------------------------------------

WINE_KEY = "HKEY_CURRENT_USER\\Software\\Kestrovane\\DXEngine"


def wine_env(server):
    env = dict(os.environ, DISPLAY=server.display, WINEPREFIX=WINEPREFIX, WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    return env


def wine(server, *args, timeout=60):
    out = subprocess.run(["wine", *args], env=wine_env(server), capture_output=True, timeout=timeout)
    return out.returncode, out.stdout.decode(errors="replace")


def wine_reg_values(server):
    """The values under the engine's key in Wine's registry as {name: (type, text)}, None without the key."""
    rc, out = wine(server, "reg", "query", WINE_KEY)
    if rc != 0:
        return None
    values = {}
    for line in out.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = (parts[1], parts[2] if len(parts) == 3 else "")
    return values


def stored_modes(config, server=None):
    """The video modes the program stored, as (width, height, bpp, memKB) records."""
    if WINE:
        values = wine_reg_values(server or CURRENT_SERVER)
        if not values or "VidModes" not in values:
            return []
        data = bytes.fromhex(values["VidModes"][1])
    else:
        reg = os.path.join(config, "vellux", "registry.reg")
        if not os.path.exists(reg):
            return []
        text = open(reg, encoding="latin-1").read().replace("\\\n", "")
        at = text.find('"VidModes"=hex:')
        if at < 0:
            return []
        hexes = text[at + len('"VidModes"=hex:'):].split("\n", 1)[0]
        data = bytes(int(b, 16) for b in hexes.replace(" ", "").split(",") if b)
    return [struct.unpack_from("<4H", data, i) for i in range(0, len(data) - 7, 8)]


def wine_reset(server):
    """A prefix without the program's key and without Wine processes of an earlier X server."""
    subprocess.run(["wineserver", "-k"], env=wine_env(server), capture_output=True)
    subprocess.run(["wineserver", "-w"], env=wine_env(server), capture_output=True)
    if not os.path.exists(os.path.join(WINEPREFIX, "system.reg")):
        subprocess.run(["wineboot", "-i"], env=wine_env(server), capture_output=True, timeout=300)
        subprocess.run(["wineserver", "-w"], env=wine_env(server), capture_output=True)
    wine(server, "reg", "delete", "HKEY_CURRENT_USER\\Software\\Kestrovane", "/f")
    # Wine's Direct3D runs its GL work on a thread of its own and, with vsync off, lets the program
    # queue frames far ahead of a software GL: a lock of the back buffer (F11) then waits seconds
    # for the queue. A real driver holds a program a few frames ahead; Wine without that thread
    # does too.
    wine(server, "reg", "add", "HKEY_CURRENT_USER\\Software\\Wine\\Direct3D", "/v", "csmt",
         "/t", "REG_DWORD", "/d", "0", "/f")


def wine_stop(server):
    subprocess.run(["wineserver", "-k"], env=wine_env(server), capture_output=True)
    subprocess.run(["wineserver", "-w"], env=wine_env(server), capture_output=True)


CURRENT_SERVER = None


# ---- Scenarios -----------------------------------------------------------------------------------

def scenario_start_and_keys(server, work, config):
    demo = Demo(server, work, config)
    try:
        # The window comes up before the engine probes the device and stores what it found.
        listed = stored_modes(config)
        deadline = time.time() + 10
        while not listed and time.time() < deadline:
            time.sleep(0.2)
            listed = stored_modes(config)
        check(listed, "the first run stored no video modes")
        if WINE:
            # Fullscreen in the listed mode that needs most memory.
            best = max(listed, key=lambda m: m[3])
            start = (best[0], best[1])
        else:
            start = (1280, 1024)
            widths = {m[0] for m in listed}
            check({640, 800, 1024, 1280} <= widths, f"the stand-in on 1280 x 1024 lists widths {sorted(widths)}")
        shot = demo.screenshot()
        check((shot[0], shot[1]) == start, f"started at {shot[0]} x {shot[1]}, not fullscreen {start[0]} x {start[1]}")
        check_frame(shot, windowed=False)
        check(demo.title() == "D3D Vellux", f"title {demo.title()!r}")
        demo.key("s")
        check(demo.title() == "D3D Vellux", "S in fullscreen changed the title")
        for key, w in (("1", 640), ("2", 800), ("3", 1024), ("4", 1280)):
            before = (shot[0], shot[1])
            demo.key(key, settle=1.0)
            shot = demo.screenshot()
            same_width = [m for m in listed if m[0] == w]
            if same_width:
                # The last listed mode of that width.
                want = (same_width[-1][0], same_width[-1][1])
                check((shot[0], shot[1]) == want, f"key {key}: {shot[0]} x {shot[1]}, not {want[0]} x {want[1]}")
            else:
                check((shot[0], shot[1]) == before, f"key {key}: width {w} is not listed, yet the mode changed")
            check_frame(shot, windowed=False)
        demo.key("space", settle=1.0)
        shot = demo.screenshot()
        check_frame(shot, windowed=True)
        demo.key("s")
        check(demo.title() == "VSync off", f"S in a window: title {demo.title()!r}")
        demo.key("s")
        check(demo.title() == "VSync on", f"S again: title {demo.title()!r}")
        xdotool(server, "windowsize", "--sync", str(demo.window), "700", "500")
        time.sleep(1.0 * SETTLE)
        shot = demo.screenshot()
        check(shot[0] <= 700 and shot[1] <= 500, f"after the resize the back buffer is {shot[0]} x {shot[1]}")
        check_frame(shot, windowed=True)
        demo.key("Escape", settle=0)
        demo.wait_exit(EXIT_LIMIT)
    finally:
        demo.kill()
    check(not os.path.exists(os.path.join(work, "errorlog.txt")), "errorlog.txt after a clean run")


def window_client(server, window):
    """The window's client area on the screen as (x, y, width, height)."""
    rc, out = xdotool(server, "getwindowgeometry", "--shell", str(window))
    check(rc == 0, "no geometry of the window")
    g = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])


def check_scaled_on_screen(server, window, mode):
    """What the X screen shows of the fullscreen window: the window covers the screen from (0, 0),
    and shows the mode's picture scaled to the screen's size with the aspect kept, black bars
    beside (or above and below) it, the sprites' white in it."""
    width, height, rows = capture_screen(server)
    x, y, win_w, win_h = window_client(server, window)
    check((x, y, win_w, win_h) == (0, 0, width, height),
          f"the fullscreen window is at ({x}, {y}), {win_w} x {win_h}, not the {width} x {height} screen")
    w, h = width, height
    mw, mh = mode
    if mw * h <= mh * w:
        dw, dh = round(mw * h / mh), h
    else:
        dw, dh = w, round(mh * w / mw)
    left, top = x + (w - dw) // 2, y + (h - dh) // 2
    x0, y0 = max(0, x), max(0, y)
    x1, y1 = min(width, x + w, x + win_w), min(height, y + h, y + win_h)
    check(x1 > x0 and y1 > y0, f"the window {(x, y, win_w, win_h)} is off the {width} x {height} screen")
    bars = [(px, py) for py in range(y0, y1, 4) for px in range(x0, x1, 2)
            if not (left <= px < left + dw and top <= py < top + dh) and rows[py][px] != (0, 0, 0)]
    check(not bars, f"the bars around the scaled picture are not black: {bars[:4]}")
    inside = [rows[py][px] for py in range(max(y0, top), min(y1, top + dh), 2)
              for px in range(max(x0, left), min(x1, left + dw), 2)]
    check((255, 255, 255) in inside, "no sprite shows on the screen")


def capture_screen(server):
    """The whole X screen (the root window) as (width, height, rows of (r, g, b))."""
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XDisplayWidth.argtypes = x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XGetImage.restype = ctypes.c_void_p
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class XImage(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                    ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                    ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                    ("bits_per_pixel", ctypes.c_int)]

    d = x.XOpenDisplay(server.display.encode())
    check(d, "cannot open the X display")
    try:
        width, height = x.XDisplayWidth(d, 0), x.XDisplayHeight(d, 0)
        image = x.XGetImage(d, x.XDefaultRootWindow(d), 0, 0, width, height, 0xFFFFFFFF, 2)  # ZPixmap
        check(image, "XGetImage of the root window failed")
        im = XImage.from_address(image)
        check(im.bits_per_pixel == 32, f"the screen has {im.bits_per_pixel} bits per pixel")
        raw = ctypes.string_at(im.data, im.bytes_per_line * height)
        pitch = im.bytes_per_line
        # What XDestroyImage (a macro) does for an image XGetImage made: its data, then itself.
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XFree(ctypes.c_void_p(im.data))
        x.XFree(ctypes.c_void_p(image))
    finally:
        x.XCloseDisplay(d)
    rows = []
    for yy in range(height):
        row = raw[yy * pitch: yy * pitch + width * 4]
        rows.append(list(zip(row[2::4], row[1::4], row[0::4])))
    return width, height, rows


def scenario_bigger_mode(server, work, config):
    # A 1024 x 768 screen lists 1280 x 1024 too: the program starts in it (it needs most memory),
    # shown scaled down to fit; key 3 goes to the screen's own size, key 4 back.
    demo = Demo(server, work, config)
    try:
        shot = demo.screenshot()
        check((shot[0], shot[1]) == (1280, 1024), f"started at {shot[0]} x {shot[1]}, not 1280 x 1024")
        check_frame(shot, windowed=False)
        check_scaled_on_screen(server, demo.window, (1280, 1024))
        for key, mode in (("3", (1024, 768)), ("4", (1280, 1024))):
            demo.key(key, settle=1.0)
            shot = demo.screenshot()
            check((shot[0], shot[1]) == mode, f"key {key}: {shot[0]} x {shot[1]}, not {mode[0]} x {mode[1]}")
            check_frame(shot, windowed=False)
        check_scaled_on_screen(server, demo.window, (1280, 1024))
        demo.key("Escape", settle=0)
        demo.wait_exit(EXIT_LIMIT)
    finally:
        demo.kill()
    check(not os.path.exists(os.path.join(work, "errorlog.txt")), "errorlog.txt after a clean run")


def scenario_big_screen(server, work, config):
    # A 3840 x 2160 screen: its own mode needs most memory, and the display memory holds it.
    demo = Demo(server, work, config)
    try:
        listed = stored_modes(config)
        check((3840, 2160, 32, 64800) in listed, f"3840 x 2160 x 32 is not stored: {listed}")
        shot = demo.screenshot()
        check((shot[0], shot[1]) == (3840, 2160), f"started at {shot[0]} x {shot[1]}, not 3840 x 2160")
        check_frame(shot, windowed=False)
        check_scaled_on_screen(server, demo.window, (3840, 2160))
        demo.key("Escape", settle=0)
        demo.wait_exit(EXIT_LIMIT)
    finally:
        demo.kill()
    log = os.path.join(work, "errorlog.txt")
    check(not os.path.exists(log), "errorlog.txt: " + (open(log).read() if os.path.exists(log) else ""))


def scenario_stored_on_bigger(server, work, config):
    # The modes stored on a 1280 x 1024 screen (start: 1280 x 1024 x 32) on a smaller one: read, not
    # probed again, and the stored start mode is set, scaled down to the 800 x 600 screen.
    demo = Demo(server, work, config)
    demo.key("Escape", settle=0)
    demo.wait_exit(EXIT_LIMIT)
    reg = os.path.join(config, "vellux", "registry.reg")
    check(os.path.exists(reg), "the first run stored nothing")
    text = open(reg, encoding="latin-1").read()
    small = XServer(800, 600)
    try:
        demo = Demo(small, work, config)
        try:
            shot = demo.screenshot()
            check((shot[0], shot[1]) == (1280, 1024), f"started at {shot[0]} x {shot[1]}, not the stored 1280 x 1024")
            check_frame(shot, windowed=False)
            check_scaled_on_screen(small, demo.window, (1280, 1024))
            demo.key("Escape", settle=0)
            demo.wait_exit(EXIT_LIMIT)
        finally:
            demo.kill()
    finally:
        small.close()
    check(open(reg, encoding="latin-1").read() == text, "the run on the smaller screen stored another list")
    check(not os.path.exists(os.path.join(work, "errorlog.txt")), "errorlog.txt after a clean run")


def window_named(server, name, limit=10):
    """The id of a top-level window titled `name` once one shows (xwininfo reads the title that
    SDL's message boxes set, which xdotool's search does not), or None."""
    env = dict(os.environ, DISPLAY=server.display)
    deadline = time.time() + limit
    while time.time() < deadline:
        tree = subprocess.run(["xwininfo", "-root", "-children"], env=env, capture_output=True, text=True).stdout
        for line in tree.splitlines():
            parts = line.split(None, 1)
            if len(parts) == 2 and parts[1].startswith(f'"{name}"'):
                return parts[0]
        time.sleep(0.1)
    return None


def scenario_stored_own_mode(server, work, config):
    # The modes stored on a 1600 x 1200 screen start in its own mode, which a 1024 x 768 screen does
    # not list: the start reports the refused mode in a message box, and once that is answered it
    # probes the device anew, stores the new screen's list and starts in its best mode (the one
    # needing most memory: 1280 x 1024 on the stand-in, which lists it scaled; the screen's own
    # under Wine).
    demo = Demo(server, work, config)
    demo.key("Escape", settle=0)
    demo.wait_exit(EXIT_LIMIT)
    check((1600, 1200, 32, 15000) in stored_modes(config), f"1600 x 1200 x 32 not stored: {stored_modes(config)}")
    if WINE:
        wine_stop(server)
    small = XServer(1024, 768)
    try:
        demo = Demo(small, work, config)
        try:
            box = window_named(small, "Error")
            check(box, "no message box titled \"Error\" appeared")
            check(demo.proc.poll() is None, "the program ended at the refused mode")
            xdotool(small, "windowfocus", "--sync", box)
            xdotool(small, "key", "Return")
            # The box took the focus from the fullscreen window, which lost its surfaces: they are
            # restored once it has the focus back (a key in the same instant finds them lost).
            time.sleep(0.5 * SETTLE)
            demo.focus()
            time.sleep(1.0 * SETTLE)
            listed = stored_modes(config, small)
            check(any(m[:2] == (1024, 768) for m in listed) and not any(m[0] == 1600 for m in listed),
                  f"the new screen's list was not stored: {listed}")
            best = max(listed, key=lambda m: m[3])
            shot = demo.screenshot()
            check((shot[0], shot[1]) == best[:2], f"started at {shot[0]} x {shot[1]}, not {best[0]} x {best[1]}")
            check_frame(shot, windowed=False)
            demo.key("Escape", settle=0)
            demo.wait_exit(EXIT_LIMIT)
        finally:
            demo.kill()
    finally:
        if WINE:
            wine_stop(small)
        small.close()
    log = os.path.join(work, "errorlog.txt")
    text = open(log).read() if os.path.exists(log) else ""
    check("SetDisplayMode" in text, f"errorlog.txt does not report the refused mode: {text!r}")


def scenario_registry_runs(server, work, config):
    demo = Demo(server, work, config)
    demo.key("Escape", settle=0)
    demo.wait_exit(EXIT_LIMIT)
    if WINE:
        values = wine_reg_values(server)
        check(values is not None, "the first run stored nothing under HKCU\\Software\\Kestrovane\\DXEngine")
        for name in ("DevName", "ModeCount", "VidModes"):
            check(name in values, f"{name} not stored: {values}")
        check(values["DevName"][0] == "REG_SZ" and values["DevName"][1], f"DevName {values['DevName']}")
        check(values["ModeCount"][0] == "REG_DWORD", f"ModeCount {values['ModeCount']}")
        check(values["VidModes"][0] == "REG_BINARY", f"VidModes {values['VidModes']}")
        count = int(values["ModeCount"][1], 16)
        check(len(values["VidModes"][1]) == count * 16, f"{count} modes, VidModes {values['VidModes'][1]}")
        # A second run that probed would store the device's own name over this one.
        marker = "Vellux e2e device"
        wine(server, "reg", "add", WINE_KEY, "/v", "DevName", "/t", "REG_SZ", "/d", marker, "/f")
        demo = Demo(server, work, config)
        demo.key("Escape", settle=0)
        demo.wait_exit(EXIT_LIMIT)
        again = wine_reg_values(server)
        check(again is not None and again.get("DevName") == ("REG_SZ", marker),
              f"the second run wrote the registry again (it probed): {again}")
        check(again["VidModes"] == values["VidModes"] and again["ModeCount"] == values["ModeCount"],
              "the second run changed the mode list")
    else:
        reg = os.path.join(config, "vellux", "registry.reg")
        check(os.path.exists(reg), "the first run stored nothing")
        text = open(reg, encoding="latin-1").read()
        for name in ('"DevName"', '"ModeCount"', '"VidModes"'):
            check(name in text, f"{name} not stored")
        check("Kestrovane\\DXEngine" in text, "not under Software\\Kestrovane\\DXEngine")
        stamp = os.stat(reg).st_mtime_ns
        time.sleep(0.05)
        demo = Demo(server, work, config)
        demo.key("Escape", settle=0)
        demo.wait_exit(EXIT_LIMIT)
        check(os.stat(reg).st_mtime_ns == stamp and open(reg, encoding="latin-1").read() == text,
              "the second run wrote the registry again (it probed)")
    check(not os.path.exists(os.path.join(work, "errorlog.txt")), "errorlog.txt after a clean run")


def scenario_close(server, work, config):
    demo = Demo(server, work, config)
    try:
        send_close(server, demo.window)
        demo.wait_exit(EXIT_LIMIT)
    finally:
        demo.kill()


def scenario_focus_loss(server, work, config):
    demo = Demo(server, work, config)
    other = subprocess.Popen(["xmessage", "-name", "VelluxOther", "other"],
                             env=dict(os.environ, DISPLAY=server.display)) if shutil.which("xmessage") else None
    try:
        rc, out = xdotool(server, "search", "--sync", "--onlyvisible", "--name", "VelluxOther") if other else (1, "")
        if other and rc == 0:
            xdotool(server, "windowfocus", "--sync", out.split()[0])
        else:
            # Without a second client, take the focus away to the root window.
            xdotool(server, "windowfocus", "--sync", str(root_window(server)))
        time.sleep(1.0 * SETTLE)
        demo.focus()
        time.sleep(1.0 * SETTLE)
        shot = demo.screenshot()
        check_frame(shot, windowed=False)
        demo.key("Escape", settle=0)
        demo.wait_exit(EXIT_LIMIT)
    finally:
        demo.kill()
        if other:
            other.kill()


def root_window(server):
    rc, out = xdotool(server, "search", "--maxdepth", "0", "--name", "")
    return int(out.split()[0]) if rc == 0 and out else 0


# What the stand-in's display modes do: Wine's display driver on Xvfb lists the screen's mode only.
STAND_IN_ONLY = {"bigger_mode", "big_screen", "stored_on_bigger"}

SCENARIOS = {
    "start_and_keys": ((1280, 1024), scenario_start_and_keys),
    "bigger_mode": ((1024, 768), scenario_bigger_mode),
    "big_screen": ((3840, 2160), scenario_big_screen),
    "stored_on_bigger": ((1280, 1024), scenario_stored_on_bigger),
    "stored_own_mode": ((1600, 1200), scenario_stored_own_mode),
    "registry_runs": ((1024, 768), scenario_registry_runs),
    "close": ((1024, 768), scenario_close),
    "focus_loss": ((1024, 768), scenario_focus_loss),
}


# Under Wine the process ends about 2 s after Esc: Wine's X11 driver waits that long in DestroyWindow
# for a window manager to withdraw the window ("wait_for_withdrawn_state ... wait timed out"), and
# Xvfb has none; Wine's Notepad takes as long. The program's own teardown is some 40 ms of it.
EXIT_LIMIT_WINE = 5.0


def main():
    global VELLUX, WINE, WINEPREFIX, SETTLE, EXIT_LIMIT, CURRENT_SERVER
    args = sys.argv[1:]
    if args and args[0] == "--wine":
        WINE = True
        args = args[1:]
    VELLUX = os.path.abspath(args[0])
    names = args[1:] or [n for n in SCENARIOS if not (WINE and n in STAND_IN_ONLY)]
    if WINE:
        WINEPREFIX = os.environ.get("VX_E2E_WINEPREFIX") or os.path.join(
            os.path.dirname(os.path.dirname(VELLUX)), "wineprefix-e2e")
        SETTLE = 2.0
        EXIT_LIMIT = EXIT_LIMIT_WINE
    elif os.environ.get("VX_E2E_SANITIZED") == "1":
        EXIT_LIMIT = 2 * EXIT_LIMIT
    failed = []
    for name in names:
        size, fn = SCENARIOS[name]
        try:
            server = XServer(*size)
        except XServerError as e:
            print(f"FAIL {name}: {e}", flush=True)
            failed.append(name)
            continue
        CURRENT_SERVER = server
        with tempfile.TemporaryDirectory(prefix="vellux-e2e-") as tmp:
            work = os.path.join(tmp, "work")
            config = os.path.join(tmp, "config")
            os.makedirs(work)
            os.makedirs(config)
            start = time.time()
            try:
                if WINE:
                    wine_reset(server)
                fn(server, work, config)
                print(f"PASS {name} ({time.time() - start:.1f} s)", flush=True)
            except (Failure, ImageError) as e:
                print(f"FAIL {name}: {e}", flush=True)
                failed.append(name)
            finally:
                if WINE:
                    wine_stop(server)
                server.close()
    if failed:
        print("failed:", " ".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
