#!/usr/bin/env python3
"""The page's frame beside the native one, in the same run: vellux.html in headless Chromium on a
page of 1024 x 768 (so the demo runs fullscreen at 1024 x 768 x 32, unscaled), vsync off, its
presents per second counted over a few seconds; then the native demo frame on the headless host
at the same mode (bench_demo, BM_DemoFrame/32). Rounds alternate; medians are printed, with the
ratio of the page's frame time to the native one (the target is at most 2).

The two are not the same work: the page also shows every frame (the copy into the canvas's
image, putImageData, the browser's turn), the native headless host shows nothing.

Usage: bench/web.py WEB_BUILD_DIR LINUX_BUILD_DIR [rounds] [seconds]"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
import cdp  # noqa: E402


def page_fps(server, seconds):
    with tempfile.TemporaryDirectory(prefix="vellux-bench-web-") as tmp:
        b = cdp.Browser(os.path.join(tmp, "profile"), tmp, 1024, 768)
        try:
            b.navigate(server.url("vellux.html"))
            b.wait_for("typeof Module === 'object' && Module.vxFrames > 0", 30, "the page showed no frame")
            b.pump(2.0)  # past the first second, when the frame rate is drawn too
            width = b.eval("document.getElementById('canvas').width")
            f0, t0 = b.eval("[Module.vxFrames, performance.now()]")
            b.pump(seconds)
            f1, t1 = b.eval("[Module.vxFrames, performance.now()]")
            if width != 1024:
                raise cdp.Failure(f"the canvas is {width} wide, not 1024")
            return (f1 - f0) * 1000.0 / (t1 - t0)
        finally:
            b.close()


def native_frame_us(bench_demo):
    out = subprocess.run([bench_demo, "--benchmark_filter=BM_DemoFrame/32$", "--benchmark_format=json",
                          "--benchmark_min_time=2"], capture_output=True, text=True, check=True).stdout
    runs = json.loads(out)["benchmarks"]
    return runs[0]["frame_us"]


def main():
    web_dir, linux_dir = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 4.0
    bench_demo = os.path.join(linux_dir, "bench", "bench_demo")
    server = cdp.Server(os.path.join(web_dir, "app"))
    web, native = [], []
    try:
        for r in range(rounds):
            fps = page_fps(server, seconds)
            web.append(1e6 / fps)
            native.append(native_frame_us(bench_demo))
            print(f"round {r + 1}: page {fps:.0f} frames/s ({web[-1]:.0f} us), native {native[-1]:.0f} us "
                  f"({1e6 / native[-1]:.0f} frames/s)", flush=True)
    finally:
        server.close()
    w, n = statistics.median(web), statistics.median(native)
    print(f"median: page frame {w:.0f} us ({1e6 / w:.0f} frames/s), native headless frame {n:.0f} us "
          f"({1e6 / n:.0f} frames/s), ratio {w / n:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
