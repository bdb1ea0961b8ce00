#!/usr/bin/env python3
"""The page's frame beside the native one, in the same run: vellux.html in headless Chromium on a
page of 1280 x 1024 (the demo starts in its largest mode, 1280 x 1024 x 32, so it runs fullscreen
unscaled), vsync off, its presents per second counted over a few seconds; then the native demo
frame on the headless host at the same mode (bench_demo, Fullscreen/32/1280x1024). Rounds
alternate; medians are printed, with the ratio of the page's frame time to the native one (the
target is at most 2).

The page's frame is the program's: one present (Module.vxFrames), the pass of its main loop that
finishes a frame. With vsync off the program presents far more often than the browser paints, and
the browser host writes the canvas only before each of the browser's turns (every few ms), so not
every present reaches the canvas. Beside the presents the script prints what the browser got: the
images written into the canvas per second (Module.vxPuts) and the browser's frames per second
(requestAnimationFrame) with how many of them had a new image to paint. It also prints where the
page's time went: writing the canvas (putImageData) and the browser's turns; the rest is the
program's own (drawing, the copies of a present, Asyncify).

The two frames are not the same work: the page's present also copies the frame into the window's
image, and the canvas is written and painted, the native headless host shows nothing.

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


# Counts the browser's frames (requestAnimationFrame) and those with a new image in the canvas
# since the one before, i.e. the frames in which the browser paints a new present.
COUNT_BROWSER_FRAMES = """(() => {
    const m = Module;
    m.vxRafs = 0; m.vxNewImages = 0;
    let last = m.vxPuts || 0;
    const tick = () => {
        m.vxRafs++;
        const p = m.vxPuts || 0;
        if (p !== last) { m.vxNewImages++; last = p; }
        requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    return 1;
})()"""
COUNTERS = ("[Module.vxFrames, Module.vxPuts || 0, Module.vxRafs, Module.vxNewImages, Module.vxShowMs || 0, "
            "Module.vxTurnMs || 0, performance.now()]")


def page_rates(server, seconds):
    """Per second: presents, canvas writes, browser frames, browser frames with a new image; and per
    present, microseconds in putImageData and in the browser's turns."""
    with tempfile.TemporaryDirectory(prefix="vellux-bench-web-") as tmp:
        b = cdp.Browser(os.path.join(tmp, "profile"), tmp, 1280, 1024)
        try:
            b.navigate(server.url("vellux.html"))
            b.wait_for("typeof Module === 'object' && Module.vxFrames > 0", 30, "the page showed no frame")
            b.eval(COUNT_BROWSER_FRAMES)
            b.pump(2.0)  # past the first second, when the frame rate is drawn too
            width = b.eval("document.getElementById('canvas').width")
            a = b.eval(COUNTERS)
            b.pump(seconds)
            z = b.eval(COUNTERS)
            if width != 1280:
                raise cdp.Failure(f"the canvas is {width} wide, not 1280")
            d = [z[i] - a[i] for i in range(len(a))]
            per_s = 1000.0 / d[6]
            presents = max(d[0], 1)
            return {"presents": d[0] * per_s, "puts": d[1] * per_s, "browser": d[2] * per_s,
                    "new_images": d[3] * per_s, "put_us": d[4] * 1000.0 / presents,
                    "turn_us": d[5] * 1000.0 / presents}
        finally:
            b.close()


def native_frame_us(bench_demo):
    out = subprocess.run([bench_demo, "--benchmark_filter=^Fullscreen/32/1280x1024(/|$)", "--benchmark_format=json"],
                         capture_output=True, text=True, check=True).stdout
    runs = json.loads(out)["benchmarks"]
    return runs[0]["frame_us"]


def main():
    web_dir, linux_dir = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 4.0
    bench_demo = os.path.join(linux_dir, "bench", "bench_demo")
    server = cdp.Server(os.path.join(web_dir, "app"))
    web, native, rates = [], [], []
    try:
        for r in range(rounds):
            page = page_rates(server, seconds)
            rates.append(page)
            web.append(1e6 / page["presents"])
            native.append(native_frame_us(bench_demo))
            print(f"round {r + 1}: page {page['presents']:.0f} presents/s ({web[-1]:.0f} us; putImageData "
                  f"{page['put_us']:.0f} us, browser's turns {page['turn_us']:.0f} us per present), "
                  f"canvas written {page['puts']:.0f}/s, browser frames {page['browser']:.0f}/s "
                  f"({page['new_images']:.0f}/s with a new image); native {native[-1]:.0f} us "
                  f"({1e6 / native[-1]:.0f} frames/s)", flush=True)
    finally:
        server.close()
    w, n = statistics.median(web), statistics.median(native)
    med = {k: statistics.median(x[k] for x in rates) for k in rates[0]}
    print(f"median: page frame {w:.0f} us ({1e6 / w:.0f} presents/s), native headless frame {n:.0f} us "
          f"({1e6 / n:.0f} frames/s), ratio {w / n:.2f}")
    print(f"median: the browser got {med['puts']:.0f} canvas images/s and painted {med['browser']:.0f} "
          f"frames/s, {med['new_images']:.0f}/s of them with a new image")
    return 0


if __name__ == "__main__":
    sys.exit(main())
