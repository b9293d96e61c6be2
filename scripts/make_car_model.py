#!/usr/bin/env python3
"""Writes resource/models/car.obj: the low-poly car of the IMU view.

The car is about one unit long, faces -z (its front is at z = -0.5), stands on y = -0.12 and is centred on
x = 0. Body and cabin are lofted through cross-sections; the wheels are twelve-sided cylinders. Every face is
wound so that its normal points out of its part, as the view lights faces by their plane's normal.
"""
import math
import os

GROUND = -0.12


def section(hw, bottom, top, taper=0.0):
    """An eight-sided cross-section (x, y), counter-clockwise seen from the front; taper narrows the top."""
    c = 0.25 * (top - bottom)
    tw = hw - taper
    return [(-hw, bottom + c), (-hw + c, bottom), (hw - c, bottom), (hw, bottom + c),
            (tw, top - c), (tw - c, top), (-tw + c, top), (-tw, top - c)]


def loft(stations, taper=0.0):
    """Quads between consecutive sections plus the two end caps; stations: (z, half width, bottom, top)."""
    rings = [[(x, y + GROUND, z) for (x, y) in section(hw, b, t, taper)] for (z, hw, b, t) in stations]
    faces = []
    n = len(rings[0])
    for a, b in zip(rings, rings[1:]):
        for i in range(n):
            j = (i + 1) % n
            faces.append([a[i], a[j], b[j], b[i]])
    faces.append(list(rings[0]))
    faces.append(list(rings[-1]))
    return faces


def wheel(cx, cy, cz, radius, width, sides=12):
    faces = []
    x0, x1 = cx - width / 2, cx + width / 2
    rim = [(cy + GROUND + radius * math.cos(2 * math.pi * k / sides), cz + radius * math.sin(2 * math.pi * k / sides))
           for k in range(sides)]
    for k in range(sides):
        (y0, z0), (y1, z1) = rim[k], rim[(k + 1) % sides]
        faces.append([(x0, y0, z0), (x0, y1, z1), (x1, y1, z1), (x1, y0, z0)])
    faces.append([(x0, y, z) for (y, z) in rim])
    faces.append([(x1, y, z) for (y, z) in rim])
    return faces


def orient(faces):
    """Winds every face so its normal points away from the centre of its part."""
    pts = [p for f in faces for p in f]
    centre = [sum(p[i] for p in pts) / len(pts) for i in range(3)]
    out = []
    for f in faces:
        a, b, c = f[0], f[1], f[2]
        u = [b[i] - a[i] for i in range(3)]
        v = [c[i] - a[i] for i in range(3)]
        n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
        mid = [sum(p[i] for p in f) / len(f) for i in range(3)]
        d = [mid[i] - centre[i] for i in range(3)]
        out.append(f if sum(n[i] * d[i] for i in range(3)) >= 0 else list(reversed(f)))
    return out


def main():
    body = loft([
        (-0.50, 0.190, 0.035, 0.100),
        (-0.46, 0.212, 0.025, 0.130),
        (-0.30, 0.225, 0.020, 0.155),
        (-0.10, 0.225, 0.020, 0.170),
        (0.25, 0.225, 0.020, 0.180),
        (0.44, 0.215, 0.030, 0.172),
        (0.50, 0.200, 0.045, 0.150),
    ])
    cabin = loft([
        (-0.10, 0.195, 0.165, 0.172),
        (0.03, 0.180, 0.165, 0.270),
        (0.19, 0.178, 0.165, 0.276),
        (0.34, 0.190, 0.165, 0.178),
    ], taper=0.03)
    spoiler = loft([
        (0.40, 0.205, 0.190, 0.200),
        (0.47, 0.205, 0.195, 0.215),
    ])
    wheels = []
    for x in (-0.215, 0.215):
        for z in (-0.31, 0.30):
            wheels.append(orient(wheel(x, 0.075, z, 0.075, 0.06)))

    parts = [("body", orient(body)), ("cabin", orient(cabin)), ("spoiler", orient(spoiler))]
    parts += [("wheel_%d" % i, w) for i, w in enumerate(wheels)]

    here = os.path.dirname(os.path.abspath(__file__))
    path = os.path.join(here, "..", "resource", "models", "car.obj")
    lines = ["# Velquist IMU view car, written by scripts/make_car_model.py", "# about 1 unit long, front towards -z"]
    index = {}
    vertices = []
    for _, faces in parts:
        for f in faces:
            for p in f:
                key = tuple(round(c, 5) for c in p)
                if key not in index:
                    index[key] = len(vertices) + 1
                    vertices.append(key)
    lines += ["v %.5f %.5f %.5f" % v for v in vertices]
    for name, faces in parts:
        lines.append("o %s" % name)
        for f in faces:
            lines.append("f " + " ".join(str(index[tuple(round(c, 5) for c in p)]) for p in f))
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
