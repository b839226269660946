"""Outside check of the legacy particle renderer's pixels on the Vulkan
device over Mesa's software device (LegacyParticlePixelProbe.cpp).

The probe puts the fixture's particles on an ellipsoid emitter that does
not emit, draws them with a particle renderer of the fixture's mode and one
vertex-colour material (no culling, no depth test) through a forward camera
into an 8-bit render texture cleared to black, and prints each particle's
quad as the renderer's node wrote it. This script projects the printed
quads through the fixture's camera on its own (Euler degrees z, then x,
then y; the camera looks along its +z with the vertical field of view and
the target's aspect; rows from the bottom) and fills them in their order
over black, a pixel covered when its centre lies inside; at most
MAX_DIFFERING of the pixels may differ from that fill (by more than
TOLERANCE in a channel), and every quad must show in at least MIN_SHOWN
pixels. The quads themselves are checked against the particles: a
camera-facing or flat quad is centred on its particle, a stretched one
(modes 1 and 3) starts at it. Nothing may be logged but the forced
device's notice.

Usage: legacy_particle_pixel_check.py <legacy-particle-pixel-probe> <work folder> <data folder>
Exit 77 (skipped) when the machine has no Vulkan loader or software device.
"""

import math
import os
import subprocess
import sys

import numpy

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "RenderLoops"))
import cube_scene  # noqa: E402

MAX_DIFFERING = 0.01
TOLERANCE = 1
MIN_SHOWN = 20

FIXTURES = [
    # Three billboards, the second turned 30 degrees and over the first.
    {"name": "billboards", "size": (96, 64), "camera": (0, 0, -10, 0, 0, 0, 60, 0.3, 100), "mode": 0,
     "particles": [(-1.5, 0, 0, 3, 0, 0, 0, 0, 230, 40, 30), (0, 0.5, -1, 2, 30, 0, 0, 0, 30, 200, 60),
                   (2.5, -1.5, 1, 1.5, 0, 0, 0, 0, 40, 60, 220)]},
    # Stretched ahead along their velocities, seen by a turned camera.
    {"name": "stretched", "size": (96, 64), "camera": (1, 1, -10, 5, -8, 0, 50, 0.3, 100), "mode": 1,
     "particles": [(-2, 1, 0, 1, 0, 2, 0, 0, 250, 250, 20), (1, -1, 0, 1.5, 0, 0.5, 1, 0, 200, 30, 200)]},
    # Stretched behind, the tails away from the camera's view ray.
    {"name": "stretched behind", "size": (96, 64), "camera": (0, 0, -10, 0, 5, 0, 60, 0.3, 100), "mode": 3,
     "particles": [(-1, 0.5, 0, 1, 0, 3, 0.5, 0, 240, 120, 40), (2, -1, 1, 1.5, 0, -1, -1, 0, 60, 160, 240)]},
    # Vertical quads facing the camera about y, one of them turned.
    {"name": "vertical", "size": (80, 64), "camera": (1, 2, -8, 10, -5, 0, 55, 0.3, 100), "mode": 5,
     "particles": [(0, 0, 0, 2.5, 0, 0, 0, 0, 200, 200, 200), (2, 1, -1, 1.5, 40, 0, 0, 0, 250, 40, 120)]},
    # Horizontal quads seen from above.
    {"name": "horizontal", "size": (80, 80), "camera": (0, 6, -6, 45, 0, 0, 60, 0.3, 100), "mode": 4,
     "particles": [(0, 0, 0, 3, 0, 0, 0, 0, 20, 220, 220), (2, 0.5, 1, 1.5, 0, 0, 0, 0, 220, 120, 20)]},
]


def projector(fixture):
    width, height = fixture["size"]
    camera = list(fixture["camera"][:3])
    view = cube_scene.rotation(*fixture["camera"][3:6])
    tan_half = math.tan(math.radians(fixture["camera"][6]) * 0.5)
    aspect = width / height

    def project(point):
        offset = [p - c for p, c in zip(point, camera)]
        x, y, z = (cube_scene.dot(cube_scene.column(view, axis), offset) for axis in range(3))
        return ((x / (z * tan_half * aspect) + 1.0) * 0.5 * width, (1.0 + y / (z * tan_half)) * 0.5 * height)

    return project


