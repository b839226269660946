#!/usr/bin/python3
"""Decodes the AnimatorController stream that `animation-blob controller`
writes, from its stored layout alone (the object's name, the controller
size, the controller constant depth first: every array a 32-bit count and
its elements, every record pointer the record in place, bools one byte,
padding to 4 where a record aligns; then the name table), and computes the
child weights of each blend tree's root with numpy in double precision
straight from the blend formulas: 1D shares between the thresholds around
the parameter; simple directional between the two child directions around
the point and the centre; freeform directional by polar gradient bands;
freeform cartesian by gradient bands. Compares them with what the tool
printed (within 1e-5) and checks that the rewrite is byte-identical.

Usage: blend_weights.py check <animation-blob> <folder>   (the CTest check)
"""
import filecmp
import math
import os
import subprocess
import sys

import numpy as np


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import blob_dump  # noqa: E402


class Stream(blob_dump.Stream):
    """The native stream, with the object's strings."""

    def __init__(self, data):
        super().__init__(data, False)

    def string(self):
        size = self.i32()
        text = self.data[self.at:self.at + size].decode()
        self.at += size
        self.align()
        return text


def condition(s):
    return (s.u32(), s.u32(), s.f32(), s.f32())


def transition(s):
    conditions = s.array(lambda: condition(s))
    fields = [s.u32() for _ in range(4)] + [s.f32() for _ in range(3)]
    s.byte(), s.byte()
    s.align()
    s.i32()
    s.byte(), s.byte()
    s.align()
    return conditions, fields


def node(s):
    n = {"type": s.u32(), "x": s.u32(), "y": s.u32()}
    n["children"] = s.array(s.u32)
    n["thresholds"] = s.array(s.f32)
    n["positions"] = s.array(lambda: (s.f32(), s.f32()))
    n["magnitudes"] = s.array(s.f32)
    n["pairs"] = s.array(lambda: (s.f32(), s.f32()))
    n["factors"] = s.array(s.f32)
    n["neighbours"] = s.array(lambda: s.array(s.u32))
    n["direct"] = s.array(s.u32)
    s.byte()
    s.align()
    n["clip"] = s.u32()
    n["duration"], n["cycle"] = s.f32(), s.f32()
    s.byte()
    s.align()
    return n


def state(s):
    transitions = s.array(lambda: transition(s))
    indices = s.array(s.i32)
    trees = s.array(lambda: s.array(lambda: node(s)))
    ids = [s.u32() for _ in range(7)]
    s.f32(), s.f32()
    for _ in range(4):
        s.byte()
    s.align()
    return {"transitions": transitions, "indices": indices, "trees": trees, "name": ids[0]}


def selector(s):
    transitions = s.array(lambda: (s.u32(), s.array(lambda: condition(s))))
    s.u32()
    s.byte()
    s.align()
    return transitions


def machine(s):
    states = s.array(lambda: state(s))
    s.array(lambda: transition(s))
    s.array(lambda: selector(s))
    s.u32(), s.u32()
    return states


def layer(s):
    fields = [s.u32() for _ in range(5)]
    s.array(lambda: (s.u32(), s.f32()))
    binding = s.u32()
    s.i32(), s.f32()
    s.byte(), s.byte()
    s.align()
    return binding


def values(s):
    s.array(lambda: (s.f32(), s.f32(), s.f32()))
    s.array(lambda: (s.f32(), s.f32(), s.f32(), s.f32()))
    s.array(lambda: (s.f32(), s.f32(), s.f32()))
    s.array(s.f32)
    s.array(s.i32)
    s.array(s.byte)
    s.align()
    s.align()


def decode(data):
    s = Stream(data)
    name = s.string()
    s.u32()
    layers = s.array(lambda: layer(s))
    machines = s.array(lambda: machine(s))
    parameters = s.array(lambda: (s.u32(), s.u32(), s.u32()))
    values(s)
    names = dict(s.array(lambda: (s.u32(), s.string())))
    return name, layers, machines, parameters, names


def weights_1d(t, x):
    n = len(t)
    x = min(max(x, t[0]), t[-1])
    w = np.zeros(n)
    for i in range(n):
        if x >= t[i]:
            if i == n - 1:
                w[i] = 1.0
            elif x <= t[i + 1]:
                w[i] = 1.0 if t[i] == t[i + 1] else (x - t[i + 1]) / (t[i] - t[i + 1])
        elif i == 0:
            w[i] = 1.0
        elif x >= t[i - 1]:
            w[i] = 1.0 if t[i] == t[i - 1] else (x - t[i - 1]) / (t[i] - t[i - 1])
    return w


