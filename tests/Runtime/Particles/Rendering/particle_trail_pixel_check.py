#!/usr/bin/env python3
"""Outside check of the trail scene's ribbon on the Vulkan device over Mesa's
software device (ParticleTrailPixelProbe.cpp).

The probe plays the trail scene natively: one world-space particle at rest at
the origin with a trail (minimum vertex distance 0, width over the trail 0.5,
size 1, texture mode 0), ten frames after each of which it moves 0.1 along
+x (in float32, as the engine adds); then an orthographic camera at
(x, y, 15) turned half a turn about y (looking down -z) renders it as trails
only, flat white, into an 8-bit target cleared to a solid colour. It prints
the trail's stored points, the head, the ribbon's vertices as the trail job
wrote them, and writes the target (the first row the bottom of the view).

This script computes the same from the scene's values alone: the stored
points (one per frame before each move) and the head; the camera's
world-to-camera matrix from its position and turn; the strip from the
ribbon rule (particle_trail_check.expected_strip: side offsets at half the
width perpendicular to the segments in the ribbon view, u from 0 to 1 by
running distance, the first and last vertex twice), compared with the traced
vertices within 1e-5; and the strip's triangles projected by the camera and
rasterised under the top-left rule at pixel centres (line_raster_check).
Every pixel whose centre lies further than EDGE_MARGIN px from the ribbon's
projected outline, or exactly on it, must be exactly white or the clear colour, every
pixel one of the two, at least MIN_COVERED checked pixels covered, and a
ribbon of the wrong width must change at least MIN_WRONG checked pixels (so a
lost width cannot pass). Nothing may be logged but the forced device's
notice.

Usage: particle_trail_pixel_check.py <particle-trail-pixel-probe> <work folder> <data folder>
Exit 77 (skipped) when the machine has no Vulkan loader or software device.
"""

import os
import sys

import numpy

HERE = os.path.dirname(os.path.abspath(__file__))
RENDERERS = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(HERE))), "Runtime", "Renderers")
sys.path.insert(0, HERE)
sys.path.insert(0, RENDERERS)
import line_raster_check  # noqa: E402
import particle_pixel_views  # noqa: E402
from particle_trail_check import expected_strip  # noqa: E402

TOLERANCE = 1e-5
EDGE_MARGIN = 1.0
MIN_COVERED = 150
MIN_WRONG = 20
SUBPIXEL_BITS = 8

# The scene (ParticleTrailPixelProbe.cpp).
FRAMES = 10
STEP_X = 0.1
WIDTH = 0.5 * 1.0  # width over the trail x the particle's size
CAMERA_Z = 15.0

VIEWS = [
    {"name": "whole", "size": (96, 64), "centre": (0.5, 0.0), "half_height": 1.0, "background": (51, 76, 102)},
    # Nearer, off centre: the ribbon runs out of the target on the right.
    {"name": "cropped", "size": (72, 88), "centre": (0.15, 0.1), "half_height": 0.45, "background": (200, 40, 90)},
]


def scene_points():
    """The stored points (oldest first) and the head: the particle's x in
    float32 before each of the ten moves, and after the last."""
    x = numpy.float32(0.0)
    stored = []
    for _ in range(FRAMES):
        stored.append(numpy.array([float(x), 0.0, 0.0]))
        x = numpy.float32(x + numpy.float32(STEP_X))
    return stored, numpy.array([float(x), 0.0, 0.0])


def world_to_camera(centre):
    # The camera's turn: half a turn about y; camera space looks down -z.
    rotation = numpy.diag([-1.0, 1.0, -1.0])
    position = numpy.array([centre[0], centre[1], CAMERA_Z])
    local = numpy.eye(4)
    local[:3, :3] = rotation.T
    local[:3, 3] = -rotation.T @ position
    return numpy.diag([1.0, 1.0, -1.0, 1.0]) @ local


def to_pixels(view, positions):
    """World positions in pixels (rows from the bottom)."""
    width, height = view["size"]
    half_height = view["half_height"]
    half_width = half_height * width / height
    camera = world_to_camera(view["centre"])
    pixels = []
    for position in positions:
        c = camera @ numpy.append(position, 1.0)
        pixels.append(((c[0] / half_width) * 0.5 * width + 0.5 * width, (1.0 + c[1] / half_height) * 0.5 * height))
    return pixels


