"""The 2D queries from outside: runs physics2d-queries and compares its ray
and overlap lines with answers computed here from the fixture's shapes
(listed in the tool's source): rays meet the boxes without their skin, the
circle exactly and the edge chain from either side, the trigger is left out
(the tool switches the settings' queries-hit-triggers off) and hits come
by fraction, one per collider; overlaps use the distance between shapes
with the box colliders' and the query box's 0.01 skins, the edge and the ring's
loops count for shapes only (they contain no point), results by depth. Points, normals, fractions and distances
agree within 1e-4. The cast and particle lines, which follow the solver's
time of impact, are compared with the committed expected file within 1e-4.
Standard library only.
"""

import math
import subprocess
import sys

SKIN = 0.01
TOLERANCE = 1e-4
FAR = 100000.0

# name: (kind, data, z)
SHAPES = {
    "BoxA": ("box", ((2.0, 0.0), (0.5, 0.5)), 0.0),
    "BoxB": ("box", ((5.0, 0.5), (1.0, 0.5)), 2.0),
    "Circle": ("circle", ((0.0, 3.0), 0.75), -1.0),
    "Edge": ("chain", [(-3.0, -1.0), (-1.0, -1.0), (1.0, -2.0)], 0.0),
    "Deep": ("box", ((2.0, 0.25), (0.5, 0.5)), 5.0),
    "Ring": ("loops", [[(6.0, 3.0), (10.0, 3.0), (10.0, 7.0), (6.0, 7.0)],
                       [(7.0, 4.0), (9.0, 4.0), (9.0, 6.0), (7.0, 6.0)]], 0.0),
}


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1]


def norm(a):
    return math.hypot(a[0], a[1])


def box_corners(centre, half):
    cx, cy = centre
    hx, hy = half
    return [(cx - hx, cy - hy), (cx + hx, cy - hy), (cx + hx, cy + hy), (cx - hx, cy + hy)]


def segments(kind, data):
    if kind == "box":
        c = box_corners(*data)
        return [(c[i], c[(i + 1) % 4]) for i in range(4)]
    if kind == "chain":
        return [(data[i], data[i + 1]) for i in range(len(data) - 1)]
    if kind == "loops":
        return [(loop[i], loop[(i + 1) % len(loop)]) for loop in data for i in range(len(loop))]
    return []


def ray_segment(p, d, a, b):
    """(t, normal facing the ray) where p + t d crosses a-b, or None."""
    e = sub(b, a)
    denom = d[0] * (-e[1]) + d[1] * e[0]
    if abs(denom) < 1e-12:
        return None
    ap = sub(a, p)
    t = (ap[0] * (-e[1]) + ap[1] * e[0]) / denom
    s = (d[0] * ap[1] - d[1] * ap[0]) / denom
    if t < 0.0 or s < 0.0 or s > 1.0:
        return None
    n = (e[1], -e[0])
    length = norm(n)
    n = (n[0] / length, n[1] / length)
    if dot(n, d) > 0.0:
        n = (-n[0], -n[1])
    return t, n


def inside_box(p, data):
    (cx, cy), (hx, hy) = data
    return abs(p[0] - cx) <= hx and abs(p[1] - cy) <= hy


def ray_shape(p, d, kind, data):
    if kind == "circle":
        c, r = data
        m = sub(p, c)
        b = dot(m, d)
        cc = dot(m, m) - r * r
        disc = b * b - cc
        if disc < 0.0 or cc < 0.0:
            return None
        t = -b - math.sqrt(disc)
        if t < 0.0:
            return None
        q = (p[0] + t * d[0], p[1] + t * d[1])
        return t, ((q[0] - c[0]) / r, (q[1] - c[1]) / r)
    if kind == "box" and inside_box(p, data):
        return None
    best = None
    for a, b in segments(kind, data):
        hit = ray_segment(p, d, a, b)
        if hit and (best is None or hit[0] < best[0]):
            best = hit
    return best


