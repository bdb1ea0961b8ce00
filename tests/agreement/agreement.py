#!/usr/bin/env python3
"""Runs the scene program and compares its pictures between the builds.

  agreement.py render SCENES OUTDIR            the Linux build, on the stand-in's headless host
  agreement.py render --wine SCENES.exe OUTDIR the Windows build under Wine, each depth in a virtual
                                               X server of that depth (Wine lists the screen's own
                                               mode only), in its own Wine prefix
  agreement.py compare LINUXDIR WINDIR         pictures, cells and manifests of both

The comparison: the manifests (what was drawn, how the device came up, what GDI measures for each
font) and the glyph cells must be the same; every picture pixel-identical outside glyph cells; inside
them each build shows its own glyph shapes, but the colour most glyph pixels of a line have (the
font's colour) must be the same. The one known difference, Wine's (WINE_NO_DITHER), is reported as
EXPLAINED with the pixels it covers; anything else fails."""
import difflib
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from images import ImageError, compare as compare_pictures, difference_path, read_bmp  # noqa: E402
from xserver import XServer, XServerError  # noqa: E402

DEPTHS = (16, 32)


class Failure(Exception):
    pass


# ---- Rendering -----------------------------------------------------------------------------------

def render(args):
    wine = args[0] == "--wine"
    if wine:
        args = args[1:]
    program, out = os.path.abspath(args[0]), os.path.abspath(args[1])
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    for bpp in DEPTHS:
        if not wine:
            env = dict(os.environ, VX_HOST="headless", XDG_CONFIG_HOME=os.path.join(out, "config"))
            run = subprocess.run([program, str(bpp)], cwd=out, env=env, capture_output=True, text=True,
                                 timeout=120)
        else:
            prefix = os.environ.get("VX_AGREEMENT_WINEPREFIX") or os.path.join(
                os.path.dirname(os.path.dirname(os.path.dirname(program))), "wineprefix-agreement")
            xvfb = XServer(640, 480, 16 if bpp == 16 else 24)
            env = xvfb.env(WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
            try:
                subprocess.run(["wineserver", "-k"], env=env, capture_output=True)
                subprocess.run(["wineserver", "-w"], env=env, capture_output=True)
                if not os.path.exists(os.path.join(prefix, "system.reg")):
                    subprocess.run(["wineboot", "-i"], env=env, capture_output=True, timeout=300)
                    subprocess.run(["wineserver", "-w"], env=env, capture_output=True)
                run = subprocess.run(["wine", program, str(bpp)], cwd=out, env=env, capture_output=True,
                                     text=True, timeout=300)
            finally:
                subprocess.run(["wineserver", "-k"], env=env, capture_output=True)
                subprocess.run(["wineserver", "-w"], env=env, capture_output=True)
                xvfb.close()
        sys.stdout.write(run.stdout)
        sys.stderr.write(run.stderr)
        if run.returncode != 0:
            raise Failure(f"the scene program at {bpp} bits ended with status {run.returncode}")
        print(f"rendered {bpp}-bit scenes into {out}")


# ---- Comparing -----------------------------------------------------------------------------------

def read_lines(path):
    if not os.path.exists(path):
        raise Failure(f"{path} is missing")
    return open(path).read().splitlines()


def read_cells(path):
    cells = {}
    for line in read_lines(path):
        image, font, x, y, w, h = line.split()
        cells.setdefault(image, []).append((int(font), int(x), int(y), int(w), int(h)))
    return cells


def main_colour(rows, bg_rows, cells):
    """The colour most glyph pixels of these cells have: the font's colour where a glyph covers a pixel
    whole. Edge pixels (antialiased or not) are the glyph's interior and may differ."""
    colours = {}
    for _, x0, y0, w, h in cells:
        for y in range(y0, min(y0 + h, len(rows))):
            for x in range(x0, min(x0 + w, len(rows[y]))):
                if rows[y][x] != bg_rows[y][x]:
                    colours[rows[y][x]] = colours.get(rows[y][x], 0) + 1
    return max(colours, key=colours.get) if colours else None


# Differences of Wine's, reported with their reason and the count of pixels they covered; anything
# else fails the comparison.
WINE_NO_DITHER = ("Wine's Direct3D on a software GL (llvmpipe) does not dither: the engine turns "
                  "dithering on for 16-bit targets, the stand-in dithers with a 4x4 ordered threshold, "
                  "Wine's picture has none; the same frame with dithering off agrees pixel for pixel")


def within_one_step(a, b):
    # One step of a 5-6-5 pixel, as a 24-bit picture shows it.
    return abs(a[0] - b[0]) <= 8 and abs(a[1] - b[1]) <= 4 and abs(a[2] - b[2]) <= 8


def compare(args):
    linux, windows = args[0], args[1]
    problems, explained = [], []
    for bpp in DEPTHS:
        lm = read_lines(os.path.join(linux, f"manifest_{bpp}.txt"))
        wm = read_lines(os.path.join(windows, f"manifest_{bpp}.txt"))
        if lm != wm:
            for line in difflib.unified_diff(lm, wm, "linux", "windows", n=0, lineterm=""):
                if line.startswith(("---", "+++", "@@")):
                    continue
                problems.append(f"manifest_{bpp}: {line}")
        lc = read_cells(os.path.join(linux, f"cells_{bpp}.txt"))
        wc = read_cells(os.path.join(windows, f"cells_{bpp}.txt"))
        images = [line.split()[1] for line in lm if line.startswith("image ")]
        if not images:
            problems.append(f"manifest_{bpp} names no image")
        for image in images:
            lp, wp = os.path.join(linux, image), os.path.join(windows, image)
            if not os.path.exists(wp):
                problems.append(f"{image}: missing on windows")
                continue
            lw, lh, lrows = read_bmp(lp)
            ww, wh, wrows = read_bmp(wp)
            if (lw, lh) != (ww, wh):
                problems.append(f"{image}: {lw} x {lh} on linux, {ww} x {wh} on windows")
                continue
            lcells, wcells = lc.get(image, []), wc.get(image, [])
            inside = set()
            if lcells or wcells:
                # Glyph cells must be the same.
                fonts = sorted({c[0] for c in lcells} | {c[0] for c in wcells})
                bg = image.replace("text_", "textbg_")
                _, _, lbg = read_bmp(os.path.join(linux, bg))
                _, _, wbg = read_bmp(os.path.join(windows, bg))
                for font in fonts:
                    a = [c for c in lcells if c[0] == font]
                    b = [c for c in wcells if c[0] == font]
                    if a != b:
                        first = next(((p, q) for p, q in zip(a, b) if p != q), None)
                        text = (f"{image}: cells of font {font}: {len(a)} on linux, {len(b)} on windows, "
                                f"first difference {first}")
                        problems.append(text)
                    for _, x0, y0, w, h in a + b:
                        inside.update((x, y) for y in range(y0, y0 + h) for x in range(x0, x0 + w))
                    # One line per y: each line's glyphs in the same colour on both.
                    for y in sorted({c[2] for c in a}):
                        lcol = main_colour(lrows, lbg, [c for c in a if c[2] == y])
                        wcol = main_colour(wrows, wbg, [c for c in b if c[2] == y])
                        if bpp == 16 and lcol and wcol and lcol != wcol and within_one_step(lcol, wcol):
                            explained.append(f"{image}: font {font} line y={y}: glyphs {lcol} on linux, "
                                             f"{wcol} on windows [{WINE_NO_DITHER}]")
                        elif lcol is None or lcol != wcol:
                            problems.append(f"{image}: font {font} line y={y}: glyphs {lcol} on linux, "
                                            f"{wcol} on windows")
            def allow(x, y, lp, wp):
                if (x, y) in inside:
                    return "glyph shapes"
                if bpp == 16 and image.startswith("sprites_") and not image.startswith("sprites_nodither") \
                        and within_one_step(lp, wp):
                    return "dither"
                return None

            # A difference image beside the Windows build's picture when they differ.
            result = compare_pictures((lw, lh, lrows), (ww, wh, wrows), allow, difference_path(windows, image))
            dithered = result.allowed.get("dither", 0)
            shapes = result.allowed.get("glyph shapes", 0)
            if dithered:
                explained.append(f"{image}: {dithered} pixels within one 5-6-5 step [{WINE_NO_DITHER}]")
            if not result:
                problems.append(f"{image}: {result.describe(('linux', 'windows'))}")
            else:
                print(f"{image}: agrees" + (f" outside {len(inside)} glyph-cell pixels, of which {shapes} differ"
                                            if inside else "")
                      + (" but for the dither" if dithered else ""))
    for e in explained:
        print("EXPLAINED", e)
    for p in problems:
        print("DIFFERENCE", p)
    if problems:
        raise Failure(f"{len(problems)} unexplained differences")
    print("all pictures agree, but for the explained differences above")


def main():
    try:
        if sys.argv[1] == "render":
            render(sys.argv[2:])
        elif sys.argv[1] == "compare":
            compare(sys.argv[2:])
        else:
            raise Failure("unknown command")
    except (Failure, ImageError, XServerError) as e:
        print("FAIL", e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
