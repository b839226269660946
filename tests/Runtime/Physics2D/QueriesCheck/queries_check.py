"""The 2D queries check from outside: plays the sample with
QueriesCheck.QueriesScript, which places two boxes (BoxA at (3, 0) scaled
1 x 2 on layer 8, BoxB at (6, 1, 2) scaled 2 x 2) and two circles (CircleC at
(0, 4) of radius 1, CircleD at (-4, -1, 1) of radius 0.5) and prints the
answers of a fixed list of rays, lines and overlaps. The reference
intersects each ray with every shape (slabs for the boxes, the quadratic for
the circles), keeps the filter's colliders and the nearest hit, and tests
the overlaps by the distance between the shapes: box colliders and query
boxes carry the solver's 0.01 skin, circles none; rays see the boxes without
their skin. Points, normals, distances and fractions must agree within 1e-4.
"""

import math
import re
import sys

import numpy as np

import game_script

SKIN = 0.01
TOLERANCE = 1e-4
FAR = 100000.0

BOXES = {"BoxA": ((3.0, 0.0), (0.5, 1.0), 0.0, 8), "BoxB": ((6.0, 1.0), (1.0, 1.0), 2.0, 0)}
CIRCLES = {"CircleC": ((0.0, 4.0), 1.0, 0.0, 0), "CircleD": ((-4.0, -1.0), 0.5, 1.0, 0)}


def box_polygon(centre, half, angle=0.0):
    c, s = math.cos(angle), math.sin(angle)
    corners = np.array([[-half[0], -half[1]], [half[0], -half[1]], [half[0], half[1]], [-half[0], half[1]]])
    return corners @ np.array([[c, s], [-s, c]]) + np.array(centre)


def ray_box(origin, direction, centre, half):
    """Entry point and normal of the ray into the axis-aligned box, or None."""
    low = np.array(centre) - half
    high = np.array(centre) + half
    t_near, t_far, normal = -math.inf, math.inf, None
    for axis in range(2):
        if abs(direction[axis]) < 1e-12:
            if not low[axis] <= origin[axis] <= high[axis]:
                return None
            continue
        t1 = (low[axis] - origin[axis]) / direction[axis]
        t2 = (high[axis] - origin[axis]) / direction[axis]
        side = -1.0
        if t1 > t2:
            t1, t2, side = t2, t1, 1.0
        if t1 > t_near:
            t_near = t1
            normal = np.zeros(2)
            normal[axis] = side
        t_far = min(t_far, t2)
    if t_near > t_far or t_near < 0.0:
        return None
    return t_near, normal


def ray_circle(origin, direction, centre, radius):
    m = origin - np.array(centre)
    b = float(m @ direction)
    c = float(m @ m) - radius * radius
    disc = b * b - c
    if disc < 0.0 or c < 0.0:
        return None
    t = -b - math.sqrt(disc)
    if t < 0.0:
        return None
    point = origin + t * direction
    return t, (point - np.array(centre)) / radius


def segment_distance(p, a, b):
    ab = b - a
    t = min(1.0, max(0.0, float((p - a) @ ab) / float(ab @ ab)))
    return float(np.linalg.norm(p - (a + t * ab)))


def inside_polygon(p, polygon):
    n = len(polygon)
    for i in range(n):
        edge = polygon[(i + 1) % n] - polygon[i]
        if edge[0] * (p[1] - polygon[i][1]) - edge[1] * (p[0] - polygon[i][0]) < 0.0:
            return False
    return True


def point_polygon_distance(p, polygon):
    if inside_polygon(p, polygon):
        return 0.0
    return min(segment_distance(p, polygon[i], polygon[(i + 1) % len(polygon)]) for i in range(len(polygon)))


def polygon_distance(a, b):
    """Distance between two convex polygons (0 when they overlap)."""
    if any(inside_polygon(p, b) for p in a) or any(inside_polygon(p, a) for p in b):
        return 0.0
    return min(min(point_polygon_distance(p, b) for p in a), min(point_polygon_distance(p, a) for p in b))


def ray(origin, direction, distance=math.inf, mask=-1, depth=(-math.inf, math.inf)):
    origin = np.array(origin, dtype=np.float64)
    direction = np.array(direction, dtype=np.float64)
    direction /= np.linalg.norm(direction)
    length = FAR if distance == math.inf else distance
    hits = []
    for name, (centre, half, z, layer) in BOXES.items():
        hit = ray_box(origin, direction, centre, np.array(half))
        if hit and (mask >> layer) & 1 and depth[0] <= z <= depth[1]:
            hits.append((hit[0], name, hit[1]))
    for name, (centre, radius, z, layer) in CIRCLES.items():
        hit = ray_circle(origin, direction, centre, radius)
        if hit and (mask >> layer) & 1 and depth[0] <= z <= depth[1]:
            hits.append((hit[0], name, hit[1]))
    hits = sorted(h for h in hits if h[0] <= length)
    result = []
    for t, name, normal in hits:
        point = origin + t * direction
        fraction = t if distance == math.inf else t / length
        result.append((name, point[0], point[1], normal[0], normal[1], t, fraction))
    return result


