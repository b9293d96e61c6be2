#!/usr/bin/env python3
"""Writes the preview pictures of the two alert actions into resource/images/alerts/.

color_alertaction_preview.jpg: a digital read-out whose value shows in the alert colour.
popup_alertaction_preview.jpg: a gauge page with the alert bar's red banner and its warning triangle.
The pictures are drawn here pixel by pixel (with 4x4 supersampling) and encoded by the ffmpeg tool.
"""
import os
import subprocess
import tempfile

W, H = 200, 140
SS = 4
BG = (21, 21, 21)
PANEL = (48, 52, 56)
RED = (230, 20, 20)
WHITE = (240, 240, 240)


def inside_rect(x, y, x0, y0, x1, y1):
    return x0 <= x < x1 and y0 <= y < y1


def inside_triangle(x, y, a, b, c):
    def side(p, q):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])
    s1, s2, s3 = side(a, b), side(b, c), side(c, a)
    return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)


# Seven-segment digits: segments a..g as rectangles in a 10 x 18 cell.
SEGMENTS = {
    "a": (1, 0, 9, 2), "b": (8, 1, 10, 9), "c": (8, 9, 10, 17), "d": (1, 16, 9, 18),
    "e": (0, 9, 2, 17), "f": (0, 1, 2, 9), "g": (1, 8, 9, 10),
}
DIGITS = {"1": "bc", "2": "abged", "3": "abgcd", "4": "fgbc", "5": "afgcd", "6": "afgedc", "7": "abc",
          "8": "abcdefg", "9": "abcdfg", "0": "abcdef"}


def digit_at(x, y, text, left, top, scale):
    for i, ch in enumerate(text):
        cx = (x - left - i * 13 * scale) / scale
        cy = (y - top) / scale
        for seg in DIGITS[ch]:
            if inside_rect(cx, cy, *SEGMENTS[seg]):
                return True
    return False


def color_preview(x, y):
    if inside_rect(x, y, 20, 20, 180, 120):
        if digit_at(x, y, "8500", 40, 40, 2.4):
            return RED
        if inside_rect(x, y, 20, 108, 180, 120):
            return (70, 74, 78)
        return PANEL
    return BG


def popup_preview(x, y):
    if inside_rect(x, y, 0, 0, W, 44):
        if inside_triangle(x, y, (22, 8), (8, 36), (36, 36)):
            if inside_rect(x, y, 20.5, 16, 23.5, 28) or inside_rect(x, y, 20.5, 30, 23.5, 33):
                return RED
            return WHITE
        if inside_rect(x, y, 50, 16, 170, 22) or inside_rect(x, y, 50, 26, 130, 30):
            return WHITE
        return RED
    if inside_rect(x, y, 15, 58, 95, 128) or inside_rect(x, y, 105, 58, 185, 128):
        return PANEL
    return BG


def render(shade):
    rows = bytearray()
    for py in range(H):
        for px in range(W):
            acc = [0, 0, 0]
            for sy in range(SS):
                for sx in range(SS):
                    c = shade(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS)
                    for k in range(3):
                        acc[k] += c[k]
            rows.extend(int(a / (SS * SS) + 0.5) for a in acc)
    return bytes(rows)


def write_jpeg(path, pixels):
    with tempfile.NamedTemporaryFile(suffix=".ppm", delete=False) as ppm:
        ppm.write(b"P6\n%d %d\n255\n" % (W, H))
        ppm.write(pixels)
    try:
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", ppm.name, "-q:v", "2", path], check=True)
    finally:
        os.unlink(ppm.name)


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resource", "images", "alerts")
    os.makedirs(out, exist_ok=True)
    write_jpeg(os.path.join(out, "color_alertaction_preview.jpg"), render(color_preview))
    write_jpeg(os.path.join(out, "popup_alertaction_preview.jpg"), render(popup_preview))


if __name__ == "__main__":
    main()
