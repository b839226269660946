#!/usr/bin/env python3
"""Outside check of the skinned strip's pixels on the Vulkan device over
Mesa's software device (SkinnedStripPixelProbe.cpp).

The strip is skinning_check's fixture (8 vertices in 4 pairs across x, two
bones, the second turned 90 degrees about z, two-bone weights), written by
its own writer. The probe draws it with a SkinnedMeshRenderer (CPU skinning)
through the camera's forward path in flat white, by an orthographic camera
at (x, y, -15) looking along +z into an 8-bit target cleared to a solid
colour, and writes the target as the device reads it back (the first row
the bottom of the view, as the engine's images keep their rows).

This script skins the strip with skinning_check's own code, projects the
positions by the orthographic camera (half-height `size`, the target's
aspect) and rasterises the triangles (i, i + 1, i + 2) under the top-left
rule at pixel centres with line_raster_check's coverage. Every pixel whose
centre lies further than EDGE_MARGIN px from a projected triangle edge must
be exactly white (covered) or exactly the clear colour (not covered), alpha
255, and so must every pixel whose centre lies on an edge (one view puts
edges through pixel centres: a centre on an edge is covered when the edge
is a top or a left edge of its triangle, the framebuffer's rows counted
from the image's first row, as line_raster_check.py counts them); every
other pixel must be one of the two colours. At least MIN_COVERED checked pixels must be covered, and the
silhouette of the strip with its second bone turned otherwise (0 or -90
degrees) must differ from the right one in at least MIN_WRONG checked
pixels, so that a wrong bone rotation cannot pass. Nothing may be logged but
the forced device's notice.

Usage: skinned_strip_pixel_check.py <skinned-strip-pixel-probe> <work folder> <data folder>
Exit 77 (skipped) when the machine has no Vulkan loader or software device.
"""

import os
import subprocess
import sys

import numpy

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "RenderLoops"))
import cube_scene  # noqa: E402
import line_raster_check  # noqa: E402
import skinning_check  # noqa: E402

SKIPPED = 77
EDGE_MARGIN = 1.0
MIN_COVERED = 800
MIN_WRONG = 200
SUBPIXEL_BITS = 8
WHITE = (255, 255, 255, 255)

VIEWS = [
    # The whole strip, a wide target. Clear colours are given in bytes (sent
    # as byte / 255), so that the target's conversion is exact.
    {"name": "whole", "size": (128, 96), "centre": (0.75, 0.5), "half_height": 1.5,
     "background": (48, 76, 120)},
    # The unturned end's edges at x = 0 and y = -0.5 through pixel centres
    # (32 px a unit, half a pixel off): those centres follow the rule.
    {"name": "on-centres", "size": (128, 96), "centre": (0.75 - 0.5 / 32.0, 0.5 + 0.5 / 32.0), "half_height": 1.5,
     "background": (20, 20, 20), "min_on_edge": 100},
    # Nearer, off centre: the strip runs out of the target on three sides.
    {"name": "cropped", "size": (80, 112), "centre": (1.1, 0.7), "half_height": 1.05,
     "background": (230, 51, 26)},
]


def silhouette(view, vertices, bones):
    """Coverage (rows from the bottom) and edge distance of the skinned strip."""
    width, height = view["size"]
    cx, cy = view["centre"]
    half_height = view["half_height"]
    half_width = half_height * width / height
    points = []
    for skinned in skinning_check.expected(vertices, bones):
        x, y = skinned[0], skinned[1]
        points.append(((x - cx) / half_width * 0.5 * width + 0.5 * width,
                       (1.0 + (y - cy) / half_height) * 0.5 * height))
    return line_raster_check.rasterise(points, width, height, SUBPIXEL_BITS)


def turned(bones, degrees):
    return [(parent, position, degrees if i == 1 else angle, bind)
            for i, (parent, position, angle, bind) in enumerate(bones)]


