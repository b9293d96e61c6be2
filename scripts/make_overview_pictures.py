#!/usr/bin/env python3
"""Writes the pictures of the overview gauge (tavrin/uix/gauge/overview/) and the bitmap gauge's blank
circle (tavrin/resources/images/circle.png).

Every picture is drawn here from simple shapes with 4x4 supersampling and written as 8-bit RGBA PNG with
zlib alone. The overview pictures are white (or black where stated) on a transparent background so the
gauge tints them: tire.png is a tyre's outline whose transparent inside shows the zone colours beneath it.
"""
import math
import os
import struct
import zlib

SS = 4
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def write_png(path, w, h, rgba_rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rgba_rows)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def render(w, h, coverage, color=(255, 255, 255)):
    """coverage(x, y) -> 0..1 at a point in [0, w] x [0, h]; sampled SS x SS per pixel."""
    rows = []
    for py in range(h):
        row = []
        for px in range(w):
            acc = 0.0
            for sy in range(SS):
                for sx in range(SS):
                    acc += coverage(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS)
            a = int(round(255 * min(1.0, acc / (SS * SS))))
            row += [color[0], color[1], color[2], a]
        rows.append(row)
    return rows


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


def polygon(points):
    def inside(x, y):
        n = len(points)
        hit = False
        j = n - 1
        for i in range(n):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


def save(name, w, h, shape, folder="tavrin/uix/gauge/overview", color=(255, 255, 255)):
    write_png(os.path.join(ROOT, folder, name), w, h, render(w, h, lambda x, y: 1.0 if shape(x, y) else 0.0, color))


def main():
    # The blank picture of a new bitmap gauge: a white disc.
    save("circle.png", 256, 256, ellipse(128, 128, 120, 120), folder="tavrin/resources/images")

    # A tyre seen from above: an outline with tread blocks on its sides; the inside stays transparent.
    outer = rounded_rect(4, 4, 92, 188, 18)
    inner = rounded_rect(14, 14, 82, 178, 10)
    treads = union(*[rounded_rect(0, 20 + 24 * i, 6, 32 + 24 * i, 2) for i in range(7)],
                   *[rounded_rect(90, 20 + 24 * i, 96, 32 + 24 * i, 2) for i in range(7)])
    save("tire.png", 96, 192, union(minus(outer, inner), treads))

    # The car's shadow: a body with a narrow nose at the top.
    body = union(rounded_rect(60, 40, 196, 470, 40), polygon([(84, 40), (172, 40), (150, 6), (106, 6)]),
                 rounded_rect(20, 70, 236, 130, 16), rounded_rect(20, 380, 236, 450, 16))
    save("car_shadow.png", 256, 480, body)

    # A V engine: two banks of cylinders over a crankcase.
    banks = union(*[ellipse(60, 40 + 40 * i, 26, 16) for i in range(4)], *[ellipse(196, 40 + 40 * i, 26, 16) for i in range(4)])
    case = rounded_rect(70, 20, 186, 200, 24)
    save("v_engine.png", 256, 224, union(banks, case))

    # The gearbox: a tapered case with the shaft running through it.
    save("front_rear_transmission.png", 160, 160,
         union(polygon([(40, 10), (120, 10), (140, 150), (20, 150)]), rounded_rect(72, 0, 88, 160, 6)))

    # The differential: a round housing with the two drive shafts.
    save("front_rear_differential.png", 256, 160,
         union(ellipse(128, 80, 56, 56), rounded_rect(0, 70, 256, 90, 8), rounded_rect(118, 0, 138, 40, 6)))

    # The fuel cell: a wide tank with its filler neck.
    save("fuel_cell.png", 320, 96, union(rounded_rect(8, 16, 312, 92, 18), rounded_rect(250, 0, 290, 24, 6)))

    # A heart.
    def heart(x, y):
        u = (x - 64) / 52.0
        v = (52 - y) / 52.0
        return (u * u + v * v - 1) ** 3 - u * u * v ** 3 <= 0
    save("heart.png", 128, 128, heart)

    # The driver's helmet from above: a round shell with the visor at the front.
    save("helmet.png", 160, 192, minus(ellipse(80, 100, 72, 88), rounded_rect(36, 18, 124, 44, 10)))


if __name__ == "__main__":
    main()
