#!/usr/bin/python3
"""Outside check of the particle motion kernels: runs the suite's
ParticleMotionFile.ValuesFile case, which writes the three-dimensional
fractal noise derivatives at a table of points (frequency, octaves, octave
scale and multiplier, position, the two results) and the limit-velocity
speeds for several dampen values and step times. Here the gradient noise is
built from its description alone: the improved-noise reference permutation
(stored twice), the sixteen cube-edge gradients, quintic fades, the
trilinear blend differentiated analytically along the first two
coordinates, times the frequency, summed over octaves by weight (the
lattice coordinates formed in single precision, as the player forms them,
the rest in double); every value must agree within 1e-5. The limits: |v| moved toward 2 by
1 - (1 - dampen)^(30 dt), with its sign.

Usage: particle_motion_check.py <orvex_particles_tests> <scratch folder>"""

import os
import shutil
import subprocess
import sys

import numpy as np

TOLERANCE = 1e-5

PERM = [151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140, 36, 103, 30, 69, 142,
        8, 99, 37, 240, 21, 10, 23, 190, 6, 148, 247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117,
        35, 11, 32, 57, 177, 33, 88, 237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175, 74, 165, 71, 134,
        139, 48, 27, 166, 77, 146, 158, 231, 83, 111, 229, 122, 60, 211, 133, 230, 220, 105, 92, 41, 55, 46,
        245, 40, 244, 102, 143, 54, 65, 25, 63, 161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169, 200,
        196, 135, 130, 116, 188, 159, 86, 164, 100, 109, 198, 173, 186, 3, 64, 52, 217, 226, 250, 124, 123, 5,
        202, 38, 147, 118, 126, 255, 82, 85, 212, 207, 206, 59, 227, 47, 16, 58, 17, 182, 189, 28, 42, 223,
        183, 170, 213, 119, 248, 152, 2, 44, 154, 163, 70, 221, 153, 101, 155, 167, 43, 172, 9, 129, 22, 39,
        253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104, 218, 246, 97, 228, 251, 34, 242, 193,
        238, 210, 144, 12, 191, 179, 162, 241, 81, 51, 145, 235, 249, 14, 239, 107, 49, 192, 214, 31, 181,
        199, 106, 157, 184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205, 93, 222, 114,
        67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180]
P = PERM + PERM
GRAD = np.array([(1, 1, 0), (-1, 1, 0), (1, -1, 0), (-1, -1, 0), (1, 0, 1), (-1, 0, 1), (1, 0, -1),
                 (-1, 0, -1), (0, 1, 1), (0, -1, 1), (0, 1, -1), (0, -1, -1), (1, 1, 0), (-1, 1, 0),
                 (0, -1, 1), (0, -1, -1)], dtype=np.float64)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def fade(f):
    return f * f * f * (f * (f * 6 - 15) + 10)


def dfade(f):
    return 30 * f * f * (f - 1) ** 2


def sample3(p, frequency):
    # The lattice coordinate as the player forms it, in single precision.
    q = (np.array(p, dtype=np.float32) * np.float32(frequency)).astype(np.float64)
    cell = np.floor(q)
    f = q - cell
    i, j, k = (int(c) & 255 for c in cell)
    s = [fade(v) for v in f]
    ds = [dfade(v) for v in f]
    da = db = 0.0
    for oz in (0, 1):
        for oy in (0, 1):
            for ox in (0, 1):
                g = GRAD[P[P[P[i + ox] + j + oy] + k + oz] & 15]
                o = np.array((ox, oy, oz))
                v = float(np.dot(g, f - o))
                w = [s[a] if o[a] else 1 - s[a] for a in range(3)]
                dw = [ds[a] if o[a] else -ds[a] for a in range(3)]
                da += dw[0] * w[1] * w[2] * v + w[0] * w[1] * w[2] * g[0]
                db += w[0] * dw[1] * w[2] * v + w[0] * w[1] * w[2] * g[1]
    return frequency * da, frequency * db


def fractal3(p, frequency, octaves, scale, multiplier):
    a, b = sample3(p, frequency)
    weight, total = 1.0, 1.0
    for _ in range(1, octaves):
        frequency = float(np.float32(frequency) * np.float32(scale))
        weight *= multiplier
        na, nb = sample3(p, frequency)
        a += weight * na
        b += weight * nb
        total += weight
    return a / total, b / total


def main():
    program, folder = sys.argv[1], sys.argv[2]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    env = dict(os.environ, ORVEX_TEST_TMP=folder)
    subprocess.run([program, "--gtest_filter=ParticleMotionFile.ValuesFile"], check=True, env=env,
                   stdout=subprocess.DEVNULL)
    noise = limits = 0
    with open(os.path.join(folder, "particle-motion.txt")) as values:
        for line in values:
            fields = line.split()
            if fields[0] == "noise3":
                frequency, octaves, scale, multiplier = (float(fields[1]), int(fields[2]), float(fields[3]),
                                                         float(fields[4]))
                p = [float(v) for v in fields[5:8]]
                got = [float(v) for v in fields[8:10]]
                want = fractal3(p, frequency, octaves, scale, multiplier)
                for g, w in zip(got, want):
                    if abs(g - w) > TOLERANCE * max(1.0, abs(w)):
                        fail("noise at %s (F %g, %d octaves): %.9g, expected %.9g" % (p, frequency, octaves, g, w))
                noise += 1
            elif fields[0] == "limit":
                dampen, dt = float(fields[1]), float(fields[2])
                factor = 1 - (1 - dampen) ** (30 * dt)
                for value, got in zip((5.0, -5.0, 1.0, 0.0), (float(v) for v in fields[3:7])):
                    a = abs(value)
                    if 2.0 < a:
                        a += (2.0 - a) * factor
                    want = np.sign(value) * a
                    if abs(got - want) > TOLERANCE:
                        fail("limit of %g at dampen %g, dt %g: %.9g, expected %.9g" % (value, dampen, dt, got, want))
                limits += 1
    if noise != 96 or limits != 9:
        fail("expected 96 noise and 9 limit lines, read %d and %d" % (noise, limits))
    print("%d noise values and %d limit cases agree" % (noise, limits))


if __name__ == "__main__":
    main()
