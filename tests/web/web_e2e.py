#!/usr/bin/env python3
"""The page (vellux.html) in headless Chromium, from a local server: what the canvas shows beside
the native program's screenshot of the same size (its texts' colour too), the keys S and 1 to 4,
the browser's fullscreen they take and its Esc, F11's download, the registry kept in IndexedDB
from one visit to the next (and in memory without IndexedDB), a resized page, a second visit in a
smaller window, message boxes and load failures in the page's dialog, a file:// page, a 1 x 1
page, the key bar of a touch screen, and Esc. Each scenario starts with a new browser profile.

Usage: web_e2e.py PAGE_DIR [NATIVE_VELLUX] [--only SCENARIO ...]
With NATIVE_VELLUX (and Xvfb, xdotool), the page is compared with that program's screenshot."""
import json
import os
import shutil
import struct
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "demo", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "lib"))
import cdp  # noqa: E402
import demo_e2e  # noqa: E402
import images  # noqa: E402
from xserver import XServer  # noqa: E402

WIDTH, HEIGHT = 1280, 1024
TEXT_TOP, TEXT_BOTTOM = 10, 10 + 14  # the text line: y = 10, a 9-pixel cell and its descent
REGISTRY = "/home/web_user/.config/vellux/registry.reg"
KEYS = {
    "S": ("KeyS", "s", 0x53),
    "1": ("Digit1", "1", 0x31),
    "2": ("Digit2", "2", 0x32),
    "3": ("Digit3", "3", 0x33),
    "4": ("Digit4", "4", 0x34),
    "F11": ("F11", "F11", 0x7A),
    "Escape": ("Escape", "Escape", 0x1B),
    "Space": ("Space", " ", 0x20),
}
Failure = cdp.Failure


def check(cond, what):
    if not cond:
        raise Failure(what)


class Page:
    def __init__(self, server, tmp, profile=None, size=(WIDTH, HEIGHT)):
        self.downloads = os.path.join(tmp, "downloads")
        os.makedirs(self.downloads, exist_ok=True)
        self.browser = cdp.Browser(profile or os.path.join(tmp, "profile"), self.downloads, *size)
        self.server = server

    def open(self):
        self.browser.navigate(self.server.url("vellux.html"))
        self.running()

    def running(self):
        # Past the first second: the frame rate is drawn from then on.
        self.browser.wait_for("typeof Module === 'object' && Module.vxFrames > 0", 30, "the page showed no frame")
        self.browser.pump(1.5)
        self.no_message_boxes()

    def no_message_boxes(self):
        boxes = [c for c in self.browser.console if c.startswith("dialog:") or "[message box]" in c]
        check(not boxes, f"message boxes: {boxes}")

    def key(self, name, settle=0.6):
        self.browser.key(*KEYS[name])
        self.browser.pump(settle)

    def canvas(self):
        return self.browser.canvas()

    def clear_canvas(self):
        """The canvas at a moment when no square crosses the text line (a square is drawn over the
        text additively): nothing white just above it nor just below it."""
        for _ in range(100):
            shot = self.canvas()
            rows = shot[2]
            if not any(c == (255, 255, 255) for y in (TEXT_TOP - 2, TEXT_TOP - 1, TEXT_BOTTOM, TEXT_BOTTOM + 1)
                       for c in rows[y]):
                return shot
            self.browser.pump(0.1)
        raise Failure("a square stayed on the text line")

    def close(self):
        self.browser.close()


def mode_text(shot):
    """The pixels of the mode text (the last run on the text line) and where it starts."""
    width, height, rows = shot
    runs = demo_e2e.text_runs(width, rows, TEXT_TOP, TEXT_BOTTOM)
    check(len(runs) >= 3, f"text runs {runs}: not the three texts")
    x0, x1 = runs[-1]
    return x0, tuple(tuple(rows[y][x0:x1 + 1]) for y in range(TEXT_TOP, TEXT_BOTTOM))


