#!/usr/bin/env python3
"""Checks the pixels of ribbons drawn by the Vulkan device.

Runs the raster probe on Mesa's software device with a table of ribbons in
pixel units (a straight line whose edges pass through pixel centres, mitred
and round corners, caps, a loop, a tapering width). For each, the vertices
are computed here from the ribbon rules alone (line_strip_check's
formulas), the triangle strip is rasterised here: a pixel is covered when
its centre lies inside a triangle, a centre on an edge belongs to the
triangle for which that edge is a top or a left edge; vertex positions snap
to the device's sub-pixel grid first, as every rasteriser's do. The mask
read back must equal that coverage, except at pixels whose centre lies
within 1e-3 px of an edge but not on it (where single and double precision
may differ);
the vertices the job wrote must be the rules' within 1e-5.

usage: line_raster_check.py <line-raster-probe> <work folder> <icd file>

Exit 77 (skipped) without the Vulkan loader or the software device.
"""

import ctypes
import os
import shutil
import subprocess
import sys

import numpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import line_strip_check  # noqa: E402

NEAR_EDGE = 1e-3
VERTEX_TOLERANCE = 1e-5

WHITE = (1.0, 1.0, 1.0, 1.0)
# name, alignment, corners, caps, textureMode, loop, startWidth, endWidth,
# widthMultiplier, gradientMode, start colour, end colour, points (pixels)
CASES = [
    ("straight", 1, 0, 0, 0, 0, 5.0, 5.0, 1.0, 0, WHITE, WHITE, [(8.5, 20, 0), (50.5, 20, 0)]),
    ("miter", 1, 0, 0, 0, 0, 3.0, 3.0, 2.0, 0, WHITE, WHITE, [(6, 8, 0), (40, 14, 0), (22.3, 50.6, 0)]),
    ("round", 1, 4, 3, 0, 0, 7.0, 7.0, 1.0, 0, WHITE, WHITE,
     [(10.2, 50.1, 0), (30.4, 30.3, 0), (53.1, 43.7, 0), (40.6, 9.2, 0)]),
    ("loop", 1, 2, 5, 1, 1, 4.0, 4.0, 1.0, 0, WHITE, WHITE,
     [(12.3, 12.1, 0), (50.2, 10.4, 0), (46.7, 50.3, 0), (14.1, 44.6, 0)]),
    ("tapered", 1, 0, 2, 0, 0, 2.0, 9.0, 1.0, 0, WHITE, WHITE,
     [(7.7, 30.2, 0), (25.1, 31.4, 0), (26.3, 33.1, 0), (56.2, 40.9, 0)]),
]


def unavailable(icd):
    if not os.path.exists(icd):
        return "Mesa's software device (%s) is not installed" % icd
    try:
        ctypes.CDLL("libvulkan.so.1")
    except OSError:
        return "the Vulkan loader libvulkan.so.1 is not installed"
    return None


def rasterise(vertices, width, height, bits):
    """Coverage of the strip's triangles (rows from the bottom) and the
    distance of each pixel centre to the nearest triangle edge."""
    grid = float(1 << bits)
    # The device keeps a render texture's rows bottom up: framebuffer row y
    # (row 0 first in memory, "top" for the rule) is pixel row y. Positions
    # snap to the grid.
    points = [(round(x * grid) / grid, round(y * grid) / grid) for x, y in vertices]
    px, py = numpy.meshgrid(numpy.arange(width) + 0.5, numpy.arange(height) + 0.5)
    covered = numpy.zeros((height, width), bool)
    distance = numpy.full((height, width), numpy.inf)
    for i in range(len(points) - 2):
        a, b, c = points[i], points[i + 1], points[i + 2]
        area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
        if area == 0.0:
            continue
        if area < 0.0:
            b, c = c, b
        inside = numpy.ones((height, width), bool)
        for (ax, ay), (bx, by) in ((a, b), (b, c), (c, a)):
            dx, dy = bx - ax, by - ay
            edge = dx * (py - ay) - dy * (px - ax)
            # The inside is where edge > 0: a top edge (the inside at larger
            # framebuffer y) runs in +x, a left edge towards -y.
            owns = (dy == 0.0 and dx > 0.0) or dy < 0.0
            inside &= (edge > 0.0) | ((edge == 0.0) & owns)
            length2 = dx * dx + dy * dy
            t = numpy.clip(((px - ax) * dx + (py - ay) * dy) / length2, 0.0, 1.0)
            distance = numpy.minimum(distance, numpy.hypot(px - ax - t * dx, py - ay - t * dy))
        covered |= inside
    return covered, distance


