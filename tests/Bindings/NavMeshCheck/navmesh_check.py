"""The navigation check from outside: plays the sample written with
--navmesh with NavMeshCheck.NavMeshScript on the cube and compares each
"name: value" line it prints with navmesh.expected beside this file, looks
for the errors of the out-of-range area indices and of removing the default
agent type, finds no value type whose managed size differs from its
native record's, and recomputes the path's corners here: the shortest way over
the navmesh (two 3 x 3 tiles of unit quads along x, the first without the
block x 1-2, z 0-2) from the script's start to its target, found on the
visibility graph of the hole's corners.
"""

import math
import os
import re
import sys

import game_script

HERE = os.path.dirname(os.path.abspath(__file__))


LOGGED = [
    r"Default Agent type cannot be removed",
    r"The area name 'Default' is obsolete, please use 'Walkable' instead\.",
]


# The free region is the box x 0-6, z 0-3 without this block.
HOLE = (1.0, 0.0, 2.0, 2.0)
START = (0.5, 0.5)
TARGET = (5.5, 0.5)


def crosses_hole(a, b):
    """Whether the open segment ab passes through the block's interior
    (sampled finely: the block is axis-aligned and small)."""
    x0, z0, x1, z1 = HOLE
    for i in range(1, 1000):
        t = i / 1000.0
        x, z = a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t
        if x0 + 1e-6 < x < x1 - 1e-6 and z0 + 1e-6 < z < z1 - 1e-6:
            return True
    return False


def shortest_corners():
    x0, z0, x1, z1 = HOLE
    points = [START, TARGET, (x0, z1), (x1, z1)]
    best = {0: (0.0, [START])}
    pending = [0]
    while pending:
        pending.sort(key=lambda i: best[i][0])
        at = pending.pop(0)
        for nxt in range(len(points)):
            if nxt == at or crosses_hole(points[at], points[nxt]):
                continue
            d = best[at][0] + math.dist(points[at], points[nxt])
            if nxt not in best or d < best[nxt][0] - 1e-9:
                best[nxt] = (d, best[at][1] + [points[nxt]])
                pending.append(nxt)
    return best[1][1]


def corner_failures(log):
    printed = dict(re.findall(r"^corner (\d+): (.*?)\s*$", log, re.M))
    corners = shortest_corners()
    failures = []
    if len(printed) != len(corners):
        return ["%d corners printed, the shortest way has %d" % (len(printed), len(corners))]
    for i, (x, z) in enumerate(corners):
        got = [float(v) for v in printed[str(i)].split()]
        if max(abs(got[0] - x), abs(got[1]), abs(got[2] - z)) > 1e-3:
            failures.append("corner %d: got %s, expected %s" % (i, got, (x, 0.0, z)))
    return failures


def main():
    args = game_script.arguments("Navigation calls of a game script")
    status, log = game_script.play(args, until=r"^Done$", sample_options=("--navmesh",))
    expected = game_script.expected_values(os.path.join(HERE, "navmesh.expected"))
    failures = game_script.printed_and_logged(log, expected, LOGGED, names=r"[a-z0-9 \-]+")
    failures += corner_failures(log)
    failures += re.findall(r"The managed \w+ takes \d+ bytes.*", log)
    bounds = len(re.findall(r"Index out of bounds", log))
    if bounds != 3:
        failures.append("%d index errors, expected 3 (areas 32 twice and -1)" % bounds)
    return game_script.report("NavMesh", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