def vsync_text(shot):
    width, height, rows = shot
    runs = demo_e2e.text_runs(width, rows, TEXT_TOP, TEXT_BOTTOM)
    check(len(runs) >= 3, f"text runs {runs}: not the three texts")
    x0, x1 = runs[-2]
    return tuple(tuple(rows[y][x0:x1 + 1]) for y in range(TEXT_TOP, TEXT_BOTTOM))


def glyph_boxes(shot):
    """The text line's runs as boxes, a pixel wider on each side: where glyphs are drawn."""
    width, height, rows = shot
    return [(max(0, a - 2), TEXT_TOP - 2, min(width, b + 3), TEXT_BOTTOM + 2)
            for a, b in demo_e2e.text_runs(width, rows, TEXT_TOP, TEXT_BOTTOM)]


def compare_with_native(web, native):
    """Pixel-identical outside the glyphs and the squares (whose places are random in each run):
    the same size, the same black, the same squares' edge, each text where the layout puts it."""
    check((web[0], web[1]) == (native[0], native[1]), f"page {web[0]} x {web[1]}, native {native[0]} x {native[1]}")
    for shot in (web, native):
        demo_e2e.check_frame(shot, windowed=False)
    width, height, w_rows = web
    n_rows = native[2]
    masked = glyph_boxes(web) + glyph_boxes(native)

    def allow(x, y, a, b):
        if a == (255, 255, 255) or b == (255, 255, 255):
            return "squares"
        if any(x0 <= x < x1 and y0 <= y < y1 for x0, y0, x1, y1 in masked):
            return "glyphs"
        return None

    # On a difference both pictures and the difference image stay in the test's folder.
    out = os.path.abspath("web_e2e_pictures")
    result = images.compare(web, native, allow, images.difference_path(out, "page.bmp"))
    if not result:
        images.write_bmp(os.path.join(out, "page.bmp"), web)
        images.write_bmp(os.path.join(out, "native.bmp"), native)
    check(result, "outside the glyphs and squares: " + result.describe(("page", "native")))
    # The texts begin and end where the layout puts them in both, within the fonts' differences.
    w_runs = demo_e2e.text_runs(width, w_rows, TEXT_TOP, TEXT_BOTTOM)
    n_runs = demo_e2e.text_runs(width, n_rows, TEXT_TOP, TEXT_BOTTOM)
    check(abs(w_runs[0][0] - n_runs[0][0]) <= 1, f"frame rate at {w_runs[0][0]} on the page, {n_runs[0][0]} native")
    check(abs(w_runs[-1][1] - n_runs[-1][1]) <= 2, f"mode text ends at {w_runs[-1][1]} on the page, {n_runs[-1][1]} native")
    # The glyphs look as natively: the atlas's glyphs are bi-level there, every glyph pixel in the
    # text colour; the page's take the same colour, about as many of them, without grey rims.
    w_full, w_shade = text_pixels(web)
    n_full, n_shade = text_pixels(native)
    check(n_full > 0 and n_full == n_shade, f"native: {n_full} of {n_shade} glyph pixels in the text colour")
    check(w_full >= 0.95 * w_shade, f"page: only {w_full} of {w_shade} glyph pixels in the text colour")
    check(0.7 * n_full <= w_full <= 1.4 * n_full, f"{w_full} pixels of the text colour on the page, {n_full} native")


def text_pixels(shot):
    """Pixels of the text line in the text colour, and all its glyph pixels (any shade)."""
    width, height, rows = shot
    line = [c for y in range(TEXT_TOP, TEXT_BOTTOM) for c in rows[y]]
    return sum(1 for c in line if demo_e2e.is_text_colour(c)), sum(1 for c in line if demo_e2e.is_text_shade(c))


