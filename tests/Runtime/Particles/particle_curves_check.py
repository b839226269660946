#!/usr/bin/python3
"""Outside check of the particle curves' fast forms: runs the suite's
ParticleCurvesFile.ValuesFile case, which writes each curve's keys and the
values of its four-lane evaluation, its first and second integrals (segmented
and, where the curve optimizes, two-segment forms) and its three value ranges.
Here the same keys are evaluated with plain cubic Hermite interpolation (the
value held before the first and after the last key), integrated numerically
on a fine grid, and every value must agree within 1e-5 (relative to the
curve's size). The ranges: value min/max over 0..1; the first integral's over
0..1 including 0; the second integral's at the 20 points 0.05..1.00 and 0.

Usage: particle_curves_check.py <orvex_particles_tests> <scratch folder>"""

import os
import shutil
import subprocess
import sys

import numpy as np

TOLERANCE = 1e-5


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def hermite(keys, t):
    """Cubic Hermite through the keys (time, value, in slope, out slope)."""
    t = np.asarray(t, dtype=np.float64)
    times = np.array([k[0] for k in keys])
    values = np.array([k[1] for k in keys])
    out = np.empty_like(t)
    out[t <= times[0]] = values[0]
    out[t >= times[-1]] = values[-1]
    for i in range(len(keys) - 1):
        t0, v0, _, m0 = keys[i]
        t1, v1, m1, _ = keys[i + 1]
        inside = (t >= t0) & (t < t1)
        d = t1 - t0
        s = (t[inside] - t0) / d
        h00 = 2 * s**3 - 3 * s**2 + 1
        h10 = s**3 - 2 * s**2 + s
        h01 = -2 * s**3 + 3 * s**2
        h11 = s**3 - s**2
        out[inside] = h00 * v0 + h10 * d * m0 + h01 * v1 + h11 * d * m1
    return out


def integrals(keys, scalar, steps=200000):
    grid = np.linspace(0.0, 1.0, steps + 1)
    values = scalar * hermite(keys, grid)
    h = 1.0 / steps
    first = np.concatenate([[0.0], np.cumsum(0.5 * (values[1:] + values[:-1]) * h)])
    second = np.concatenate([[0.0], np.cumsum(0.5 * (first[1:] + first[:-1]) * h)])
    return grid, values, first, second


def near(name, got, want, size):
    if abs(got - want) > TOLERANCE * max(1.0, size):
        fail("%s: %.9g, reference %.9g" % (name, got, want))


def check_curve(header, rows, poly_rows, ranges):
    scalar, optimized, count = float(header[1]), int(header[2]), int(header[3])
    flat = [float(x) for x in header[4:]]
    keys = [tuple(flat[4 * i:4 * i + 4]) for i in range(count)]
    grid, values, first, second = integrals(keys, scalar)
    size = max(1.0, np.abs(values).max())
    label = "curve of %d keys, scalar %g" % (count, scalar)
    for t, value, integral, double in rows:
        near("%s: value at %g" % (label, t), value, scalar * hermite(keys, [t])[0], size)
        near("%s: integral at %g" % (label, t), integral, np.interp(t, grid, first), size)
        near("%s: double integral at %g" % (label, t), double, np.interp(t, grid, second), size)
    for t, integral, double in poly_rows:
        near("%s: two-segment integral at %g" % (label, t), integral, np.interp(t, grid, first), size)
        near("%s: two-segment double integral at %g" % (label, t), double, np.interp(t, grid, second), size)
    if optimized and not poly_rows:
        fail("%s: optimized without two-segment rows" % label)
    near(label + ": min", ranges[0], values.min(), size)
    near(label + ": max", ranges[1], values.max(), size)
    near(label + ": integral min", ranges[2], min(0.0, first.min()), size)
    near(label + ": integral max", ranges[3], max(0.0, first.max()), size)
    samples = np.interp(np.arange(1, 21) * 0.05, grid, second)
    near(label + ": double integral min", ranges[4], min(0.0, samples.min()), size)
    near(label + ": double integral max", ranges[5], max(0.0, samples.max()), size)
    return optimized


def main():
    program, folder = sys.argv[1], sys.argv[2]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    env = dict(os.environ, ORVEX_TEST_TMP=folder)
    subprocess.run([program, "--gtest_filter=ParticleCurvesFile.ValuesFile"], check=True, env=env,
                   stdout=subprocess.DEVNULL)
    curves, optimized = 0, 0
    header, rows, poly_rows = None, [], []
    with open(os.path.join(folder, "particle-curves.txt")) as f:
        for line in f:
            words = line.split()
            if words[0] == "curve":
                header, rows, poly_rows = words, [], []
            elif words[0] == "t":
                rows.append(tuple(float(x) for x in words[1:]))
            elif words[0] == "p":
                poly_rows.append(tuple(float(x) for x in words[1:]))
            elif words[0] == "range":
                optimized += check_curve(header, rows, poly_rows, [float(x) for x in words[1:]])
                curves += 1
    if curves < 4 or optimized < 2:
        fail("only %d curves (%d optimized) checked" % (curves, optimized))
    print("%d passed, 0 failed" % curves)


if __name__ == "__main__":
    main()
