#!/usr/bin/env python3
"""Outside check of the forward path's pixels on the Vulkan device over
Mesa's software device (LitCubePixelProbe.cpp).

For each fixture below the probe builds a scene of a unit cube at the origin
(the check's forward-lit material), one directional light, flat ambient and
an unrotated camera clearing to a solid colour into an 8-bit render target
(not sRGB), in the gamma colour space, renders the camera once on the forward
path and writes the target as the device reads it back. This script computes
every pixel itself from the fixture's numbers alone:

- rotations are Euler angles in degrees applied z, then x, then y (the
  engine's scripting order); the light shines along its rotated +z axis;
  the probe's printed axes must agree with these within 1e-4;
- the camera looks along its rotated +z axis (its y axis up) with a
  vertical field of view and the target's aspect, the image's first row the
  top of the view (the rows as the Vulkan device reads them);
- a face is seen when its outward normal points towards the camera; a pixel
  whose centre lies inside a seen face's projection, at least 2 px from every
  projected edge of the seen faces, shows that face's Lambert colour in gamma
  space: albedo x (ambient + max(0, n . l) x light colour x intensity), l
  towards the light, clamped to [0, 1]; a pixel outside every seen face, at
  least 2 px from every edge, shows the clear colour; alpha is 1; each
  channel within 2/255 of the colour times 255.

Each seen face must cover at least MIN_FACE_PIXELS checked pixels and the
seen faces' colours must differ, so that a wrong light direction, normal or
colour cannot pass. Nothing may be logged but the forced device's notice.

Usage: lit_cube_pixel_check.py <lit-cube-pixel-probe> <work folder> <data folder>
Exit 77 (skipped) when the machine has no Vulkan loader or software device.
"""

import math
import os
import subprocess
import sys

SKIPPED = 77
TOLERANCE = 2.0
EDGE_MARGIN = 2.0
MIN_FACE_PIXELS = 150
EXPECTED_LOGS = {"0 Forced GfxDevice 'Vulkan' was not built from editor, shaders will not be available"}

FIXTURES = [
    # The sample's scene brought nearer: a cube turned 30 degrees about y,
    # the sample's sun and the render settings' default ambient; one side
    # faces away from the light (ambient only).
    {
        "name": "sample-like",
        "size": (160, 120),
        "camera": (0.0, 1.6, -3.0, 25.0, 0.0, 0.0, 60.0, 0.3, 100.0),
        "background": (0.19, 0.30, 0.47),
        "cube": (0.0, 30.0, 0.0),
        "albedo": (0.8, 0.8, 0.8),
        "light": (50.0, -30.0, 0.0, 1.0, 0.95, 0.85, 1.0),
        "ambient": (0.212, 0.227, 0.259),
    },
    # A tilted cube seen from below its top, a tinted light at less than
    # full intensity and a light background.
    {
        "name": "tilted",
        "size": (128, 128),
        "camera": (0.3, -0.2, -3.5, -5.0, -4.0, 0.0, 45.0, 0.5, 20.0),
        "background": (0.9, 0.88, 0.8),
        "cube": (-25.0, -40.0, 10.0),
        "albedo": (0.5, 0.9, 0.7),
        "light": (30.0, 60.0, 0.0, 0.9, 0.8, 1.0, 0.8),
        "ambient": (0.1, 0.12, 0.08),
    },
]


def rotation(ex, ey, ez):
    """Rows of R = Ry * Rx * Rz for Euler degrees."""
    x, y, z = (math.radians(v) for v in (ex, ey, ez))
    cx, sx, cy, sy, cz, sz = math.cos(x), math.sin(x), math.cos(y), math.sin(y), math.cos(z), math.sin(z)
    rz = [[cz, -sz, 0.0], [sz, cz, 0.0], [0.0, 0.0, 1.0]]
    rx = [[1.0, 0.0, 0.0], [0.0, cx, -sx], [0.0, sx, cx]]
    ry = [[cy, 0.0, sy], [0.0, 1.0, 0.0], [-sy, 0.0, cy]]
    return multiply(ry, multiply(rx, rz))


