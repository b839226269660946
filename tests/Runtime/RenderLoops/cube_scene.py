"""What the outside checks of the Vulkan pixel probes share (their probes
are built on tests/Support/VulkanPixelProbe.cpp): the probe's run, its log
and its image (every check: lit_cube_pixel_check.py, gbuffer_pixel_check.py,
shadow_map_depth_check.py, the renderers' skinned_strip_pixel_check.py), and
for the cube checks (lit cube and G-buffer, their probes built on
CubeSceneProbe.cpp) the scene's geometry computed from a fixture's numbers
alone and the pixel comparison.

A fixture names the target's "size" (w, h), the "camera" (x, y, z, Euler
x, y, z, vertical field of view, near, far), the "background" clear colour
and the "cube" rotation (Euler degrees) of a unit cube at the origin:

- rotations are Euler angles in degrees applied z, then x, then y (the
  engine's scripting order); the probe's printed axes must agree with these
  within 1e-4;
- the camera looks along its rotated +z axis (its y axis up) with a
  vertical field of view and the target's aspect, the image's first row the
  bottom of the view (the rows as the Vulkan device reads a render texture
  back: bottom row first, as the engine's images and textures keep theirs);
- a face is seen when its outward normal points towards the camera; a pixel
  whose centre lies inside a seen face's projection, at least EDGE_MARGIN px
  from every projected edge of the seen faces, shows that face's value; a
  pixel outside every seen face, as far from every edge, the clear value.
"""

import math
import os
import subprocess
import sys

SKIPPED = 77
EDGE_MARGIN = 2.0
MIN_FACE_PIXELS = 150
EXPECTED_LOGS = {"0 Forced GfxDevice 'Vulkan' was not built from editor, shaders will not be available"}
SCENE_KEYS = ("size", "camera", "background", "cube")

# The scenes the cube checks' fixtures start from.
# The sample's scene brought nearer: a cube turned 30 degrees about y, seen
# from above (three faces, one of them the top).
SAMPLE_LIKE = {
    "name": "sample-like",
    "size": (160, 120),
    "camera": (0.0, 1.6, -3.0, 25.0, 0.0, 0.0, 60.0, 0.3, 100.0),
    "background": (0.19, 0.30, 0.47),
    "cube": (0.0, 30.0, 0.0),
}
# A tilted cube seen from below its top before a light background.
TILTED = {
    "name": "tilted",
    "size": (128, 128),
    "camera": (0.3, -0.2, -3.5, -5.0, -4.0, 0.0, 45.0, 0.5, 20.0),
    "background": (0.9, 0.88, 0.8),
    "cube": (-25.0, -40.0, 10.0),
}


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


def seen_faces(fixture, value_of):
    """(name, value, projected corners) of every seen face; value_of(normal)
    gives the face's r, g, b, a in 0..255."""
    width, height = fixture["size"]
    camera = list(fixture["camera"][:3])
    view = rotation(*fixture["camera"][3:6])
    fov = fixture["camera"][6]
    cube = rotation(*fixture["cube"])
    tan_half = math.tan(math.radians(fov) * 0.5)
    aspect = width / height

    def project(point):
        offset = [p - c for p, c in zip(point, camera)]
        x, y, z = (dot(column(view, axis), offset) for axis in range(3))
        # Rows counted from the bottom of the view.
        return ((x / (z * tan_half * aspect) + 1.0) * 0.5 * width, (1.0 + y / (z * tan_half)) * 0.5 * height)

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
            name = "%s%s" % ("+" if sign > 0 else "-", "xyz"[axis])
            faces.append((name, value_of(normal), [project(c) for c in corners]))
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


def check_axes(fixture, lines, extra=None):
    """The probe's "cube <axis> x y z" lines (and the `extra` axes, name to
    vector, printed as "<name> x y z") against the computed ones."""
    want = dict(extra or {})
    cube = rotation(*fixture["cube"])
    for axis in range(3):
        want["cube %s" % "xyz"[axis]] = column(cube, axis)
    got = {}
    for line in lines:
        words = line.split()
        if words and words[0] == "cube" and len(words) == 5:
            got["cube " + words[1]] = [float(w) for w in words[2:]]
        elif words and words[0] in want and len(words) == 4:
            got[words[0]] = [float(w) for w in words[1:]]
    failures = []
    for key, axis in want.items():
        if key not in got or any(abs(a - b) > 1e-4 for a, b in zip(axis, got[key])):
            failures.append("%s axis: probe %s, computed %s" % (key, got.get(key), [round(a, 6) for a in axis]))
    return failures


