#!/usr/bin/env python3
"""Outside check of a realtime reflection probe's filtered mip levels on the
Vulkan device (ReflectionProbeMipsProbe.cpp).

The probe renders one realtime cube probe whose camera clears with a
gradient skybox, lets the update run to its publish and writes every mip
level of the published cube. This script computes every level itself, with
numpy, from the fixture's colours and the filter's rules alone:

- level 0: each texel the sky's colour in the direction d of its centre,
  ground + (sky - ground) x (1 + d.y) / 2, stored as 8-bit values (gamma
  colour space, HDR off: no sRGB);
- the blurred chain: chain level 0 is level 0; chain level k (k >= 1, of
  size s = resolution >> k) is, at each texel's direction n, the Gaussian
  of weights e^(-(i^2 + j^2) / 2), i, j in -2..2, of chain level k - 1
  point-sampled at n + (i t + j b) x 1.5 / s, with t = normalize(up x n), b =
  n x t and up the y axis (the x axis within 0.001 of the poles), stored as
  8-bit values;
- published level m (m >= 1) is the chain read trilinearly at the level
  (log2 u - 1) + (V - u) / u, V = min((m / 6)^1.9 x 2 x resolution, 256), u the
  power of two at or below V (level 7 for the 1 x 1 level, level 0 for V
  below 1), stored as 8-bit values; level 0 stays as it is.

Cube directions, faces and texel rows follow the device's cube-map
convention (faces +x, -x, +y, -y, +z, -z; row 0 first as the device reads a
render texture), filtering across face edges takes the neighbouring face's
texels. Each texel must be within TOLERANCE of its computed value; nothing may
be logged but the forced device's notice.

Usage: reflection_probe_mips_check.py <reflection-probe-mips> <work folder> <data folder>
Exit 77 (skipped) when the machine has no Vulkan loader or software device.
"""

import math
import os
import subprocess
import sys

import numpy

SKIPPED = 77
RESOLUTION = 64
SKY = (0.25, 0.55, 0.95)
GROUND = (0.45, 0.3, 0.1)
# 8-bit steps a texel may differ by: each stored level rounds, and the
# device's filter weights are of limited precision.
TOLERANCE = 3
EXPECTED_LOGS = {"0 Forced GfxDevice 'Vulkan' was not built from editor, shaders will not be available"}


def face_directions(size):
    """(6, size, size, 3) directions (not normalised) through the texel centres
    of each face, rows by t, columns by s."""
    c = (numpy.arange(size) + 0.5) / size * 2.0 - 1.0
    tc, sc = numpy.meshgrid(c, c, indexing="ij")
    one = numpy.ones_like(sc)
    return numpy.stack([
        numpy.stack([one, -tc, -sc], axis=-1),
        numpy.stack([-one, -tc, sc], axis=-1),
        numpy.stack([sc, one, tc], axis=-1),
        numpy.stack([sc, -one, -tc], axis=-1),
        numpy.stack([sc, -tc, one], axis=-1),
        numpy.stack([-sc, -tc, -one], axis=-1),
    ])


def face_coordinates(d):
    """(face, s, t) of directions d (..., 3) by the major axis."""
    x, y, z = d[..., 0], d[..., 1], d[..., 2]
    ax, ay, az = numpy.abs(x), numpy.abs(y), numpy.abs(z)
    face = numpy.where((ax >= ay) & (ax >= az), numpy.where(x >= 0, 0, 1),
                       numpy.where(ay >= az, numpy.where(y >= 0, 2, 3), numpy.where(z >= 0, 4, 5)))
    sc = numpy.choose(face, [-z, z, x, x, x, -x])
    tc = numpy.choose(face, [-y, -y, z, -z, -y, -y])
    ma = numpy.choose(face, [ax, ax, ay, ay, az, az])
    return face, 0.5 * (sc / ma + 1.0), 0.5 * (tc / ma + 1.0)


def fetch(level, face, i, j):
    """Texels at integer coordinates of a face; those off the face are taken
    from the face their centre's direction lands on."""
    size = level.shape[1]
    off = (i < 0) | (i >= size) | (j < 0) | (j >= size)
    if off.any():
        sc = (2.0 * (i + 0.5) / size - 1.0)
        tc = (2.0 * (j + 0.5) / size - 1.0)
        one = numpy.ones_like(sc)
        table = [numpy.stack(v, axis=-1) for v in (
            (one, -tc, -sc), (-one, -tc, sc), (sc, one, tc), (sc, -one, -tc), (sc, -tc, one), (-sc, -tc, -one))]
        d = numpy.choose(face[..., None], table)
        f2, s2, t2 = face_coordinates(d)
        i2 = numpy.clip(numpy.floor(s2 * size).astype(int), 0, size - 1)
        j2 = numpy.clip(numpy.floor(t2 * size).astype(int), 0, size - 1)
        face = numpy.where(off, f2, face)
        i = numpy.where(off, i2, i)
        j = numpy.where(off, j2, j)
    return level[face, j, i]


def sample_point(level, d):
    face, s, t = face_coordinates(d)
    size = level.shape[1]
    i = numpy.clip(numpy.floor(s * size).astype(int), 0, size - 1)
    j = numpy.clip(numpy.floor(t * size).astype(int), 0, size - 1)
    return level[face, j, i]


