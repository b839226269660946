#!/usr/bin/env python3
"""The carve geometry checked from outside: runs navmesh-probe
--carve-geometry on the shapes file and compares, within 1e-5, each convex
hull with shapely's convex_hull, each clip with the intersection of the hull
and the plane set's half-planes (and every edge tag with the input edge or
plane it names), each merge with shapely's union where the pair shares an
exactly equal edge and the union is convex, each inflation with the miter
and bevel rule written out below, and the footprint of each box's and
capsule's plane set (the intersection of its vertical planes) with the
shape's hull simplified and inflated by that rule, its caps with the
obstacle's up direction. Debian's python3 with python3-shapely.

Usage: carve_geometry_check.py <navmesh-probe> <shapes file>"""
import math
import subprocess
import sys

from shapely.geometry import MultiPoint, Polygon
from shapely.ops import unary_union

TOLERANCE = 1e-5
BIG = 1e4
failures = []


def fail(what):
    failures.append(what)


def cross2d(a, b, c):
    return (b[1] - a[1]) * (c[0] - a[0]) - (c[1] - a[1]) * (b[0] - a[0])


def ring(polygon):
    """Vertices of a shapely polygon without the closing point, repeats or
    collinear points."""
    coords = []
    for p in list(polygon.exterior.coords)[:-1]:
        if not coords or math.hypot(p[0] - coords[-1][0], p[1] - coords[-1][1]) > 1e-9:
            coords.append(p)
    while len(coords) > 1 and math.hypot(coords[0][0] - coords[-1][0], coords[0][1] - coords[-1][1]) <= 1e-9:
        coords.pop()
    out = []
    n = len(coords)
    for i in range(n):
        a, b, c = coords[i - 1], coords[i], coords[(i + 1) % n]
        if abs(cross2d(a, b, c)) > 1e-9:
            out.append(b)
    return out


def same_points(ours, expected, what):
    if len(ours) != len(expected):
        fail("%s: %d points, expected %d (%s against %s)" % (what, len(ours), len(expected), ours, expected))
        return
    for p in ours:
        if not any(math.hypot(p[0] - q[0], p[1] - q[1]) <= TOLERANCE for q in expected):
            fail("%s: point %s not expected (%s)" % (what, p, expected))
            return


def pairs(values):
    return [(values[i], values[i + 1]) for i in range(0, len(values), 2)]


def half_plane(nx, nz, d):
    """The region nx x + nz z + d <= 0 inside a large square."""
    length = math.hypot(nx, nz)
    nx, nz, d = nx / length, nz / length, d / length
    p = (-d * nx, -d * nz)
    t = (-nz, nx)
    return Polygon([(p[0] + BIG * t[0], p[1] + BIG * t[1]), (p[0] - BIG * t[0], p[1] - BIG * t[1]),
                    (p[0] - BIG * t[0] - BIG * nx, p[1] - BIG * t[1] - BIG * nz),
                    (p[0] + BIG * t[0] - BIG * nx, p[1] + BIG * t[1] - BIG * nz)])


def footprint(planes):
    region = Polygon([(-BIG, -BIG), (-BIG, BIG), (BIG, BIG), (BIG, -BIG)])
    for nx, nz, d in planes:
        if math.hypot(nx, nz) > 0:
            region = region.intersection(half_plane(nx, nz, d))
    return region


def unit(v):
    length = math.hypot(v[0], v[1])
    return (v[0] / length, v[1] / length) if length > 1e-5 else (0.0, 0.0)


def inflate(hull, r):
    """The rule: a miter point per corner, two bevel points where the
    outline turns by more than about 90.1 degrees."""
    out = []
    n = len(hull)
    for i in range(n):
        prev, p, nxt = hull[i - 1], hull[i], hull[(i + 1) % n]
        d0 = unit((p[0] - prev[0], p[1] - prev[1]))
        d1 = unit((nxt[0] - p[0], nxt[1] - p[1]))
        n0 = (-d0[1], d0[0])
        n1 = (-d1[1], d1[0])
        c = d0[0] * d1[0] + d0[1] * d1[1]
        if c < -0.0017454:
            g = 0.25 + 0.75 * abs(c)
            out.append((p[0] + r * (g * d0[0] + n0[0]), p[1] + r * (g * d0[1] + n0[1])))
            out.append((p[0] + r * (g * d0[0] + n1[0]), p[1] + r * (g * d0[1] + n1[1])))
        else:
            m = ((n0[0] + n1[0]) * 0.5, (n0[1] + n1[1]) * 0.5)
            mm = m[0] * m[0] + m[1] * m[1]
            s = r / mm if mm != 0 else r
            out.append((p[0] + m[0] * s, p[1] + m[1] * s))
    return out