def read_result(path):
    with open(path) as file:
        lines = file.read().splitlines()
    head = lines[0].split()
    count, width, height, bits = (int(v) for v in head[2:6])
    vertices = [tuple(float(v) for v in line.split()) for line in lines[1:1 + count]]
    rows = lines[1 + count:1 + count + height]
    mask = numpy.array([[c == "1" for c in row] for row in rows], bool)
    return vertices, mask, width, height, bits


def case_line(case):
    (name, alignment, corners, caps, texture_mode, loop, w0, w1, mult, mode, c0, c1, points) = case
    fields = [name, alignment, corners, caps, texture_mode, loop, w0, w1, mult, mode, *c0, *c1, len(points)]
    for p in points:
        fields.extend(float(c) for c in p)
    return " ".join(repr(f) if isinstance(f, float) else str(f) for f in fields)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    probe, folder, icd = sys.argv[1:4]
    reason = unavailable(icd)
    if reason is not None:
        print("skipped: no Vulkan device:", reason)
        return 77
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    environment = dict(os.environ)
    environment.setdefault("VK_ICD_FILENAMES", icd)
    run = subprocess.run([probe, folder], input="\n".join(case_line(c) for c in CASES) + "\n",
                         capture_output=True, text=True, env=environment, check=False, timeout=120)
    if run.returncode != 0:
        print("probe failed:", run.returncode, run.stdout, run.stderr)
        return 1
    failures = 0
    for case in CASES:
        name = case[0]
        path = os.path.join(folder, name + ".txt")
        if not os.path.exists(path):
            print(f"{name}: no result")
            failures += 1
            continue
        drawn, mask, width, height, bits = read_result(path)
        want = line_strip_check.expected(case)
        if len(drawn) != len(want) or mask.shape != (height, width):
            print(f"{name}: {len(drawn)} vertices drawn, {len(want)} expected; mask {mask.shape}")
            failures += 1
            continue
        off = [i for i, (g, e) in enumerate(zip(drawn, want))
               if any(abs(g[k] - e[k]) > VERTEX_TOLERANCE for k in range(3))]
        if off:
            print(f"{name}: vertex {off[0]} drawn at {drawn[off[0]][:3]}, the rules give {want[off[0]][:3]}")
            failures += 1
            continue
        covered, distance = rasterise([(v[0], v[1]) for v in want], width, height, bits)
        differ = mask != covered
        # Snapped positions make the edge functions exact: a centre on an
        # edge (distance 0) follows the top-left rule strictly.
        strict = differ & ((distance >= NEAR_EDGE) | (distance == 0.0))
        on_edge = int(((distance == 0.0) & covered).sum())
        if strict.any():
            rows, columns = numpy.nonzero(strict)
            print(f"{name}: {int(strict.sum())} pixels differ from the rule, the first at x {columns[0]}, "
                  f"y {rows[0]} (drawn {bool(mask[rows[0], columns[0]])})")
            failures += 1
            continue
        print(f"{name}: {int(covered.sum())} pixels covered, {on_edge} centres on an edge, "
              f"{int(differ.sum())} within {NEAR_EDGE} px of an edge differ")
    print(f"{len(CASES)} ribbons, {failures} failing")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
