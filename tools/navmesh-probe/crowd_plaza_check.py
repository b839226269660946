#!/usr/bin/env python3
"""Checks navmesh-probe --crowd-plaza from outside, from the printed
positions alone: every tenth frame's position of every agent must lie on a
polygon of the plaza (point in polygon in x and z over the printed
polygons, on the edge within 1e-3); after the first second no two agents
may overlap by more than 10 % of their radii; every agent must end within
its stopping distance of its destination (horizontally, 1e-3 slack); and
the runs given (the same scene at different worker counts) must print the
same final hash. Standard library only.

Usage: crowd_plaza_check.py <probe output>..."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from navmesh_funnel import read_poly  # noqa: E402

EDGE = 1e-3
FIRST_SECOND = 30
OVERLAP = 0.10


def read(path):
    polys, agents, frames, hashes = {}, {}, {}, []
    for line in open(path):
        f = line.split()
        if not f:
            continue
        if f[0] == "poly":
            read_poly(f, polys)
        elif f[0] == "agent":
            agents[int(f[1])] = {"radius": float(f[2]), "stop": float(f[3]),
                                 "dest": (float(f[4]), float(f[5]), float(f[6]))}
        elif f[0] == "frame":
            frames.setdefault(int(f[1]), {})[int(f[2])] = (float(f[3]), float(f[4]), float(f[5]))
        elif f[0] == "hash":
            hashes.append(f[1])
    return polys, agents, frames, hashes


def inside(poly, x, z):
    """Point in a convex polygon of either winding, edges included."""
    sign = 0
    for i in range(len(poly)):
        ax, _, az = poly[i]
        bx, _, bz = poly[(i + 1) % len(poly)]
        ex, ez = bx - ax, bz - az
        length = (ex * ex + ez * ez) ** 0.5
        if length == 0:
            continue
        cross = (ex * (z - az) - ez * (x - ax)) / length
        if abs(cross) <= EDGE:
            continue
        s = 1 if cross > 0 else -1
        if sign == 0:
            sign = s
        elif s != sign:
            return False
    return True


def check(path):
    polys, agents, frames, hashes = read(path)
    failures = []
    if not polys or not agents or not frames or len(hashes) != 1:
        return ["%s: incomplete output" % path], None
    for frame in sorted(frames):
        where = frames[frame]
        for a, (x, _, z) in where.items():
            if not any(inside(p, x, z) for p in polys.values()):
                failures.append("frame %d: agent %d at (%g, %g) is on no polygon" % (frame, a, x, z))
        if frame <= FIRST_SECOND:
            continue
        ids = sorted(where)
        for i in range(len(ids)):
            for j in range(i + 1, len(ids)):
                a, b = ids[i], ids[j]
                (ax, _, az), (bx, _, bz) = where[a], where[b]
                d = ((ax - bx) ** 2 + (az - bz) ** 2) ** 0.5
                reach = agents[a]["radius"] + agents[b]["radius"]
                if d < reach * (1.0 - OVERLAP):
                    failures.append("frame %d: agents %d and %d overlap (%g apart)" % (frame, a, b, d))
    last = frames[max(frames)]
    for a, info in agents.items():
        x, _, z = last[a]
        dx, dz = x - info["dest"][0], z - info["dest"][2]
        if (dx * dx + dz * dz) ** 0.5 > info["stop"] + 1e-3:
            failures.append("agent %d ends at (%g, %g), not at (%g, %g)" % (a, x, z, info["dest"][0], info["dest"][2]))
    return failures, hashes[0]


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    failures, seen = [], set()
    for path in sys.argv[1:]:
        found, digest = check(path)
        failures += found
        seen.add(digest)
    if len(seen) != 1:
        failures.append("the runs end in different states: %s" % ", ".join(sorted(str(h) for h in seen)))
    for failure in failures[:20]:
        print(failure)
    if failures:
        print("crowd plaza check failed (%d problems)" % len(failures))
        return 1
    print("crowd plaza check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