def native_screenshot(vellux):
    """The native program fullscreen on a screen of the page's size, F11's screenshot.bmp."""
    if not vellux or not os.path.exists(vellux) or not shutil.which("Xvfb") or not shutil.which("xdotool"):
        return None
    demo_e2e.VELLUX = os.path.abspath(vellux)
    server = XServer(WIDTH, HEIGHT)
    try:
        with tempfile.TemporaryDirectory(prefix="vellux-native-") as tmp:
            work, config = os.path.join(tmp, "work"), os.path.join(tmp, "config")
            os.makedirs(work)
            os.makedirs(config)
            demo = demo_e2e.Demo(server, work, config)
            try:
                shot = demo.screenshot()
                demo.key("Escape", settle=0)
                demo.wait_exit(2.0)
            finally:
                demo.kill()
            return shot
    finally:
        server.close()


def read_download(page, limit=10):
    """The screenshot.bmp the page offered, once whole; removed, so that the next one takes its name."""
    path = os.path.join(page.downloads, "screenshot.bmp")
    end = time.time() + limit
    while time.time() < end:
        if os.path.exists(path) and os.path.getsize(path) > 54:
            data = open(path, "rb").read()
            size, = struct.unpack_from("<I", data, 2)
            if size == len(data):
                shot = images.read_bmp(path)
                os.remove(path)
                return shot
        page.browser.pump(0.1)
    raise Failure("F11 offered no screenshot.bmp")


def clear_screenshot(page):
    """F11's screenshot at a moment when no square crosses the text line (see clear_canvas)."""
    for _ in range(20):
        page.key("F11", settle=0.2)
        shot = read_download(page)
        rows = shot[2]
        if not any(c == (255, 255, 255) for y in (TEXT_TOP - 2, TEXT_TOP - 1, TEXT_BOTTOM, TEXT_BOTTOM + 1)
                   for c in rows[y]):
            return shot
    raise Failure("a square stayed on the text line")


# ---- Scenarios -----------------------------------------------------------------------------------

