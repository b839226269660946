#!/usr/bin/python3
"""Checks the engine's sprite outlines and their tessellation from outside.

  sprite_outline_check.py <sprite-outline-probe>

Draws fixtures with Pillow (a ring, a disc, two islands), hands their RGBA
pixels to the probe and, with shapely, requires of what it prints: every
outline a valid polygon (no self-intersection), every hole inside an outer
outline, every opaque pixel centre covered, and the triangles' area equal to
the outlines' area (outer minus holes) within 1e-3, each triangle counter-
clockwise and their union the outlines' region.
"""
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw
from shapely.geometry import Point, Polygon
from shapely.ops import unary_union

SIZE = 64


def fixture(name):
    image = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    if name == "ring":
        draw.ellipse((4, 4, 59, 59), fill=(255, 255, 255, 255))
        draw.ellipse((18, 18, 45, 45), fill=(0, 0, 0, 0))
    elif name == "disc":
        draw.ellipse((10, 12, 50, 52), fill=(200, 100, 50, 255))
    elif name == "islands":
        draw.rectangle((4, 6, 20, 30), fill=(255, 0, 0, 255))
        draw.ellipse((34, 30, 60, 58), fill=(0, 255, 0, 255))
    # The engine's rows run from the bottom.
    return image.transpose(Image.FLIP_TOP_BOTTOM)


def run(probe, image, detail):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "pixels.rgba")
        with open(path, "wb") as f:
            f.write(image.tobytes())
        out = subprocess.run([probe, path, str(SIZE), str(SIZE), str(detail)], check=True, capture_output=True,
                             text=True).stdout
    outers, holes, triangles = [], [], []
    for line in out.splitlines():
        words = line.split()
        values = [float(v) for v in words[1:]]
        points = list(zip(values[0::2], values[1::2]))
        {"outer": outers, "hole": holes, "triangle": triangles}[words[0]].append(points)
    return outers, holes, triangles


def check(name, probe, detail, failures):
    image = fixture(name)
    outers, holes, triangles = run(probe, image, detail)
    tag = "%s (detail %s)" % (name, detail)
    if not outers:
        failures.append("%s: no outer outline" % tag)
        return
    outer_polygons = [Polygon(p) for p in outers]
    hole_polygons = [Polygon(p) for p in holes]
    for kind, polygons, sign in (("outer", outer_polygons, 1), ("hole", hole_polygons, -1)):
        for i, polygon in enumerate(polygons):
            if not polygon.is_valid:
                failures.append("%s: %s %d is not a valid polygon" % (tag, kind, i))
            ring = polygon.exterior
            if ring.is_ccw != (sign > 0):
                failures.append("%s: %s %d winds the wrong way" % (tag, kind, i))
    for i, hole in enumerate(hole_polygons):
        if not any(outer.contains(hole) for outer in outer_polygons):
            failures.append("%s: hole %d lies in no outer outline" % (tag, i))
    region = unary_union(outer_polygons).difference(unary_union(hole_polygons)) if hole_polygons else \
        unary_union(outer_polygons)
    pixels = image.load()
    for y in range(SIZE):
        for x in range(SIZE):
            if pixels[x, y][3] > 0 and not region.buffer(1e-6).contains(Point(x + 0.5, y + 0.5)):
                failures.append("%s: opaque pixel (%d, %d) is not covered" % (tag, x, y))
                return
    expected = sum(p.area for p in outer_polygons) - sum(p.area for p in hole_polygons)
    total = 0.0
    for t in triangles:
        (ax, ay), (bx, by), (cx, cy) = t
        area = 0.5 * ((bx - ax) * (cy - ay) - (by - ay) * (cx - ax))
        if area <= 0:
            failures.append("%s: triangle %s is not counter-clockwise" % (tag, t))
        total += area
    if abs(total - expected) > 1e-3:
        failures.append("%s: triangles cover %.6f, outlines %.6f" % (tag, total, expected))
    covered = unary_union([Polygon(t) for t in triangles])
    if covered.symmetric_difference(region).area > 1e-3:
        failures.append("%s: the triangles' union is not the outlines' region" % tag)
    print("%s: %d outer, %d hole, %d triangles, area %.3f" % (tag, len(outers), len(holes), len(triangles), total))


def main():
    probe = sys.argv[1]
    failures = []
    for name in ("ring", "disc", "islands"):
        for detail in (0.0, 0.5, 1.0):
            check(name, probe, detail, failures)
    for failure in failures:
        print(failure)
    print("%d passed, %d failed" % (9 - len({f.split(":")[0] for f in failures}), len({f.split(":")[0] for f in failures})))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
