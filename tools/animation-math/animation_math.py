#!/usr/bin/python3
"""Checks the muscle-space and limb routines from outside.

Evaluates the formulas of the animation runtime's muscle conversions (limit
scaling, half-angle tangents, the swing-twist, Euler and tangent axes types,
Euler angles of a quaternion) and of its two-bone limb solver (triangle
angle, stretch, flattening, bend, weighted blend, aim, the weight of the top
joint through the approximate log2 / exp2, the hint turn) in double
precision with numpy, for a table of rotations, limits, limb lengths, goals,
hints and weights; hands the same cases, rounded to float32, to the probe
and compares its answers within 1e-4 (quaternions up to sign).

Usage: animation_math.py <animation-math-probe>
"""
import math
import subprocess
import sys

import numpy as np

TOLERANCE = 1e-4


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return np.array([aw * bx + ax * bw + ay * bz - az * by,
                     aw * by + ay * bw + az * bx - ax * bz,
                     aw * bz + az * bw + ax * by - ay * bx,
                     aw * bw - ax * bx - ay * by - az * bz])


def conj(q):
    return np.array([-q[0], -q[1], -q[2], q[3]])


def normalize(v):
    n = np.linalg.norm(v)
    return v / n if n > 0 else v * 0.0


def axis_angle(axis, angle):
    axis = normalize(np.asarray(axis, dtype=float))
    return np.append(axis * math.sin(angle / 2), math.cos(angle / 2))


def rotate(q, v):
    return qmul(qmul(q, np.append(v, 0.0)), conj(q))[:3]


def limit_project(angles, lo, hi):
    out = []
    for a, mn, mx in zip(angles, lo, hi):
        if a < 0:
            out.append(a / -mn if mn < 0 else (a if mn > 0 else 0.0))
        else:
            out.append(a / mx if mx > 0 else (a if mx < 0 else 0.0))
    return np.array(out)


def limit_unproject(values, lo, hi):
    out = []
    for v, mn, mx in zip(values, lo, hi):
        if v < 0:
            out.append(v * -mn if mn < 0 else (v if mn > 0 else 0.0))
        else:
            out.append(v * mx if mx > 0 else (v if mx < 0 else 0.0))
    return np.array(out)


def half_tan(a):
    shifted = abs(a) + math.pi
    w = math.copysign(1.0, a) * ((shifted - 2 * math.pi * math.trunc(shifted / (2 * math.pi))) - math.pi)
    h = min(max(w / 2, -1.5707954), 1.5707954)
    return math.tan(h)


def euler(q):
    x, y, z, w = q
    s = 2 * (x * z - w * y)
    if s * s < 0.999996:
        return np.array([math.atan2(2 * (y * z + w * x), w * w - x * x - y * y + z * z),
                         -math.asin(s),
                         math.atan2(2 * (x * y + w * z), w * w + x * x - y * y - z * z)])
    yz = y * y + z * z
    return np.array([math.atan2(8 * x * w * yz, 4 * (w * w - x * x) * yz), -math.asin(min(max(s, -1), 1)), 0.0])


def project(kind, q, pre, post, sgn, lo, hi):
    r = normalize(qmul(qmul(conj(pre), q), post))
    if kind == 3:
        return limit_project(euler(r), lo, hi)
    b = r / (r[3] if abs(r[3]) >= 1e-6 else 1e-6)
    t = np.array(b[:3])
    if kind in (1, 2):
        twist = 1.0 if kind == 1 else -1.0
        t[1] = (b[1] - twist * b[0] * b[2]) / (1 + b[0] ** 2)
        t[2] = (b[2] + twist * b[0] * b[1]) / (1 + b[0] ** 2)
    t = np.where(np.asarray(sgn) < 0, -t, t)
    return limit_project(2 * np.arctan(t), lo, hi)


def unproject(kind, values, pre, post, sgn, lo, hi):
    if kind == 3:
        h = np.asarray(values) / 2
        cx, sx, cy, sy, cz, sz = (math.cos(h[0]), math.sin(h[0]), math.cos(h[1]), math.sin(h[1]),
                                  math.cos(h[2]), math.sin(h[2]))
        r = np.array([cy * sx * cz - sy * cx * sz, sy * cx * cz + cy * sx * sz,
                      cy * cx * sz - sy * sx * cz, cy * cx * cz + sy * sx * sz])
    else:
        t = np.array([half_tan(a) for a in limit_unproject(values, lo, hi)])
        t = np.where(np.asarray(sgn) < 0, -t, t)
        r = np.array([t[0], t[1], t[2], 1.0])
        if kind in (1, 2):
            twist = 1.0 if kind == 1 else -1.0
            r[1] = t[1] + twist * t[0] * t[2]
            r[2] = t[2] - twist * t[0] * t[1]
        r = normalize(r)
    return normalize(qmul(qmul(pre, r), conj(post)))


def triangle(a, b, c):
    k = min(max((a * a + b * b - c * c) / (2 * a * b), -1.0), 1.0)
    return math.acos(k)


