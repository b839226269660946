#!/usr/bin/env python3
"""Outside check of a hanging cloth's pixels on the Vulkan device over Mesa's
software device (ClothPixelProbe.cpp).

The probe builds an N x N grid of spacing S lying flat in the xz plane, its
row 0 along x at height 1 and centred on x = 0, pins that row, steps the
cloth FRAMES times by 1/60 s and draws its SkinnedMeshRenderer (flat white,
no culling) from the simulated vertices by an orthographic camera at
(0, 0, -15) looking along +z, half-height SIZE, into a target cleared to
black; the first image row is the bottom of the view.

The reference comes from the scene's values alone: a cloth pinned along its
top edge hanging straight down under gravity at rest is the rectangle
x in [-L/2, L/2], y in [1 - L, 1] with L = (N - 1) S, in the plane z = 0;
the flat rest mesh would be seen edge on and cover almost nothing. The
cloth's own stretch (the solver holds its edges within STRETCH of their rest
length) and its swinging not yet died out widen the tolerance: every pixel
whose centre lies inside the rectangle shrunk by TOLERANCE (a fraction of L)
plus one pixel must be white, every pixel whose centre lies outside the
rectangle grown by the same margin must be black, all with alpha 255; the
pixels between are not judged. Nothing may be logged but the forced
device's notice.

Usage: cloth_pixel_check.py <cloth-pixel-probe> <work folder> <data folder>
Exit 77 (skipped) when the machine has no Vulkan loader or software device.
"""

import os
import subprocess
import sys

import numpy

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "RenderLoops"))
import cube_scene  # noqa: E402

SKIPPED = 77
N = 11
S = 0.2
FRAMES = 300
WIDTH, HEIGHT = 96, 96
SIZE = 1.5
# The hanging length may differ from the rest length by this share of it
# (the solver's stretch and a swing not quite at rest).
TOLERANCE = 0.04


def pixel_centres():
    """World x of every column's and y of every row's pixel centre."""
    unit = 2.0 * SIZE / HEIGHT
    xs = (numpy.arange(WIDTH) + 0.5 - WIDTH / 2.0) * unit
    ys = (numpy.arange(HEIGHT) + 0.5 - HEIGHT / 2.0) * unit
    return xs, ys, unit


def check_pixels(pixels):
    image = numpy.frombuffer(pixels, numpy.uint8).reshape(HEIGHT, WIDTH, 4)
    xs, ys, unit = pixel_centres()
    length = (N - 1) * S
    left, right, bottom, top = -length / 2.0, length / 2.0, 1.0 - length, 1.0
    margin = TOLERANCE * length + unit
    x, y = numpy.meshgrid(xs, ys)
    inside = (x > left + margin) & (x < right - margin) & (y > bottom + margin) & (y < top - margin)
    outside = (x < left - margin) | (x > right + margin) | (y < bottom - margin) | (y > top + margin)
    white = numpy.all(image == numpy.array([255, 255, 255, 255], numpy.uint8), axis=2)
    black = numpy.all(image == numpy.array([0, 0, 0, 255], numpy.uint8), axis=2)
    failures = []
    for name, where, want in (("inside", inside, white), ("outside", outside, black)):
        wrong = where & ~want
        if wrong.any():
            rows, columns = numpy.nonzero(wrong)
            failures.append("%d pixels %s the hanging cloth are wrong, first at column %d row %d: %s"
                            % (int(wrong.sum()), name, columns[0], rows[0], tuple(image[rows[0], columns[0]])))
    if int(inside.sum()) < 1000:
        failures.append("only %d pixels checked inside" % int(inside.sum()))
    return failures, "%d pixels covered, %d checked inside, %d outside" % (
        int(white.sum()), int(inside.sum()), int(outside.sum()))


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    probe, folder, data = sys.argv[1:]
    os.makedirs(folder, exist_ok=True)
    image = os.path.join(folder, "cloth.rgba")
    if os.path.exists(image):
        os.remove(image)
    command = [probe, image, os.path.join(folder, "cache"), data, str(N), "%.6f" % S, str(FRAMES), str(WIDTH),
               str(HEIGHT), "%.6f" % SIZE]
    run = subprocess.run(command, capture_output=True, text=True, timeout=240)
    output = run.stdout + run.stderr
    lines = run.stdout.splitlines()
    for line in lines:
        if line.startswith("skip "):
            print("skipped: %s" % line[5:])
            return SKIPPED
    if run.returncode != 0:
        print("probe failed (%d):\n%s" % (run.returncode, output))
        return 1
    failures = []
    if "image %d %d" % (WIDTH, HEIGHT) not in lines:
        failures.append("no image of %dx%d read" % (WIDTH, HEIGHT))
    failures += cube_scene.unexpected_lines([line for line in lines if not line.startswith("bottom ")])
    pixels = open(image, "rb").read() if os.path.exists(image) else b""
    summary = None
    if len(pixels) != WIDTH * HEIGHT * 4:
        failures.append("%d bytes of image, expected %d" % (len(pixels), WIDTH * HEIGHT * 4))
    else:
        found, summary = check_pixels(pixels)
        failures += found
    if failures:
        print("\n".join(failures))
        print("--- probe output ---\n%s" % output)
        return 1
    print("%s; %s" % (summary, " ".join(line for line in lines if line.startswith("bottom "))))
    print("the drawn cloth hangs where a cloth pinned at its top edge hangs at rest")
    return 0


if __name__ == "__main__":
    sys.exit(main())
