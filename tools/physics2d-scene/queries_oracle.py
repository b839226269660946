#!/usr/bin/env python3
"""Answers the queries of a physics2d-scene text scene in double precision
from closed forms and compares them with the tool's output.

    queries_oracle.py <scene> <tool output>

Closed forms: circle-circle, circle-box and axis-aligned box-box distances;
a ray against a circle, a capsule and a (rounded) box by slab and cylinder
geometry; the time of impact of a circle moving at constant speed against a
box. Distances, fractions and normals must agree within 1e-5; at the
reported time of impact the oracle's separation of the vertex sets must lie
within the target +- 0.00125. A query outside these forms is an error.
"""

import math
import sys

POLYGON_RADIUS = 0.01  # the settings' initial skin
LINEAR_SLOP = 0.005
TOLERANCE = 0.25 * LINEAR_SLOP
CLOSE = 1e-5


class Shape:
    def __init__(self, kind, params, x, y, angle):
        self.kind, self.p, self.pos, self.angle = kind, params, (x, y), angle
        self.c, self.s = math.cos(angle), math.sin(angle)

    def to_world(self, v):
        return (self.c * v[0] - self.s * v[1] + self.pos[0], self.s * v[0] + self.c * v[1] + self.pos[1])

    def to_local(self, v):
        dx, dy = v[0] - self.pos[0], v[1] - self.pos[1]
        return (self.c * dx + self.s * dy, -self.s * dx + self.c * dy)

    def rotate(self, v):
        return (self.c * v[0] - self.s * v[1], self.s * v[0] + self.c * v[1])

    @property
    def radius(self):
        return self.p[0] if self.kind in ("circle", "capsule") else self.p[2]

    def chain_segment(self, child):
        """The local end points of a chain's child (a loop closes on its first point)."""
        n = int(self.p[1])
        points = [(self.p[2 + 2 * i], self.p[3 + 2 * i]) for i in range(n)]
        if self.loop:
            points.append(points[0])
        return points[child], points[child + 1]


def parse_scene(path):
    shapes, queries = {}, []
    for line in open(path):
        words = line.split("#")[0].split()
        if not words:
            continue
        if words[0] == "shape":
            name, kind = words[1], words[2]
            rest = words[3:]
            loop = False
            if kind == "chain":
                loop = rest[1] == "loop"
                rest = rest[:1] + rest[2:]
            numbers = [float(w) for w in rest]
            shapes[name] = Shape(kind, numbers[:-3], *numbers[-3:])
            shapes[name].loop = loop
        else:
            queries.append(words)
    return shapes, queries


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1]


def length(a):
    return math.hypot(a[0], a[1])


def box_point_distance(box, point):
    """Distance from a world point to the sharp box (0 inside)."""
    hx, hy = box.p[0], box.p[1]
    lx, ly = box.to_local(point)
    return math.hypot(max(abs(lx) - hx, 0.0), max(abs(ly) - hy, 0.0))


def distance(a, b, radii):
    kinds = (a.kind, b.kind)
    if kinds == ("circle", "circle"):
        d = length(sub(b.to_world(b.p[1:3]), a.to_world(a.p[1:3])))
    elif kinds in (("circle", "box"), ("box", "circle")):
        circle, box = (a, b) if a.kind == "circle" else (b, a)
        d = box_point_distance(box, circle.to_world(circle.p[1:3]))
    elif kinds == ("box", "box") and a.angle == 0 and b.angle == 0:
        gx = abs(b.pos[0] - a.pos[0]) - a.p[0] - b.p[0]
        gy = abs(b.pos[1] - a.pos[1]) - a.p[1] - b.p[1]
        d = math.hypot(max(gx, 0.0), max(gy, 0.0))
    else:
        raise ValueError("no closed form for the distance of %s and %s" % kinds)
    if radii:
        d = max(d - a.radius - b.radius, 0.0)
    return d


def ray_circle(p1, d, centre, r, max_fraction):
    s = sub(p1, centre)
    b = dot(s, s) - r * r
    if b < 0:
        return None  # starts inside
    cr, rr = dot(s, d), dot(d, d)
    sigma = cr * cr - rr * b
    if sigma < 0 or rr == 0:
        return None
    t = -(cr + math.sqrt(sigma)) / rr
    if 0 <= t <= max_fraction:
        n = (s[0] + t * d[0], s[1] + t * d[1])
        return t, (n[0] / length(n), n[1] / length(n))
    return None