def log2_approx(v):
    mantissa, exponent = math.frexp(v)  # v = mantissa * 2^exponent, mantissa in [0.5, 1)
    if v == 0:
        e, m = -127.0, -1.0
    else:
        e, m = exponent - 1.0, mantissa * 2.0 - 1.0
    return e + 1.4379071 * m + (0.19438113 * m - 0.6322882) * m * m


def exp2_approx(y):
    if y <= -127:
        return 0.0
    i = math.floor(y)
    f = y - i
    return (1 + 0.6822701 * f + 0.31772992 * f * f) * 2.0 ** i


class Limb:
    """Root at the origin, top at the root, middle and end along local x."""

    def __init__(self, upper, lower, top, middle, pre, post):
        self.t = [np.zeros(3), np.zeros(3), np.array([upper, 0, 0.0]), np.array([lower, 0, 0.0])]
        self.q = [np.array([0, 0, 0, 1.0]), np.asarray(top, float), np.asarray(middle, float),
                  np.array([0, 0, 0, 1.0])]
        self.pre, self.post = np.asarray(pre, float), np.asarray(post, float)
        self.globals()

    def globals(self):
        self.gt, self.gq = [self.t[0]], [self.q[0]]
        for i in range(1, 4):
            self.gt.append(self.gt[i - 1] + rotate(self.gq[i - 1], self.t[i]))
            self.gq.append(qmul(self.gq[i - 1], self.q[i]))

    def muscles(self, q):
        return project(0, q, self.pre, self.post, (1, 1, 1), (1, 1, 1), (-1, -1, -1))

    def rotation(self, values):
        return unproject(0, values, self.pre, self.post, (1, 1, 1), (1, 1, 1), (-1, -1, -1))

    def stretch(self, goal, h):
        a, b, c = self.gt[1], self.gt[2], self.gt[3]
        r = np.linalg.norm(goal - a) / (np.linalg.norm(b - a) + np.linalg.norm(c - b))
        if r > 1 - h:
            x = min(max((r - (1 - h)) / (2 * h), 0.0), 1.0)
            f = 1 + h * x * x
            self.t[2] = self.t[2] * f
            self.t[3] = self.t[3] * f

    def solve(self, goal, weight):
        q0, m0 = self.q[1].copy(), self.q[2].copy()
        self.q[2] = self.rotation(self.muscles(self.q[2]) * np.array([1, 0, 0.9]))
        self.globals()
        a, b, c = self.gt[1], self.gt[2], self.gt[3]
        lu, ll = np.linalg.norm(b - a), np.linalg.norm(c - b)
        current = triangle(lu, ll, np.linalg.norm(c - a))
        wanted = triangle(lu, ll, np.linalg.norm(goal - a))
        n = np.cross(b - a, c - b)
        n = n / np.linalg.norm(n) if np.linalg.norm(n) > 1e-9 else n * 0.0
        delta = current - wanted
        bend = np.append(n * math.sin(delta / 2), math.cos(delta / 2))
        middle_global = normalize(qmul(bend, self.gq[2]))
        m = qmul(conj(self.gq[1]), middle_global)
        if np.dot(m, m0) < 0:
            m = -m
        self.q[2] = normalize(m0 + (m - m0) * weight)
        self.globals()
        u, g = self.gt[3] - a, goal - a
        arc = normalize(np.append(np.cross(u, g), math.sqrt(np.dot(u, u) * np.dot(g, g)) + np.dot(u, g)))
        top_global = normalize(qmul(arc, self.gq[1]))
        q = qmul(conj(self.gq[0]), top_global)
        k = exp2_approx(max(-127.0, 4 * log2_approx(1 - weight)))
        if np.dot(q, q0) < 0:
            q0 = -q0
        self.q[1] = normalize(q + (q0 - q) * k)
        self.globals()

    def hint(self, hint, weight, e=0.05):
        a, b, c = self.gt[1], self.gt[2], self.gt[3]
        if np.linalg.norm(c - a) <= 0:
            return
        axis = (c - a) / np.linalg.norm(c - a)
        mb = (b - a) - np.dot(b - a, axis) * axis
        hb = (hint - a) - np.dot(hint - a, axis) * axis
        if np.linalg.norm(mb) <= 0 or np.linalg.norm(hb) <= 1e-5 * np.linalg.norm(hint - a):
            return
        least = (np.linalg.norm(c - b) + np.linalg.norm(b - a)) * e
        d = np.linalg.norm(mb)
        if d <= least:
            return
        k = 1.0 if d > 2 * least else 1 - (2 * least - d) / least
        w = k * weight
        turn = normalize(np.append(w * np.cross(mb, hb), math.sqrt(np.dot(mb, mb) * np.dot(hb, hb)) + np.dot(mb, hb)))
        top_global = normalize(qmul(turn, self.gq[1]))
        self.q[1] = qmul(conj(self.gq[0]), top_global)
        self.globals()


def f32(values):
    return [float(np.float32(v)) for v in values]


def text(values):
    return " ".join("%.9g" % v for v in values)


