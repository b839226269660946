#!/usr/bin/python3
"""Outside check of the particle trail ribbon: runs the suite's
ParticleTrailJob.RibbonFile case, which writes a trail's points, the ribbon
view matrix, the width and the ribbon's vertices. Here the strip is computed
from the rule: every point gives two vertices at half the width on either
side of the line, perpendicular to the segment in the ribbon view (the side
with v = 1 first), u = running distance from the head over the total length,
the first vertex and the last written twice; all within 1e-5. It also checks
the script size query under a size-over-lifetime curve against the curve's
keys evaluated here (cubic Hermite) at the particle's age.

Usage: particle_trail_check.py <orvex_particles_tests> <scratch folder>"""

import os
import shutil
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from particle_curves_check import hermite  # noqa: E402

TOLERANCE = 1e-5


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def expected_strip(points, view, width):
    camera = np.array([view @ np.append(p, 1.0) for p in points])[:, :3]
    inverse = np.linalg.inv(view)
    steps = np.linalg.norm(np.diff(camera, axis=0), axis=1)
    along = np.concatenate([[0.0], np.cumsum(steps)])
    total = along[-1]
    strip = []
    for i, q in enumerate(camera):
        # The segment arriving at the point (the first takes the next one),
        # from the later point back to the earlier, as the head leads.
        d = camera[i - 1] - q if i > 0 else camera[0] - camera[1]
        side = np.array([q[1] * d[2] - q[2] * d[1], q[2] * d[0] - q[0] * d[2]])
        side /= np.linalg.norm(side)
        h = 0.5 * width
        u = along[i] / total
        first = np.array([q[0] - side[0] * h, q[1] - side[1] * h, q[2]])
        second = np.array([q[0] + side[0] * h, q[1] + side[1] * h, q[2]])
        pair = [((inverse @ np.append(first, 1.0))[:3], u, 1.0), ((inverse @ np.append(second, 1.0))[:3], u, 0.0)]
        if i == 0:
            pair.insert(0, pair[0])
        if i == len(camera) - 1:
            pair.append(pair[-1])
        strip.extend(pair)
    return strip


def main():
    program, folder = sys.argv[1], sys.argv[2]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    env = dict(os.environ, ORVEX_TEST_TMP=folder)
    subprocess.run([program, "--gtest_filter=ParticleTrailJob.RibbonFile"], check=True, env=env,
                   stdout=subprocess.DEVNULL)
    view, width, points, vertices, sizes = None, None, [], [], []
    with open(os.path.join(folder, "particle-trail.txt")) as f:
        for line in f:
            parts = line.split()
            values = [float(x) for x in parts[1:]]
            if parts[0] == "view":
                view = np.array(values).reshape(4, 4).T
            elif parts[0] == "width":
                width = values[0]
            elif parts[0] == "point":
                points.append(np.array(values))
            elif parts[0] == "vertex":
                vertices.append(values)
            elif parts[0] == "size":
                sizes.append(values)
    if len(points) != 11:
        fail("%d trail points, 11 expected (10 stored and the head)" % len(points))
    strip = expected_strip(points, view, width)
    if len(vertices) != len(strip):
        fail("%d ribbon vertices, the rule gives %d" % (len(vertices), len(strip)))
    for i, (got, (position, u, v)) in enumerate(zip(vertices, strip)):
        if np.abs(np.array(got[:3]) - position).max() > TOLERANCE:
            fail("vertex %d at %s, reference %s" % (i, got[:3], position.tolist()))
        if abs(got[7] - u) > TOLERANCE or got[8] != v:
            fail("vertex %d texture (%g, %g), reference (%g, %g)" % (i, got[7], got[8], u, v))
    if len(sizes) != 3:
        fail("%d size rows, 3 expected" % len(sizes))
    for start, remaining, start_size, current, scalar, *flat in sizes:
        keys = [tuple(flat[4 * i:4 * i + 4]) for i in range(len(flat) // 4)]
        t = (start - remaining) / start
        want = start_size * max(0.0, scalar * hermite(keys, [t])[0])
        if abs(current - want) > TOLERANCE * max(1.0, want):
            fail("size at age %g: %.9g, reference %.9g" % (t, current, want))
    print("particle trail: %d vertices and %d sizes agree" % (len(vertices), len(sizes)))


if __name__ == "__main__":
    main()
