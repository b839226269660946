"""The scripting check from outside: plays a scene with one stopped,
non-looping particle system and compares what ScriptingCheck.cs prints
with values computed here from the scene's own settings. Emit(5) shows
five particles at once, playing but not emitting. Simulate with a restart
first prewarms to the last start lifetime before t: the particles alive are
those the rate emitted in [max(t - lifetime, 0), min(t, duration)], aged t
minus their birth, and the system ends paused at time min(t, duration).
Three particles set by the script (the remaining lifetime cut to the start
lifetime) move by their velocities for 0.5 s; custom data reads back as
set; an out-of-range stream raises; an emission with a position, velocity
and lifetime given keeps them. A negative size or one past the array sets
the whole array, a size of 0 none, and custom data of no particles empties
the list.
"""

import json
import os
import sys

import game_script

SCENE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "scripting_scene.json")
FIXED = 0.02
MADE = [((1, 0, 0), (2, 0, 0), 5, 2), ((0, 1, 0), (0, -1, 0), 1, 2), ((0, 0, 3), (1, 1, 1), 0.75, 1.5)]


def numbers(text):
    return [float(v) for v in text.split()]


def near(got, want, tolerance):
    return abs(got - want) <= tolerance


def check_simulation(name, printed, t, rate, duration, lifetime, failures):
    """A restarted Simulate(t) of a non-looping system."""
    values = printed.get(name)
    if values is None:
        failures.append(name + ": not printed")
        return
    fields = values.split()
    count, time, paused = int(fields[0]), float(fields[1]), fields[2]
    youngest, oldest = float(fields[3]), float(fields[4])
    first = max(t - lifetime, 0.0)
    last = min(t, duration)
    want = rate * (last - first)
    if abs(count - want) > 1:
        failures.append("%s: %d particles, want about %g" % (name, count, want))
    if not near(time, last, FIXED) or paused != "True":
        failures.append("%s: time %g paused %s, want %g True" % (name, time, paused, last))
    if youngest < t - last - FIXED or oldest > t - first + 1e-4:
        failures.append("%s: ages %g..%g outside %g..%g" % (name, youngest, oldest, t - last, t - first))


def main():
    args = game_script.arguments(__doc__)
    with open(SCENE) as description:
        scene = json.load(description)
    fields = [c["fields"] for o in scene["scenes"][0]["objects"] for c in o["components"]
              if c["class"] == "ParticleSystem"][0]
    rate = fields["EmissionModule"]["rateOverTime"]["scalar"]
    duration = fields["lengthInSec"]
    lifetime = fields["InitialModule"]["startLifetime"]["scalar"]

    status, log = game_script.play(args, scene=SCENE)
    printed = dict(line.split(": ", 1) for line in log.splitlines() if ": " in line)
    failures = []
    if printed.get("emit") != "5 True False":
        failures.append("emit: %r" % printed.get("emit"))
    check_simulation("simulate", printed, 1.5, rate, duration, lifetime, failures)
    check_simulation("restart", printed, 4.0, rate, duration, lifetime, failures)
    for name, want in (("set", "3"), ("get", "3"), ("get small", "2"), ("set whole", "3"), ("set beyond", "3"),
                       ("set none", "0"), ("custom empty", "0 0")):
        if printed.get(name) != want:
            failures.append("%s: %r, want %s" % (name, printed.get(name), want))
    for i, (position, velocity, remaining, start) in enumerate(MADE):
        got = numbers(printed.get("particle %d" % i, ""))
        if len(got) != 4:
            failures.append("particle %d: not printed" % i)
            continue
        for axis in range(3):
            want = position[axis] + 0.5 * velocity[axis]
            if not near(got[axis], want, FIXED * abs(velocity[axis]) + 1e-4):
                failures.append("particle %d axis %d: %g, want %g" % (i, axis, got[axis], want))
        if not near(got[3], min(remaining, start) - 0.5, FIXED + 1e-4):
            failures.append("particle %d: remaining %g, want %g" % (i, got[3], min(remaining, start) - 0.5))
    custom = numbers(printed.get("custom", "0 0"))
    want_custom = [3, 3] + [v for i in range(3) for v in (i, 2 * i, -i, 0.5)]
    if custom != want_custom:
        failures.append("custom: %r, want %r" % (custom, want_custom))
    stream = printed.get("custom stream 2", "")
    if "OutOfRange" not in stream or "streamIndex (2) is out of range (0-1)" not in stream:
        failures.append("custom stream 2: %r" % stream)
    emitted = numbers(printed.get("emit params", "0"))
    if emitted != [5] + [5, 5, 5, 0, 0, 1, 2] * 2:
        failures.append("emit params: %r" % emitted)
    if status != 0:
        failures.append("exit status %d" % status)
    return game_script.report("scripting", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