def silhouette(view, strip):
    """The strip's coverage (its triangles under the top-left rule) and each
    pixel centre's distance to the ribbon's outline (one side's vertices,
    then the other's back): the strip's inner edges split no pixel."""
    width, height = view["size"]
    pixels = to_pixels(view, [position for position, _, _ in strip])
    covered = numpy.zeros((height, width), bool)
    for i in range(len(pixels) - 2):
        triangle = pixels[i:i + 3]
        if abs((triangle[1][0] - triangle[0][0]) * (triangle[2][1] - triangle[0][1]) -
               (triangle[2][0] - triangle[0][0]) * (triangle[1][1] - triangle[0][1])) < 1e-12:
            continue  # the strip's joins have no area
        c, _ = line_raster_check.rasterise(triangle, width, height, SUBPIXEL_BITS)
        covered |= c
    # Without the repeated first and last vertex: pairs (v = 1, v = 0).
    inner = pixels[1:-1]
    outline = inner[0::2] + inner[1::2][::-1]
    px, py = numpy.meshgrid(numpy.arange(width) + 0.5, numpy.arange(height) + 0.5)
    distance = numpy.full((height, width), numpy.inf)
    for a, b in zip(outline, outline[1:] + outline[:1]):
        ax, ay, bx, by = a[0], a[1], b[0], b[1]
        dx, dy = bx - ax, by - ay
        length = dx * dx + dy * dy
        t = numpy.clip(((px - ax) * dx + (py - ay) * dy) / length, 0.0, 1.0) if length > 0 else 0.0
        distance = numpy.minimum(distance, numpy.hypot(px - (ax + t * dx), py - (ay + t * dy)))
    return covered, distance


def check_vertices(lines, view):
    failures = []
    stored, head = scene_points()
    printed = [numpy.array([float(v) for v in line.split()[1:]]) for line in lines if line.startswith("point ")]
    heads = [numpy.array([float(v) for v in line.split()[1:]]) for line in lines if line.startswith("head ")]
    if len(printed) != len(stored) or any(numpy.abs(a - b).max() > 1e-7 for a, b in zip(printed, stored)):
        failures.append("the trail's points %s, the scene gives %s" % (printed, stored))
    if len(heads) != 1 or numpy.abs(heads[0] - head).max() > 1e-7:
        failures.append("the head %s, the scene gives %s" % (heads, head))
    points = [head] + stored[::-1]
    strip = expected_strip(points, world_to_camera(view["centre"]), WIDTH)
    vertices = [[float(v) for v in line.split()[1:]] for line in lines if line.startswith("vertex ")]
    if len(vertices) != len(strip):
        failures.append("%d ribbon vertices, the rule gives %d" % (len(vertices), len(strip)))
        return failures, strip
    for i, (got, (position, u, v)) in enumerate(zip(vertices, strip)):
        if numpy.abs(numpy.array(got[:3]) - position).max() > TOLERANCE:
            failures.append("vertex %d at %s, the rule gives %s" % (i, got[:3], position.tolist()))
        if abs(got[3] - u) > TOLERANCE or got[4] != v:
            failures.append("vertex %d texture (%g, %g), the rule gives (%g, %g)" % (i, got[3], got[4], u, v))
    return failures, strip


def check_pixels(view, pixels, strip):
    covered, distance = silhouette(view, strip)
    on_edge = distance == 0.0
    checked = (distance > EDGE_MARGIN) | on_edge
    failures = particle_pixel_views.compare_image(view, pixels, covered, checked)
    inside = int((checked & covered).sum())
    if inside < MIN_COVERED:
        failures.append("only %d checked pixels covered" % inside)
    stored, head = scene_points()
    narrow = expected_strip([head] + stored[::-1], world_to_camera(view["centre"]), WIDTH * 0.8)
    other, _ = silhouette(view, narrow)
    if int((checked & (other != covered)).sum()) < MIN_WRONG:
        failures.append("fixture: a narrower ribbon changes too few checked pixels")
    return failures, "%d covered and %d clear pixels checked, %d centres on an edge" % (
        inside, int((checked & ~covered).sum()), int(on_edge.sum()))


def check_view(view, lines, pixels):
    failures, strip = check_vertices(lines, view)
    found, summary = check_pixels(view, pixels, strip)
    return failures + found, summary


if __name__ == "__main__":
    sys.exit(particle_pixel_views.main(__doc__, VIEWS, check_view,
                                       "the traced ribbon and every checked pixel agree with the outside strip"))
