#!/usr/bin/env python3
"""Writes the reference values of the curve probe.

Reads curve_probe_keys.txt beside this script and evaluates the curve in
double precision straight from the cubic Hermite basis (clamp before the
first key, repeat after the last), printing "time value" lines to
curve_probe_reference.txt. Run it again after changing the key file.
"""
import math
import os

here = os.path.dirname(os.path.abspath(__file__))
keys, times, pre, post = [], [], 2, 2
with open(os.path.join(here, "curve_probe_keys.txt")) as f:
    for line in f:
        parts = line.split()
        if not parts or parts[0].startswith("#"):
            continue
        if parts[0] == "key":
            keys.append(tuple(float(p) for p in parts[1:5]))
        elif parts[0] == "wrap":
            pre, post = int(parts[1]), int(parts[2])
        elif parts[0] == "t":
            times.append(float(parts[1]))


def wrap(t, mode):
    b, e = keys[0][0], keys[-1][0]
    if mode == 2:
        return min(max(t, b), e)
    length = e - b
    if mode == 1:
        return b + (t - b) - length * math.floor((t - b) / length)
    r = (t - b) - 2 * length * math.floor((t - b) / (2 * length))
    return b + length - abs(r - length)


def hermite(s, p0, m0, m1, p1):
    h00 = 2 * s**3 - 3 * s**2 + 1
    h10 = s**3 - 2 * s**2 + s
    h01 = 3 * s**2 - 2 * s**3
    h11 = s**3 - s**2
    return h00 * p0 + h10 * m0 + h11 * m1 + h01 * p1


def evaluate(t):
    b, e = keys[0][0], keys[-1][0]
    if t < b:
        t = wrap(t, pre)
    elif t >= e:
        if post == 2:
            return keys[-1][1]
        t = wrap(t, post)
    for (t0, v0, _, out0), (t1, v1, in1, _) in zip(keys, keys[1:]):
        if t0 <= t < t1:
            dx = t1 - t0
            return hermite((t - t0) / dx, v0, out0 * dx, in1 * dx, v1)
    return keys[-1][1]


with open(os.path.join(here, "curve_probe_reference.txt"), "w") as out:
    out.write("# time value, from curve_reference.py\n")
    for t in times:
        out.write("%.9g %.9g\n" % (t, evaluate(t)))