def ray_rect(p1, d, hx, hy, max_fraction):
    """Slab test of an axis-aligned rectangle centred on the origin; the
    entry fraction and outward normal, or None (also when p1 is inside)."""
    t0, t1, normal = 0.0, max_fraction, None
    for k, h in ((0, hx), (1, hy)):
        if d[k] == 0:
            if abs(p1[k]) > h:
                return None
            continue
        a, b = (-h - p1[k]) / d[k], (h - p1[k]) / d[k]
        near, far = min(a, b), max(a, b)
        if near > t0:
            t0 = near
            normal = (-1.0 if d[k] > 0 else 1.0, 0.0) if k == 0 else (0.0, -1.0 if d[k] > 0 else 1.0)
        t1 = min(t1, far)
        if t0 > t1:
            return None
    return (t0, normal) if normal is not None else None


def only_axis(hit, k):
    """A slab hit through the faces across axis k only: the other faces of
    the part lie inside the rounded shape, never on its surface."""
    return hit if hit is not None and hit[1][k] != 0 else None


def first_hit(hits):
    hits = [h for h in hits if h is not None]
    return min(hits, key=lambda h: h[0]) if hits else None


def ray_segment(p1, d, a, b, max_fraction):
    """A two-sided segment: where the ray crosses it, with the normal
    facing the ray's start; a ray parallel to it never hits."""
    e = sub(b, a)
    denominator = d[0] * e[1] - d[1] * e[0]
    if denominator == 0:
        return None
    w = sub(a, p1)
    t = (w[0] * e[1] - w[1] * e[0]) / denominator
    u = (w[0] * d[1] - w[1] * d[0]) / denominator
    if not (0 <= t <= max_fraction and 0 <= u <= 1):
        return None
    n = (e[1] / length(e), -e[0] / length(e))
    if dot(n, d) > 0:
        n = (-n[0], -n[1])
    return t, n


def ray_capsule(p1, d, a, b, r, max_fraction):
    """A capsule around a-b in any direction: taken into a frame where a-b
    runs along +y from the origin."""
    e = sub(b, a)
    L = length(e)
    uy = (e[0] / L, e[1] / L)
    ux = (uy[1], -uy[0])
    to = lambda v: (dot(v, ux), dot(v, uy))
    q1 = to(sub(p1, a))
    qd = to(d)
    ends = [(0.0, 0.0), (0.0, L)]
    if abs(q1[0]) <= r and 0 <= q1[1] <= L or min(length(sub(q1, m)) for m in ends) <= r:
        return None
    side = only_axis(ray_rect(sub(q1, (0.0, 0.5 * L)), qd, r, 0.5 * L, max_fraction), 0)
    hit = first_hit([side] + [ray_circle(q1, qd, m, r, max_fraction) for m in ends])
    if hit is None:
        return None
    n = hit[1]
    return hit[0], (n[0] * ux[0] + n[1] * uy[0], n[0] * ux[1] + n[1] * uy[1])


def ray(shape, p1, p2, max_fraction, child=0):
    # Everything in the shape's frame; normals go back to the world.
    lp1, lp2 = shape.to_local(p1), shape.to_local(p2)
    d = sub(lp2, lp1)
    if shape.kind == "circle":
        hit = ray_circle(lp1, d, shape.p[1:3], shape.p[0], max_fraction)
    elif shape.kind == "capsule":
        r, a, b = shape.p[0], shape.p[1:3], shape.p[3:5]
        if a[0] != b[0]:
            raise ValueError("the oracle's capsules run along local y")
        centre = (a[0], 0.5 * (a[1] + b[1]))
        half = 0.5 * abs(b[1] - a[1])
        q = sub(lp1, centre)
        inside = (abs(q[0]) <= r and abs(q[1]) <= half) or min(length(sub(lp1, a)), length(sub(lp1, b))) <= r
        if inside:
            return None
        side = only_axis(ray_rect(q, d, r, half, max_fraction), 0)
        hit = first_hit([side, ray_circle(lp1, d, a, r, max_fraction), ray_circle(lp1, d, b, r, max_fraction)])
    elif shape.kind == "box":
        hx, hy, r = shape.p
        if r <= POLYGON_RADIUS:
            hit = ray_rect(lp1, d, hx, hy, max_fraction)
        else:
            # The box grown by r - polygonRadius: two slabs and four corners.
            g = r - POLYGON_RADIUS
            hit = first_hit(
                [only_axis(ray_rect(lp1, d, hx + g, hy, max_fraction), 0),
                 only_axis(ray_rect(lp1, d, hx, hy + g, max_fraction), 1)]
                + [ray_circle(lp1, d, (sx * hx, sy * hy), g, max_fraction) for sx in (-1, 1) for sy in (-1, 1)]
            )
    elif shape.kind == "edge":
        hit = ray_segment(lp1, d, shape.p[0:2], shape.p[2:4], max_fraction)
    elif shape.kind == "chain":
        a, b = shape.chain_segment(child)
        r = shape.p[0]
        if r <= POLYGON_RADIUS:
            hit = ray_segment(lp1, d, a, b, max_fraction)
        else:
            hit = ray_capsule(lp1, d, a, b, r - POLYGON_RADIUS, max_fraction)
    else:
        raise ValueError("no closed form for a ray against a %s" % shape.kind)
    if hit is None:
        return None
    return hit[0], shape.rotate(hit[1])


