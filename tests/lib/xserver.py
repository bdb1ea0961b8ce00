#!/usr/bin/env python3
"""The test suite's one way to start a virtual X server (Xvfb), as a Python class and as a command.

  from xserver import XServer
  with XServer(1024, 768, depth=24, wm=["openbox"]) as server:   # wm: optional
      subprocess.run(prog, env=server.env())

  xserver.py [--screen WxHxD] [--wm COMMAND] -- PROGRAM [ARG ...]

The command form runs PROGRAM with DISPLAY set to a fresh server and exits with PROGRAM's status.
Xvfb picks a free display itself (-displayfd), so servers started side by side by parallel tests
never race for a number, and it listens on no TCP port. With a window manager, the server is handed
over once the manager has announced itself on the root window (_NET_SUPPORTING_WM_CHECK)."""
import ctypes
import os
import signal
import subprocess
import sys
import time


class XServerError(Exception):
    pass


def _wm_running(display):
    """Whether an EWMH window manager has announced itself on the display's root window."""
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                     ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                     ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                     ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.c_void_p)]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    d = x.XOpenDisplay(display.encode())
    if not d:
        return False
    try:
        atom = x.XInternAtom(d, b"_NET_SUPPORTING_WM_CHECK", 0)
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        x.XGetWindowProperty(d, x.XDefaultRootWindow(d), atom, 0, 1, 0, 0, ctypes.byref(kind),
                             ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after), ctypes.byref(data))
        if data:
            x.XFree(data)
        return count.value > 0
    finally:
        x.XCloseDisplay(d)


def _die_with_parent():
    """In the child before exec: the server ends when the process that started it does, however
    that ends (a test's time-out kills it without any clean-up of ours)."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class XServer:
    def __init__(self, width=1024, height=768, depth=24, wm=None, wm_timeout=20, shm=True):
        r, w = os.pipe()
        # Without MIT-SHM the server is as a remote display is to its clients: no memory shared.
        extra = [] if shm else ["-extension", "MIT-SHM"]
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", f"{width}x{height}x{depth}",
                                      "-nolisten", "tcp"] + extra, pass_fds=(w,), stderr=subprocess.DEVNULL,
                                     preexec_fn=_die_with_parent)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                os.close(r)
                self.proc.wait(10)
                raise XServerError("Xvfb did not start")
            number += chunk
        os.close(r)
        self.display = ":" + number.decode().strip()
        self.size = (width, height, depth)
        self.wm = None
        if wm:
            self.wm = subprocess.Popen(list(wm), env=self.env(), stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, preexec_fn=_die_with_parent)
            end = time.time() + wm_timeout
            while not _wm_running(self.display):
                if self.wm.poll() is not None or time.time() > end:
                    self.close()
                    raise XServerError(f"the window manager {wm[0]} did not start")
                time.sleep(0.05)

    def env(self, base=None, **extra):
        """The environment of a client of this server: base (os.environ) with DISPLAY and extra."""
        return dict(os.environ if base is None else base, DISPLAY=self.display, **extra)

    def close(self):
        for proc in (self.wm, self.proc):
            if proc and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait(5)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


def _interrupt(*_):
    raise KeyboardInterrupt


def main(argv):
    screen, wm, shm = "1024x768x24", None, True
    while argv and argv[0] != "--":
        if argv[0] == "--no-shm":
            shm, argv = False, argv[1:]
        elif argv[0] == "--screen" and len(argv) > 1:
            screen, argv = argv[1], argv[2:]
        elif argv[0] == "--wm" and len(argv) > 1:
            wm, argv = argv[1].split(), argv[2:]
        else:
            print(f"xserver.py: unknown argument {argv[0]}", file=sys.stderr)
            return 2
    if len(argv) < 2:
        print("usage: xserver.py [--screen WxHxD] [--wm COMMAND] [--no-shm] -- PROGRAM [ARG ...]", file=sys.stderr)
        return 2
    width, height, depth = (int(v) for v in screen.split("x"))
    try:
        server = XServer(width, height, depth, wm=wm, shm=shm)
    except XServerError as e:
        print(f"xserver.py: {e}", file=sys.stderr)
        return 1
    # A SIGTERM (ctest's time-out, kill) ends the program and the server as Ctrl-C does.
    signal.signal(signal.SIGTERM, _interrupt)
    with server:
        proc = subprocess.Popen(argv[1:], env=server.env())
        try:
            return proc.wait()
        except KeyboardInterrupt:
            proc.terminate()
            return proc.wait()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