def sample_bilinear(level, d):
    face, s, t = face_coordinates(d)
    size = level.shape[1]
    u, v = s * size - 0.5, t * size - 0.5
    i0, j0 = numpy.floor(u).astype(int), numpy.floor(v).astype(int)
    fu, fv = (u - i0)[..., None], (v - j0)[..., None]
    a, b = fetch(level, face, i0, j0), fetch(level, face, i0 + 1, j0)
    c, e = fetch(level, face, i0, j0 + 1), fetch(level, face, i0 + 1, j0 + 1)
    return (a * (1 - fu) + b * fu) * (1 - fv) + (c * (1 - fu) + e * fu) * fv


def sample_trilinear(chain, d, lod):
    lod = min(max(lod, 0.0), len(chain) - 1.0)
    low = int(math.floor(lod))
    high = min(low + 1, len(chain) - 1)
    f = lod - low
    result = sample_bilinear(chain[low], d)
    if f > 0.0 and high != low:
        result = result * (1.0 - f) + sample_bilinear(chain[high], d) * f
    return result


def stored(values):
    """The 8-bit value written for each float (0..1), back as 0..1."""
    return numpy.floor(numpy.clip(values, 0.0, 1.0) * 255.0 + 0.5) / 255.0


def blurred(source, size):
    n = face_directions(size)
    n = n / numpy.linalg.norm(n, axis=-1, keepdims=True)
    up = numpy.where((numpy.abs(n[..., 1]) < 0.999)[..., None], [0.0, 1.0, 0.0], [1.0, 0.0, 0.0])
    t = numpy.cross(up, n)
    t /= numpy.linalg.norm(t, axis=-1, keepdims=True)
    b = numpy.cross(n, t)
    spacing = 1.5 / size
    total = numpy.zeros(n.shape[:-1] + (4,))
    weights = 0.0
    for i in range(-2, 3):
        for j in range(-2, 3):
            w = math.exp(-0.5 * (i * i + j * j))
            total += w * sample_point(source, n + (t * i + b * j) * spacing)
            weights += w
    return stored(total / weights)


def resample_level(m, resolution):
    size = resolution >> m
    if size < 2:
        return 7.0
    v = min((m / 6.0) ** 1.9 * 2.0 * resolution, 256.0)
    if v < 1.0:
        return -1.0
    u, log2u = 256.0, 8
    while u > v:
        u *= 0.5
        log2u -= 1
    return (log2u - 1) + (v - u) / u


def expected_levels(resolution, sky, ground):
    d = face_directions(resolution)
    d = d / numpy.linalg.norm(d, axis=-1, keepdims=True)
    sky4, ground4 = numpy.array(list(sky) + [1.0]), numpy.array(list(ground) + [1.0])
    level0 = stored(ground4 + (sky4 - ground4) * (0.5 + 0.5 * d[..., 1:2]))
    chain = [level0]
    while (resolution >> len(chain)) >= 1:
        chain.append(blurred(chain[-1], resolution >> len(chain)))
    levels = [level0]
    for m in range(1, len(chain)):
        size = resolution >> m
        directions = face_directions(size)
        levels.append(stored(sample_trilinear(chain, directions, resample_level(m, resolution))))
    return levels


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    probe, folder, data = sys.argv[1:]
    os.makedirs(folder, exist_ok=True)
    levels_path = os.path.join(folder, "levels.rgba")
    if os.path.exists(levels_path):
        os.remove(levels_path)
    command = [probe, levels_path, os.path.join(folder, "cache"), data, str(RESOLUTION)]
    command += ["%.6f" % value for value in SKY + GROUND]
    run = subprocess.run(command, capture_output=True, text=True, timeout=180)
    output = run.stdout + run.stderr
    for line in run.stdout.splitlines():
        if line.startswith("skip "):
            print("skipped: %s" % line[5:])
            return SKIPPED
    if run.returncode != 0:
        print("probe failed (%d):\n%s" % (run.returncode, output))
        return 1
    failures = []
    lines = run.stdout.splitlines()
    # Published with mips, 8-bit RGBA (format 0), no sRGB, trilinear (2).
    if [line for line in lines if line.startswith("texture ")] != ["texture %d 1 0 0 2" % RESOLUTION]:
        failures.append("published texture: %s" % [line for line in lines if line.startswith("texture ")])
    for line in lines:
        if line.startswith("error") or (line.startswith("log ") and line[4:] not in EXPECTED_LOGS):
            failures.append(line)
    want = expected_levels(RESOLUTION, SKY, GROUND)
    raw = numpy.frombuffer(open(levels_path, "rb").read(), numpy.uint8).astype(int)
    expected_bytes = sum(level.size for level in want)
    if raw.size != expected_bytes:
        failures.append("%d bytes of levels, expected %d" % (raw.size, expected_bytes))
    else:
        at = 0
        for m, level in enumerate(want):
            got = raw[at:at + level.size].reshape(level.shape)
            at += level.size
            difference = numpy.abs(got - numpy.round(level * 255.0).astype(int))[..., :3]
            worst = int(difference.max())
            print("level %d (%d x %d): largest difference %d" % (m, level.shape[1], level.shape[1], worst))
            if worst > TOLERANCE:
                f, j, i = numpy.unravel_index(numpy.argmax(difference.max(axis=-1)), difference.shape[:3])
                failures.append("level %d: %d texels differ by more than %d, the worst at face %d (%d, %d): %s, "
                                "not %s" % (m, int((difference.max(axis=-1) > TOLERANCE).sum()), TOLERANCE, f, i,
                                            j, tuple(got[f, j, i, :3]),
                                            tuple(numpy.round(level[f, j, i, :3] * 255.0).astype(int))))
    if failures:
        print("\n".join(failures))
        print("--- probe output ---\n" + output)
        return 1
    print("every level of the six faces agrees")
    return 0


if __name__ == "__main__":
    sys.exit(main())