def check_toi(a, b, move, state, t):
    """b, a circle, moves by `move` against the box a."""
    if a.kind != "box" or b.kind != "circle" or a.angle != 0:
        raise ValueError("the oracle's time of impact is a circle against an axis-aligned box")
    target = max(LINEAR_SLOP, a.radius + b.radius - 3 * LINEAR_SLOP)
    centre0 = b.to_world(b.p[1:3])
    if box_point_distance(a, centre0) <= 0:
        return state == "overlapped" and t == 0, "expected overlapped at 0"
    if box_point_distance(a, centre0) < target + TOLERANCE:
        return state == "touching" and t == 0, "expected touching at 0"
    # The first time the centre comes within the target, by bisection on the
    # convex distance along the straight path.
    def sep(u):
        return box_point_distance(a, (centre0[0] + u * move[0], centre0[1] + u * move[1]))

    samples = [sep(i / 10000.0) for i in range(10001)]
    crossing = next((i for i, s in enumerate(samples) if s <= target), None)
    if crossing is None:
        return state == "separated" and t == 1, "expected separated at 1"
    if state != "touching":
        return False, "expected touching"
    s = sep(t)
    return abs(s - target) <= TOLERANCE + 1e-6, "separation %.9g at t %.9g, target %.9g" % (s, t, target)


def main():
    shapes, queries = parse_scene(sys.argv[1])
    lines = [l.split() for l in open(sys.argv[2]) if l.strip()]
    if len(lines) != len(queries):
        print("oracle: %d queries, %d answers" % (len(queries), len(lines)))
        return 1
    failures = 0
    for query, answer in zip(queries, lines):
        kind = query[0]
        ok, why = True, ""
        if kind == "distance":
            a, b = shapes[query[1]], shapes[query[2]]
            expected = distance(a, b, query[3] == "radii")
            got = float(answer[3])
            ok, why = abs(got - expected) <= CLOSE, "expected %.9g" % expected
            if ok and (a.kind, b.kind) == ("circle", "circle"):
                # The closest points lie on the segment between the centres.
                ca, cb = a.to_world(a.p[1:3]), b.to_world(b.p[1:3])
                ra, rb = (a.radius, b.radius) if query[3] == "radii" else (0.0, 0.0)
                u = sub(cb, ca)
                u = (u[0] / length(u), u[1] / length(u))
                want = (ca[0] + ra * u[0], ca[1] + ra * u[1], cb[0] - rb * u[0], cb[1] - rb * u[1])
                got_points = [float(w) for w in answer[4:8]]
                ok = all(abs(g - w) <= CLOSE for g, w in zip(got_points, want))
                why = "closest points, expected %s" % (want,)
        elif kind == "overlap":
            a, b = shapes[query[1]], shapes[query[2]]
            expected = distance(a, b, True) < 1e-6
            ok, why = (answer[3] == "true") == expected, "expected %s" % expected
        elif kind == "ray":
            shape = shapes[query[1]]
            p1, p2, mf = (float(query[2]), float(query[3])), (float(query[4]), float(query[5])), float(query[6])
            child = int(query[7]) if len(query) > 7 else 0
            expected = ray(shape, p1, p2, mf, child)
            if expected is None:
                ok, why = answer[2] == "miss", "expected a miss"
            else:
                ok = (answer[2] == "hit" and abs(float(answer[3]) - expected[0]) <= CLOSE
                      and abs(float(answer[4]) - expected[1][0]) <= CLOSE
                      and abs(float(answer[5]) - expected[1][1]) <= CLOSE)
                why = "expected hit %.9g normal (%.9g, %.9g)" % (expected[0], expected[1][0], expected[1][1])
        elif kind == "toi":
            ok, why = check_toi(shapes[query[1]], shapes[query[2]], (float(query[3]), float(query[4])),
                                answer[3], float(answer[4]))
        else:
            ok, why = False, "unknown query"
        if not ok:
            failures += 1
            print("oracle: %s -> %s: %s" % (" ".join(query), " ".join(answer), why))
    print("oracle: %d queries, %d failed" % (len(queries), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
