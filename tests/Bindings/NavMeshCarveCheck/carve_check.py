"""Carving played from outside:

  carve_check.py <orvex-build-data> <this folder> <scratch folder>

carve.json holds a ground, a corridor between two walls and a box obstacle
(carving on, only when stationary) stored beside it; the game's script
builds navigation data from the ground and walls, then logs a path along
the corridor, moves the obstacle into the corridor, logs the path once it
has stood still, moves it out and logs a third path. Checked here: the
first and third paths run straight (two corners), and every segment of the
second keeps at least the agent radius (less 1e-3) from the obstacle's
footprint.
"""

import math
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Runtime", "Physics2D"))
from data_folder_check import build_and_play  # noqa: E402

tool, folder, scratch = (os.path.abspath(a) for a in sys.argv[1:4])


def segment_to_box(a, b, lo, hi):
    """Distance in x and z between segment ab and the box [lo, hi]."""
    best = float("inf")
    steps = 400
    for i in range(steps + 1):
        t = i / steps
        x = a[0] + (b[0] - a[0]) * t
        z = a[1] + (b[1] - a[1]) * t
        dx = max(lo[0] - x, 0.0, x - hi[0])
        dz = max(lo[1] - z, 0.0, z - hi[1])
        best = min(best, math.hypot(dx, dz))
    return best


def main():
    _, log, failures = build_and_play(tool, folder, "carve.json", scratch)
    if log is None:
        print("FAIL: " + failures[0])
        return 1
    paths = {}
    for name, found, rest in re.findall(r"^CarveReporter: path (\w+) (\w+)(.*)$", log, re.M):
        corners = [tuple(float(v) for v in c.split(",")) for c in rest.split()]
        paths[name] = (found == "True", corners)
    radius = re.search(r"^CarveReporter: radius (\S+)$", log, re.M)
    box = re.search(r"^CarveReporter: obstacle (\S+) (\S+) (\S+) extents (\S+) (\S+) (\S+)$", log, re.M)
    if radius is None or box is None or sorted(paths) != ["blocked", "cleared", "open"]:
        failures.append("the game did not log its three paths, the radius and the obstacle")
    else:
        r = float(radius.group(1))
        cx, _, cz, ex, _, ez = (float(v) for v in box.groups())
        for name in ("open", "cleared"):
            found, corners = paths[name]
            if not found or len(corners) != 2:
                failures.append("the %s path is not straight: %r" % (name, corners))
        found, corners = paths["blocked"]
        if not found or len(corners) < 3:
            failures.append("the blocked path does not turn: %r" % (corners,))
        for a, b in zip(corners, corners[1:]):
            d = segment_to_box((a[0], a[2]), (b[0], b[2]), (cx - ex, cz - ez), (cx + ex, cz + ez))
            if d < r - 1e-3:
                failures.append("segment %r %r passes %.4f from the obstacle" % (a, b, d))
    if "Done" not in log.splitlines():
        failures.append("the game did not finish")
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        print(log)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
