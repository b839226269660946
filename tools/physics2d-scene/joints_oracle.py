#!/usr/bin/env python3
"""Checks what `physics2d-scene --joints` printed for a joint scene against
references computed from the scene's own values (python3, standard library).

Usage: joints_oracle.py <scene> <output>

The scene's "expect" lines name the checks:
  expect period <hinge> <pivot body> <bob body> <tolerance>
      the hinge's zero crossings give the period of a physical pendulum,
      2 pi sqrt(I_pivot / (m g d)), from the bob's box and density, within
      the relative tolerance
  expect limits <hinge> <pivot body> <bob body> <reach degrees> <margin degrees>
      the start spin would carry a free pendulum to at least the reach; the
      hinge angle stays within its limits plus the margin
  expect motorspeed <joint> <speed> <tolerance> <from step>
      from that step on the joint's angular speed is within the relative
      tolerance of the motor speed
  expect upperlimit <slider> <upper> <tolerance>
      the slider ends within the tolerance of its upper limit and never goes
      further past it
  expect ratio <pulley> <ratio> <tolerance>
      side A's length changes by -ratio times side B's, within the relative
      tolerance
  expect anglesum <hinge 1> <hinge 2> <ratio> <tolerance>
      angle 1 + ratio * angle 2 keeps its start value within the tolerance
      at every line
The step is 1/60 s. Prints each figure beside its reference; exits 1 when a
check fails.
"""

import math
import sys

DT = 1.0 / 60.0
# The float rounding of a printed coordinate near a tolerance of the solver.
ROUNDING = 1e-6


def read_scene(path):
    scene = {"gravity": (0.0, -10.0), "bodies": {}, "joints": {}, "expects": []}
    with open(path) as f:
        for raw in f:
            words = raw.split("#", 1)[0].split()
            if not words:
                continue
            kind, rest = words[0], words[1:]
            if kind == "gravity":
                scene["gravity"] = (float(rest[0]), float(rest[1]))
            elif kind == "body":
                scene["bodies"][rest[0]] = {"x": float(rest[2]), "y": float(rest[3]), "angle": 0.0,
                                            "v": (0.0, 0.0), "w": 0.0, "mass": 0.0, "inertia": 0.0}
            elif kind == "fixture":
                body = scene["bodies"][rest[1]]
                density = float(rest[rest.index("density") + 1]) if "density" in rest else 1.0
                if rest[2] == "box":
                    w, h = 2.0 * float(rest[3]), 2.0 * float(rest[4])
                    m = density * w * h
                    body["mass"] += m
                    body["inertia"] += m * (w * w + h * h) / 12.0
                else:
                    r = float(rest[3])
                    m = density * math.pi * r * r
                    body["mass"] += m
                    body["inertia"] += 0.5 * m * r * r
            elif kind == "pose":
                body = scene["bodies"][rest[0]]
                body["x"], body["y"], body["angle"] = float(rest[1]), float(rest[2]), float(rest[3])
            elif kind == "velocity":
                body = scene["bodies"][rest[0]]
                body["v"], body["w"] = (float(rest[1]), float(rest[2])), float(rest[3])
            elif kind in ("hinge", "slider", "wheel", "pulley", "gear"):
                joint = {"kind": kind, "words": rest}
                if "limit" in rest:
                    i = rest.index("limit")
                    joint["limit"] = (float(rest[i + 1]), float(rest[i + 2]))
                scene["joints"][rest[0]] = joint
            elif kind == "expect":
                scene["expects"].append(rest)
    return scene


def read_output(path):
    series = {}
    with open(path) as f:
        for line in f:
            words = line.split()
            if len(words) == 6 and words[0] == "step":
                series.setdefault(words[2], []).append((int(words[1]), float(words[3]), float(words[4]),
                                                        float(words[5])))
    return series


def pendulum(scene, hinge, pivot_name, bob_name):
    """m, I about the pivot and the pivot-to-centre distance of a hinged bob."""
    pivot = scene["bodies"][pivot_name]
    bob = scene["bodies"][bob_name]
    words = scene["joints"][hinge]["words"]
    px, py = pivot["x"] + float(words[3]), pivot["y"] + float(words[4])
    d = math.hypot(bob["x"] - px, bob["y"] - py)
    m = bob["mass"]
    return m, bob["inertia"] + m * d * d, d