def weights_simple(positions, x, y):
    P = np.array(positions, dtype=float)
    n = len(P)
    w = np.zeros(n)
    if n == 1:
        return np.ones(1)
    zero = [i for i in range(n) if not P[i].any()]
    if x == 0 and y == 0:
        if zero:
            w[zero[0]] = 1.0
        else:
            w[:] = 1.0 / n
        return w
    if len(zero) > 1:
        return w
    p = np.array([x, y])
    best = {True: (-100000.0, None), False: (-100000.0, None)}
    for i in range(n):
        if i in zero:
            continue
        d = P[i] / np.linalg.norm(P[i])
        v = d @ p
        side = d[0] * y - d[1] * x > 0
        if v > best[side][0]:
            best[side] = (v, i)
    a, b = best[True][1], best[False][1]
    rest = 1.0
    if a is not None and b is not None:
        det = P[a][0] * P[b][1] - P[a][1] * P[b][0]
        wa = (P[b][1] * x - P[b][0] * y) / det
        wb = (P[a][0] * y - P[a][1] * x) / det
        rest = 1.0 - wa - wb
        if rest > 1.0:
            rest = 1.0
        elif rest < 0.0:
            w[a], w[b] = wa / (wa + wb), wb / (wa + wb)
            rest = 0.0
        else:
            w[a], w[b] = wa, wb
    if zero:
        w[zero[0]] = rest
    else:
        w += rest / n
    return w


def normalised(w):
    total = w.sum()
    return np.full(len(w), 1.0 / len(w)) if total <= 0 else w / total


def weights_polar(n_, x, y):
    P = np.array(n_["positions"], dtype=float)
    M = np.array(n_["magnitudes"], dtype=float)
    V = np.array(n_["pairs"], dtype=float)
    F = np.array(n_["factors"], dtype=float)
    n = len(P)
    p = np.array([x, y])
    r = np.linalg.norm(p)
    work = np.zeros((n, 2))
    for i in range(n):
        if not p.any() or not P[i].any():
            work[i] = (0.0, r - M[i])
        else:
            c = np.clip(P[i] @ p / (np.linalg.norm(P[i]) * r), -1.0, 1.0)
            a = math.acos(c)
            if y * P[i][0] - x * P[i][1] < 0:
                a = -a
            work[i] = (a, r - M[i])
    w = np.zeros(n)
    for i in range(n):
        wi = 1.0 - abs(work[i][0]) / math.pi
        for j in n_["neighbours"][i]:
            g, f = V[i + j * n]
            m = F[i + j * n]
            h, l = work[i]
            if not P[i].any():
                g = work[j][0]
            elif not P[j].any():
                g = work[i][0]
            elif g == 0 or not p.any():
                h = g
            influence = 1.0 - (f * (m * l) + g * h) / (g * g + f * f)
            if influence <= 0:
                wi = 0.0
                break
            wi = min(wi, influence)
        w[i] = wi
    return normalised(w)


def weights_cartesian(n_, x, y):
    P = np.array(n_["positions"], dtype=float)
    V = np.array(n_["pairs"], dtype=float)
    F = np.array(n_["factors"], dtype=float)
    n = len(P)
    work = np.array([x, y]) - P
    w = np.zeros(n)
    for i in range(n):
        wi = 1.0
        for j in n_["neighbours"][i]:
            if j == i:
                continue
            v = 1.0 - (V[i + j * n] @ work[i]) * F[i + j * n]
            if v < 0:
                wi = 0.0
                break
            wi = min(wi, v)
        w[i] = wi
    return normalised(w)


def expected(root, point):
    kind = root["type"]
    if kind == 0:
        return weights_1d(root["thresholds"], point[0])
    if kind == 1:
        return weights_simple(root["positions"], *point)
    if kind == 2:
        return weights_polar(root, *point)
    return weights_cartesian(root, *point)


def check(tool, folder):
    os.makedirs(folder, exist_ok=True)
    printed = subprocess.run([tool, "controller", folder], check=True, capture_output=True, text=True).stdout
    native = os.path.join(folder, "controller.native")
    if not filecmp.cmp(native, native + ".rewrite", shallow=False):
        print("the rewritten controller differs from the first writing")
        return 1
    with open(native, "rb") as f:
        name, layers, machines, parameters, names = decode(f.read())
    failures = 0
    if name != "ToolController" or len(layers) != 2 or names.get(layers[1]) != "Upper" or len(parameters) != 4:
        print("decoded header differs: %r %r %r" % (name, layers, parameters))
        failures += 1
    roots = {}
    for states in machines:
        for st in states:
            roots[names[st["name"]]] = st["trees"][0][0]
    lines = printed.splitlines()
    checked = 0
    for line in lines:
        parts = line.split()
        if parts[0] == "tree":
            root = roots[parts[1]]
            if int(parts[2]) != root["type"] or int(parts[3]) != len(root["children"]):
                print("tree line differs from the stream:", line)
                failures += 1
            continue
        tree = parts[1]
        point = (float(parts[2]), 0.0) if tree == "1d" else (float(parts[2]), float(parts[3]))
        got = np.array([float(v) for v in parts[3 if tree == "1d" else 4:]])
        want = expected(roots[tree], point)
        checked += 1
        if got.shape != want.shape or np.max(np.abs(got - want)) > 1e-5:
            print("%s at %s: tool %s, formulas %s" % (tree, point, got, want))
            failures += 1
    if checked != 5 + 3 * 25:
        print("expected 80 weight lines, got %d" % checked)
        failures += 1
    print("%d passed, %d failed" % (checked - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "check":
        sys.exit(check(sys.argv[2], sys.argv[3]))
    print(__doc__)
    sys.exit(2)
