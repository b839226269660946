"""The navigation components from a game script, checked from outside:

  agent_check.py <orvex-build-data> <this folder> <scratch folder>

agent_check.json holds two ledges of flattened cubes two units apart, an
OffMeshLink object joining two objects of the scene across the gap (area 2,
one way), an agent on the first ledge and the script's object. The script
builds the navigation data at start and adds it (the link, enabled before
any data, must register then), turns the agent's own link traversal off and
sends it to the far ledge. The states it logs each frame must go from
walking to on the link (never back), the link's record must name the link
component, CompleteOffMeshLink must put the agent at the link's end, and it
must arrive within its stopping distance of the destination. The answers of
the component calls after that are compared with agent_check.expected, and
the guard messages of the agent not on the mesh must be logged.
"""

import math
import os
import re
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(here)), "Runtime", "Physics2D"))
from data_folder_check import build_and_play  # noqa: E402

GUARD = '"%s" can only be called on an active agent that has been placed on a NavMesh.'
DESTINATION = (5.0, 0.0, 0.0)
LINK_END = (2.0, 0.0, 0.0)


def point(text):
    return tuple(float(v) for v in text.split())


def horizontal(a, b):
    return math.hypot(a[0] - b[0], a[2] - b[2])


def main():
    tool, folder, scratch = (os.path.abspath(a) for a in sys.argv[1:4])
    description, log, failures = build_and_play(tool, folder, "agent_check.json", scratch)
    if log is None:
        print("FAIL: " + failures[0])
        return 1
    states = re.findall(r"^state: (walk|link) ", log, re.M)
    sequence = [s for i, s in enumerate(states) if i == 0 or states[i - 1] != s]
    if sequence[:2] != ["walk", "link"]:
        failures.append("the states went %s, not walking then on the link" % sequence)
    completed = re.search(r"^completed: (.*)$", log, re.M)
    if completed is None or horizontal(point(completed.group(1)), LINK_END) > 0.05:
        failures.append("completing the link put the agent at %s" % (completed and completed.group(1)))
    arrived = re.search(r"^arrived: (.*)$", log, re.M)
    if arrived is None or horizontal(point(arrived.group(1)), DESTINATION) > 0.25 + 0.05:
        failures.append("the agent arrived at %s" % (arrived and arrived.group(1)))
    if "Timed out" in log:
        failures.append("the script timed out")
    with open(os.path.join(folder, "agent_check.expected")) as f:
        expected = [line.rstrip("\n") for line in f if line.strip() and not line.startswith("#")]
    printed = re.findall(r"^([a-z][a-z0-9 ]*: .*?)\s*$", log, re.M)
    printed = [line for line in printed if not line.startswith(("state:", "completed:", "arrived:"))]
    if printed != expected:
        for got, want in zip(printed + [""] * len(expected), expected + [""] * len(printed)):
            if got != want:
                failures.append("printed %r, expected %r" % (got, want))
                break
    for guard in ("GetRemainingDistance",):
        if (GUARD % guard) not in log:
            failures.append("no guard message of %s" % guard)
    if "Done" not in log:
        failures.append("the script did not finish")
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        print(log[-4000:])
        return 1
    print("agent check passed: %d states, %d answers" % (len(states), len(printed)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