def check_pixels(view, pixels, vertices, bones):
    width, height = view["size"]
    covered, distance = silhouette(view, vertices, bones)
    # Centres on an edge (exact: the projected positions lie on the
    # sub-pixel grid) follow the rule strictly.
    on_edge = distance == 0.0
    checked = (distance > EDGE_MARGIN) | on_edge
    image = numpy.frombuffer(pixels, numpy.uint8).reshape(height, width, 4)
    background = numpy.array(view["background"] + (255,), numpy.uint8)
    want = numpy.where(covered[:, :, None], numpy.array(WHITE, numpy.uint8), background)
    wrong = checked & numpy.any(image != want, axis=2)
    failures = []
    if wrong.any():
        rows, columns = numpy.nonzero(wrong)
        failures.append("%d checked pixels differ, the first at (%d, %d): %s, expected %s" % (
            int(wrong.sum()), columns[0], rows[0], tuple(image[rows[0], columns[0]]),
            tuple(want[rows[0], columns[0]])))
    # No blending anywhere, edges included: each pixel is one or the other.
    mixed = ~numpy.all(image == numpy.array(WHITE, numpy.uint8), axis=2) & ~numpy.all(image == background, axis=2)
    if mixed.any():
        rows, columns = numpy.nonzero(mixed)
        failures.append("%d pixels are neither white nor the clear colour, the first at (%d, %d): %s" % (
            int(mixed.sum()), columns[0], rows[0], tuple(image[rows[0], columns[0]])))
    inside = int((checked & covered).sum())
    outside = int((checked & ~covered).sum())
    if inside < MIN_COVERED:
        failures.append("only %d checked pixels covered" % inside)
    if int(on_edge.sum()) < view.get("min_on_edge", 0):
        failures.append("fixture: only %d pixel centres on an edge" % int(on_edge.sum()))
    for degrees in (0.0, -90.0):
        other, _ = silhouette(view, vertices, turned(bones, degrees))
        differ = int((checked & (other != covered)).sum())
        if differ < MIN_WRONG:
            failures.append("fixture: the bone turned %g degrees changes only %d checked pixels" % (degrees, differ))
    return failures, "%d covered and %d clear pixels checked, %d of them centres on an edge" % (
        inside, outside, int(on_edge.sum()))


def run_view(probe, folder, data, fixture_path, view, vertices, bones):
    name = view["name"]
    image = os.path.join(folder, "%s.rgba" % name)
    if os.path.exists(image):
        os.remove(image)
    width, height = view["size"]
    command = [probe, image, os.path.join(folder, "cache"), data, fixture_path, str(width), str(height)]
    command += ["%.6f" % v for v in view["centre"] + (view["half_height"],)]
    command += ["%.9f" % (v / 255.0) for v in view["background"]]
    run = subprocess.run(command, capture_output=True, text=True, timeout=120)
    output = run.stdout + run.stderr
    lines = run.stdout.splitlines()
    for line in lines:
        if line.startswith("skip "):
            return None, line[5:], None
    if run.returncode != 0:
        return ["%s: probe failed (%d):\n%s" % (name, run.returncode, output)], None, None
    failures = []
    if "image %d %d" % (width, height) not in lines:
        failures.append("no image of %dx%d read" % (width, height))
    failures += cube_scene.unexpected_lines(lines)
    summary = None
    pixels = open(image, "rb").read() if os.path.exists(image) else b""
    if len(pixels) != width * height * 4:
        failures.append("%d bytes of image, expected %d" % (len(pixels), width * height * 4))
    else:
        found, summary = check_pixels(view, pixels, vertices, bones)
        failures += found
    if failures:
        failures = ["%s: %s" % (name, failure) for failure in failures]
        failures.append("--- probe output (%s) ---\n%s" % (name, output))
    return failures, None, summary


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    probe, folder, data = sys.argv[1:]
    os.makedirs(folder, exist_ok=True)
    vertices, bones = skinning_check.fixture()
    fixture_path = os.path.join(folder, "strip.txt")
    skinning_check.write_fixture(fixture_path, vertices, bones)
    failures = []
    for view in VIEWS:
        found, skipped, summary = run_view(probe, folder, data, fixture_path, view, vertices, bones)
        if skipped is not None:
            print("skipped: %s" % skipped)
            return SKIPPED
        failures += found
        if summary is not None:
            print("%s: %s" % (view["name"], summary))
    if failures:
        print("\n".join(failures))
        return 1
    print("%d views: every checked pixel agrees with the outside skinning" % len(VIEWS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
