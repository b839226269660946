#!/usr/bin/env python3
"""Checks navmesh-probe's output from outside: the box collection against
the polygons' own vertex boxes, and the path corners against a funnel run
here over the polygon list, with the portals found from the polygons' shared
edges. Standard library only.

Usage: navmesh_funnel.py <probe output>"""
import sys

TOLERANCE = 1e-5


def read_poly(f, polys):
    """A "poly <ref> <n> <x y z>..." line's fields into polys[ref]."""
    n = int(f[2])
    v = [float(x) for x in f[3:3 + 3 * n]]
    polys[f[1]] = [tuple(v[i * 3:i * 3 + 3]) for i in range(n)]


def read(path):
    polys, data = {}, {}
    for line in open(path):
        f = line.split()
        if not f:
            continue
        if f[0] == "poly":
            read_poly(f, polys)
        elif f[0] in ("collected", "corridor"):
            data[f[0]] = f[1:]
        elif f[0] == "corner":
            data.setdefault("corners", []).append(tuple(float(x) for x in f[1:4]))
        else:
            data[f[0]] = [float(x) for x in f[1:]]
    return polys, data


def lerp(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def shared_portal(a, b):
    """The part of an edge of polygon a (in a's winding) that an edge of b
    covers, as (left, right) = (edge start side, edge end side)."""
    n = len(a)
    for e in range(n):
        p, q = a[e], a[(e + 1) % n]
        for k in range(len(b)):
            r, s = b[k], b[(k + 1) % len(b)]
            # Collinear in the horizontal plane, running the other way.
            d = (q[0] - p[0], q[2] - p[2])
            length2 = d[0] * d[0] + d[1] * d[1]
            if length2 == 0:
                continue

            def off(x):
                return abs((x[0] - p[0]) * d[1] - (x[2] - p[2]) * d[0]) / length2 ** 0.5

            if off(r) > 1e-6 or off(s) > 1e-6:
                continue

            def param(x):
                return ((x[0] - p[0]) * d[0] + (x[2] - p[2]) * d[1]) / length2

            t0, t1 = sorted((param(r), param(s)))
            lo, hi = max(t0, 0.0), min(t1, 1.0)
            if hi - lo > 1e-6:
                return lerp(p, q, lo), lerp(p, q, hi)
    raise SystemExit("corridor polygons share no edge")


def area2(a, b, c):
    return (c[0] - a[0]) * (b[2] - a[2]) - (b[0] - a[0]) * (c[2] - a[2])


def funnel(start, end, portals):
    """The classic funnel over portals given as (left, right)."""
    portals = [(start, start)] + portals + [(end, end)]
    apex, left, right = start, start, start
    apex_i = left_i = right_i = 0
    points = [start]
    i = 1
    while i < len(portals):
        pl, pr = portals[i]
        if area2(apex, right, pr) <= 0.0:
            if apex == right or area2(apex, left, pr) > 0.0:
                right, right_i = pr, i
            else:
                points.append(left)
                apex, apex_i = left, left_i
                left = right = apex
                left_i = right_i = apex_i
                i = apex_i + 1
                continue
        if area2(apex, left, pl) >= 0.0:
            if apex == left or area2(apex, right, pl) < 0.0:
                left, left_i = pl, i
            else:
                points.append(right)
                apex, apex_i = right, right_i
                left = right = apex
                left_i = right_i = apex_i
                i = apex_i + 1
                continue
        i += 1
    points.append(end)
    # The same route without repeated points or points on a straight run.
    route = []
    for p in points:
        if route and p == route[-1]:
            continue
        if len(route) >= 2 and abs(area2(route[-2], route[-1], p)) < 1e-9:
            route.pop()
        route.append(p)
    return route


def main():
    polys, data = read(sys.argv[1])
    failures = []
    # Every polygon whose vertex box meets the query box is collected (the
    # BV tree may collect more, never less).
    c, e = data["box"][:3], data["box"][3:]
    for ref, verts in polys.items():
        inside = all(min(v[a] for v in verts) <= c[a] + e[a] and max(v[a] for v in verts) >= c[a] - e[a]
                     for a in range(3))
        if inside and ref not in data["collected"]:
            failures.append("polygon %s not collected" % ref)
    corridor = data["corridor"]
    # The corridor runs from the start's polygon to the end's.
    for key, ref in (("start", corridor[0]), ("end", corridor[-1])):
        p = data[key]
        verts = polys[ref]
        n = len(verts)
        if any(area2(verts[j], verts[(j + 1) % n], p) < -1e-9 for j in range(n)):
            failures.append("%s point outside polygon %s" % (key, ref))
    portals = [shared_portal(polys[a], polys[b]) for a, b in zip(corridor, corridor[1:])]
    # The engine's funnel sides are the edge start (left) and end (right).
    expected = funnel(tuple(data["start"]), tuple(data["end"]), [(l, r) for (l, r) in portals])
    got = data.get("corners", [])
    if len(got) != len(expected):
        failures.append("corner count %d, expected %d: %s vs %s" % (len(got), len(expected), got, expected))
    else:
        for g, x in zip(got, expected):
            if max(abs(g[i] - x[i]) for i in range(3)) > TOLERANCE:
                failures.append("corner %s, expected %s" % (g, x))
    if failures:
        print("\n".join(failures))
        return 1
    print("navmesh probe: %d polygons, %d collected, corridor of %d, %d corners agree"
          % (len(polys), len(data["collected"]), len(corridor), len(got)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
