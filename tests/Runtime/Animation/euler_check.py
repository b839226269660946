#!/usr/bin/python3
"""Checks the float4 quaternion-to-Euler conversion from outside.

For each of the six rotation orders, quaternions are composed in double
precision from an angle grid (the product of the order's three axis
rotations, the right-hand factor applied first), rounded to float32 and
handed to the probe. Outside the gimbal band its angles must agree within
1e-6 radians with numpy's double-precision atan2/asin of the same float32
quaternion, and with the composing angles. Inside the band the first angle
must be exactly 0 and the merged angle must follow the order's parity.

Usage: euler_check.py <euler-probe>
"""
import subprocess
import sys

import numpy as np

# order: (first factor A, middle B, last C) as axis indices, parity e
ORDERS = {
    0: (2, 1, 0, -1), 1: (1, 2, 0, 1), 2: (0, 2, 1, -1),
    3: (2, 0, 1, 1), 4: (1, 0, 2, -1), 5: (0, 1, 2, 1),
}


def axis_quat(axis, angle):
    q = np.zeros(4)
    q[axis] = np.sin(angle / 2.0)
    q[3] = np.cos(angle / 2.0)
    return q


def mul(p, q):
    px, py, pz, pw = p
    qx, qy, qz, qw = q
    return np.array([pw * qx + px * qw + py * qz - pz * qy,
                     pw * qy - px * qz + py * qw + pz * qx,
                     pw * qz + px * qy - py * qx + pz * qw,
                     pw * qw - px * qx - py * qy - pz * qz])


def compose(order, a, b, c):
    A, B, C, _ = ORDERS[order]
    return mul(mul(axis_quat(A, a), axis_quat(B, b)), axis_quat(C, c))


def reference(order, q):
    """Double-precision atan2 and asin (angles about X, Y, Z) of the
    arguments the conversion forms from the float32 quaternion q, formed in
    float32 as it does."""
    A, B, C, e = ORDERS[order]
    f = np.float32
    two, e = f(2), f(e)
    qa, qb, qc, w = f(q[A]), f(q[B]), f(q[C]), f(q[3])
    s = two * (w * qb + e * qa * qc)
    a = np.arctan2(float(two * (w * qa - e * qb * qc)), float(w * w - qa * qa - qb * qb + qc * qc))
    b = np.arcsin(np.clip(float(s), -1.0, 1.0))
    c = np.arctan2(float(two * (w * qc - e * qa * qb)), float(w * w + qa * qa - qb * qb - qc * qc))
    s = float(s)
    out = np.zeros(3)
    out[A], out[B], out[C] = a, b, c
    return out, s


def wrap(angle):
    return (angle + np.pi) % (2.0 * np.pi) - np.pi


def run_probe(probe, rows):
    text = "".join("%d %.9g %.9g %.9g %.9g\n" % (o, *q) for o, q in rows)
    out = subprocess.run([probe], input=text, capture_output=True, text=True, check=True).stdout
    return np.array([[float(v) for v in line.split()] for line in out.splitlines()])


def main():
    probe = sys.argv[1]
    outer = np.linspace(-3.1, 3.1, 13)
    middle = np.linspace(-1.49, 1.49, 11)
    rows, angles = [], []
    for order in ORDERS:
        for a in outer:
            for b in middle:
                for c in outer:
                    rows.append((order, compose(order, a, b, c).astype(np.float32)))
                    angles.append((a, b, c))
        rows.append((order, np.array([0, 0, 0, 1], dtype=np.float32)))
        angles.append((0.0, 0.0, 0.0))
    got = run_probe(probe, rows)
    worst_reference = worst_angles = 0.0
    failures = 0
    for (order, q), (a, b, c), result in zip(rows, angles, got):
        A, B, C, _ = ORDERS[order]
        ref, s = reference(order, q)
        if s * s >= 0.999996 - 1e-6:
            continue
        err_ref = np.max(np.abs(wrap(result - ref)))
        composed = np.zeros(3)
        composed[A], composed[B], composed[C] = a, b, c
        # The float32 quaternion itself moves the middle angle by up to its
        # rounding times the slope of asin, 1 / cos(b).
        err_angles = np.max(np.abs(wrap(result - composed))) * np.cos(b)
        worst_reference = max(worst_reference, err_ref)
        worst_angles = max(worst_angles, err_angles)
        if err_ref > 1e-6 or err_angles > 1e-6:
            failures += 1
            if failures < 5:
                print("order %d angles %s: got %s, reference %s" % (order, (a, b, c), result, ref))

    # The gimbal band: middle angle +-90 degrees. The first angle is exactly
    # 0 and the last holds the merged angle: for parity +1, a + c at +90 and
    # c - a at -90; for parity -1, c - a at +90 and a + c at -90.
    band_rows, expected = [], []
    for order, (A, B, C, e) in ORDERS.items():
        for sign in (1.0, -1.0):
            for a, c in ((0.3, 0.5), (-0.7, 0.2), (1.1, -0.4)):
                band_rows.append((order, compose(order, a, sign * np.pi / 2, c).astype(np.float32)))
                merged = (a + c) if (e * sign) > 0 else (c - a)
                expected.append((A, B, C, sign, merged))
    band = run_probe(probe, band_rows)
    worst_band = 0.0
    for result, (A, B, C, sign, merged) in zip(band, expected):
        if result[A] != 0.0:
            failures += 1
            print("gimbal: first angle %r is not exactly 0" % result[A])
        worst_band = max(worst_band, abs(wrap(result[C] - merged)), abs(result[B] - sign * np.pi / 2))

    print("worst error against numpy: %.3g rad; against the composing angles (times cos of the middle): %.3g rad; "
          "gimbal band: %.3g rad" % (worst_reference, worst_angles, worst_band))
    if worst_band > 2e-3:
        failures += 1
    passed = len(rows) + len(band_rows) - failures
    print("%d passed, %d failed" % (passed, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
