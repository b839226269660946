#!/usr/bin/python3
"""Checks the human pose conversions and the humanoid IK from outside.

Runs the probe (tests/Runtime/Animation/HumanPoseProbe.cpp), which prints a
hand-made T-pose human, 40 poses of random muscles written to a skeleton
pose, read back and written again, and IK cases. Rebuilds every global pose
from the printed local transforms in double precision and checks:
- the round trip: both written poses agree within 1e-4 per bone;
- the muscles: projecting each written local rotation through its bone's
  axes gives the muscles that produced it, and the muscles read back equal
  them;
- the body: the mass-weighted bone centres of the written pose are the body
  root's position, and its rotation from hips and upper arms the root's;
- the IK: each end bone's distance to its goal equals what the law of
  cosines allows for the limb (0 within reach, the excess beyond the
  stretched length otherwise).
"""

import math
import os
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from animation_math import conj, normalize, project, qmul, rotate  # noqa: E402

(HIPS, LUL, RUL, LLL, RLL, LF, RF, SPINE, CHEST, UC, NECK, HEAD, LSH, RSH, LUA, RUA, LLA, RLA, LH,
 RH) = range(20)


def parse(lines):
    data = {"nodes": [], "axes": [], "mass": {}, "map": {}, "cases": [], "ik": []}
    current = None
    for line in lines:
        w = line.split()
        key, rest = w[0], w[1:]
        if key == "node":
            data["nodes"].append((int(rest[1]), int(rest[2])))
        elif key == "axes":
            v = [float(x) for x in rest[2:]]
            data["axes"].append((int(rest[1]), np.array(v[0:4]), np.array(v[4:8]), np.array(v[8:11]),
                                 np.array(v[11:14]), np.array(v[14:17])))
        elif key == "mass":
            data["mass"][int(rest[0])] = float(rest[1])
        elif key == "scale":
            data["scale"] = float(rest[0])
        elif key == "map":
            data["map"][(int(rest[0]), int(rest[1]))] = int(rest[2])
        elif key == "case":
            current = {"first": [], "second": []}
            data["cases"].append(current)
        elif key == "ik":
            current = {"start": [], "solved": [], "goals": []}
            data["ik"].append(current)
        elif key in ("in", "out"):
            current[key] = np.array([float(x) for x in rest])
        elif key in ("first", "second", "start", "solved"):
            v = [float(x) for x in rest[1:]]
            current[key].append((np.array(v[0:3]), np.array(v[3:7]), np.array(v[7:10])))
        elif key == "goal":
            current["goals"].append((int(rest[0]), float(rest[1]), np.array([float(x) for x in rest[2:5]])))
    return data


def globals_of(nodes, local):
    out = []
    for i, (parent, _) in enumerate(nodes):
        t, q, s = local[i]
        if parent < 0:
            out.append((t, normalize(q), s))
            continue
        pt, pq, ps = out[parent]
        out.append((pt + rotate(pq, ps * t), normalize(qmul(pq, q)), ps * s))
    return out


def angle(a, b):
    return 2 * math.acos(min(1.0, abs(float(np.dot(normalize(a), normalize(b))))))


def body_position(pos, mass):
    mid = lambda a, b: (pos(a) + pos(b)) / 2  # noqa: E731
    centre = {HIPS: (pos(LUL) + pos(RUL) + pos(SPINE)) / 3, LUL: mid(LUL, LLL), RUL: mid(RUL, RLL),
              LLL: mid(LLL, LF), RLL: mid(RLL, RF), SPINE: mid(SPINE, CHEST), CHEST: mid(CHEST, UC),
              UC: (pos(UC) + pos(NECK) + pos(LSH) + pos(RSH)) / 4, NECK: mid(NECK, HEAD), LSH: mid(LSH, LUA),
              RSH: mid(RSH, RUA), LUA: mid(LUA, LLA), RUA: mid(RUA, RLA), LLA: mid(LUA, LH), RLA: mid(RLA, RH)}
    total, acc = 0.0, np.zeros(3)
    for b in range(25):
        acc += mass[b] * centre.get(b, pos(b))
        total += mass[b]
    return acc / total