def overlap(shape):
    """Names of the colliders overlapping a query shape, by depth.
    shape: ("point", p), ("circle", p, r) or ("box", centre, size, degrees)."""
    found = []
    for name, (centre, half, z, layer) in BOXES.items():
        polygon = box_polygon(centre, half)
        if shape[0] == "point":
            hit = inside_polygon(np.array(shape[1]), polygon)
        elif shape[0] == "circle":
            hit = point_polygon_distance(np.array(shape[1]), polygon) <= shape[2] + SKIN
        else:
            query = box_polygon(shape[1], (shape[2][0] / 2, shape[2][1] / 2), math.radians(shape[3]))
            hit = polygon_distance(query, polygon) <= 2 * SKIN
        if hit:
            found.append((z, name))
    for name, (centre, radius, z, layer) in CIRCLES.items():
        c = np.array(centre)
        if shape[0] == "point":
            hit = np.linalg.norm(np.array(shape[1]) - c) <= radius
        elif shape[0] == "circle":
            hit = np.linalg.norm(np.array(shape[1]) - c) <= shape[2] + radius
        else:
            query = box_polygon(shape[1], (shape[2][0] / 2, shape[2][1] / 2), math.radians(shape[3]))
            hit = point_polygon_distance(c, query) <= radius + SKIN
        if hit:
            found.append((z, name))
    return [name for _, name in sorted(found)]


def expected_lines():
    rays = {
        "right": ray((0, 0), (1, 0))[:1],
        "up10": ray((0, 0), (0, 1), 10.0)[:1],
        "diagonal": ray((-10, -2), (3, 0.5), 20.0)[:1],
        "masked": ray((0, 0.5), (1, 0), 20.0, mask=~(1 << 8))[:1],
        "deep": ray((0, 0.5), (1, 0), 20.0, depth=(1.0, 5.0))[:1],
        "miss": ray((0, 0), (-1, 1))[:1],
        "line": [(n, x, y, nx, ny, d, d / 8.0) for n, x, y, nx, ny, d, _ in ray((0, 8), (0, -1), 8.0)[:1]],
    }
    for i, hit in enumerate(ray((0, 0.5), (1, 0), 20.0)[:4]):
        rays["all%d" % i] = [hit]
    overlaps = {
        "circle": overlap(("circle", (3.0, 1.5), 0.6))[:1],
        "circles": overlap(("circle", (4.2, 0.5), 1.0))[:4],
        "point": overlap(("point", (0.3, 4.2)))[:1],
        "points": overlap(("point", (10.0, 10.0)))[:4],
        "box": overlap(("box", (0.0, 2.7), (1.0, 1.0), 0.0))[:1],
        "turned": overlap(("box", (0.0, 2.0), (1.0, 1.0), 45.0))[:1],
    }
    return rays, overlaps


def main():
    args = game_script.arguments("2D rays and overlaps against scaled colliders")
    status, log = game_script.play(args, until=r"^Done$")
    rays, overlaps = expected_lines()
    failures = []
    printed_rays = {tag: rest.split() for tag, rest in re.findall(r"^ray (\S+) (.*?)\s*$", log, re.M)}
    printed_overlaps = {tag: rest.split() for tag, rest in re.findall(r"^overlap (\S+)(.*?)\s*$", log, re.M)}
    for tag, hits in rays.items():
        got = printed_rays.get(tag)
        if got is None:
            failures.append("ray %s: no line" % tag)
        elif not hits:
            if got != ["none"]:
                failures.append("ray %s: %s, expected none" % (tag, got))
        elif got[0] != hits[0][0]:
            failures.append("ray %s: hit %s, expected %s" % (tag, got[0], hits[0][0]))
        else:
            values = [float(v) for v in got[1:]]
            for label, value, want in zip(("px", "py", "nx", "ny", "distance", "fraction"), values, hits[0][1:]):
                if abs(value - want) > TOLERANCE * max(1.0, abs(want)):
                    failures.append("ray %s %s: %r, expected %r" % (tag, label, value, want))
    extra = sorted(set(t for t in printed_rays if t.startswith("all")) - set(rays))
    if extra:
        failures.append("more hits than expected: %s" % extra)
    for tag, names in overlaps.items():
        if printed_overlaps.get(tag) != names:
            failures.append("overlap %s: %s, expected %s" % (tag, printed_overlaps.get(tag), names))
    if len([h for h in rays if rays[h]]) < 6 or not any(overlaps.values()):
        failures.append("the fixture lost its hits")
    return game_script.report("2D queries", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