def scenario_canvas_and_keys(server, tmp, native):
    page = Page(server, tmp)
    try:
        page.open()
        shot = page.canvas()
        check((shot[0], shot[1]) == (WIDTH, HEIGHT), f"the canvas is {shot[0]} x {shot[1]}, not the page's size")
        demo_e2e.check_frame(shot, windowed=False)
        if native:
            compare_with_native(shot, native)
        else:
            print("  (no native screenshot: the comparison with the native build is skipped)")

        bmp = clear_screenshot(page)
        check((bmp[0], bmp[1]) == (WIDTH, HEIGHT), f"the downloaded screenshot is {bmp[0]} x {bmp[1]}")
        demo_e2e.check_frame(bmp, windowed=False)

        before = vsync_text(page.clear_canvas())
        page.key("S")
        after = vsync_text(page.clear_canvas())
        check(after != before, "S left the vsync text as it was")
        page.key("S")
        check(vsync_text(page.clear_canvas()) == before, "S again did not bring the first vsync text back")

        # The modes: the back buffer (F11's screenshot) takes the mode's size, the canvas keeps the
        # page's and shows the mode stretched over it, as a monitor would.
        start_text = mode_text(bmp)[1]
        seen = {}
        for k, w in (("1", 640), ("2", 800), ("3", 1024), ("4", 1280)):
            page.key(k, settle=1.0)
            shot = page.canvas()
            check((shot[0], shot[1]) == (WIDTH, HEIGHT), f"key {k}: the canvas is {shot[0]} x {shot[1]}")
            check(any(c == (255, 255, 255) for row in shot[2] for c in row), f"key {k}: no square on the canvas")
            bmp = clear_screenshot(page)
            check(bmp[0] == w, f"key {k}: the back buffer is {bmp[0]} wide, not {w}")
            demo_e2e.check_frame(bmp, windowed=False)
            seen[k] = mode_text(bmp)[1]
        texts = [seen[k] for k in "1234"]
        check(len(set(texts)) == 4, "keys 1 to 4 did not show four different mode texts")
        check(seen["4"] == start_text, "key 4 did not show the start mode's text again")
        page.no_message_boxes()

        # The keys took the browser's own fullscreen from their gesture (the start, without one,
        # could not). The browser's Esc leaves it: the window lost fullscreen, as when the user
        # switches away from a fullscreen program, and draws nothing; a click brings it back.
        b = page.browser
        check(b.eval("!!document.fullscreenElement"), "keys 1 to 4 did not take the browser's fullscreen")
        page.key("Escape", settle=1.0)
        check(not b.eval("!!document.fullscreenElement"), "the browser's Esc did not leave its fullscreen")
        check(b.eval("document.getElementById('canvas').style.display") == "block", "Esc ended the program")
        check(presents_in(page, 1.0) == 0, "frames were presented after the browser left fullscreen")
        b.click(WIDTH // 2, HEIGHT // 2)
        b.pump(1.0)
        check(presents_in(page, 0.5) > 5, "no frames after a click on the page")
        check(b.eval("!!document.fullscreenElement"), "the click did not take the browser's fullscreen again")
        # Space: a window, and the browser's fullscreen left with it.
        page.key("Space", settle=1.0)
        check(not b.eval("!!document.fullscreenElement"), "the window kept the browser's fullscreen")
        check(page.canvas()[0] < WIDTH, "Space did not turn the program into a window")
        page.no_message_boxes()

        # Esc ends the program: its window goes from the page and nothing is presented after it.
        page.key("Escape", settle=0)
        page.browser.wait_for("document.getElementById('canvas').style.display === 'none'", 5,
                              "Esc left the program's window on the page")
        frames = page.browser.eval("Module.vxFrames")
        page.browser.pump(0.5)
        check(page.browser.eval("Module.vxFrames") == frames, "frames were presented after Esc")
    finally:
        page.close()


def scenario_registry_visits(server, tmp, native):
    page = Page(server, tmp)
    try:
        page.open()
        b = page.browser
        b.wait_for("Module.vxSynced > 0", 10, "the registry was not stored in IndexedDB")
        writes = b.eval("Module.vxRegistryWrites")
        check(writes >= 1, "the first visit wrote no registry")
        text = b.eval(f"FS.readFile('{REGISTRY}', {{encoding: 'utf8'}})")
        for name in ('"DevName"', '"ModeCount"', '"VidModes"'):
            check(name in text, f"{name} not stored")
        check("Kestrovane\\DXEngine" in text, "not under Software\\Kestrovane\\DXEngine")
        # What IndexedDB holds, read by the page's own means.
        stored = b.eval("""new Promise((ok, fail) => {
            const r = indexedDB.open('/home/web_user/.config');
            r.onerror = () => fail(String(r.error));
            r.onsuccess = () => {
                const t = r.result.transaction(['FILE_DATA'], 'readonly').objectStore('FILE_DATA')
                    .get('/home/web_user/.config/vellux/registry.reg');
                t.onsuccess = () => ok(t.result ? new TextDecoder().decode(t.result.contents) : null);
                t.onerror = () => fail(String(t.error));
            };
        })""")
        check(stored == text, "IndexedDB does not hold the registry the program wrote")

        b.reload()
        b.wait_for("typeof Module === 'object' && Module.vxFrames > 0", 30, "the reloaded page showed no frame")
        b.pump(2.0)
        page.no_message_boxes()
        check(b.eval("Module.vxRegistryWrites") == 0, "the second visit wrote the registry again (it probed)")
        check(b.eval(f"FS.readFile('{REGISTRY}', {{encoding: 'utf8'}})") == text, "the second visit read another registry")
        demo_e2e.check_frame(page.canvas(), windowed=False)
    finally:
        page.close()


def presents_in(page, seconds):
    b = page.browser
    before = b.eval("Module.vxFrames")
    b.pump(seconds)
    return b.eval("Module.vxFrames") - before


def scenario_focus_and_window(server, tmp, native):
    page = Page(server, tmp)
    try:
        page.open()
        b = page.browser
        check(presents_in(page, 0.5) > 5, "the page presents no frames")
        # The page losing the focus deactivates the program (it draws nothing), getting it back
        # activates it again with its device restored.
        b.eval("window.dispatchEvent(new FocusEvent('blur')), 1")
        b.pump(0.5)
        check(presents_in(page, 1.0) == 0, "frames were presented while the page had no focus")
        b.eval("window.dispatchEvent(new FocusEvent('focus')), 1")
        b.pump(1.0)
        check(presents_in(page, 0.5) > 5, "no frames after the page got the focus back")
        demo_e2e.check_frame(page.clear_canvas(), windowed=False)
        # The page hidden (another tab) minimises the program; shown again, it draws again.
        # Headless Chromium hides no page of its own: the page's visibility is overridden.
        visibility = """(() => {
            Object.defineProperty(document, 'hidden', {configurable: true, get: () => %s});
            Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => '%s'});
            document.dispatchEvent(new Event('visibilitychange'));
            return 1; })()"""
        b.eval(visibility % ("true", "hidden"))
        b.pump(0.5)
        check(presents_in(page, 1.0) == 0, "frames were presented while the page was hidden")
        b.eval(visibility % ("false", "visible"))
        b.pump(1.0)
        check(presents_in(page, 0.5) > 5, "no frames after the page was shown again")
        demo_e2e.check_frame(page.clear_canvas(), windowed=False)
        page.no_message_boxes()

        # Space: a window on the page's desktop, the canvas at its client area; its title is the page's.
        page.key("Space", settle=1.0)
        place = b.eval("""(() => { const c = document.getElementById('canvas');
            return [c.width, c.height, parseInt(c.style.left), parseInt(c.style.top), c.style.display]; })()""")
        w, h, left, top, shown = place
        check(shown == "block", "the window is not shown")
        check(0 < w < WIDTH and 0 < h < HEIGHT, f"the windowed canvas is {w} x {h}")
        check(left > 0 and top > 0 and left + w <= WIDTH and top + h <= HEIGHT,
              f"the window's client area at ({left}, {top}) is not inside the page")
        shot = page.clear_canvas()
        demo_e2e.check_frame(shot, windowed=True)
        page.key("S")
        check(b.eval("document.title") == "VSync on", f"S in a window: title {b.eval('document.title')!r}")
        page.key("S")
        check(b.eval("document.title") == "VSync off", f"S again: title {b.eval('document.title')!r}")
        page.no_message_boxes()
    finally:
        page.close()


def canvas_place(page):
    """The canvas's image size and where it is on the page: (width, height, left, top, shown)."""
    w, h, left, top, shown = page.browser.eval("""(() => { const c = document.getElementById('canvas');
        return [c.width, c.height, parseInt(c.style.left) || 0, parseInt(c.style.top) || 0,
                c.style.display === 'block']; })()""")
    return w, h, left, top, shown


def resize(page, width, height):
    page.browser.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=1,
                      mobile=False)
    page.browser.pump(1.5)