def body_rotation(pos):
    up = normalize((pos(LUA) + pos(RUA)) / 2 - (pos(LUL) + pos(RUL)) / 2)
    right = normalize((pos(RUL) - pos(LUL)) + (pos(RUA) - pos(LUA)))
    forward = normalize(np.cross(right, up))
    right = np.cross(up, forward)
    m = np.column_stack([right, up, forward])
    w = math.sqrt(max(0.0, 1 + m[0, 0] + m[1, 1] + m[2, 2])) / 2
    return normalize(np.array([(m[2, 1] - m[1, 2]) / (4 * w), (m[0, 2] - m[2, 0]) / (4 * w),
                               (m[1, 0] - m[0, 1]) / (4 * w), w]))


def main():
    run = subprocess.run([sys.argv[1]], capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        print(run.stderr)
        return 1
    data = parse(run.stdout.splitlines())
    nodes, axes, mass, mapping = data["nodes"], data["axes"], data["mass"], data["map"]
    failures = []

    def muscles_of(local):
        values = np.zeros(55)
        for b in range(1, 25):
            kind, pre, post, sgn, lo, hi = axes[nodes[b + 1][1]]
            v = project(kind, local[b + 1][1], pre, post, sgn, lo, hi)
            for axis in range(3):
                m = mapping[(b, axis)]
                if m >= 0:
                    values[m] = v[axis]
        return values

    for n, case in enumerate(data["cases"]):
        first = globals_of(nodes, case["first"])
        second = globals_of(nodes, case["second"])
        for b in range(25):
            d = np.linalg.norm(first[b + 1][0] - second[b + 1][0])
            a = angle(first[b + 1][1], second[b + 1][1])
            if d > 1e-4 or a > 2e-4:
                failures.append("case %d bone %d: round trip moved %.3g, turned %.3g" % (n, b, d, a))
        written = muscles_of(case["first"])
        if np.max(np.abs(written - case["in"])) > 1e-4:
            failures.append("case %d: written rotations project to other muscles (%.3g)" %
                            (n, np.max(np.abs(written - case["in"]))))
        if np.max(np.abs(case["out"] - case["in"])) > 2e-4:
            failures.append("case %d: muscles read back differ by %.3g" % (n, np.max(np.abs(case["out"] -
                                                                                          case["in"]))))
        pos = lambda b: first[b + 1][0]  # noqa: E731
        root_t, root_q, _ = first[0]
        if np.linalg.norm(body_position(pos, mass) - root_t) > 1e-4:
            failures.append("case %d: body position %s, root %s" % (n, body_position(pos, mass), root_t))
        if angle(body_rotation(pos), root_q) > 2e-4:
            failures.append("case %d: body rotation %s, root %s" % (n, body_rotation(pos), root_q))

    limbs = {0: (LUL, LLL, LF), 1: (RUL, RLL, RF), 2: (LUA, LLA, LH), 3: (RUA, RLA, RH)}
    checked_far = 0
    for n, case in enumerate(data["ik"]):
        start = globals_of(nodes, case["start"])
        solved = globals_of(nodes, case["solved"])
        for g, _, goal in case["goals"]:
            root, mid, end = (start[b + 1][0] for b in limbs[g])
            a, b = np.linalg.norm(mid - root), np.linalg.norm(end - mid)
            t = np.linalg.norm(goal - root)
            stretch = 0.05
            ratio = t / (a + b)
            x = min(1.0, max(0.0, (ratio - (1 - stretch)) / (2 * stretch))) if ratio > 1 - stretch else 0.0
            grown = 1 + stretch * x * x
            a, b = a * grown, b * grown
            expected = t - (a + b) if t > a + b else (abs(a - b) - t if t < abs(a - b) else 0.0)
            got = np.linalg.norm(solved[limbs[g][2] + 1][0] - goal)
            checked_far += expected > 0.1
            if abs(got - expected) > 2e-3:
                failures.append("ik %d goal %d: end %.4g from the goal, the law of cosines allows %.4g" %
                                (n, g, got, expected))
    if checked_far == 0:
        failures.append("no IK case out of reach")
    for f in failures[:40]:
        print(f)
    print("%d poses, %d IK cases, %d failures" % (len(data["cases"]), len(data["ik"]), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