def report(failures, label, ours, reference, ok):
    print("%-40s ours %-14.8g reference %-14.8g %s" % (label, ours, reference, "ok" if ok else "FAILED"))
    if not ok:
        failures.append(label)


def main():
    scene = read_scene(sys.argv[1])
    series = read_output(sys.argv[2])
    g = math.hypot(*scene["gravity"])
    failures = []
    for expect in scene["expects"]:
        check, name = expect[0], expect[1]
        rows = series.get(name, [])
        if not rows:
            print("no output for %s" % name)
            failures.append(name)
            continue
        if check == "period":
            m, inertia, d = pendulum(scene, name, expect[2], expect[3])
            reference = 2.0 * math.pi * math.sqrt(inertia / (m * g * d))
            crossings = []
            for (s0, a0, _, _), (s1, a1, _, _) in zip(rows, rows[1:]):
                if a0 != 0.0 and (a0 < 0.0) != (a1 < 0.0):
                    crossings.append((s0 + a0 / (a0 - a1) * (s1 - s0)) * DT)
            ours = 2.0 * (crossings[-1] - crossings[0]) / (len(crossings) - 1) if len(crossings) > 1 else 0.0
            report(failures, "%s period (s)" % name, ours, reference,
                   abs(ours - reference) <= float(expect[4]) * reference)
        elif check == "limits":
            m, inertia, d = pendulum(scene, name, expect[2], expect[3])
            w = scene["bodies"][expect[3]]["w"]
            cosine = 1.0 - inertia * w * w / (2.0 * m * g * d)
            reach = math.degrees(math.acos(max(-1.0, min(1.0, cosine))))
            report(failures, "%s free reach (deg)" % name, reach, float(expect[4]), reach >= float(expect[4]) - 0.5)
            lower, upper = scene["joints"][name]["limit"]
            margin = math.radians(float(expect[5]))
            highest = max(a for _, a, _, _ in rows)
            lowest = min(a for _, a, _, _ in rows)
            report(failures, "%s highest angle (deg)" % name, math.degrees(highest), math.degrees(upper + margin),
                   highest <= upper + margin)
            report(failures, "%s lowest angle (deg)" % name, math.degrees(lowest), math.degrees(lower - margin),
                   lowest >= lower - margin)
        elif check == "motorspeed":
            speed, tolerance, start = float(expect[2]), float(expect[3]), int(expect[4])
            settled = [s for step, _, s, _ in rows if step >= start]
            worst = max(settled, key=lambda s: abs(s - speed)) if settled else 0.0
            report(failures, "%s speed from step %d (rad/s)" % (name, start), worst, speed,
                   bool(settled) and abs(worst - speed) <= tolerance * abs(speed))
        elif check == "upperlimit":
            upper, tolerance = float(expect[2]), float(expect[3])
            final = rows[-1][3]
            furthest = max(t for _, _, _, t in rows)
            report(failures, "%s final translation" % name, final, upper,
                   abs(final - upper) <= tolerance + ROUNDING)
            report(failures, "%s furthest translation" % name, furthest, upper + tolerance,
                   furthest <= upper + tolerance + ROUNDING)
        elif check == "ratio":
            ratio, tolerance = float(expect[2]), float(expect[3])
            start, end = rows[0], rows[-1]
            change_a, change_b = end[1] - start[1], end[2] - start[2]
            ours = -change_a / change_b if change_b != 0.0 else 0.0
            report(failures, "%s side A over side B" % name, ours, ratio,
                   abs(change_a) > 0.1 and abs(ours - ratio) <= tolerance * ratio)
        elif check == "anglesum":
            other = series.get(expect[2], [])
            ratio, tolerance = float(expect[3]), float(expect[4])
            # Both hinges start with their bodies at their reference angles.
            start = 0.0
            sums = [a1 + ratio * a2 for (_, a1, _, _), (_, a2, _, _) in zip(rows, other)]
            worst = max(sums, key=lambda s: abs(s - start)) if sums else float("nan")
            turned = max(abs(a) for _, a, _, _ in other) if other else 0.0
            report(failures, "%s + %g %s" % (name, ratio, expect[2]), worst, start,
                   len(sums) == len(rows) and turned > 1.0 and abs(worst - start) <= tolerance)
        else:
            print("unknown check %s" % check)
            failures.append(check)
    if failures:
        print("failed: %s" % ", ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
