#!/usr/bin/env python3
"""How soon the demo shows its first frame and how much memory it holds then, as a user meets it:
vellux starts on a fresh X server (Xvfb, no window manager), and the screen is read through Xlib
until a frame's text line appears on it. Reported per run: the milliseconds from the start
of the process to the first frame on the screen, and the resident memory (VmRSS, and its peak
VmHWM) one second later. Each run has a fresh registry, so it is a first run (the mode probe
included) unless --second, which starts once more with what the first stored.

Usage: bench/startup.py VELLUX [runs, default 5] [--second] [--size WxH, default 1024x768]"""
import ctypes
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "demo", "e2e"))
import demo_e2e as e2e  # noqa: E402
from host_e2e import XImage  # noqa: E402


# A pixel of the text colour 0x80CAFF (as the atlas's 16-bit texels hold it), B G R in memory: the
# screen before (Xvfb's root pattern) is black and white only.
TEXT = re.compile(rb"[\xf0-\xff][\xc2-\xd2][\x78-\x88]", re.S)


def first_frame_ms(server, exe, config, workdir):
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XGetImage.restype = ctypes.POINTER(XImage)
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    d = x.XOpenDisplay(server.display.encode())
    root = x.XDefaultRootWindow(d)
    env = dict(os.environ, DISPLAY=server.display, XDG_CONFIG_HOME=config, VX_HOST="sdl")
    env.pop("WAYLAND_DISPLAY", None)
    # The band of the screen where every frame draws its text line (fullscreen from the top left;
    # rows 0..80 also hold it for a window placed below a frame's title).
    band_w, band_h = server.width, 80
    start = time.perf_counter()
    proc = subprocess.Popen([exe], cwd=workdir, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seen = None
    deadline = start + 10
    while time.perf_counter() < deadline:
        img = x.XGetImage(d, root, 0, 0, band_w, band_h, 0xFFFFFFFF, 2)
        if img:
            im = img.contents
            raw = ctypes.string_at(im.data, im.bytes_per_line * band_h)
            x.XFree(im.data)
            x.XFree(img)
            if TEXT.search(raw):
                seen = time.perf_counter()
                break
    x.XCloseDisplay(d)
    took = None if seen is None else (seen - start) * 1000
    time.sleep(1.0)
    rss = hwm = 0
    try:
        for line in open(f"/proc/{proc.pid}/status"):
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1]) / 1024
            elif line.startswith("VmHWM:"):
                hwm = int(line.split()[1]) / 1024
    except OSError:
        pass
    proc.kill()
    proc.wait(5)
    return took, rss, hwm


def main():
    args = sys.argv[1:]
    exe = os.path.abspath(args[0])
    runs = int(args[1]) if len(args) > 1 and args[1].isdigit() else 5
    second = "--second" in args
    size = args[args.index("--size") + 1] if "--size" in args else "1024x768"
    w, h = (int(v) for v in size.split("x"))
    rows = []
    for _ in range(runs):
        server = e2e.XServer(w, h)
        server.width = w
        with tempfile.TemporaryDirectory(prefix="vellux-startup-") as tmp:
            config = os.path.join(tmp, "config")
            os.makedirs(config)
            if second:
                first_frame_ms(server, exe, config, tmp)
            rows.append(first_frame_ms(server, exe, config, tmp))
        server.close()
    frames = [r[0] for r in rows if r[0] is not None]
    print(f"{exe} on {size}, {'second' if second else 'first'} runs: {len(rows)}")
    print("| run | first frame ms | VmRSS MB | VmHWM MB |")
    print("|---|---|---|---|")
    for i, (ms, rss, hwm) in enumerate(rows):
        print(f"| {i + 1} | {'none' if ms is None else f'{ms:.0f}'} | {rss:.1f} | {hwm:.1f} |")
    if frames:
        print(f"| median | {statistics.median(frames):.0f} | {statistics.median(r[1] for r in rows):.1f} | "
              f"{statistics.median(r[2] for r in rows):.1f} |")
    return 0 if len(frames) == len(rows) else 1


if __name__ == "__main__":
    sys.exit(main())