def ray(origin, target, infinite=False, depth=(-math.inf, math.inf), line=False):
    """Expected (name, px, py, nx, ny, fraction, distance) rows."""
    if line:
        span = sub(target, origin)
        length = norm(span)
        d = (span[0] / length, span[1] / length)
    else:
        d = (target[0] / norm(target), target[1] / norm(target))
        length = FAR if infinite else target[2]
    rows = []
    for name, (kind, data, z) in SHAPES.items():
        if not depth[0] <= z <= depth[1]:
            continue
        hit = ray_shape(origin, d, kind, data)
        if hit and hit[0] <= length:
            t, n = hit
            fraction = t if infinite else t / length
            rows.append((fraction, name, origin[0] + t * d[0], origin[1] + t * d[1], n[0], n[1], t))
    return [(name, px, py, nx, ny, fraction, t) for fraction, name, px, py, nx, ny, t in sorted(rows)]


def point_segment_distance(p, a, b):
    ab = sub(b, a)
    t = max(0.0, min(1.0, dot(sub(p, a), ab) / dot(ab, ab)))
    return norm(sub(p, (a[0] + t * ab[0], a[1] + t * ab[1])))


def point_shape_distance(p, kind, data):
    """Distance from p to the shape's core (0 inside a box), and its skin."""
    if kind == "circle":
        return max(0.0, norm(sub(p, data[0])) - data[1]), 0.0
    if kind == "box" and inside_box(p, data):
        return 0.0, SKIN
    return min(point_segment_distance(p, a, b) for a, b in segments(kind, data)), SKIN if kind == "box" else 0.0


def segment_segment_distance(a, b, c, d):
    ab, cd = sub(b, a), sub(d, c)
    def cross(u, v):
        return u[0] * v[1] - u[1] * v[0]
    denom = cross(ab, cd)
    if abs(denom) > 1e-12:
        s = cross(sub(c, a), cd) / denom
        t = cross(sub(c, a), ab) / denom
        if 0.0 <= s <= 1.0 and 0.0 <= t <= 1.0:
            return 0.0
    return min(point_segment_distance(a, c, d), point_segment_distance(b, c, d),
               point_segment_distance(c, a, b), point_segment_distance(d, a, b))


def overlaps(query):
    """Names overlapping the query, by depth. query: ("point", p),
    ("circle", c, r), ("box", centre, half) or ("capsule", a, b, r)."""
    found = []
    for name, (kind, data, z) in SHAPES.items():
        if query[0] == "point":
            hit = (kind == "box" and inside_box(query[1], data)) or (
                kind == "circle" and norm(sub(query[1], data[0])) <= data[1])
        elif query[0] == "circle":
            distance, skin = point_shape_distance(query[1], kind, data)
            hit = distance <= query[2] + skin
        elif query[0] == "box":
            qsegs = segments("box", (query[1], query[2]))
            if kind == "circle":
                inside = inside_box(data[0], (query[1], query[2]))
                gap = 0.0 if inside else min(point_segment_distance(data[0], a, b) for a, b in qsegs) - data[1]
                hit = gap <= SKIN
            else:
                corners = box_corners(query[1], query[2])
                inside = kind == "box" and any(inside_box(c, data) for c in corners)
                gap = 0.0 if inside else min(segment_segment_distance(a, b, c, d) for a, b in qsegs
                                             for c, d in segments(kind, data))
                hit = gap <= SKIN + (SKIN if kind == "box" else 0.0)
        else:
            a, b, r = query[1], query[2], query[3]
            if kind == "circle":
                hit = point_segment_distance(data[0], a, b) <= r + data[1]
            else:
                inside = kind == "box" and (inside_box(a, data) or inside_box(b, data))
                gap = 0.0 if inside else min(segment_segment_distance(a, b, c, d) for c, d in segments(kind, data))
                hit = gap <= r + (SKIN if kind == "box" else 0.0)
        if hit:
            found.append((z, name))
    return [name for _, name in sorted(found)]


