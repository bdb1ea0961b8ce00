"""Pictures for the Python tests: the one BMP reader and writer, and the one comparison of two
pictures, which leaves a difference image beside them when they differ.

A picture is (width, height, rows): rows top to bottom, each a list of (r, g, b) tuples."""
import os
import struct


class ImageError(Exception):
    pass


def parse_bmp(data, name="BMP"):
    """A 24- or 32-bit uncompressed BMP (what the demo's F11 and the scene programs write)."""
    if data[:2] != b"BM" or len(data) < 54:
        raise ImageError(f"{name}: not a BMP file")
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    bits, = struct.unpack_from("<H", data, 28)
    compression, = struct.unpack_from("<I", data, 30)
    if bits not in (24, 32) or compression not in (0, 3):
        raise ImageError(f"{name}: {bits} bits per pixel (compression {compression}), not 24 or 32")
    step = bits // 8
    stride = (width * step + 3) & ~3
    rows_total = abs(height)
    if offset + stride * rows_total > len(data):
        raise ImageError(f"{name}: {len(data)} bytes, too short for {width} x {rows_total}")
    rows = []
    for y in range(rows_total):
        src = (rows_total - 1 - y) if height > 0 else y  # bottom-up when the height is positive
        row = data[offset + src * stride: offset + src * stride + width * step]
        rows.append([(row[step * x + 2], row[step * x + 1], row[step * x]) for x in range(width)])
    return width, rows_total, rows


def read_bmp(path):
    with open(path, "rb") as f:
        return parse_bmp(f.read(), path)


def write_bmp(path, picture):
    """A bottom-up 24-bit BMP."""
    width, height, rows = picture
    stride = (width * 3 + 3) & ~3
    pad = b"\0" * (stride - width * 3)
    body = bytearray()
    for row in reversed(rows):
        for r, g, b in row:
            body += bytes((b, g, r))
        body += pad
    header = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + bytes(body))


# What the difference image shows for each pixel.
DIFFERENT = (255, 0, 0)
ALLOWED = (0, 96, 255)


class Comparison:
    def __init__(self):
        self.diffs = []      # (x, y, colour in a, colour in b), not allowed
        self.allowed = {}    # reason -> count of pixels that differ but are allowed to
        self.image = None    # the difference image's path, when one was written

    def __bool__(self):
        return not self.diffs

    def describe(self, names=("a", "b"), limit=6):
        if not self.diffs:
            return "no differences"
        xs = [d[0] for d in self.diffs]
        ys = [d[1] for d in self.diffs]
        samples = "; ".join(f"({x}, {y}) {names[0]} {p} {names[1]} {q}" for x, y, p, q in self.diffs[:limit])
        text = f"{len(self.diffs)} pixels in ({min(xs)}, {min(ys)}) .. ({max(xs)}, {max(ys)}): {samples}"
        return text + (f" (difference image {self.image})" if self.image else "")


def compare(a, b, allow=None, diff_path=None):
    """Compares two pictures of one size pixel by pixel. allow(x, y, pa, pb) may name a reason for
    which a differing pixel is accepted (or return None). When a pixel differs without a reason and
    diff_path is given, the difference image is written there: the first picture dimmed, the pixels
    that differ in red, the accepted ones in blue."""
    aw, ah, arows = a
    bw, bh, brows = b
    if (aw, ah) != (bw, bh):
        raise ImageError(f"pictures of different sizes: {aw} x {ah} and {bw} x {bh}")
    result = Comparison()
    marks = {}
    for y in range(ah):
        ra, rb = arows[y], brows[y]
        if ra == rb:
            continue
        for x in range(aw):
            pa, pb = ra[x], rb[x]
            if pa == pb:
                continue
            reason = allow(x, y, pa, pb) if allow else None
            if reason:
                result.allowed[reason] = result.allowed.get(reason, 0) + 1
                marks[(x, y)] = ALLOWED
            else:
                result.diffs.append((x, y, pa, pb))
                marks[(x, y)] = DIFFERENT
    if result.diffs and diff_path:
        rows = [[marks.get((x, y)) or tuple(c // 4 for c in arows[y][x]) for x in range(aw)] for y in range(ah)]
        os.makedirs(os.path.dirname(os.path.abspath(diff_path)), exist_ok=True)
        write_bmp(diff_path, (aw, ah, rows))
        result.image = diff_path
    return result


def difference_path(directory, name):
    """Where the difference image of a picture called name goes: beside it, name.diff.bmp."""
    base = name[:-4] if name.lower().endswith(".bmp") else name
    return os.path.join(directory, base + ".diff.bmp")