def dialog(page):
    """The page's dialog as (caption, text, button labels), None when it is not shown."""
    return page.browser.eval("""(() => { const d = document.getElementById('vx-dialog');
        if (!d || d.hidden) return null;
        return [document.getElementById('vx-dialog-caption').textContent,
                document.getElementById('vx-dialog-text').textContent,
                Array.from(d.querySelectorAll('button')).map(b => b.textContent)]; })()""")


def wait_dialog(page, limit, what):
    page.browser.wait_for("(() => { const d = document.getElementById('vx-dialog'); return d && !d.hidden; })()",
                          limit, what)
    return dialog(page)


def press_dialog_button(page):
    """A click on the dialog's first button."""
    page.browser.eval("document.querySelector('#vx-dialog button').click(), 1")
    page.browser.pump(0.5)


def scenario_resize(server, tmp, native):
    # The page's size is the desktop: a resize is a desktop change. Fullscreen, the canvas covers
    # the new page; in a window, the window stays inside it.
    page = Page(server, tmp)
    try:
        page.open()
        resize(page, 900, 700)
        w, h, left, top, shown = canvas_place(page)
        check((w, h, left, top, shown) == (900, 700, 0, 0, True), f"fullscreen after the resize: {canvas_place(page)}")
        check(presents_in(page, 0.5) > 5, "no frames after the resize")
        bmp = clear_screenshot(page)
        check((bmp[0], bmp[1]) == (WIDTH, HEIGHT), f"the start mode became {bmp[0]} x {bmp[1]}")
        page.key("Space", settle=1.0)
        w, h, left, top, shown = canvas_place(page)
        check(shown and left + w <= 900 and top + h <= 700, f"the window {canvas_place(page)} is not inside 900 x 700")
        resize(page, 500, 400)
        w, h, left, top, shown = canvas_place(page)
        check(shown and left >= 0 and top >= 0 and left + w <= 500 and top + h <= 400,
              f"the window {canvas_place(page)} is not inside the 500 x 400 page")
        check(presents_in(page, 0.5) > 5, "no frames in the window after the resize")
        demo_e2e.check_frame(page.clear_canvas(), windowed=True)
        page.no_message_boxes()
    finally:
        page.close()


