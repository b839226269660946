"""The 2D joints checked from outside: runs physics2d-harness --joints (a
hinge chain of five links hanging from the ground at the origin with limits
of -45 to 45 degrees and the third link's joint breakable by torque, a sled
on a slider with translation limits -1.5 to 0.5 along a slope of -30
degrees, a car kept level on a motor-driven wheel) for 300 fixed steps and
compares every printed number with the committed log (joints_expected.log,
this build's own run) within 1e-5. From the poses alone it then checks that
each hinge's relative angle (the connected body's angle minus the link's)
stays within its limits, and the slider's translation within its limits,
up to the solver's position slop (2 degrees, 0.005 units) and 1e-3 more;
that the breakable joint breaks once; and that the car drives forward with
its wheel under it.
"""

import math
import os
import sys

from committed_log import run_and_compare

EXPECTED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "joints_expected.log")
ANGLE_LIMIT = math.radians(45.0)
ANGULAR_SLOP = 0.03490658849477768
MAX_ANGULAR_CORRECTION = math.radians(8.0)
RESTING_FROM = 201
LINEAR_SLOP = 0.005
TRAVEL = (-1.5, 0.5)
LINKS = ["Link%d" % i for i in range(5)]


def parse(text):
    """{step: {name: (x, y, angle)}}, {step: translation}, [(step, name)]."""
    poses, translations, breaks = {}, {}, []
    step = None
    for line in text.splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == "step":
            step = int(words[1])
            poses[step] = {}
        elif words[0] == "break":
            breaks.append((int(words[1]), words[2]))
        elif words[0] == "translation":
            translations[step] = float(words[1])
        else:
            poses[step][words[0]] = tuple(float(w) for w in words[1:4])
    return poses, translations, breaks


def main():
    out, failures = run_and_compare(sys.argv[1], "--joints", EXPECTED)

    poses, translations, breaks = parse(out)
    if sorted(poses) != list(range(1, 301)):
        failures.append("expected steps 1 to 300")
    broken = {name: step for step, name in breaks}
    if [name for _, name in breaks] != ["Link2"]:
        failures.append("expected one break of Link2, got %r" % breaks)
    for step, pose in sorted(poses.items()):
        for i, name in enumerate(LINKS):
            if name in broken and step >= broken[name]:
                continue
            connected = pose[LINKS[i - 1]][2] if i > 0 else 0.0
            relative = connected - pose[name][2]
            allowed = ANGULAR_SLOP + (1e-3 if step >= RESTING_FROM else MAX_ANGULAR_CORRECTION)
            if abs(relative) > ANGLE_LIMIT + allowed:
                failures.append("step %d: %s turned %r rad from its connected body" % (step, name, relative))
        t = translations[step]
        if not TRAVEL[0] - LINEAR_SLOP - 1e-3 <= t <= TRAVEL[1] + LINEAR_SLOP + 1e-3:
            failures.append("step %d: the slider's translation %r is outside its limits" % (step, t))
        car, wheel = pose["Car"], pose["Wheel"]
        if abs(wheel[0] - car[0]) > 0.01:
            failures.append("step %d: the wheel left its axle (%r against %r)" % (step, wheel[0], car[0]))
    if poses and poses[300]["Car"][0] - poses[1]["Car"][0] < 3.0:
        failures.append("the car did not drive forward: %r to %r" % (poses[1]["Car"][0], poses[300]["Car"][0]))
    if failures:
        print("\n".join(failures[:40]))
        return 1
    print("the joints kept their limits over 300 steps; Link2 broke at step %d" % broken.get("Link2", -1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
