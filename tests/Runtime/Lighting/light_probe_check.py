#!/usr/bin/env python3
"""The light probe interpolation checked from outside.

Builds a five-probe mesh (two inner cells sharing a triangle, six outer cells
over the hull with rays pointing away from the centre) with known
spherical-harmonics coefficients, lays out the bytes of a LightProbes object
in its stored form, has light-probe-probe wrap them into a serialized file
(read back here with serialized_dump.py: class and bytes as laid out), then
has the probe sample 200 points (half inside the hull, half outside) and
compares the cell and the 27 coefficients of each with its own answer within
1e-5. Its own answer: inner cells by Cramer's rule on the positions; outer
cells by the roots of det(Q1 - Q0, Q2 - Q0, p - Q0) over the triangle moved
to Qk = Vk + t Rk, the cubic fitted through four values of t and solved by
bisection between its turning points, t the smallest non-negative root (the
largest when none is), and the barycentric weights of p in the moved
triangle.

  light_probe_check.py <light-probe-probe> <serialized_dump.py> <scratch folder>
"""
import math
import os
import random
import shutil
import struct
import subprocess
import sys

TOLERANCE = 1e-5


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def vec(*values):
    return tuple(f32(v) for v in values)


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def add(a, b):
    return tuple(x + y for x, y in zip(a, b))


def scale(a, s):
    return tuple(x * s for x in a)


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def det3(a, b, c):
    return dot(a, cross(b, c))


# The mesh ------------------------------------------------------------------

POSITIONS = [vec(0.1, -0.05, 0.0), vec(1.2, 0.1, 0.05), vec(-0.1, 1.1, -0.1), vec(0.2, 0.3, 1.3),
             vec(0.3, 0.2, -0.9)]
CENTRE = scale(add(add(add(add(POSITIONS[0], POSITIONS[1]), POSITIONS[2]), POSITIONS[3]), POSITIONS[4]), 0.2)


def hull_ray(p):
    d = sub(p, CENTRE)
    length = math.sqrt(dot(d, d))
    return vec(*scale(d, 1.0 / length))


RAYS = [hull_ray(p) for p in POSITIONS]
INNER = [(0, 1, 2, 3), (0, 1, 2, 4)]
# Each hull triangle with a probe on its inner side.
HULL = [((1, 2, 3), 0), ((0, 2, 3), 1), ((0, 1, 3), 2), ((1, 2, 4), 0), ((0, 2, 4), 1), ((0, 1, 4), 2)]


def coefficients_of(probe):
    return [f32(0.1 * (probe + 1) + 0.01 * k * (1 if k % 2 == 0 else -1)) for k in range(27)]


SH = [coefficients_of(i) for i in range(len(POSITIONS))]


def inner_matrix(cell):
    """3 x 4 rows: the inverse of the edge matrix (fourth column unused)."""
    a, b, c, d = (POSITIONS[i] for i in cell)
    e = [sub(a, d), sub(b, d), sub(c, d)]
    det = det3(*e)
    rows = [cross(e[1], e[2]), cross(e[2], e[0]), cross(e[0], e[1])]
    return [[f32(x / det) for x in row] + [0.0] for row in rows]


def outer_cell(triangle, inside):
    a, b, c = triangle
    v0 = POSITIONS[a]
    n = cross(sub(POSITIONS[c], v0), sub(POSITIONS[b], v0))
    if dot(sub(POSITIONS[inside], v0), n) > 0:
        b, c = c, b
    r0 = RAYS[a]
    e1, e2 = sub(POSITIONS[b], v0), sub(POSITIONS[c], v0)
    f1, f2 = sub(RAYS[b], r0), sub(RAYS[c], r0)
    g0, g2 = cross(e1, e2), cross(f1, f2)
    g1 = add(cross(e1, f2), cross(f1, e2))
    c3 = -dot(r0, g2)
    rows = [(g2, -dot(v0, g2) - dot(r0, g1)), (g1, -dot(v0, g1) - dot(r0, g0)), (g0, -dot(v0, g0))]
    assert abs(c3) > 1e-6, "the fixture's outer cells are cubic"
    matrix = [[f32(x / c3) for x in linear] + [f32(constant / c3)] for linear, constant in rows]
    return (a, b, c, -1), matrix


def build_cells():
    cells = [(cell, inner_matrix(cell)) for cell in INNER]
    cells += [outer_cell(triangle, inside) for triangle, inside in HULL]

    def face(indices, k):
        return tuple(sorted(-1 if (indices[3] < 0 and j == 3) else indices[j] for j in range(4) if j != k))

    faces = {}
    for i, (indices, _) in enumerate(cells):
        for k in range(4):
            faces.setdefault(face(indices, k), []).append(i)
    linked = []
    for i, (indices, matrix) in enumerate(cells):
        neighbours = []
        for k in range(4):
            others = [j for j in faces[face(indices, k)] if j != i]
            assert len(others) == 1, "a closed mesh"
            neighbours.append(others[0])
        linked.append((indices, neighbours, matrix))
    return linked