def check_pixels(fixture, pixels, faces, background, tolerances, distinct):
    """Every checked pixel of an r, g, b, a image against its face's value or
    the background, each channel within its tolerance; each seen face and
    the background must cover at least MIN_FACE_PIXELS checked pixels, and
    with `distinct` the faces' values must differ (so that a wrong normal,
    light or colour cannot pass). Returns (failures, summary)."""
    width, height = fixture["size"]
    failures = []
    if distinct:
        for i in range(len(faces)):
            for j in range(i + 1, len(faces)):
                if max(abs(a - b) for a, b in zip(faces[i][1], faces[j][1])) <= 3.0 * max(tolerances):
                    failures.append("fixture: faces %s and %s have nearly the same value" % (faces[i][0], faces[j][0]))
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
            if any(abs(got[c] - want[c]) > tolerances[c] for c in range(4)):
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


def unexpected_lines(lines):
    """The probe's error lines and its messages other than the forced
    device's notice."""
    return [line for line in lines
            if line.startswith("error") or (line.startswith("log ") and line[4:] not in EXPECTED_LOGS)]


def run_probe(probe, folder, data, fixture, keys):
    """Runs the probe for the fixture with its values of `keys` (a cube
    check's keys start with SCENE_KEYS); the image file argument is
    <folder>/<fixture name>.rgba (removed first, with the files that start
    with it). Returns (image path, lines, output, failures, skip reason or
    None): failures holds a failed run, else every line that is an error or
    an unexpected message."""
    name = fixture["name"]
    image = os.path.join(folder, "%s.rgba" % name)
    for old in os.listdir(folder):
        if old.startswith("%s.rgba" % name):
            os.remove(os.path.join(folder, old))
    command = [probe, image, os.path.join(folder, "cache"), data]
    for key in keys:
        command.append("%s=%s" % (key, ",".join("%.6f" % v for v in fixture[key])))
    run = subprocess.run(command, capture_output=True, text=True, timeout=120)
    output = run.stdout + run.stderr
    lines = run.stdout.splitlines()
    for line in lines:
        if line.startswith("skip "):
            return image, lines, output, [], line[5:]
    if run.returncode != 0:
        return image, lines, output, ["probe failed (%d)" % run.returncode], None
    return image, lines, output, unexpected_lines(lines), None


def run_cube_probe(probe, folder, data, fixture, keys, check, axes=None):
    """A cube check's run of one fixture (run_checks' run_one): the probe run
    with SCENE_KEYS and `keys`; when it ran cleanly, its axes checked (with
    `axes` as check_axes's `extra`) and check(lines, image path) giving
    (failures, summary lines)."""
    image, lines, output, failures, skipped = run_probe(probe, folder, data, fixture, SCENE_KEYS + tuple(keys))
    if skipped is not None:
        return None, skipped, [], output
    summaries = []
    if not failures:
        failures += check_axes(fixture, lines, axes)
        found, summaries = check(lines, image)
        failures += found
    return failures, None, summaries, output


def read_image(path, width, height, failures):
    """The image's bytes (4 a pixel), or None (the failure appended)."""
    if not os.path.exists(path):
        failures.append("no image file %s" % os.path.basename(path))
        return None
    with open(path, "rb") as file:
        pixels = file.read()
    if len(pixels) != width * height * 4:
        failures.append("%d bytes of image, expected %d" % (len(pixels), width * height * 4))
        return None
    return pixels


def run_checks(fixtures, run_one, verdict):
    """The checks' command line (<probe> <work folder> <data folder>): every
    fixture through run_one(probe, folder, data, fixture), which returns
    (failures, skip reason or None, summary lines, the probe's output), the
    failures told with the fixture's name and the output; skipped (77) when
    the first one is."""
    if len(sys.argv) != 4:
        print(sys.modules["__main__"].__doc__)
        return 2
    probe, folder, data = sys.argv[1:]
    os.makedirs(folder, exist_ok=True)
    failures = []
    for fixture in fixtures:
        name = fixture["name"]
        found, skipped, summaries, output = run_one(probe, folder, data, fixture)
        if skipped is not None:
            print("skipped: %s" % skipped)
            return SKIPPED
        if found:
            failures += ["%s: %s" % (name, failure) for failure in found]
            failures.append("--- probe output (%s) ---\n%s" % (name, output))
        for summary in summaries:
            print("%s: %s" % (name, summary))
    if failures:
        print("\n".join(failures))
        return 1
    print("%d fixtures: %s" % (len(fixtures), verdict))
    return 0
