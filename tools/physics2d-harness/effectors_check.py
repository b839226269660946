"""The 2D effectors checked from outside: runs physics2d-harness --effectors
(a ball of radius 0.25 launched up at 9 from y = -2 through a one-way
platform 0.5 thick at the origin, a unit box on a surface effector of speed 2
and force scale 1, a circle of radius 0.5 and density 1 dropped into a
buoyancy effector of density 2 whose surface is y = 0) for 400 fixed steps
and compares every printed number with the committed log
(effectors_expected.log, this build's own run) within 1e-5. From the log
alone it then checks the three end states: the ball passed the platform from
below and rests on its top (0.25 + its radius) within 0.02; the box moves at
the surface speed 2 within 1e-3; the circle floats where the buoyancy of its
submerged area equals its weight (half its area under water for densities 1
and 2) within 5 %.
"""

import math
import os
import re
import sys

from committed_log import run_and_compare

EXPECTED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "effectors_expected.log")
PLATFORM_TOP = 0.25
BALL_RADIUS = 0.25
SURFACE_SPEED = 2.0
SURFACE_Y = 0.0
BUOY_RADIUS = 0.5
DENSITY_RATIO = 1.0 / 2.0


def parse(text):
    """{step: {name: (x, y, vx, vy)}}."""
    steps, step = {}, None
    for line in text.splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == "step":
            step = int(words[1])
            steps[step] = {}
        else:
            steps[step][words[0]] = tuple(float(w) for w in words[1:5])
    return steps


def submerged_fraction(depth, radius):
    """The share of a circle's area below a line `depth` above its centre."""
    l = max(-radius, min(radius, depth))
    area = radius * radius * (math.asin(l / radius) + math.pi / 2) + l * math.sqrt(radius * radius - l * l)
    return area / (math.pi * radius * radius)


def main():
    out, failures = run_and_compare(sys.argv[1], "--effectors", EXPECTED)

    steps = parse(out)
    if sorted(steps) != list(range(1, 401)):
        failures.append("expected steps 1 to 400")
        print("\n".join("FAIL: " + f for f in failures))
        return 1
    jumper = [steps[n]["Jumper"][1] for n in sorted(steps)]
    if min(jumper[:5]) > -PLATFORM_TOP or max(jumper) < PLATFORM_TOP + BALL_RADIUS:
        failures.append("the ball did not pass the platform from below (%r .. %r)" % (min(jumper), max(jumper)))
    rest = PLATFORM_TOP + BALL_RADIUS
    if abs(jumper[-1] - rest) > 0.02:
        failures.append("the ball rests at %r, the platform's top holds it at %r" % (jumper[-1], rest))
    crate = steps[400]["Crate"]
    if abs(crate[2] - SURFACE_SPEED) > 1e-3:
        failures.append("the box moves at %r, the surface at %r" % (crate[2], SURFACE_SPEED))
    buoy = steps[400]["Buoy"][1]
    fraction = submerged_fraction(SURFACE_Y - buoy, BUOY_RADIUS)
    if abs(fraction - DENSITY_RATIO) > 0.05 * DENSITY_RATIO:
        failures.append("the circle floats at %r with %r of it under water, expected %r" % (
            buoy, fraction, DENSITY_RATIO))
    if failures:
        print("\n".join("FAIL: " + f for f in failures[:30]))
        return 1
    print("effectors: the ball rests at %r, the box moves at %r, the circle floats with %r under water" % (
        jumper[-1], crate[2], fraction))
    return 0


if __name__ == "__main__":
    sys.exit(main())
