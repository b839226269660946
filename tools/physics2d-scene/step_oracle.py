#!/usr/bin/env python3
"""Checks the output of `physics2d-scene --scene` against references that
it computes from the scene's own values, never from the solver's printout
alone.

Usage: step_oracle.py <scene> <output>

The scene's `expect` lines name the check:
  expect freefall <body>              every printed step against the closed
                                      form of the semi-implicit Euler rule
                                      within 1e-4
  expect rebound <body> <e> <height>  the arrival speed against free fall
                                      from <height> and the rebound speed
                                      within 5% of e times the arrival speed
  expect speed <body> <v> <tol> <step> |vx| at <step> within v +- tol
  expect distance <bodyA> <bodyB> <length> <tol>
                                      the bodies' centres stay length +- tol
                                      apart at every printed step
"""
import math
import sys


def read_scene(path):
    scene = {"gravity": (0.0, -10.0), "bodies": {}, "expects": [], "dt": 1.0 / 60.0}
    for raw in open(path):
        words = raw.split("#")[0].split()
        if not words:
            continue
        if words[0] == "gravity":
            scene["gravity"] = (float(words[1]), float(words[2]))
        elif words[0] == "body":
            scene["bodies"][words[1]] = (float(words[3]), float(words[4]))
        elif words[0] == "expect":
            scene["expects"].append(words[1:])
        elif words[0] == "run" and len(words) > 3:
            scene["dt"] = float(words[3])
    return scene


def read_output(path):
    """{body: {step: (x, y, angle, vx, vy, w)}}"""
    states = {}
    for line in open(path):
        words = line.split()
        if len(words) == 9 and words[0] == "step" and words[2] not in ("begin", "end", "joint"):
            states.setdefault(words[2], {})[int(words[1])] = tuple(float(v) for v in words[3:])
    return states


def check_freefall(scene, states, body):
    # The solver's arithmetic is float32; the reference runs the same rule
    # in double.
    h = float(scene["dt"])
    gy = scene["gravity"][1]
    x0, y0 = scene["bodies"][body]
    v, y = 0.0, y0
    failures = []
    track = states[body]
    for n in range(1, max(track) + 1):
        v += h * gy
        y += h * v
        if n in track:
            _, sy, _, _, svy, _ = track[n]
            if abs(svy - v) > 1e-4 or abs(sy - y) > 1e-4:
                failures.append("step %d: y %.7f vy %.7f, closed form %.7f %.7f" % (n, sy, svy, y, v))
    return failures


def check_rebound(scene, states, body, e, height):
    track = states[body]
    steps = sorted(track)
    arrival, rebound = None, None
    for previous, current in zip(steps, steps[1:]):
        if track[previous][4] < 0.0 and track[current][4] > 0.0:
            arrival, rebound = -track[previous][4], track[current][4]
            break
    if arrival is None:
        return ["the ball never rebounds"]
    failures = []
    g = -scene["gravity"][1]
    expected_arrival = math.sqrt(2.0 * g * height)
    if abs(arrival - expected_arrival) > 0.05 * expected_arrival:
        failures.append("arrival speed %.4f, free fall from %g gives %.4f" % (arrival, height, expected_arrival))
    if abs(rebound - e * arrival) > 0.05 * e * arrival:
        failures.append("rebound speed %.4f, %g of the arrival %.4f is %.4f" % (rebound, e, arrival, e * arrival))
    return failures


def check_speed(states, body, speed, tolerance, step):
    vx = states[body][step][3]
    if abs(abs(vx) - speed) > tolerance:
        return ["step %d: |vx| %.5f, expected %g +- %g" % (step, abs(vx), speed, tolerance)]
    return []


def check_distance(states, body_a, body_b, length, tolerance):
    failures = []
    for step in sorted(states[body_b]):
        ax, ay = states[body_a][step][:2]
        bx, by = states[body_b][step][:2]
        d = math.hypot(bx - ax, by - ay)
        if abs(d - length) > tolerance:
            failures.append("step %d: distance %.5f, expected %g +- %g" % (step, d, length, tolerance))
    return failures


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: step_oracle.py <scene> <output>")
    scene = read_scene(sys.argv[1])
    states = read_output(sys.argv[2])
    if not scene["expects"]:
        raise SystemExit("step_oracle: the scene expects nothing")
    failures = []
    for words in scene["expects"]:
        kind = words[0]
        if kind == "freefall":
            failures += check_freefall(scene, states, words[1])
        elif kind == "rebound":
            failures += check_rebound(scene, states, words[1], float(words[2]), float(words[3]))
        elif kind == "speed":
            failures += check_speed(states, words[1], float(words[2]), float(words[3]), int(words[4]))
        elif kind == "distance":
            failures += check_distance(states, words[1], words[2], float(words[3]), float(words[4]))
        else:
            raise SystemExit("step_oracle: unknown expectation " + kind)
    for failure in failures:
        print("%s: %s" % (sys.argv[1], failure))
    if not failures:
        print("step_oracle: %s agrees" % sys.argv[1])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