def cases():
    rng = np.random.default_rng(12)

    def unit():
        return normalize(rng.normal(size=4))

    limits = [((1, 1, 1), (-1, -1, -1)), ((-1.2, -0.8, -2.5), (0.9, 1.5, 2.0)), ((-0.5, 0, 0.3), (1.0, 0.7, 0))]
    signs = [(1, 1, 1), (-1, 1, -1), (1, -1, 1)]
    for kind in (0, 1, 2, 3, 7):
        for i in range(30):
            lo, hi = limits[i % 3]
            sgn = signs[i % 3]
            pre, post = f32(unit()), f32(unit())
            q = f32(unit())
            if kind == 3:
                lo, hi = limits[0] if i % 2 else limits[1]
                # Euler angles away from gimbal lock.
                q = f32(normalize(qmul(axis_angle((0, 0, 1), rng.uniform(-3, 3)),
                                       qmul(axis_angle((0, 1, 0), rng.uniform(-1.4, 1.4)),
                                            axis_angle((1, 0, 0), rng.uniform(-3, 3))))))
                local = normalize(qmul(qmul(pre, q), conj(post)))
                q = f32(local)
            args = (kind, np.array(q), np.array(pre), np.array(post), sgn, lo, hi)
            yield ("project %d %s %s %s %s %s %s" % (kind, text(q), text(pre), text(post), text(sgn), text(lo),
                                                        text(hi)), project(*args), False)
            values = f32(rng.uniform(-0.95, 0.95, size=3))
            if kind == 3:
                values = f32(rng.uniform(-1.4, 1.4, size=3))
            yield ("unproject %d %s %s %s %s %s %s" % (kind, text(values), text(pre), text(post), text(sgn),
                                                          text(lo), text(hi)),
                   unproject(kind, values, np.array(pre), np.array(post), sgn, lo, hi), True)
    for i in range(30):
        q = f32(unit())
        yield ("euler %s" % text(q), euler(np.array(q)), False)
    for a in f32(np.linspace(-12, 12, 61)):
        yield ("halftan %.9g" % a, [half_tan(a)], False)
    for a, b, c in [(3, 4, 5), (1, 1, 1), (1, 1, 2), (1, 1, 0.01), (2, 1, 2.5), (1, 2, 0.3), (1, 1, 3), (0.4, 0.9, 1.2)]:
        yield ("triangle %s" % text(f32((a, b, c))), [triangle(*f32((a, b, c)))], False)
    for i in range(40):
        upper, lower = f32(rng.uniform(0.5, 1.5, size=2))
        top = f32(unit())
        middle = f32(axis_angle((rng.normal(), rng.normal(), 1.0), rng.uniform(0.3, 2.5)))
        pre, post = (f32(unit()), f32(unit())) if i % 2 else ([0, 0, 0, 1.0], [0, 0, 0, 1.0])
        reach = (upper + lower) * (rng.uniform(0.3, 0.95) if i % 4 else rng.uniform(1.02, 1.5))
        goal = f32(normalize(rng.normal(size=3)) * reach)
        weight = float(np.float32([1.0, 0.5, 0.25, 0.8, 0.0][i % 5]))
        stretch = float(np.float32(0.1 if i % 3 == 0 else 0.0))
        hint = f32(rng.normal(size=3) * 2)
        hint_weight = float(np.float32(0.7 if i % 2 == 0 else 0.0))
        limb = Limb(upper, lower, top, middle, pre, post)
        if stretch > 0:
            limb.stretch(np.array(goal), stretch)
        limb.solve(np.array(goal), weight)
        if hint_weight > 0:
            limb.hint(np.array(hint), hint_weight)
        line = "limb %s %s %s %s %s %s %s %s %s %s" % (
            text((upper, lower)), text(top), text(middle), text(pre), text(post), text(goal), text((weight,)),
            text((stretch,)), text(hint), text((hint_weight,)))
        yield (line, ("limb", limb.q[1], limb.q[2], limb.gt[3]), False)


def agree(expected, got, is_quaternion):
    if isinstance(expected, tuple) and expected and expected[0] == "limb":
        _, top, middle, end = expected
        return (agree(top, got[0:4], True) and agree(middle, got[4:8], True) and
                np.max(np.abs(np.asarray(end) - got[8:11])) < TOLERANCE * 10)
    expected = np.asarray(expected, dtype=float)
    got = np.asarray(got, dtype=float)
    if len(expected) != len(got):
        return False
    scale = np.maximum(1.0, np.abs(expected))
    if is_quaternion:
        return min(np.max(np.abs(expected - got)), np.max(np.abs(expected + got))) < TOLERANCE
    return np.max(np.abs(expected - got) / scale) < TOLERANCE


def main():
    table = list(cases())
    run = subprocess.run([sys.argv[1]], input="\n".join(line for line, _, _ in table) + "\n",
                         capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        print(run.stderr)
        return 1
    answers = run.stdout.splitlines()
    if len(answers) != len(table):
        print("%d answers for %d cases" % (len(answers), len(table)))
        return 1
    failures = 0
    for (line, expected, is_quaternion), answer in zip(table, answers):
        got = np.array([float(v) for v in answer.split()])
        if not agree(expected, got, is_quaternion):
            failures += 1
            print("case: %s\n  expected %s\n  got      %s" % (line, expected, got))
    print("%d cases, %d disagree" % (len(table), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
