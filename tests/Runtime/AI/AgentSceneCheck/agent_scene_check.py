"""Navigation agents built into a data folder and played, checked from
outside:

  agent_scene_check.py <orvex-build-data> <this folder> <scratch folder>

agents.json holds a flattened cube as ground and four NavMeshAgent objects
described by their fields: one with base offset 1 under a parent of scale y
2, one with radius 0 and a negative speed, one with avoidance type 9 and one
with an agent type no settings know. The script builds the ground's
navigation data at start and adds it. The game must log, for the agents
enabled before the data, "Failed to create agent because there is no valid
NavMesh", the avoidance type's clamp warning once, and two frames later each
agent's position, which must be where the description alone places it: its
foot (the Transform's local point (0, -base offset, 0)) on the ground's top
plane, raised by the lossy scale y times the base offset. The agent of the
unknown type finds no polygon of its type: it logs "Failed to create agent
because it is not close enough to the NavMesh" and stays where it was put.
"""

import os
import re
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(here)), "Physics2D"))
from data_folder_check import build_and_play  # noqa: E402

tool, folder, scratch = (os.path.abspath(a) for a in sys.argv[1:4])

NO_NAVMESH = "Failed to create agent because there is no valid NavMesh"
CLAMPED = "obstacle avoidance type 9 is outside 0..4 and was clamped"
NOT_CLOSE = "Failed to create agent because it is not close enough to the NavMesh"
AROUND = 0.05
HEIGHT = 0.1


def main():
    description, log, failures = build_and_play(tool, folder, "agents.json", scratch)
    if log is None:
        print("FAIL: " + failures[0])
        return 1
    objects = {o["name"]: o for o in description["scenes"][0]["objects"]}

    def fields(name, cls):
        return next((c.get("fields", {}) for c in objects[name]["components"] if c["class"] == cls), None)

    def chain(name):
        out = []
        while name is not None:
            out.append(name)
            name = objects[name].get("parent")
        return out

    ground = fields("Ground", "Transform")
    top = ground["m_LocalPosition"][1] + ground["m_LocalScale"][1] * 0.5
    agents = [n for n in objects if fields(n, "NavMeshAgent") is not None]
    lines = log.splitlines()
    for name in agents:
        # The world position and the lossy scale y from the Transform chain
        # (no rotations in the description).
        x = z = y = 0.0
        scale_y = 1.0
        for link in reversed(chain(name)):
            t = fields(link, "Transform") or {}
            p = t.get("m_LocalPosition", [0, 0, 0])
            s = t.get("m_LocalScale", [1, 1, 1])
            x, y, z = x + p[0], y + p[1] * scale_y, z + p[2]
            scale_y *= s[1]
        agent = fields(name, "NavMeshAgent")
        offset = agent.get("m_BaseOffset", 0.0)
        expected = (x, top + scale_y * offset, z) if agent.get("m_AgentTypeID", 0) == 0 else (x, y, z)
        found = [l for l in lines if l.startswith("AgentReporter: %s " % name)]
        if len(found) != 1:
            failures.append("no position line for %s" % name)
            continue
        got = [float(v) for v in found[0].split()[2:5]]
        if abs(got[0] - expected[0]) > AROUND or abs(got[2] - expected[2]) > AROUND or \
                abs(got[1] - expected[1]) > HEIGHT:
            failures.append("%s stands at %r, expected %r" % (name, got, expected))
    if not re.search(r"^AgentReporter: built True from [1-9]", log, re.M):
        failures.append("the script built no navigation data")
    if log.count(NO_NAVMESH) < len(agents):
        failures.append("%r logged %d times, expected one per agent (%d)" % (NO_NAVMESH, log.count(NO_NAVMESH),
                                                                            len(agents)))
    if log.count(CLAMPED) != 1:
        failures.append("the clamp warning was logged %d times, expected once" % log.count(CLAMPED))
    strangers = sum(1 for n in agents if fields(n, "NavMeshAgent").get("m_AgentTypeID", 0) != 0)
    if log.count(NOT_CLOSE) != strangers:
        failures.append("%r logged %d times, expected %d" % (NOT_CLOSE, log.count(NOT_CLOSE), strangers))
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        return 1
    print("agent scene check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
