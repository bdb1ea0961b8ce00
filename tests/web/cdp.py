"""Headless Chromium driven over the DevTools protocol on a pipe (--remote-debugging-pipe): no
WebSocket client and no browser download, only the chromium found on PATH (or in CHROMIUM), and a
local HTTP server for the page's files."""
import base64
import functools
import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time


class Failure(Exception):
    pass


def find_chromium():
    for name in (os.environ.get("CHROMIUM"), "chromium", "chromium-browser", "google-chrome"):
        if name and shutil.which(name):
            return shutil.which(name)
    return None


class _Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map, **{".wasm": "application/wasm"})

    def log_message(self, *args):
        pass


class Server:
    """The page's folder on a loopback port."""

    def __init__(self, folder):
        self.folder = folder
        handler = functools.partial(_Handler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}/{path}"

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Browser:
    """One headless Chromium with its own profile folder; `profile` may be kept across instances to
    keep the page's storage (IndexedDB) from one visit to the next."""

    def __init__(self, profile, downloads, width, height):
        exe = find_chromium()
        if not exe:
            raise Failure("no chromium on PATH")
        args = [exe, "--headless=new", "--remote-debugging-pipe", f"--user-data-dir={profile}",
                "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-extensions",
                "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                "--disable-backgrounding-occluded-windows", f"--window-size={width},{height}",
                "about:blank"]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # Chromium refuses to start as root with its sandbox
        to_r, self._to_w = os.pipe()
        self._from_r, from_w = os.pipe()
        def pipes_as_3_and_4():
            # Chromium reads its commands from fd 3 and writes to fd 4.
            high_r, high_w = os.dup(to_r), os.dup(from_w)
            while min(high_r, high_w) <= 4:
                high_r, high_w = os.dup(high_r), os.dup(high_w)
            os.dup2(high_r, 3)
            os.dup2(high_w, 4)

        self.proc = subprocess.Popen(args, close_fds=False, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, preexec_fn=pipes_as_3_and_4)
        os.close(to_r)
        os.close(from_w)
        self._next = 0
        self._buffer = b""
        self.events = []
        self.console = []
        self.downloads = downloads
        self.width, self.height = width, height
        self.session = None
        self.call("Browser.setDownloadBehavior", behavior="allow", downloadPath=downloads, eventsEnabled=True)
        targets = self.call("Target.getTargets")["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", targetId=page["targetId"], flatten=True)["sessionId"]
        self.call("Page.enable")
        self.call("Runtime.enable")
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=1, mobile=False)
        self.call("Emulation.setFocusEmulationEnabled", enabled=True)

    # ---- the protocol ----
    def _send(self, method, params, session):
        self._next += 1
        msg = {"id": self._next, "method": method, "params": params}
        if session:
            msg["sessionId"] = session
        os.write(self._to_w, json.dumps(msg).encode() + b"\0")
        return self._next

    def _read(self, timeout):
        import select
        while b"\0" not in self._buffer:
            ready, _, _ = select.select([self._from_r], [], [], timeout)
            if not ready:
                raise Failure("Chromium did not answer")
            chunk = os.read(self._from_r, 1 << 20)
            if not chunk:
                raise Failure("Chromium closed its pipe")
            self._buffer += chunk
        raw, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(raw)

    def _note(self, msg):
        if msg.get("method") == "Runtime.consoleAPICalled":
            args = msg["params"].get("args", [])
            self.console.append(" ".join(str(a.get("value", a.get("description", ""))) for a in args))
        elif msg.get("method") == "Page.javascriptDialogOpening":
            # A message box of the program: noted, and answered with its first button.
            self.console.append("dialog: " + msg["params"].get("message", ""))
            self._send("Page.handleJavaScriptDialog", {"accept": True}, self.session)
        elif msg.get("method") == "Runtime.exceptionThrown":
            self.console.append("exception: " + json.dumps(msg["params"]["exceptionDetails"])[:400])
        self.events.append(msg)

    def call(self, method, timeout=30, **params):
        wanted = self._send(method, params, self.session if not method.startswith(("Browser.", "Target.")) else None)
        while True:
            msg = self._read(timeout)
            if msg.get("id") == wanted:
                if "error" in msg:
                    raise Failure(f"{method}: {msg['error']}")
                return msg.get("result", {})
            self._note(msg)

    def pump(self, seconds):
        """Reads events for a while."""
        end = time.time() + seconds
        while time.time() < end:
            try:
                self._note(self._read(max(0.01, end - time.time())))
            except Failure as e:
                if "did not answer" in str(e):
                    return
                raise

    # ---- the page ----
    def navigate(self, url):
        self.call("Page.navigate", url=url)

    def reload(self):
        self.call("Page.reload", ignoreCache=True)

    def eval(self, expression, timeout=30):
        r = self.call("Runtime.evaluate", timeout=timeout, expression=expression, returnByValue=True,
                      awaitPromise=True)
        if "exceptionDetails" in r:
            raise Failure(f"{expression[:60]}: {r['exceptionDetails'].get('text')} "
                          f"{r['exceptionDetails'].get('exception', {}).get('description', '')[:300]}")
        return r["result"].get("value")

    def wait_for(self, expression, limit, what):
        end = time.time() + limit
        while time.time() < end:
            try:
                if self.eval(expression):
                    return
            except Failure:
                pass
            self.pump(0.05)
        raise Failure(f"{what} (waited {limit} s); console: {self.console[-8:]}")

    def key(self, code, key, vk):
        for kind in ("keyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", type=kind, code=code, key=key, windowsVirtualKeyCode=vk,
                      nativeVirtualKeyCode=vk)

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)

    def tap(self, x, y):
        for kind, points in (("touchStart", [{"x": x, "y": y}]), ("touchEnd", [])):
            self.call("Input.dispatchTouchEvent", type=kind, touchPoints=points)

    def canvas(self):
        """The canvas's pixels as rows of (r, g, b), with its size."""
        b64 = self.eval("""(() => {
            const c = document.getElementById('canvas');
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let s = '';
            for (let i = 0; i < d.length; i += 0x8000)
                s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
            return c.width + ',' + c.height + ',' + btoa(s);
        })()""", timeout=60)
        w, h, data = b64.split(",", 2)
        w, h = int(w), int(h)
        raw = base64.b64decode(data)
        rows = []
        for y in range(h):
            row = raw[y * w * 4:(y + 1) * w * 4]
            rows.append([(row[4 * x], row[4 * x + 1], row[4 * x + 2]) for x in range(w)])
        return w, h, rows

    def png(self, path):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        try:
            self.call("Browser.close", timeout=5)
        except Exception:
            pass
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait(5)
        os.close(self._to_w)
        os.close(self._from_r)
