"""Curve evaluation for the animation checks, from the keys alone: the
cubic Hermite segment of a key list [(time, value, inSlope, outSlope), ...],
clamped to the first and last key."""

import numpy as np


def hermite(keys, t):
    times = np.array([k[0] for k in keys])
    t = float(np.clip(t, times[0], times[-1]))
    i = int(np.clip(np.searchsorted(times, t, side="right") - 1, 0, len(keys) - 2))
    (t0, v0, _, out0), (t1, v1, in1, _) = keys[i], keys[i + 1]
    d = t1 - t0
    s = (t - t0) / d
    h00, h10 = 2 * s**3 - 3 * s**2 + 1, s**3 - 2 * s**2 + s
    h01, h11 = -2 * s**3 + 3 * s**2, s**3 - s**2
    return h00 * v0 + h10 * d * out0 + h01 * v1 + h11 * d * in1