def scenario_smaller_second_visit(server, tmp, native):
    # The modes stored on a visit in a 1280 x 1024 window start a later visit in a smaller one:
    # the stored 1280 x 1024 is set and shown scaled to the page.
    profile = os.path.join(tmp, "profile")
    page = Page(server, tmp, profile)
    try:
        page.open()
        page.browser.wait_for("Module.vxSynced > 0", 10, "the registry was not stored in IndexedDB")
    finally:
        page.close()
    page = Page(server, tmp, profile, size=(1000, 700))
    try:
        page.open()
        b = page.browser
        check(b.eval("Module.vxRegistryWrites") == 0, "the second visit probed again")
        w, h, left, top, shown = canvas_place(page)
        check((w, h, shown) == (1000, 700, True), f"the canvas {canvas_place(page)} does not cover the page")
        bmp = clear_screenshot(page)
        check((bmp[0], bmp[1]) == (WIDTH, HEIGHT), f"started at {bmp[0]} x {bmp[1]}, not the stored {WIDTH} x {HEIGHT}")
        demo_e2e.check_frame(bmp, windowed=False)
        page.no_message_boxes()
    finally:
        page.close()


def scenario_no_indexeddb(server, tmp, native):
    # A page without IndexedDB runs with the registry in memory.
    page = Page(server, tmp)
    try:
        page.browser.call("Page.addScriptToEvaluateOnNewDocument", source=(
            "Object.defineProperty(window, 'indexedDB', {value: undefined, configurable: true});"))
        page.open()
        b = page.browser
        check(b.eval("Module.vxRegistryStored") is False, "the page thinks it stores the registry")
        text = b.eval(f"FS.readFile('{REGISTRY}', {{encoding: 'utf8'}})")
        check('"VidModes"' in text, "the registry in memory holds no modes")
        check(dialog(page) is None, f"a dialog: {dialog(page)}")
        demo_e2e.check_frame(page.clear_canvas(), windowed=False)
        page.no_message_boxes()
    finally:
        page.close()


