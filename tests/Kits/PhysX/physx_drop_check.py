#!/usr/bin/python3
"""Outside check of the physics kit's drop: runs the suite's PhysXDrop.HeightsFile
case, which writes "dt g y0" and then the height of a radius-0.5 sphere after
each step as it falls onto a box whose top is at y = 0. Until the first contact
the heights must equal semi-implicit Euler computed here (v += g dt; y += v dt,
in float32 as the kit computes) to 1e-5; the last 50 heights must lie at the
rest height 0.5 within the contact offset (0.02) and move less than 1e-4.

Usage: physx_drop_check.py <orvex_physx_tests> <scratch folder>"""

import os
import shutil
import subprocess
import sys

import numpy as np


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def main():
    program, folder = sys.argv[1], sys.argv[2]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    env = dict(os.environ, ORVEX_TEST_TMP=folder)
    subprocess.run([program, "--gtest_filter=PhysXDrop.HeightsFile"], check=True, env=env,
                   stdout=subprocess.DEVNULL)
    with open(os.path.join(folder, "physx-drop-heights.txt")) as f:
        dt, g, y0 = (float(x) for x in f.readline().split())
        heights = np.array([float(line) for line in f if line.strip()], dtype=np.float64)
    if len(heights) < 100:
        fail("only %d heights" % len(heights))

    dt32, g32 = np.float32(dt), np.float32(g)
    v, y = np.float32(0), np.float32(y0)
    free = 0
    for h in heights:
        v = np.float32(v + g32 * dt32)
        y = np.float32(y + v * dt32)
        if y <= 0.5 + 0.05:
            break
        if abs(float(y) - h) > 1e-5:
            fail("step %d: height %.7f, semi-implicit Euler %.7f" % (free, h, y))
        free += 1
    if free < 20:
        fail("only %d free-fall steps checked" % free)

    rest = heights[-50:]
    if np.max(np.abs(rest - 0.5)) > 0.02:
        fail("rest heights %.5f..%.5f, not 0.5 within 0.02" % (rest.min(), rest.max()))
    if np.ptp(rest) > 1e-4:
        fail("still moving at rest: spread %.2e" % np.ptp(rest))
    print("drop: %d free-fall steps match, rest at %.5f" % (free, rest[-1]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
