#!/usr/bin/env python3
"""Draws the program's icon: two white squares, overlapping at a corner, on black (the demo's own
picture). One description of the shapes gives the scalable SVG, the PNGs of the usual hicolor sizes
and the Windows .ico, so that none of them can disagree with another.

Usage: icon.py OUTDIR      writes vellux.svg, vellux-<N>.png for each size and vellux.ico"""
import os
import struct
import sys
import zlib

# On a grid of 16 units: the squares are 7 units wide; at 16, 32, 48 ... pixels their edges fall on
# pixel edges, so the small icons are crisp.
GRID = 16
SQUARES = ((2, 2, 7), (7, 7, 7))  # x, y, edge
PNG_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
ICO_SIZES = (16, 24, 32, 48, 256)


def svg():
    rects = "\n".join(f'  <rect x="{x}" y="{y}" width="{e}" height="{e}" fill="#fff"/>' for x, y, e in SQUARES)
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 {GRID} {GRID}">\n'
            f'  <rect width="{GRID}" height="{GRID}" fill="#000"/>\n{rects}\n</svg>\n')


def overlap(a0, a1, b0, b1):
    return max(0.0, min(a1, b1) - max(a0, b0))


def pixels(size):
    """Grey levels, row by row: each pixel's share covered by the union of the squares."""
    scale = size / GRID
    boxes = [(x * scale, y * scale, (x + e) * scale, (y + e) * scale) for x, y, e in SQUARES]
    (ax0, ay0, ax1, ay1), (bx0, by0, bx1, by1) = boxes
    both = (max(ax0, bx0), max(ay0, by0), min(ax1, bx1), min(ay1, by1))
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            def area(box):
                x0, y0, x1, y1 = box
                if x1 <= x0 or y1 <= y0:
                    return 0.0
                return overlap(px, px + 1, x0, x1) * overlap(py, py + 1, y0, y1)
            cover = area(boxes[0]) + area(boxes[1]) - area(both)
            row.append(round(255 * min(1.0, cover)))
        rows.append(row)
    return rows


def png(size):
    rows = pixels(size)
    raw = b"".join(b"\0" + bytes(v for g in row for v in (g, g, g)) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def dib(size):
    """An icon image as Windows keeps it: a 32-bit bottom-up DIB of twice the height (colour, then
    the AND mask, here all opaque)."""
    rows = pixels(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes(v for g in row for v in (g, g, g, 255)) for row in reversed(rows))
    mask = bytes(((size + 31) // 32) * 4 * size)
    return header + colour + mask


def ico():
    # Windows XP reads only DIB icons; 256 pixels is PNG, as Windows Vista and later expect it.
    images = [png(s) if s == 256 else dib(s) for s in ICO_SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip(ICO_SIZES, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def main(out):
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "vellux.svg"), "w") as f:
        f.write(svg())
    for s in PNG_SIZES:
        with open(os.path.join(out, f"vellux-{s}.png"), "wb") as f:
            f.write(png(s))
    with open(os.path.join(out, "vellux.ico"), "wb") as f:
        f.write(ico())


if __name__ == "__main__":
    main(sys.argv[1])