# The stored form -------------------------------------------------------------

class Bytes:
    def __init__(self):
        self.data = bytearray()

    def i32(self, v):
        self.data += struct.pack("<i", v)

    def f32(self, v):
        self.data += struct.pack("<f", v)

    def i8(self, v):
        self.data += struct.pack("<b", v)

    def string(self, text):
        raw = text.encode()
        self.i32(len(raw))
        self.data += raw
        while len(self.data) % 4:
            self.data.append(0)


def layout(cells):
    out = Bytes()
    out.string("outside fixture")
    # m_Data.m_Tetrahedralization: cells (indices, neighbours, matrix row by row), hull rays.
    out.i32(len(cells))
    for indices, neighbours, matrix in cells:
        for v in list(indices) + list(neighbours):
            out.i32(v)
        for row in matrix:
            for v in row:
                out.f32(v)
    out.i32(len(RAYS))
    for ray in RAYS:
        for v in ray:
            out.f32(v)
    # m_ProbeSets: one set of all five probes.
    out.i32(1)
    out.data += bytes(range(1, 17))
    out.i32(0)
    out.i32(len(POSITIONS))
    out.i32(len(POSITIONS))
    for p in POSITIONS:
        for v in p:
            out.f32(v)
    # m_NonTetrahedralizedProbeSetIndexMap: one pair.
    out.i32(1)
    out.data += bytes(range(17, 33))
    out.i32(3)
    out.i32(len(SH))
    for coefficients in SH:
        for v in coefficients:
            out.f32(v)
    # m_BakedLightOcclusion: each list of four.
    out.i32(len(POSITIONS))
    for i in range(len(POSITIONS)):
        for write, values in ((out.i32, (i, -1, -1, -1)), (out.f32, (0.5, 1.0, 1.0, 1.0)), (out.i8, (0, -1, -1, -1))):
            out.i32(len(values))
            for v in values:
                write(v)
    return bytes(out.data)


# The answer computed here --------------------------------------------------

def inner_weights(cell, p):
    a, b, c, d = (POSITIONS[i] for i in cell)
    e = [sub(a, d), sub(b, d), sub(c, d)]
    q = sub(p, d)
    det = det3(*e)
    w0 = det3(q, e[1], e[2]) / det
    w1 = det3(e[0], q, e[2]) / det
    w2 = det3(e[0], e[1], q) / det
    return [w0, w1, w2, 1.0 - w0 - w1 - w2]


def real_roots(c3, c2, c1, c0):
    """Bisection between the turning points of the cubic."""
    f = lambda t: ((c3 * t + c2) * t + c1) * t + c0
    bound = 1.0 + max(abs(c2 / c3), abs(c1 / c3), abs(c0 / c3))
    # Turning points: 3 c3 t^2 + 2 c2 t + c1 = 0.
    disc = 4 * c2 * c2 - 12 * c3 * c1
    edges = [-bound]
    if disc > 0:
        s = math.sqrt(disc)
        edges += sorted([(-2 * c2 - s) / (6 * c3), (-2 * c2 + s) / (6 * c3)])
    edges.append(bound)
    roots = []
    for lo, hi in zip(edges, edges[1:]):
        flo, fhi = f(lo), f(hi)
        if flo == 0:
            roots.append(lo)
            continue
        if flo * fhi > 0:
            continue
        for _ in range(200):
            mid = 0.5 * (lo + hi)
            if (f(mid) > 0) == (flo > 0):
                lo, flo = mid, f(mid)
            else:
                hi = mid
        roots.append(0.5 * (lo + hi))
    return roots


