"""The 2D joints built into a data folder and played, checked from outside:

  joint_scene_check.py <orvex-build-data> <this folder> <scratch folder>

joints.json hangs a bob on a HingeJoint2D (connected by name to a static
pivot, limits -30 to 30 degrees, a break torque) and a weight on a
DistanceJoint2D made a rope of length 3 to the same pivot. The builder must
make the data folder; the game, played in batch mode, must report every
joint value as the description gives it (read here from the JSON), the
bob's joint angle within its limits (up to the solver's 2 degrees of slop
and 0.5 more) and the weight never further from the pivot than the rope
(up to the solver's 0.005 units of slop and 0.005 more), reaching it.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from data_folder_check import build_and_play, number  # noqa: E402

tool, folder, scratch = (os.path.abspath(a) for a in sys.argv[1:4])


def main():
    description, log, failures = build_and_play(tool, folder, "joints.json", scratch)
    if log is None:
        print("FAIL: " + failures[0])
        return 1

    objects = {o["name"]: o for o in description["scenes"][0]["objects"]}
    joint = lambda name, cls: next(c["fields"] for c in objects[name]["components"] if c["class"] == cls)
    hinge, rope = joint("Bob", "HingeJoint2D"), joint("Weight", "DistanceJoint2D")
    limits = hinge["m_AngleLimits"]
    expected = [
        "JointReporter: hinge connected %s limits %s %s useLimits %s breakTorque %s anchor %s %s" % (
            hinge["m_ConnectedRigidBody"], number(limits["m_LowerAngle"]), number(limits["m_UpperAngle"]),
            hinge["m_UseLimits"], number(hinge["m_BreakTorque"]), number(hinge["m_Anchor"][0]),
            number(hinge["m_Anchor"][1])),
        "JointReporter: rope connected %s distance %s maxDistanceOnly %s auto %s" % (
            rope["m_ConnectedRigidBody"], number(rope["m_Distance"]), rope["m_MaxDistanceOnly"],
            rope["m_AutoConfigureDistance"]),
    ]
    lines = log.splitlines()
    for line in expected:
        if line not in lines:
            failures.append("the game's log has no line %r" % line)
    steps = [(int(n), float(a), float(r)) for n, a, r in
             re.findall(r"^JointReporter: step (\d+) angle (\S+) reach (\S+)$", log, re.M)]
    if [n for n, _, _ in steps] != list(range(100)):
        failures.append("expected steps 0 to 99, got %d" % len(steps))
    for n, angle, reach in steps:
        if not limits["m_LowerAngle"] - 2.5 <= angle <= limits["m_UpperAngle"] + 2.5:
            failures.append("step %d: the hinge turned %r degrees" % (n, angle))
        if reach > rope["m_Distance"] + 0.01:
            failures.append("step %d: the weight is %r from the pivot" % (n, reach))
    if steps and max(r for _, _, r in steps) < rope["m_Distance"] - 0.05:
        failures.append("the weight never pulled its rope taut")
    if steps and max(abs(a) for _, a, _ in steps) < limits["m_UpperAngle"] - 1.0:
        failures.append("the bob never reached a limit")
    if failures:
        print(log)
        print("\n".join("FAIL: " + f for f in failures[:30]))
        return 1
    print("joints.json builds and plays: " + "; ".join(expected))
    return 0


if __name__ == "__main__":
    sys.exit(main())
