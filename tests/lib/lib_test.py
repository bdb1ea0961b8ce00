#!/usr/bin/env python3
"""Checks the Python tests' shared pieces: the BMP reader against the writer and against hand-made
files (padding, top-down rows, 32 bits), the comparison's difference image, and the X server in
both its forms (exit status of the command form, a window manager that never comes up)."""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import images  # noqa: E402
import xserver  # noqa: E402


def picture(width, height, f):
    return width, height, [[f(x, y) for x in range(width)] for y in range(height)]


class Bmp(unittest.TestCase):
    def test_round_trip_with_row_padding(self):
        # 5 pixels of 3 bytes: each row padded by one byte.
        pic = picture(5, 3, lambda x, y: (x * 40, y * 80, 255 - x))
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "a.bmp")
            images.write_bmp(path, pic)
            self.assertEqual(os.path.getsize(path), 54 + 3 * 16)
            self.assertEqual(images.read_bmp(path), pic)

    def test_top_down_and_32_bits(self):
        # Two rows of two pixels, BGRX, stored top-down (negative height).
        body = bytes([1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0])
        data = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54) + struct.pack(
            "<IiiHHIIiiII", 40, 2, -2, 1, 32, 0, len(body), 0, 0, 0, 0) + body
        self.assertEqual(images.parse_bmp(data), (2, 2, [[(3, 2, 1), (6, 5, 4)], [(9, 8, 7), (12, 11, 10)]]))

    def test_rejects_what_it_cannot_read(self):
        with self.assertRaises(images.ImageError):
            images.parse_bmp(b"PNG" + bytes(60))
        header = struct.pack("<2sIHHI", b"BM", 60, 0, 0, 54)
        with self.assertRaises(images.ImageError):  # 8 bits per pixel
            images.parse_bmp(header + struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 8, 0, 0, 0, 0, 0, 0) + bytes(6))
        with self.assertRaises(images.ImageError):  # rows missing
            images.parse_bmp(header + struct.pack("<IiiHHIIiiII", 40, 4, 4, 1, 24, 0, 0, 0, 0, 0, 0))


class Compare(unittest.TestCase):
    def test_difference_image_marks_only_what_differs(self):
        a = picture(4, 2, lambda x, y: (200, 200, 200))
        b = picture(4, 2, lambda x, y: (0, 0, 0) if (x, y) == (1, 0) else (9, 9, 9) if (x, y) == (3, 1)
                    else (200, 200, 200))
        allow = lambda x, y, p, q: "known" if q == (9, 9, 9) else None  # noqa: E731
        with tempfile.TemporaryDirectory() as tmp:
            path = images.difference_path(tmp, "shot.bmp")
            self.assertEqual(os.path.basename(path), "shot.diff.bmp")
            result = images.compare(a, b, allow, path)
            self.assertFalse(result)
            self.assertEqual(result.diffs, [(1, 0, (200, 200, 200), (0, 0, 0))])
            self.assertEqual(result.allowed, {"known": 1})
            self.assertIn("shot.diff.bmp", result.describe())
            _, _, rows = images.read_bmp(path)
            self.assertEqual(rows[0][1], images.DIFFERENT)
            self.assertEqual(rows[1][3], images.ALLOWED)
            self.assertEqual(rows[0][0], (50, 50, 50))

    def test_no_image_when_only_allowed_differences(self):
        a = picture(2, 2, lambda x, y: (0, 0, 0))
        b = picture(2, 2, lambda x, y: (1, 1, 1))
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "d.bmp")
            result = images.compare(a, b, lambda *_: "any", path)
            self.assertTrue(result)
            self.assertFalse(os.path.exists(path))
        with self.assertRaises(images.ImageError):
            images.compare(a, picture(3, 2, lambda x, y: (0, 0, 0)))


class XServer(unittest.TestCase):
    def test_server_serves_clients(self):
        with xserver.XServer(320, 200, 16) as server:
            self.assertTrue(server.display.startswith(":"))
            out = subprocess.run(["xdotool", "getdisplaygeometry"], env=server.env(), capture_output=True,
                                 text=True, timeout=10)
            self.assertEqual(out.stdout.split(), ["320", "200"])
            self.assertFalse(xserver._wm_running(server.display))
        self.assertIsNotNone(server.proc.poll())

    def test_command_form_passes_display_and_status(self):
        run = subprocess.run([sys.executable, os.path.join(HERE, "xserver.py"), "--screen", "640x480x24", "--",
                              "sh", "-c", 'test -n "$DISPLAY" && exit 7'])
        self.assertEqual(run.returncode, 7)

    def test_window_manager_that_does_not_announce_itself(self):
        with self.assertRaises(xserver.XServerError):
            xserver.XServer(320, 200, wm=["sleep", "30"], wm_timeout=0.5)


if __name__ == "__main__":
    unittest.main()