def outer_weights(indices, p):
    v = [POSITIONS[i] for i in indices[:3]]
    r = [RAYS[i] for i in indices[:3]]
    n = cross(sub(v[2], v[0]), sub(v[1], v[0]))
    if dot(sub(p, v[0]), n) < 0:
        return None

    def plane(t):
        q = [add(v[k], scale(r[k], t)) for k in range(3)]
        return det3(sub(q[1], q[0]), sub(q[2], q[0]), sub(p, q[0]))

    # The cubic through four values of t (Newton's divided differences).
    ts = [0.0, 1.0, 2.0, 3.0]
    fs = [plane(t) for t in ts]
    d1 = [fs[i + 1] - fs[i] for i in range(3)]
    d2 = [(d1[i + 1] - d1[i]) / 2 for i in range(2)]
    d3 = (d2[1] - d2[0]) / 3
    # f(t) = fs0 + d1_0 t + d2_0 t (t - 1) + d3 t (t - 1)(t - 2)
    c3 = d3
    c2 = d2[0] - 3 * d3
    c1 = d1[0] - d2[0] + 2 * d3
    c0 = fs[0]
    roots = real_roots(c3, c2, c1, c0)
    non_negative = [t for t in roots if t >= 0]
    t = min(non_negative) if non_negative else max(roots)
    q = [add(v[k], scale(r[k], t)) for k in range(3)]
    # Barycentric coordinates in the plane of the moved triangle.
    e1, e2, d = sub(q[1], q[0]), sub(q[2], q[0]), sub(p, q[0])
    d11, d12, d22 = dot(e1, e1), dot(e1, e2), dot(e2, e2)
    dp1, dp2 = dot(d, e1), dot(d, e2)
    den = d11 * d22 - d12 * d12
    w1 = (d22 * dp1 - d12 * dp2) / den
    w2 = (d11 * dp2 - d12 * dp1) / den
    return [1.0 - w1 - w2, w1, w2, 0.0]


def expected(cells, p):
    for index, (indices, _, _) in enumerate(cells):
        weights = inner_weights(indices, p) if indices[3] >= 0 else outer_weights(indices, p)
        if weights is not None and min(weights) >= -1e-9:
            count = 3 if indices[3] < 0 else 4
            sh = [sum(weights[k] * SH[indices[k]][i] for k in range(count)) for i in range(27)]
            return index, sh
    return None, None


def points(cells):
    rng = random.Random(86)
    out = []
    for i in range(200):
        if i % 2 == 0:
            cell = INNER[rng.randrange(2)]
            w = [rng.random() + 0.01 for _ in range(4)]
            total = sum(w)
            p = (0.0, 0.0, 0.0)
            for k in range(4):
                p = add(p, scale(POSITIONS[cell[k]], w[k] / total))
        else:
            while True:
                d = (rng.gauss(0, 1), rng.gauss(0, 1), rng.gauss(0, 1))
                length = math.sqrt(dot(d, d))
                if length > 1e-3:
                    break
            p = add(CENTRE, scale(d, rng.uniform(1.5, 3.0) / length))
        out.append(vec(*p))
    return out


def load_dumper(path):
    sys.path.insert(0, os.path.dirname(os.path.abspath(path)))
    import serialized_dump
    return serialized_dump


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    probe, dumper_path, scratch = argv[1:]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    cells = build_cells()
    raw = layout(cells)
    raw_path = os.path.join(scratch, "probes.bytes")
    file_path = os.path.join(scratch, "probes.assets")
    with open(raw_path, "wb") as f:
        f.write(raw)
    subprocess.run([probe, "wrap", raw_path, file_path], check=True)

    failures = []
    dumper = load_dumper(dumper_path)
    info = dumper.parse(file_path)
    entry = info["objects"][0]
    stored = info["data"][info["data_offset"] + entry["start"]:info["data_offset"] + entry["start"] + entry["size"]]
    if dumper.class_name(entry["class"]) != "LightProbes" or bytes(stored) != raw:
        failures.append("the file does not hold the object as laid out")

    queries = points(cells)
    points_path = os.path.join(scratch, "points.txt")
    with open(points_path, "w") as f:
        for p in queries:
            f.write("%.9g %.9g %.9g\n" % p)
    done = subprocess.run([probe, "sample", file_path, points_path], stdout=subprocess.PIPE, text=True, check=True)
    lines = done.stdout.splitlines()
    if not lines or lines[0] != "probes 5 cells 8":
        failures.append("loaded: %r" % (lines[:1],))
    rows = lines[1:]
    if len(rows) != len(queries):
        failures.append("%d answers for %d points" % (len(rows), len(queries)))
    outside = 0
    for p, row in zip(queries, rows):
        fields = row.split()
        cell, sh = int(fields[0]), [float(v) for v in fields[1:]]
        want_cell, want_sh = expected(cells, p)
        if want_cell is None:
            failures.append("no cell here for %s" % (p,))
            continue
        outside += cells[want_cell][0][3] < 0
        if cell != want_cell:
            failures.append("%s: cell %d, expected %d" % (p, cell, want_cell))
        worst = max(abs(a - b) for a, b in zip(sh, want_sh))
        if worst > TOLERANCE:
            failures.append("%s: coefficients off by %g" % (p, worst))
    if outside < 50:
        failures.append("only %d points in outer cells" % outside)
    for failure in failures[:20]:
        print("FAIL " + failure)
    print("%d points, %d in outer cells, %d failures" % (len(rows), outside, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
