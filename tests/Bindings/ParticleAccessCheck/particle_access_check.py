#!/usr/bin/env python3
"""Plays the sample with the particle access check's script on the cube,
compares every "name: value" line it prints with particle_access.expected
beside this file, and recomputes on its own what the printed particles must
hold: with start lifetime L and an age a counted by the script, the
remaining lifetime is L - a (the storage keeps the age as a percentage of L)
and a particle that left the emitter along z at the start speed 3 is at
z = 3 a, all within float rounding."""

import os
import re
import sys

import numpy as np

import game_script

HERE = os.path.dirname(os.path.abspath(__file__))
START_SPEED = 3.0


def close(got, wanted, scale=1.0):
    return abs(got - wanted) <= 1e-5 * max(scale, abs(wanted))


def recomputed(printed):
    """The failures of the particle lines against the formulas."""
    failures = []
    rows = sorted((name, value) for name, value in printed.items() if re.match(r"^particle \d+$", name))
    if len(rows) != 3:
        failures.append("%d particle lines printed, expected 3" % len(rows))
    for name, value in rows:
        age, start, remaining, px, py, pz, vx, vy, vz = (float(v) for v in value.split())
        # The age as the storage keeps it: a percentage of the lifetime, in floats.
        percent = np.float32(np.float32(age) / np.float32(start) * np.float32(100.0))
        wanted = float((1.0 - float(percent) / 100.0) * start)
        if not close(remaining, wanted, start):
            failures.append("%s: remaining %r, expected %r from age %r of %r" % (name, remaining, wanted, age, start))
        if not close(pz, START_SPEED * age, START_SPEED) or not close(vz, START_SPEED) or px or py or vx or vy:
            failures.append("%s: position %r %r %r and velocity %r %r %r, expected z %r moving %r" %
                            (name, px, py, pz, vx, vy, vz, START_SPEED * age, START_SPEED))
    return failures


def main():
    args = game_script.arguments("Checks the particle system's and its renderer's own calls from a game script")
    status, log = game_script.play(args, until=r"^Done$")
    if not re.search(r"^Done$", log, re.M):
        game_script.fail("the script did not finish (status %d)" % status, log)
    printed = dict(re.findall(r"^([a-z0-9 ]+): (.*?)\s*$", log, re.M))
    failures = game_script.printed_and_logged(
        log, game_script.expected_values(os.path.join(HERE, "particle_access.expected")), [])
    failures += recomputed(printed)
    sys.exit(game_script.report("particle access", status, log, failures))


if __name__ == "__main__":
    main()