def multiply(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def column(m, j):
    return [m[0][j], m[1][j], m[2][j]]


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def scaled(v, s):
    return [x * s for x in v]


def added(*vectors):
    return [sum(values) for values in zip(*vectors)]


def quantised(value):
    return int(min(max(value, 0.0), 1.0) * 255.0 + 0.5)


def seen_faces(fixture):
    """(name, colour 0..255 floats, projected corners) of every seen face."""
    width, height = fixture["size"]
    camera = list(fixture["camera"][:3])
    view = rotation(*fixture["camera"][3:6])
    fov = fixture["camera"][6]
    cube = rotation(*fixture["cube"])
    light = fixture["light"]
    towards_light = scaled(column(rotation(*light[:3]), 2), -1.0)
    radiance = [c * light[6] for c in light[3:6]]
    tan_half = math.tan(math.radians(fov) * 0.5)
    aspect = width / height

    def project(point):
        offset = [p - c for p, c in zip(point, camera)]
        x, y, z = (dot(column(view, axis), offset) for axis in range(3))
        return ((x / (z * tan_half * aspect) + 1.0) * 0.5 * width, (1.0 - y / (z * tan_half)) * 0.5 * height)

    faces = []
    for axis in range(3):
        for sign in (1.0, -1.0):
            normal = scaled(column(cube, axis), sign)
            u = scaled(column(cube, (axis + 1) % 3), 0.5)
            v = scaled(column(cube, (axis + 2) % 3), 0.5)
            centre = scaled(normal, 0.5)
            if dot(normal, [c - p for c, p in zip(camera, centre)]) <= 0.0:
                continue
            corners = [added(centre, scaled(u, a), scaled(v, b)) for a, b in ((-1, -1), (1, -1), (1, 1), (-1, 1))]
            diffuse = max(0.0, dot(normal, towards_light))
            colour = [min(max(al * (am + diffuse * r), 0.0), 1.0) * 255.0
                      for al, am, r in zip(fixture["albedo"], fixture["ambient"], radiance)]
            faces.append(("%s%s" % ("+" if sign > 0 else "-", "xyz"[axis]), colour, [project(c) for c in corners]))
    return faces


def edge_distance(point, a, b):
    (px, py), (ax, ay), (bx, by) = point, a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def inside(point, polygon):
    """Inside a convex polygon of either winding."""
    px, py = point
    signs = set()
    for i in range(len(polygon)):
        (ax, ay), (bx, by) = polygon[i], polygon[(i + 1) % len(polygon)]
        cross = (bx - ax) * (py - ay) - (by - ay) * (px - ax)
        signs.add(cross > 0.0)
    return len(signs) == 1


def check_axes(fixture, lines):
    failures = []
    want = {"light": column(rotation(*fixture["light"][:3]), 2)}
    cube = rotation(*fixture["cube"])
    for axis in range(3):
        want["cube %s" % "xyz"[axis]] = column(cube, axis)
    got = {}
    for line in lines:
        words = line.split()
        if words and words[0] == "light" and len(words) == 4:
            got["light"] = [float(w) for w in words[1:]]
        elif words and words[0] == "cube" and len(words) == 5:
            got["cube " + words[1]] = [float(w) for w in words[2:]]
    for key, axis in want.items():
        if key not in got or any(abs(a - b) > 1e-4 for a, b in zip(axis, got[key])):
            failures.append("%s axis: probe %s, computed %s" % (key, got.get(key), [round(a, 6) for a in axis]))
    return failures


def check_pixels(fixture, pixels):
    width, height = fixture["size"]
    faces = seen_faces(fixture)
    failures = []
    colours = [face[1] for face in faces]
    for i in range(len(colours)):
        for j in range(i + 1, len(colours)):
            if max(abs(a - b) for a, b in zip(colours[i], colours[j])) <= 3.0 * TOLERANCE:
                failures.append("fixture: faces %s and %s have nearly the same colour" % (faces[i][0], faces[j][0]))
    background = [quantised(c) for c in fixture["background"]]
    edges = [(polygon[i], polygon[(i + 1) % 4]) for _, _, polygon in faces for i in range(4)]
    counts = {face[0]: 0 for face in faces}
    wrong = {}
    background_count = 0
    for row in range(height):
        for col in range(width):
            centre = (col + 0.5, row + 0.5)
            if min(edge_distance(centre, a, b) for a, b in edges) < EDGE_MARGIN:
                continue
            owner = next((face for face in faces if inside(centre, face[2])), None)
            name, want = (owner[0], owner[1]) if owner is not None else ("background", background)
            offset = (row * width + col) * 4
            got = pixels[offset:offset + 4]
            if owner is not None:
                counts[name] += 1
            else:
                background_count += 1
            if any(abs(got[c] - want[c]) > TOLERANCE for c in range(3)) or got[3] != 255:
                entry = wrong.setdefault(name, [0, None])
                entry[0] += 1
                if entry[1] is None:
                    entry[1] = (col, row, tuple(got), [round(c, 1) for c in want])
    for name, count in counts.items():
        if count < MIN_FACE_PIXELS:
            failures.append("face %s: only %d checked pixels" % (name, count))
    if background_count < MIN_FACE_PIXELS:
        failures.append("background: only %d checked pixels" % background_count)
    for name, (count, first) in sorted(wrong.items()):
        failures.append("%s: %d pixels differ, first at (%d, %d): %s, expected %s" % ((name, count) + first))
    summary = ", ".join("%s %d px" % item for item in counts.items()) + ", background %d px" % background_count
    return failures, summary


def run_probe(probe, folder, data, fixture, keys):
    """Runs the probe with the fixture's values of `keys`: (image path, the
    skip reason or None, stdout lines, the whole output, the exit code)."""
    image = os.path.join(folder, "%s.rgba" % fixture["name"])
    if os.path.exists(image):
        os.remove(image)
    command = [probe, image, os.path.join(folder, "cache"), data]
    for key in keys:
        command.append("%s=%s" % (key, ",".join("%.6f" % v for v in fixture[key])))
    run = subprocess.run(command, capture_output=True, text=True, timeout=120)
    lines = run.stdout.splitlines()
    skipped = next((line[5:] for line in lines if line.startswith("skip ")), None)
    return image, skipped, lines, run.stdout + run.stderr, run.returncode


def unexpected_lines(lines):
    """The probe's error lines and its messages other than the forced
    device's notice."""
    return [line for line in lines
            if line.startswith("error") or (line.startswith("log ") and line[4:] not in EXPECTED_LOGS)]


def read_image(image, width, height, failures):
    """The image's bytes, or None (the failure appended)."""
    if not os.path.exists(image):
        failures.append("no image file")
        return None
    with open(image, "rb") as file:
        pixels = file.read()
    if len(pixels) != width * height * 4:
        failures.append("%d bytes of image, expected %d" % (len(pixels), width * height * 4))
        return None
    return pixels


def run_fixture(probe, folder, data, fixture):
    name = fixture["name"]
    keys = ("size", "camera", "background", "cube", "albedo", "light", "ambient")
    image, skipped, lines, output, code = run_probe(probe, folder, data, fixture, keys)
    if skipped is not None:
        return None, skipped, None
    if code != 0:
        return ["%s: probe failed (%d):\n%s" % (name, code, output)], None, None
    failures = check_axes(fixture, lines)
    width, height = fixture["size"]
    if "image %d %d" % (width, height) not in lines:
        failures.append("no image of %dx%d read" % (width, height))
    failures += unexpected_lines(lines)
    summary = None
    pixels = read_image(image, width, height, failures)
    if pixels is not None:
        found, summary = check_pixels(fixture, pixels)
        failures += found
    if failures:
        failures = ["%s: %s" % (name, failure) for failure in failures]
        failures.append("--- probe output (%s) ---\n%s" % (name, output))
    return failures, None, summary


def run_checks(fixtures, run_one, verdict):
    """The checks' command line (<probe> <work folder> <data folder>): every
    fixture through `run_one`, skipped (77) when the first one is."""
    if len(sys.argv) != 4:
        print(sys.modules["__main__"].__doc__)
        return 2
    probe, folder, data = sys.argv[1:]
    os.makedirs(folder, exist_ok=True)
    failures = []
    for fixture in fixtures:
        found, skipped, summary = run_one(probe, folder, data, fixture)
        if skipped is not None:
            print("skipped: %s" % skipped)
            return SKIPPED
        failures += found
        if summary is not None:
            print("%s: %s" % (fixture["name"], summary))
    if failures:
        print("\n".join(failures))
        return 1
    print("%d fixtures: %s" % (len(fixtures), verdict))
    return 0


def main():
    return run_checks(FIXTURES, run_fixture, "every checked pixel agrees with the Lambert shading")


if __name__ == "__main__":
    sys.exit(main())
