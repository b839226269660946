"""A falling Rigidbody2D with interpolation and a kinematic child checked
from outside: runs physics2d-harness --fall and integrates the same fall in
numpy float32 with the semi-implicit Euler rule the step uses (v += dt g s,
v *= 1 / (1 + dt drag), y += dt v; g -9.81, s 2, drag 0.5, dt 0.02). Each
step's height and velocity must match within 1e-5, the kinematic child must
ride at the body's height, and the interpolation half a step later must sit
halfway between the last two heights (from the second step on; the first
step has no previous pose yet).
"""

import re
import subprocess
import sys

import numpy as np

DT = np.float32(0.02)
PULL = np.float32(np.float32(-9.81) * np.float32(2.0))
DAMP = np.float32(1.0) / np.float32(np.float32(1.0) + DT * np.float32(0.5))


def main():
    out = subprocess.run([sys.argv[1], "--fall"], capture_output=True, text=True, check=True).stdout
    rows = [tuple(float(v) for v in row[1:]) for row in
            (line.split()[1:] for line in out.splitlines() if line.startswith("step "))]
    failures = []
    if len(rows) != 100:
        failures.append("expected 100 steps, got %d" % len(rows))
    v = np.float32(0.0)
    y = np.float32(10.0)
    previous = y
    for n, (got_y, got_v, child_y, shown_y) in enumerate(rows, start=1):
        v = np.float32(np.float32(v + np.float32(DT * PULL)) * DAMP)
        previous, y = y, np.float32(y + np.float32(DT * v))
        if abs(got_y - float(y)) > 1e-5 or abs(got_v - float(v)) > 1e-5:
            failures.append("step %d: y %r v %r, reference %r %r" % (n, got_y, got_v, float(y), float(v)))
        if child_y != got_y:
            failures.append("step %d: the child rides at %r, the body at %r" % (n, child_y, got_y))
        halfway = float(y) if n == 1 else float(np.float32(previous * np.float32(0.5) + y * np.float32(0.5)))
        if abs(shown_y - halfway) > 1e-5:
            failures.append("step %d: interpolated %r, expected %r" % (n, shown_y, halfway))
    if failures:
        print(out)
        print("\n".join(failures[:20]))
        return 1
    print("100 steps of the fall match the reference")
    return 0


if __name__ == "__main__":
    sys.exit(main())
