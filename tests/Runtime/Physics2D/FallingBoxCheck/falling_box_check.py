"""The falling-box check from outside: plays the sample with
FallingBoxCheck.FallingBoxScript, which drops a 1 x 1 box with a Rigidbody2D
from y = 5 onto a static ground box whose top is at y = 0, and reads the
height it prints every fixed step. The reference integrates the same fall
in float32 with the semi-implicit Euler rule (v += dt g, then y += dt v;
no linear drag, gravity -9.81, dt 0.02): every step before the two boxes'
skins (0.01 each) meet must match it within 1e-5. After the landing the box
must rest on the ground: its height within the skins and the solver's slop
of 0.5, and still by the last 20 steps.
"""

import re
import sys

import numpy as np

import game_script

DT = np.float32(0.02)
GRAVITY = np.float32(-9.81)
HALF_HEIGHT = 0.5
SKINS = 0.02


def reference(count):
    """Heights after 0 .. count - 1 steps of free fall from 5."""
    y = np.float32(5.0)
    v = np.float32(0.0)
    heights = [float(y)]
    for _ in range(count - 1):
        v = np.float32(v + np.float32(DT * GRAVITY))
        y = np.float32(y + np.float32(DT * v))
        heights.append(float(y))
    return heights


def main():
    args = game_script.arguments("a falling Rigidbody2D box on a ground box")
    status, log = game_script.play(args, until=r"^Done$")
    steps = {int(n): float(y) for n, y in re.findall(r"^step (\d+) (\S+)\s*$", log, re.M)}
    failures = []
    if sorted(steps) != list(range(101)):
        failures.append("expected steps 0 to 100, got %d lines" % len(steps))
        return game_script.report("Falling box", status, log, failures)
    expected = reference(101)
    falling = [n for n in range(101) if expected[n] - HALF_HEIGHT > SKINS + 0.1]
    for n in falling:
        if abs(steps[n] - expected[n]) > 1e-5:
            failures.append("step %d: y %r, free fall gives %r" % (n, steps[n], expected[n]))
    if len(falling) < 40:
        failures.append("only %d free-fall steps" % len(falling))
    for n in range(80, 101):
        if not HALF_HEIGHT - 0.01 <= steps[n] <= HALF_HEIGHT + SKINS + 0.01:
            failures.append("step %d: y %r is not resting on the ground" % (n, steps[n]))
    if abs(steps[100] - steps[80]) > 1e-3:
        failures.append("the box still moves: %r then %r" % (steps[80], steps[100]))
    return game_script.report("Falling box", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
