"""The crowd's plaza from a game script, checked from outside:

  plaza_check.py <orvex-build-data> <this folder> <scratch folder>

plaza.json holds the plaza of the navigation probe's crowd check (a 24 x 24
ground and four 2 x 2 pillars as cubes) and 50 agent objects described by
their fields in two facing rows. The second row stands half a spacing
aside, so no two agents meet exactly head-on: exactly opposite, a less
important agent is carried back by its more important opposite, which does
not see it, and ends behind the other row parked at the start side, as the
crowd's priority rules give (docs/navigation-crowd.md). The script builds
the navigation data at start, fixes the frame time at 1/30 s and sends
every agent across; the positions it prints every tenth frame must follow
the probe's rules (tools/navmesh-probe/crowd_plaza_check.py: on the mesh,
no overlaps after the first second, every agent within its stopping
distance of its destination at the end), and every agent must have arrived.
"""

import os
import re
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(os.path.dirname(here)))
sys.path.insert(0, os.path.join(root, "tests", "Runtime", "Physics2D"))
sys.path.insert(0, os.path.join(root, "tools", "navmesh-probe"))
from data_folder_check import build_and_play  # noqa: E402
import crowd_plaza_check  # noqa: E402


def main():
    tool, folder, scratch = (os.path.abspath(a) for a in sys.argv[1:4])
    _, log, failures = build_and_play(tool, folder, "plaza.json", scratch)
    if log is None:
        print("FAIL: " + failures[0])
        return 1
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as out:
        out.write(log)
        path = out.name
    try:
        found, _ = crowd_plaza_check.check(path)
    finally:
        os.unlink(path)
    failures += found
    late = [int(a) for a, f in re.findall(r"^arrival (\d+) (-?\d+)$", log, re.M) if int(f) < 0]
    if late:
        failures.append("agents %s never arrived" % late)
    if "Done" not in log:
        failures.append("the script did not finish")
    for failure in failures[:20]:
        print("FAIL: " + failure)
    if failures:
        return 1
    print("plaza check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