def scenario_failed_start_dialog(server, tmp, native):
    # A stored start mode no display of this page has: the program's message boxes appear in the
    # page's dialog, and it waits for their button.
    profile = os.path.join(tmp, "profile")
    page = Page(server, tmp, profile)
    try:
        page.open()
        b = page.browser
        b.wait_for("Module.vxSynced > 0", 10, "the registry was not stored in IndexedDB")
        text = b.eval(f"FS.readFile('{REGISTRY}', {{encoding: 'utf8'}})")
        record = struct.pack("<4H", 1152, 864, 32, 1152 * 864 * 4 * 2 >> 10)
        head = text[:text.index('"ModeCount"')]
        text = head + '"ModeCount"=dword:00000001\n"VidModes"=hex:' + ",".join(f"{c:02x}" for c in record) + "\n"
        b.eval(f"""new Promise(ok => {{ FS.writeFile('{REGISTRY}', {json.dumps(text)});
            FS.syncfs(false, () => ok(1)); }})""")
    finally:
        page.close()
    page = Page(server, tmp, profile)
    try:
        b = page.browser
        b.navigate(server.url("vellux.html"))
        box = wait_dialog(page, 30, "no dialog for the mode that cannot be set")
        check(box[0] == "Error" and "SetDisplayMode" in box[1] and box[2] == ["OK"], f"the first dialog: {box}")
        check(b.eval("Module.vxMessageBoxes") == 1, "the program went on before the dialog was answered")
        b.pump(1.0)
        check(b.eval("Module.vxMessageBoxes") == 1 and dialog(page) == box, "the dialog went without an answer")
        press_dialog_button(page)
        # The start then fails ("Sorry, can't initialize", and the program ends after it), or the
        # program finds another way to start: either way no box is left unanswered.
        for _ in range(5):
            box = dialog(page)
            if box is None:
                break
            check(box[1] == "Sorry, can't initialize" or box[0] == "Error", f"a dialog: {box}")
            press_dialog_button(page)
        check(dialog(page) is None, f"a dialog is left: {dialog(page)}")
        if "[message box] D3D Vellux: Sorry, can't initialize" in b.console:
            b.wait_for("document.getElementById('canvas').style.display === 'none'", 5,
                       "the window stayed after the failed start")
        else:
            check(presents_in(page, 0.5) > 5, "no frames after the dialog")
    finally:
        page.close()


def scenario_load_failures(server, tmp, native):
    # The page's own failures: its WebAssembly cannot be fetched, it is opened as a file, it is too small.
    page = Page(server, tmp)
    try:
        b = page.browser
        b.call("Fetch.enable", patterns=[{"urlPattern": "*vellux.wasm*"}])
        b.navigate(server.url("vellux.html"))
        end = time.time() + 20
        while time.time() < end:
            paused = [m for m in b.events if m.get("method") == "Fetch.requestPaused"]
            if paused:
                break
            b.pump(0.1)
        check(paused, "the page fetched no vellux.wasm")
        b.call("Fetch.failRequest", requestId=paused[0]["params"]["requestId"], errorReason="Failed")
        box = wait_dialog(page, 20, "no dialog when the program could not be loaded")
        check("stopped" in box[1] or "could not be loaded" in box[1], f"the dialog of the failed load: {box}")
        b.call("Fetch.disable")

        folder = os.path.abspath(server.folder)
        b.navigate("file://" + os.path.join(folder, "vellux.html"))
        box = wait_dialog(page, 10, "no dialog on the file:// page")
        check("must be served" in box[1] and "http.server" in box[1] and folder in box[1],
              f"the file:// page's dialog: {box}")
        check(not b.eval("typeof Module === 'object' && Module.vxFrames > 0"), "the file:// page ran the program")

        resize(page, 1, 1)
        b.navigate(server.url("vellux.html"))
        b.wait_for("typeof Module === 'object' && Module.vxFrames > 0", 30, "the 1 x 1 page showed no frame")
        b.pump(1.0)
        note = b.eval("(() => { const n = document.getElementById('vx-small'); return n.hidden ? null : n.textContent; })()")
        check(note and "too small" in note and "1 \u00d7 1" in note, f"the 1 x 1 page says {note!r}")
        check(dialog(page) is None, f"a dialog on the 1 x 1 page: {dialog(page)}")
        resize(page, 800, 600)
        check(b.eval("document.getElementById('vx-small').hidden"), "the page still says it is too small at 800 x 600")
        check(presents_in(page, 0.5) > 5, "no frames after the page grew")
    finally:
        page.close()


