"""The run-time builder's check from outside: plays the sample with
NavMeshCheck.NavMeshBuilderScript on the cube and compares each "name:
value" line it prints with builder.expected beside this file; then checks
the path against the scene itself. The unit cube at the origin on the ground
(top at y = -0.5) leaves a hole of its footprint grown by the agent radius
(0.5): every point of the path keeps at least the radius less two voxels of
1/6 m from the footprint, the corners lie at the ground's height within a
voxel, the path is as long as the shortest way around the grown hole
(found here on the visibility graph of its rounded outline) within two
voxels, it has at least 3 corners, and the second path equals the first.
"""

import math
import os
import re
import sys

import game_script

HERE = os.path.dirname(os.path.abspath(__file__))
FOOT = 0.5
RADIUS = 0.5
CELL = 1.0 / 6.0
GROUND = -0.5
START = (-3.0, 0.2)
TARGET = (3.0, 0.2)


def corners(log, name):
    found = re.findall(r"^%s corner (\d+): (.*?)\s*$" % name, log, re.M)
    return [tuple(float(v) for v in text.split()) for _, text in sorted(found, key=lambda f: int(f[0]))]


def footprint_distance(x, z):
    dx, dz = max(abs(x) - FOOT, 0.0), max(abs(z) - FOOT, 0.0)
    return math.hypot(dx, dz)


def outline():
    """The grown hole's outline: the footprint's corners rounded by the
    radius, 16 points a quarter, pushed out a little so tangents stay out."""
    points = []
    for cx, cz, start in ((FOOT, FOOT, 0), (-FOOT, FOOT, 90), (-FOOT, -FOOT, 180), (FOOT, -FOOT, 270)):
        for k in range(17):
            a = math.radians(start + 90.0 * k / 16)
            r = RADIUS / math.cos(math.radians(90.0 / 32)) + 1e-6
            points.append((cx + r * math.cos(a), cz + r * math.sin(a)))
    return points


def clear(a, b, margin):
    for i in range(0, 201):
        t = i / 200.0
        if footprint_distance(a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t) < margin:
            return False
    return True


def shortest_length():
    points = [START, TARGET] + outline()
    best = {0: 0.0}
    pending = [0]
    done = set()
    while pending:
        pending.sort(key=lambda i: best[i])
        at = pending.pop(0)
        if at in done:
            continue
        done.add(at)
        for nxt in range(len(points)):
            if nxt in done or not clear(points[at], points[nxt], RADIUS - 1e-4):
                continue
            d = best[at] + math.dist(points[at], points[nxt])
            if nxt not in best or d < best[nxt]:
                best[nxt] = d
                pending.append(nxt)
    return best[1]


def corner_failures(log):
    first = corners(log, "first")
    if len(first) < 3:
        return ["the first path has %d corners, at least 3 expected" % len(first)]
    failures = []
    if first != corners(log, "second"):
        failures.append("the second path differs from the first")
    for (x, _, z), (ex, ez) in zip((first[0], first[-1]), (START, TARGET)):
        if max(abs(x - ex), abs(z - ez)) > 1e-3:
            failures.append("end point (%g %g) is not (%g %g)" % (x, z, ex, ez))
    for _, y, _ in first:
        if abs(y - GROUND) > CELL:
            failures.append("corner height %g is not the ground's %g" % (y, GROUND))
    flat = [(x, z) for x, _, z in first]
    for a, b in zip(flat, flat[1:]):
        if not clear(a, b, RADIUS - 2 * CELL):
            failures.append("segment %s-%s passes inside the grown hole" % (a, b))
    length = sum(math.dist(a, b) for a, b in zip(flat, flat[1:]))
    ideal = shortest_length()
    if abs(length - ideal) > 2 * CELL:
        failures.append("path length %.3f, the shortest way around the hole %.3f" % (length, ideal))
    return failures


def main():
    args = game_script.arguments("The run-time navmesh builder from a game script")
    status, log = game_script.play(args, until=r"^Done$")
    expected = game_script.expected_values(os.path.join(HERE, "builder.expected"))
    failures = game_script.printed_and_logged(log, expected, [], names=r"[a-z0-9 ]+")
    failures += corner_failures(log)
    failures += re.findall(r"RuntimeNavMeshBuilder\..*", log)
    return game_script.report("NavMeshBuilder", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
