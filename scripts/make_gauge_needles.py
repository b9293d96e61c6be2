#!/usr/bin/env python3
"""Writes the default needle pictures of the analog and linear gauges into src/uix/texture/, beside the
gauge pictures code that reads them.

analog_default_needle.png: an upright needle on a transparent background, its foot at the bottom edge;
the pivot (a round hub) sits a tenth of the height above the foot, where the gauge turns it.
linear_default_needle.png: a small marker pointing down at the bar; its foot is the bottom edge.
Both are white with a soft grey rim, so the gauges' tint colours them. Drawn here pixel by pixel with
4x4 supersampling and written as 8-bit RGBA PNG with zlib alone.
"""
import math
import os
import struct
import zlib

SS = 4


def write_png(path, w, h, rgba_rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rgba_rows)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def render(w, h, shade):
    """shade(x, y) -> (grey, alpha) for a point in picture coordinates (y down), or None."""
    rows = []
    for py in range(h):
        row = []
        for px in range(w):
            grey_sum = alpha_sum = 0.0
            for sy in range(SS):
                for sx in range(SS):
                    s = shade(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS)
                    if s:
                        grey_sum += s[0] * s[1]
                        alpha_sum += s[1]
            a = alpha_sum / (SS * SS)
            g = grey_sum / alpha_sum if alpha_sum else 0
            row += [int(round(g)), int(round(g)), int(round(g)), int(round(a * 255))]
        rows.append(row)
    return rows


def analog_needle(w=64, h=330):
    hub_y = h - 0.097 * h  # the pivot: 0.05 of the dial above the foot of a needle 0.514 of it high
    hub_r = 0.42 * w
    tip_y = 2.0
    base_half = 0.16 * w
    cx = w / 2

    def shade(x, y):
        d = math.hypot(x - cx, y - hub_y)
        if d <= hub_r:
            return (200 if d > hub_r - 3 else 255, 1.0)
        if tip_y <= y <= hub_y:
            half = base_half * (y - tip_y) / (hub_y - tip_y) + 0.6
            if abs(x - cx) <= half:
                return (215 if abs(x - cx) > half - 1.2 else 255, 1.0)
        # a short counterweight below the hub
        if hub_y <= y <= h - 1 and abs(x - cx) <= base_half * 0.8:
            return (230, 1.0)
        return None

    return w, h, render(w, h, shade)


def linear_needle(w=56, h=50):
    cx = w / 2

    def shade(x, y):
        # a triangle pointing down, its tip at the bottom edge
        half = (w / 2 - 1) * (h - y) / h
        if 1 <= y <= h and abs(x - cx) <= half:
            return (210 if abs(x - cx) > half - 1.5 or y < 2.5 else 255, 1.0)
        return None

    return w, h, render(w, h, shade)


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "uix", "texture")
    for name, make in (("analog_default_needle.png", analog_needle), ("linear_default_needle.png", linear_needle)):
        w, h, rows = make()
        write_png(os.path.join(out, name), w, h, rows)


if __name__ == "__main__":
    main()
