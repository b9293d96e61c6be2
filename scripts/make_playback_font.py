#!/usr/bin/python3
"""Writes tavrin/resources/fonts/fast_forward_3x.ttf: the playback bar's 3x button glyph, a fast-forward mark
with a small "3x" beside it, at the icon font's code point of "fast-forward" so the button shows it by the
same name as its other icons. The glyph uses the icon font's metrics (512 units, ascent 448, descent 64) so
it sits in a button like the others.

Needs python3-fonttools (Debian). Run from the checkout after scripts/bootstrap:
    /usr/bin/python3 scripts/make_playback_font.py build/fonts/materialdesignicons-names.scss
The font is checked in; the build only copies it.
"""
import re
import sys
from pathlib import Path

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

UPM, ASCENT, DESCENT = 512, 448, -64
FAMILY = "Velquist Playback"
STYLE = "Regular"


def code_point(names_file):
    text = Path(names_file).read_text(encoding="utf-8")
    m = re.search(r'"fast-forward":\s*([0-9A-Fa-f]{4,6})', text)
    if not m:
        sys.exit(f"no fast-forward in {names_file}")
    return int(m.group(1), 16)


def clockwise(points):
    # TrueType fills outer contours drawn clockwise (y up): negative signed area.
    area = sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]))
    return points if area < 0 else list(reversed(points))


def rect(x0, y0, x1, y1):
    return [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]


def bar(p0, p1, half_width):
    # A straight stroke from p0 to p1 as a quadrilateral.
    dx, dy = p1[0] - p0[0], p1[1] - p0[1]
    length = (dx * dx + dy * dy) ** 0.5
    nx, ny = -dy / length * half_width, dx / length * half_width
    return [(round(p0[0] + nx), round(p0[1] + ny)), (round(p1[0] + nx), round(p1[1] + ny)),
            (round(p1[0] - nx), round(p1[1] - ny)), (round(p0[0] - nx), round(p0[1] - ny))]


def shapes():
    # Two arrow heads pointing right, raised to leave the lower right corner to the mark.
    yield [(36, 404), (206, 276), (36, 148)]
    yield [(206, 404), (376, 276), (206, 148)]
    # "3": three bars joined on the right.
    s = 28
    yield rect(272, 104 - s, 364, 104)   # top
    yield rect(312, 32 - s // 2, 364, 32 + s // 2)  # middle, short: a 3, not a mirrored E
    yield rect(272, -40, 364, -40 + s)   # bottom
    yield rect(364 - s, -40, 364, 104)   # right stem
    # "x": two crossing strokes.
    yield bar((392, 84), (484, -34), 14)
    yield bar((392, -34), (484, 84), 14)


def glyph(contours):
    pen = TTGlyphPen(None)
    for points in contours:
        points = clockwise(points)
        pen.moveTo(points[0])
        for p in points[1:]:
            pen.lineTo(p)
        pen.closePath()
    return pen.glyph()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    cp = code_point(sys.argv[1])
    out = Path(__file__).resolve().parent.parent / "tavrin/resources/fonts/fast_forward_3x.ttf"
    fb = FontBuilder(UPM, isTTF=True)
    order = [".notdef", "space", "fast-forward-3x"]
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x20: "space", cp: "fast-forward-3x"})
    fb.setupGlyf({".notdef": glyph([]), "space": glyph([]), "fast-forward-3x": glyph(list(shapes()))})
    fb.setupHorizontalMetrics({name: (UPM, 0) for name in order})
    fb.setupHorizontalHeader(ascent=ASCENT, descent=DESCENT)
    fb.setupNameTable({"familyName": FAMILY, "styleName": STYLE})
    fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=DESCENT, sTypoLineGap=0, usWinAscent=ASCENT,
                usWinDescent=-DESCENT)
    fb.setupPost()
    fb.font["head"].created = fb.font["head"].modified = 0x7C25B080  # fixed, so reruns give the same bytes
    out.parent.mkdir(parents=True, exist_ok=True)
    fb.save(str(out))
    print(f"wrote {out} (U+{cp:X})")


if __name__ == "__main__":
    main()
