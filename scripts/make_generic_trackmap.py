#!/usr/bin/env python3
"""Writes tavrin/uix/gauge/generic_trackmap.png: the picture the track map gauge shows while it knows no
venue. A made-up circuit outline (a closed loop with a few corners and a tight bend) and a start/finish bar,
white on a transparent background so the gauge can tint it. Drawn by stamping anti-aliased discs along
the curve and written as 8-bit RGBA PNG with zlib alone.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_gauge_needles import write_png  # noqa: E402

SIZE = 256
STROKE = 7.0  # half width in pixels


def outline(t):
    """A closed loop for t in [0, 1): an oval bent by a few harmonics into corners and a tight bend."""
    a = 2 * math.pi * t
    r = 1.0 + 0.3 * math.sin(2 * a + 0.6) + 0.18 * math.sin(3 * a + 1.9) + 0.1 * math.sin(5 * a) + 0.05 * math.sin(7 * a + 1)
    x = r * math.cos(a) * 1.15
    y = r * math.sin(a) * 0.8
    return x, y


def main():
    points = [outline(i / 4000) for i in range(4000)]
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    margin = STROKE + 6
    scale = min((SIZE - 2 * margin) / (max(xs) - min(xs)), (SIZE - 2 * margin) / (max(ys) - min(ys)))
    ox = (SIZE - scale * (max(xs) - min(xs))) / 2 - scale * min(xs)
    oy = (SIZE - scale * (max(ys) - min(ys))) / 2 - scale * min(ys)
    pix = [(ox + scale * x, SIZE - (oy + scale * y)) for x, y in points]

    cover = [[0.0] * SIZE for _ in range(SIZE)]

    def stamp(cx, cy, radius):
        for py in range(max(0, int(cy - radius - 2)), min(SIZE, int(cy + radius + 3))):
            row = cover[py]
            for px in range(max(0, int(cx - radius - 2)), min(SIZE, int(cx + radius + 3))):
                d = math.hypot(px + 0.5 - cx, py + 0.5 - cy)
                c = min(1.0, max(0.0, radius + 0.5 - d))
                if c > row[px]:
                    row[px] = c

    for cx, cy in pix:
        stamp(cx, cy, STROKE)
    # The start/finish bar: across the track at the loop's first point.
    (x0, y0), (x1, y1) = pix[0], pix[8]
    dx, dy = x1 - x0, y1 - y0
    n = math.hypot(dx, dy)
    nx, ny = -dy / n, dx / n
    for k in range(-40, 41):
        f = k / 40 * (STROKE * 2.2)
        stamp(x0 + nx * f, y0 + ny * f, 3.5)

    rows = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            a = int(round(cover[py][px] * 255))
            row += [255, 255, 255, a]
        rows.append(row)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    write_png(os.path.join(root, "tavrin", "uix", "gauge", "generic_trackmap.png"), SIZE, SIZE, rows)


if __name__ == "__main__":
    main()