def parse_quads(lines):
    quads = []
    for line in lines:
        if line.startswith("quad "):
            values = [float(v) for v in line.split()[1:]]
            quads.append((tuple(int(v) for v in values[:3]), [values[3 + 3 * k:6 + 3 * k] for k in range(4)]))
    return quads


def check_quads(fixture, quads):
    failures = []
    if len(quads) != len(fixture["particles"]):
        return ["%d quads printed, expected %d" % (len(quads), len(fixture["particles"]))]
    for (color, corners), particle in zip(quads, fixture["particles"]):
        if color != tuple(particle[8:11]):
            failures.append("a quad of colour %r, expected %r" % (color, particle[8:11]))
        centre = [sum(c[axis] for c in corners) / 4.0 for axis in range(3)]
        head = [(corners[0][axis] + corners[3][axis]) * 0.5 for axis in range(3)]
        reference = head if fixture["mode"] in (1, 3) else centre
        if max(abs(a - b) for a, b in zip(reference, particle[:3])) > 1e-4:
            failures.append("a quad at %r, its particle at %r" % (reference, particle[:3]))
    return failures


def expected_image(fixture, quads):
    width, height = fixture["size"]
    project = projector(fixture)
    image = numpy.zeros((height, width, 4), numpy.int64)
    image[:, :, 3] = 255
    owner = numpy.full((height, width), -1)
    for index, (color, corners) in enumerate(quads):
        polygon = [project(c) for c in corners]
        xs = [p[0] for p in polygon]
        ys = [p[1] for p in polygon]
        for row in range(max(0, int(min(ys)) - 1), min(height, int(max(ys)) + 2)):
            for col in range(max(0, int(min(xs)) - 1), min(width, int(max(xs)) + 2)):
                if cube_scene.inside((col + 0.5, row + 0.5), polygon):
                    image[row, col, :3] = color
                    owner[row, col] = index
    return image, owner


def run_one(probe, folder, data, fixture):
    name = fixture["name"]
    image_path = os.path.join(folder, "%s.rgba" % name)
    if os.path.exists(image_path):
        os.remove(image_path)
    width, height = fixture["size"]
    command = [probe, image_path, os.path.join(folder, "cache"), data, "size=%d,%d" % (width, height),
               "camera=%s" % ",".join(str(v) for v in fixture["camera"]), "mode=%d" % fixture["mode"]]
    command += ["particle=%s" % ",".join(str(v) for v in p) for p in fixture["particles"]]
    run = subprocess.run(command, capture_output=True, text=True, timeout=120)
    output = run.stdout + run.stderr
    lines = run.stdout.splitlines()
    for line in lines:
        if line.startswith("skip "):
            return None, line[5:], [], output
    if run.returncode != 0:
        return ["probe failed (%d)" % run.returncode], None, [], output
    failures = cube_scene.unexpected_lines(lines)
    quads = parse_quads(lines)
    failures += check_quads(fixture, quads)
    pixels = cube_scene.read_image(image_path, width, height, failures)
    if pixels is None:
        return failures, None, [], output
    got = numpy.frombuffer(pixels, numpy.uint8).reshape(height, width, 4).astype(numpy.int64)
    want, owner = expected_image(fixture, quads)
    differing = numpy.any(numpy.abs(got - want) > TOLERANCE, axis=2)
    if differing.sum() > MAX_DIFFERING * width * height:
        rows, columns = numpy.nonzero(differing)
        failures.append("%d pixels differ, the first at (%d, %d): %s, expected %s" % (
            int(differing.sum()), columns[0], rows[0], tuple(got[rows[0], columns[0]]),
            tuple(want[rows[0], columns[0]])))
    for index, (color, _) in enumerate(quads):
        shown = int((numpy.all(numpy.abs(got[:, :, :3] - numpy.array(color)) <= TOLERANCE, axis=2) &
                     (owner == index)).sum())
        if shown < MIN_SHOWN:
            failures.append("the quad coloured %r shows in only %d pixels" % (color, shown))
    return failures, None, ["%d pixels, %d differing" % (width * height, int(differing.sum()))], output


if __name__ == "__main__":
    sys.exit(cube_scene.run_checks(FIXTURES, run_one, "the legacy particle quads draw where their corners project"))