def expected():
    rays = {
        "right": ray((0.0, 0.1), (1.0, 0.0, 10.0)),
        "right-front": ray((0.0, 0.1), (1.0, 0.0, 10.0), depth=(-math.inf, 1.0)),
        "infinite": ray((0.0, 0.6), (1.0, 0.0, 0.0), infinite=True),
        "up": ray((0.2, -5.0), (0.0, 1.0, 20.0)),
        "slant": ray((-4.0, -3.0), (1.0, 1.5, 10.0)),
        "trigger": ray((-6.0, 3.0), (1.0, 0.0, 10.0)),
        "line": ray((6.0, 0.5), (1.0, 0.5), line=True),
        "ring": ray((8.0, 5.0), (1.0, 0.5, 10.0)),
        "ring-outside": ray((8.0, 1.0), (0.0, 1.0, 10.0)),
    }
    found = {
        "point": overlaps(("point", (2.2, 0.3))),
        "circle": overlaps(("circle", (1.0, 1.5), 1.2)),
        "circle-edge": overlaps(("circle", (-2.0, -0.5), 0.6)),
        "box": overlaps(("box", (3.5, 0.5), (0.6, 0.25))),
        "area": overlaps(("box", (-2.25, 3.0), (2.75, 1.0))),
        "ring-hole": overlaps(("circle", (8.0, 5.0), 0.9)),
        "ring-edge": overlaps(("circle", (8.0, 5.0), 1.05)),
        "capsule": overlaps(("capsule", (2.0, 1.4), (5.0, 1.4), 0.5)),
    }
    return rays, found


def close(values, wanted):
    return all(abs(v - w) <= TOLERANCE * max(1.0, abs(w)) for v, w in zip(values, wanted))


def main():
    tool, expected_file = sys.argv[1], sys.argv[2]
    output = subprocess.run([tool], check=True, capture_output=True, text=True).stdout.splitlines()
    rays, found = expected()
    failures = []
    got_rays = {}
    got_overlaps = {}
    for line in output:
        words = line.split()
        if words[0] == "ray" and words[2] != "none":
            got_rays.setdefault(words[1], []).append((words[2], *map(float, words[3:])))
        elif words[0] == "ray":
            got_rays.setdefault(words[1], [])
        elif words[0] == "overlap":
            got_overlaps[words[1]] = words[2:]
    for tag, rows in rays.items():
        # Equal fractions keep the solver's order: compare them by name.
        got = sorted(got_rays.get(tag, []), key=lambda g: (round(g[5], 5), g[0])) if tag in got_rays else None
        rows = sorted(rows, key=lambda r: (round(r[5], 5), r[0]))
        if got is None or [g[0] for g in got] != [r[0] for r in rows]:
            failures.append("ray %s: %s, expected %s" % (tag, got, [r[0] for r in rows]))
            continue
        for g, r in zip(got, rows):
            if not close(g[1:], r[1:]):
                failures.append("ray %s %s: %s, expected %s" % (tag, r[0], g[1:], r[1:]))
    for tag, names in found.items():
        if got_overlaps.get(tag) != names:
            failures.append("overlap %s: %s, expected %s" % (tag, got_overlaps.get(tag), names))
    if sum(len(r) for r in rays.values()) < 8 or sum(len(n) for n in found.values()) < 6:
        failures.append("the fixture lost its hits")

    committed = [l for l in open(expected_file).read().splitlines() if l and not l.startswith("#")]
    produced = [l for l in output if l.split()[0] in ("cast", "particle")]
    if len(committed) != len(produced):
        failures.append("%d cast and particle lines, %d expected" % (len(produced), len(committed)))
    for got, want in zip(produced, committed):
        g, w = got.split(), want.split()
        numbers = [i for i, word in enumerate(w) if word.lstrip("-").replace(".", "", 1).isdigit()]
        if [g[i] for i in range(len(g)) if i not in numbers] != [w[i] for i in range(len(w)) if i not in numbers] or \
                not close([float(g[i]) for i in numbers], [float(w[i]) for i in numbers]):
            failures.append("%r, expected %r" % (got, want))
    if failures:
        print("\n".join(output))
        print("\n".join(failures))
        return 1
    print("2D queries tool check passed: %d lines" % len(output))
    return 0


if __name__ == "__main__":
    sys.exit(main())