def simplify(points, tolerance):
    """Drops a vertex closer than the tolerance to the segment between its
    neighbours; a triangle stays whole."""
    points = list(points)
    i = 0
    while i < len(points) and len(points) > 3:
        a, p, b = points[i - 1], points[i], points[(i + 1) % len(points)]
        dx, dz = b[0] - a[0], b[1] - a[1]
        dd = dx * dx + dz * dz
        t = ((p[0] - a[0]) * dx + (p[1] - a[1]) * dz) / dd if dd > 0 else 0.0
        t = min(max(t, 0.0), 1.0)
        q = (a[0] + t * dx, a[1] + t * dz)
        if (p[0] - q[0]) ** 2 + (p[1] - q[1]) ** 2 < tolerance * tolerance:
            del points[i]
        else:
            i += 1
    return points


def clockwise_hull(points):
    hull = MultiPoint(points).convex_hull
    if not isinstance(hull, Polygon):
        return []
    vertices = ring(hull)
    if Polygon(vertices).exterior.is_ccw:  # shapely's x, y are our x, z
        vertices.reverse()
    start = min(range(len(vertices)), key=lambda i: (vertices[i][0], vertices[i][1]))
    return vertices[start:] + vertices[:start]


def rotation(q):
    x, y, z, w = q
    return [[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
            [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
            [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]]


def shape_points(kind, centre, extents, axes):
    add = lambda p, v, s: [p[i] + v[i] * s for i in range(3)]
    if kind == "box":
        points = []
        for i in range(8):
            p = list(centre)
            for k, bit in enumerate((1, 2, 4)):
                p = add(p, axes[k], extents[k] * (1 if i & bit else -1))
            points.append(p)
        return points
    r = max(extents[0], extents[2])
    l = max(extents[1] - r, 0.0)
    big = r / math.cos(math.radians(22.5))
    inner = big * 0.70710677
    points = []
    for k in range(8):
        theta = k * 0.125 * math.pi * 2
        u = [math.cos(theta) * axes[0][i] + math.sin(theta) * axes[2][i] for i in range(3)]
        for radius, along in ((big, -l), (big, l), (inner, -(l + inner)), (inner, l + inner)):
            points.append(add(add(centre, u, radius), axes[1], along))
    points.append(add(centre, axes[1], -(big + l)))
    points.append(add(centre, axes[1], big + l))
    return points


def check_carve(kind, args, out):
    centre, extents, q = args[0:3], args[3:6], args[6:10]
    height, radius = args[10], args[11]
    m = rotation(q)
    axes = [[m[0][k], m[1][k], m[2][k]] for k in range(3)]
    points = shape_points(kind, centre, extents, axes)
    hull = clockwise_hull([(p[0], p[2]) for p in points])
    expected = inflate(simplify(hull, radius * 0.1), radius) if len(hull) >= 3 else []
    built, count = int(out[1]), int(out[2])
    planes = [tuple(float(x) for x in out[3 + 4 * i:7 + 4 * i]) for i in range(count)]
    what = "%s %s" % (kind, " ".join("%g" % a for a in args))
    if len(expected) < 3:
        if built or count:
            fail("%s: expected no planes" % what)
        return
    # The up direction by its rule, and whether it leans 10 degrees or more.
    w = [max(extents[1], extents[2]), max(extents[0], extents[2]), max(extents[0], extents[1])]
    v = [sum(w[k] * axes[k][1] * axes[k][i] for k in range(3)) for i in range(3)]
    length = math.sqrt(sum(c * c for c in v))
    v = [c / length for c in v] if length > 1e-5 else [0.0, 1.0, 0.0]
    lean = abs(v[1]) <= math.cos(math.radians(10))
    caps = 4 if lean else 2
    if not built or count != len(expected) + caps:
        fail("%s: %d planes, expected %d" % (what, count, len(expected) + caps))
        return
    edges = planes[:len(expected)]
    if any(abs(p[1]) > 1e-6 for p in edges):
        fail("%s: an edge plane is not vertical" % what)
    region = footprint([(p[0], p[2], p[3]) for p in edges])
    same_points(ring(region) if isinstance(region, Polygon) else [], expected, what + " footprint")
    dots = [sum(v[i] * p[i] for i in range(3)) for p in points]
    wanted = [(-v[0], -v[1], -v[2], min(dots) - height), (v[0], v[1], v[2], -max(dots))]
    if lean:
        # The probe's obstacle bounds enclose the box of the extents.
        bounds = shape_points("box", centre, extents, axes)
        wanted.append((0.0, -1.0, 0.0, min(p[1] for p in bounds) - height))
        wanted.append((0.0, 1.0, 0.0, -max(p[1] for p in bounds)))
    for got, want in zip(planes[len(expected):], wanted):
        if any(abs(a - b) > TOLERANCE for a, b in zip(got, want)):
            fail("%s: cap %s, expected %s" % (what, got, want))


def main():
    probe, shapes = sys.argv[1], sys.argv[2]
    output = subprocess.run([probe, "--carve-geometry", shapes], check=True, capture_output=True, text=True).stdout
    lines = [l.split() for l in output.splitlines() if l.strip()]
    hulls, plane_sets = {}, {}
    at = 0
    for raw in open(shapes):
        f = raw.split()
        if not f or f[0].startswith("#"):
            continue
        if f[0] == "planes":
            values = [float(x) for x in f[3:]]
            plane_sets[f[1]] = [tuple(values[i:i + 3]) for i in range(0, len(values), 3)]
            continue
        out = lines[at]
        at += 1
        if f[0] == "hull":
            points = pairs([float(x) for x in f[3:]])
            ours = pairs([float(x) for x in out[3:]])
            hulls[f[1]] = ours
            what = "hull %s" % f[1]
            expected = clockwise_hull(points)
            same_points(ours, expected, what)
            if len(ours) >= 3:
                if ours[0] != min(ours):
                    fail("%s: starts at %s, not at the smallest x" % (what, ours[0]))
                for i in range(len(ours)):
                    if cross2d(ours[i - 2], ours[i - 1], ours[i]) <= 0:
                        fail("%s: corner %d is not a strict right turn" % (what, i - 1))
        elif f[0] == "clip":
            source, planes = hulls[f[1]], plane_sets[f[2]]
            result, count = int(out[1]), int(out[2])
            ours = [(float(out[3 + 3 * i]), float(out[4 + 3 * i])) for i in range(count)]
            tags = [int(out[5 + 3 * i]) for i in range(count)]
            what = "clip %s %s" % (f[1], f[2])
            region = Polygon(source)
            for plane in planes:
                region = region.intersection(half_plane(*plane))
            expected = ring(region) if isinstance(region, Polygon) and not region.is_empty else []
            if not expected and result != 1:
                fail("%s: result %d for an empty clip" % (what, result))
            same_points(ours, expected, what)
            for k in range(count):
                a, b, tag = ours[k - 1], ours[k], tags[k]
                if tag >= 0x80:
                    nx, nz, d = planes[tag - 0x80]
                    off = [abs(nx * p[0] + nz * p[1] + d) / math.hypot(nx, nz) for p in (a, b)]
                else:
                    s, e = source[tag - 1], source[tag]
                    length = math.hypot(e[0] - s[0], e[1] - s[1])
                    off = [abs(cross2d(s, e, p)) / length for p in (a, b)]
                if max(off) > TOLERANCE:
                    fail("%s: edge %d tagged %#x does not lie on what it names" % (what, k, tag))
        elif f[0] == "merge":
            n = int(f[1])
            a = pairs([float(x) for x in f[2:2 + 2 * n]])
            m = int(f[2 + 2 * n])
            b = pairs([float(x) for x in f[3 + 2 * n:3 + 2 * n + 2 * m]])
            what = "merge %s" % " ".join(f[1:])
            shared = any(a[i] == b[(j + 1) % m] and a[(i + 1) % n] == b[j] for i in range(n) for j in range(m))
            union = unary_union([Polygon(a), Polygon(b)])
            merged = shared and n + m - 2 <= 6 and isinstance(union, Polygon)
            corners = []
            if merged:
                vertices = ring(union)
                if Polygon(vertices).exterior.is_ccw:
                    vertices.reverse()
                merged = len(vertices) == n + m - 2 and all(
                    cross2d(vertices[i - 1], vertices[i], vertices[(i + 1) % len(vertices)]) > 0.01
                    for i in range(len(vertices)))
                corners = vertices
            if int(out[1]) != int(merged):
                fail("%s: merged %s, expected %s" % (what, out[1], int(merged)))
            elif merged:
                same_points(pairs([float(x) for x in out[3:]]), corners, what)
        elif f[0] == "inflate":
            r = float(f[1])
            hull = pairs([float(x) for x in f[3:]])
            ours = pairs([float(x) for x in out[2:]])
            expected = inflate(hull, r)
            what = "inflate %s" % " ".join(f[1:])
            if len(ours) != len(expected) or any(
                    math.hypot(p[0] - q[0], p[1] - q[1]) > TOLERANCE for p, q in zip(ours, expected)):
                fail("%s: %s, expected %s" % (what, ours, expected))
        elif f[0] in ("box", "capsule"):
            check_carve(f[0], [float(x) for x in f[1:]], out)
    if at != len(lines):
        fail("the probe printed %d lines for %d commands" % (len(lines), at))
    for f in failures:
        print("FAIL", f)
    print("%d commands, %d failures" % (at, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
