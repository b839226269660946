#!/usr/bin/env python3
"""Outside check of particle pixels on the Vulkan device over Mesa's software
device (ParticlePixelProbe.cpp).

The probe draws two world-space particle systems with flat white through a
camera's culling (which prepares the particle geometry) and forward path:
4 camera-facing billboards and 2 copies of a triangle mesh, by an
orthographic camera at (x, y, -15) looking along +z into an 8-bit target
cleared to a solid colour, and writes the target as the device reads it back
(the first row the bottom of the view).

This script builds the same geometry from the scene's values and the
geometry rules alone: each billboard is the square of its size about its
centre spanned by the camera's right (+x) and up (+y) axes, corners (-1, -1),
(-1, 1), (1, 1), (1, -1) in half sizes, drawn as the triangles (0, 1, 2) and
(0, 2, 3), its size limited to half the view's width (the renderer's
default maximum size under an orthographic camera); each mesh copy is translation x rotation about (0, 1, 0) x size on
the mesh's vertices. It projects them by the orthographic camera and
rasterises every triangle under the top-left rule at pixel centres with
line_raster_check's coverage. Every pixel whose centre lies further than
EDGE_MARGIN px from a projected edge, or exactly on one, must be exactly
white (covered) or exactly the clear colour, alpha 255; every pixel must be
one of the two; at least MIN_COVERED checked pixels must be covered, and the
turned mesh copy drawn unturned must change at least MIN_WRONG checked
pixels (so a lost rotation cannot pass). Nothing may be logged but the forced
device's notice.

Usage: particle_pixel_check.py <particle-pixel-probe> <work folder> <data folder>
Exit 77 (skipped) when the machine has no Vulkan loader or software device.
"""

import math
import os
import sys

import numpy

HERE = os.path.dirname(os.path.abspath(__file__))
RENDERERS = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(HERE))), "Runtime", "Renderers")
sys.path.insert(0, HERE)
sys.path.insert(0, RENDERERS)
sys.path.insert(0, os.path.join(os.path.dirname(RENDERERS), "RenderLoops"))
import line_raster_check  # noqa: E402
import particle_pixel_views  # noqa: E402

EDGE_MARGIN = 1.0
MIN_COVERED = 600
MIN_WRONG = 20
SUBPIXEL_BITS = 8
MAX_PARTICLE_SIZE = 0.5

# The probe's scene (ParticlePixelProbe.cpp): (x, y, size, rotation).
BILLBOARDS = [(-1.5, 0.5, 0.5), (0.25, 1.0, 1.0), (1.25, -0.75, 0.75), (-0.5, -1.0, 0.4)]
COPIES = [(2.0, 1.0, 0.8, 1.0), (-2.25, -0.25, 0.6, 0.0)]
TRIANGLE = [(-0.5, -0.5, 0.0), (0.5, -0.5, 0.0), (0.0, 0.5, 0.0)]

VIEWS = [
    {"name": "whole", "size": (128, 96), "centre": (0.0, 0.0), "half_height": 2.0, "background": (48, 76, 120)},
    # Nearer, off centre: quads run out of the target.
    {"name": "cropped", "size": (80, 112), "centre": (0.6, 0.4), "half_height": 1.3, "background": (230, 51, 26)},
]


def world_triangles(view, turn_copies=True):
    # An orthographic camera limits billboards to the renderer's maximum size
    # (0.5 by default) times the view's world width.
    width, height = view["size"]
    view_width = 2.0 * view["half_height"] * width / height
    triangles = []
    for x, y, size in BILLBOARDS:
        h = min(size, MAX_PARTICLE_SIZE * view_width) * 0.5
        corners = [(x - h, y - h), (x - h, y + h), (x + h, y + h), (x + h, y - h)]
        triangles.append([corners[0], corners[1], corners[2]])
        triangles.append([corners[0], corners[2], corners[3]])
    for x, y, size, angle in COPIES:
        angle = angle if turn_copies else 0.0
        c, s = math.cos(angle), math.sin(angle)
        points = []
        for vx, vy, vz in TRIANGLE:
            vx, vy, vz = vx * size, vy * size, vz * size
            points.append((x + vx * c + vz * s, y + vy))
        triangles.append(points)
    return triangles


def silhouette(view, triangles):
    width, height = view["size"]
    cx, cy = view["centre"]
    half_height = view["half_height"]
    half_width = half_height * width / height
    covered = numpy.zeros((height, width), bool)
    distance = numpy.full((height, width), numpy.inf)
    for triangle in triangles:
        points = [((x - cx) / half_width * 0.5 * width + 0.5 * width, (1.0 + (y - cy) / half_height) * 0.5 * height)
                  for x, y in triangle]
        c, d = line_raster_check.rasterise(points, width, height, SUBPIXEL_BITS)
        covered |= c
        distance = numpy.minimum(distance, d)
    return covered, distance


def check_pixels(view, pixels):
    covered, distance = silhouette(view, world_triangles(view))
    on_edge = distance == 0.0
    checked = (distance > EDGE_MARGIN) | on_edge
    failures = particle_pixel_views.compare_image(view, pixels, covered, checked)
    inside = int((checked & covered).sum())
    if inside < MIN_COVERED:
        failures.append("only %d checked pixels covered" % inside)
    unturned, _ = silhouette(view, world_triangles(view, turn_copies=False))
    if view["name"] == "whole" and int((checked & (unturned != covered)).sum()) < MIN_WRONG:
        failures.append("fixture: the unturned copy changes too few checked pixels")
    return failures, "%d covered and %d clear pixels checked, %d centres on an edge" % (
        inside, int((checked & ~covered).sum()), int(on_edge.sum()))


def check_view(view, lines, pixels):
    return check_pixels(view, pixels)


if __name__ == "__main__":
    sys.exit(particle_pixel_views.main(__doc__, VIEWS, check_view,
                                       "every checked pixel agrees with the outside particle geometry"))
