#!/usr/bin/env python3
"""Outside check of a spot light's shadow map drawn on the Vulkan device over
Mesa's software device (ShadowMapDepthProbe.cpp).

For each fixture below the probe builds a scene of one hard-shadowed spot
light (a custom map resolution, a shadow near plane and a bias), one caster
quad (the check's depth-only caster material, no culling) and a camera that
sees both; it culls the camera, sets the light's map up from the culling,
draws it through the engine's shadow pass and writes every texel's stored
depth as a 16-bit step (high byte in red, low byte in green). This script
computes every texel itself from the fixture's numbers alone:

- the map is the set-up's size for the custom resolution (the sizing rule of
  shadow_projection_check.py) in the depth-compared shadow-map format;
- the light's world-to-shadow matrix is the one shadow_projection_check.py
  builds from the light's position, turn, range, spot angle and shadow near
  plane (reversed depth as the device reports it: the near plane at 1, the
  far plane and the cleared map at 0);
- the quad's corners come from its position, Euler angles (degrees, z, then
  x, then y, as cube_scene.py turns them) and size; the ray of the
  light through a texel's centre meets the quad's plane at the point whose
  shadow-space depth the texel holds; the read-out samples the map at its
  texture coordinates as a receiver does at its shadow coordinates, and the
  image's rows run from texture v = 0 (the first row) upwards;
- the pass's biases move that depth away from the light: the light's bias b
  added to the engine's clip depth (the caster program adds the bias term
  the pass gives it before its own reversal, and the pass does not negate it
  for this device, whose matrices keep the engine's clip depth), so the
  stored depth moves by b / (2 w) at the point's clip w; the rasteriser's constant bias of one 16-bit step
  and its slope bias of one times the depth's largest change per texel
  along a row or a column (the quad is flat: its change is the same at
  every texel).

A texel whose centre and whose neighbours' centres (a MARGIN-texel ring)
fall on the quad must hold that depth within TOLERANCE_STEPS 16-bit steps
(the map's quantisation and the read-out's rounding down); a texel whose
ring misses the quad must hold the cleared far depth exactly. Each fixture
must check at least MIN_TEXELS texels of either kind, and the caster's
depths must span many steps, so that a wrong light matrix, map orientation
or bias cannot pass.
Nothing may be logged but the forced device's notice.

Usage: shadow_map_depth_check.py <shadow-map-depth-probe> <work folder> <data folder>
Exit 77 (skipped) when the machine has no Vulkan loader or software device.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cube_scene import read_image, run_checks, run_probe  # noqa: E402
from cube_scene import rotation as euler_rotation  # noqa: E402
from shadow_projection_check import SPOT, expected_spot, f32, inverse, map_size  # noqa: E402
from shadow_projection_check import transform_point as transform  # noqa: E402

SHADOW_MAP_FORMAT = 3
STEPS = 65535.0
TOLERANCE_STEPS = 3.0
MARGIN = 1
MIN_TEXELS = 1000
MIN_DEPTH_SPAN_STEPS = 40

FIXTURES = [
    # A light high above a quad tilted about two axes: the quad's depth
    # rises across the map in both directions.
    {
        "name": "tilted-quad",
        "camera": (0.0, 3.0, -8.0, 15.0, 0.0, 0.0, 60.0, 0.3, 50.0),
        # position, yaw, pitch, range, spot angle, shadow near plane, bias,
        # custom resolution
        "spot": (0.5, 5.0, 0.3, 20.0, 80.0, 12.0, 60.0, 0.2, 0.004, 256),
        # position, Euler degrees, width (x), depth (z)
        "plane": (0.2, 0.0, 0.4, 0.0, 30.0, 15.0, 3.0, 2.5),
    },
    # A wide light from the side at a steep quad, a larger shadow near
    # plane, a smaller bias and a map that is not square to the quad.
    {
        "name": "side-light",
        "camera": (1.0, 2.0, -7.0, 10.0, -5.0, 0.0, 50.0, 0.5, 40.0),
        "spot": (-3.0, 3.0, -1.0, 70.0, 35.0, 15.0, 80.0, 0.6, 0.0015, 128),
        "plane": (0.5, 0.5, 0.5, -60.0, 20.0, 0.0, 2.0, 3.0),
    },
]


class Quad:
    def __init__(self, plane):
        self.centre = [f32(v) for v in plane[:3]]
        rot = euler_rotation(*plane[3:6])
        self.axes = [[rot[i][j] for i in range(3)] for j in range(3)]  # local x, y, z in the world
        self.half = (plane[6] * 0.5, plane[7] * 0.5)

    def hit(self, a, b):
        """The local (x, z) where the segment a-b meets the quad's plane, and
        the world point; None when it runs parallel."""
        normal = self.axes[1]
        da = sum(normal[k] * (a[k] - self.centre[k]) for k in range(3))
        db = sum(normal[k] * (b[k] - self.centre[k]) for k in range(3))
        if abs(da - db) < 1e-12:
            return None
        t = da / (da - db)
        p = [a[k] + t * (b[k] - a[k]) for k in range(3)]
        offset = [p[k] - self.centre[k] for k in range(3)]
        local = (sum(self.axes[0][k] * offset[k] for k in range(3)),
                 sum(self.axes[2][k] * offset[k] for k in range(3)))
        return local, p, 0.0 <= t <= 1.0

    def covers(self, local):
        return abs(local[0]) <= self.half[0] and abs(local[1]) <= self.half[1]


def expected_map(fixture, side, reversed_z):
    """Per texel (row, column): the expected stored depth, or None (the
    cleared far depth), or "edge" (not checked)."""
    light = fixture["spot"]
    shadow = expected_spot(reversed_z, light[:8])
    to_world = inverse(shadow)
    quad = Quad(fixture["plane"])
    near, far = (1.0, 0.0) if reversed_z else (0.0, 1.0)

    def depth_at(column, row):
        u = (column + 0.5) / side
        v = (row + 0.5) / side
        found = quad.hit(transform(to_world, [u, v, near]), transform(to_world, [u, v, far]))
        if found is None or not found[2]:
            return None, False
        local, point, _ = found
        # The clip w (the texture bias leaves the last row alone).
        w = sum(shadow[3][k] * point[k] for k in range(3)) + shadow[3][3]
        return (transform(shadow, point)[2], w), quad.covers(local)

    depths = {}
    for row in range(-MARGIN, side + MARGIN + 1):
        for column in range(-MARGIN, side + MARGIN + 1):
            depths[(row, column)] = depth_at(column, row)
    away = -1.0 if reversed_z else 1.0
    texels = {}
    for row in range(side):
        for column in range(side):
            ring = [depths[(row + dr, column + dc)] for dr in range(-MARGIN, MARGIN + 1)
                    for dc in range(-MARGIN, MARGIN + 1)]
            if all(not on for _, on in ring):
                texels[(row, column)] = None
            elif all(on for _, on in ring):
                d, w = depths[(row, column)][0]
                slope = max(abs(depths[(row, column + 1)][0][0] - d), abs(depths[(row + 1, column)][0][0] - d))
                want = d + away * (0.5 * light[8] / w + 1.0 / 65536.0 + slope)
                texels[(row, column)] = min(max(want, 0.0), 1.0)
            else:
                texels[(row, column)] = "edge"
    return texels, far


def check_map(fixture, side, reversed_z, pixels):
    texels, far = expected_map(fixture, side, reversed_z)
    far_step = int(far * STEPS)
    failures = []
    caster = cleared = 0
    wrong = []
    stored_caster = []
    for (row, column), want in texels.items():
        if want == "edge":
            continue
        offset = (row * side + column) * 4
        got = pixels[offset] * 256 + pixels[offset + 1]
        if want is None:
            cleared += 1
            if got != far_step:
                wrong.append((column, row, got, far_step))
            continue
        caster += 1
        stored_caster.append(got)
        depth = want
        if abs(got - depth * STEPS) > TOLERANCE_STEPS:
            wrong.append((column, row, got, round(depth * STEPS, 1)))
    if caster < MIN_TEXELS or cleared < MIN_TEXELS:
        failures.append("only %d caster and %d cleared texels checked" % (caster, cleared))
    if stored_caster and max(stored_caster) - min(stored_caster) < MIN_DEPTH_SPAN_STEPS:
        failures.append("fixture: the caster's depths span only %d steps" % (max(stored_caster) - min(stored_caster)))
    if wrong:
        failures.append("%d texels differ, first at (%d, %d): stored step %d, expected %s" % ((len(wrong),) + wrong[0]))
    return failures, "%d caster texels, %d cleared texels" % (caster, cleared)


def run_fixture(probe, folder, data, fixture):
    image, lines, output, failures, skipped = run_probe(probe, folder, data, fixture, ("camera", "spot", "plane"))
    if skipped is not None:
        return None, skipped, [], output
    summaries = []
    if not failures:
        side = map_size(SPOT, int(fixture["spot"][9]), 0, 320, 240, 1.0, 1.0, 1024, 8192, 1024)
        maps = [line.split()[1:] for line in lines if line.startswith("map ")]
        if len(maps) != 1 or len(maps[0]) != 4:
            failures.append("no map line")
        else:
            width, height, texture_format, reversed_z = (int(v) for v in maps[0])
            if (width, height, texture_format) != (side, side, SHADOW_MAP_FORMAT):
                failures.append("map %dx%d of format %d, expected %dx%d of format %d"
                                % (width, height, texture_format, side, side, SHADOW_MAP_FORMAT))
            elif "image %d %d" % (side, side) not in lines:
                failures.append("no image of %dx%d read" % (side, side))
            else:
                pixels = read_image(image, side, side, failures)
                if pixels is not None:
                    found, summary = check_map(fixture, side, reversed_z == 1, pixels)
                    failures += found
                    summaries.append(summary)
    return failures, None, summaries, output


def main():
    return run_checks(FIXTURES, run_fixture, "every checked texel holds the depth of the light's projection")


if __name__ == "__main__":
    sys.exit(main())