def scenario_touch_keys(server, tmp, native):
    # A touch screen: a bar of the program's keys below its desktop; a tap is a key press.
    page = Page(server, tmp)
    try:
        b = page.browser
        b.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        page.open()
        bar = b.eval("""(() => { const k = document.getElementById('vx-keys'); if (k.hidden) return null;
            const r = k.getBoundingClientRect();
            return [Math.round(r.top), Math.round(r.height),
                    Array.from(k.querySelectorAll('button')).map(b => b.textContent)]; })()""")
        check(bar, "no key bar on a touch screen")
        top, height, labels = bar
        check(labels == ["Space", "1", "2", "3", "4", "S", "F11"], f"the bar's keys: {labels}")
        w, h, left, ctop, shown = canvas_place(page)
        check((w, h, ctop) == (WIDTH, HEIGHT - height, 0) and top == HEIGHT - height,
              f"the frame {canvas_place(page)} and the bar at {top} overlap")

        def tap(label):
            x, y = b.eval(f"""(() => {{ const t = Array.from(document.querySelectorAll('#vx-keys button'))
                .find(b => b.textContent === {json.dumps(label)}).getBoundingClientRect();
                return [Math.round(t.left + t.width / 2), Math.round(t.top + t.height / 2)]; }})()""")
            b.tap(x, y)
            b.pump(1.0)

        tap("F11")
        shot = read_download(page)
        check((shot[0], shot[1]) == (WIDTH, HEIGHT), f"F11's screenshot is {shot[0]} x {shot[1]}")
        tap("1")
        shot = clear_screenshot(page)
        check(shot[0] == 640, f"the key 1 gave a back buffer {shot[0]} wide")
        tap("Space")
        w, h, left, ctop, shown = canvas_place(page)
        check(shown and w < WIDTH and ctop + h <= HEIGHT - height, f"Space gave the window {canvas_place(page)}")
        page.no_message_boxes()
    finally:
        page.close()


SCENARIOS = {
    "canvas_and_keys": scenario_canvas_and_keys,
    "focus_and_window": scenario_focus_and_window,
    "registry_visits": scenario_registry_visits,
    "resize": scenario_resize,
    "smaller_second_visit": scenario_smaller_second_visit,
    "no_indexeddb": scenario_no_indexeddb,
    "failed_start_dialog": scenario_failed_start_dialog,
    "load_failures": scenario_load_failures,
    "touch_keys": scenario_touch_keys,
}


def main():
    args = sys.argv[1:]
    only = []
    if "--only" in args:
        i = args.index("--only")
        only = args[i + 1:]
        args = args[:i]
    page_dir = os.path.abspath(args[0])
    vellux = args[1] if len(args) > 1 else None
    if not cdp.find_chromium():
        print("FAIL: no chromium on PATH (scripts/install-deps.sh --web installs it)")
        return 1
    server = cdp.Server(page_dir)
    failed = []
    passed = 0
    try:
        native = None
        if "canvas_and_keys" in (only or SCENARIOS):
            native = native_screenshot(vellux)
        for name in only or SCENARIOS:
            start = time.time()
            with tempfile.TemporaryDirectory(prefix="vellux-web-") as tmp:
                try:
                    SCENARIOS[name](server, tmp, native)
                    print(f"PASS {name} ({time.time() - start:.1f} s)")
                    passed += 1
                except (Failure, demo_e2e.Failure, images.ImageError) as e:
                    print(f"FAIL {name}: {e}")
                    failed.append(name)
    finally:
        server.close()
    print(f"{passed} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
