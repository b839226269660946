#!/usr/bin/env python3
"""Plays the sample with the particle system check's script on the cube and
compares what it prints with values computed here from the conversion rules
of script curves (the larger constant, at least 0.001, scales both keys; a
two-constant read multiplies each key back), colour ranges and bursts
(counts narrowed to 16 bits, cycles stored one higher), plane and collider
slots (indices clamped into 0..5) and the sub-emitter list's errors, each
number within a float's rounding."""

import re
import sys

import numpy as np

import game_script

MODULE = "null reference: Do not create your own module instances, get them from a ParticleSystem instance"


def f32(value):
    return float(np.float32(value))


def two_constants(low, high):
    """The stored scalar and keys of a two-constant curve, and its read."""
    scalar = f32(max(max(low, high), 0.001) if max(low, high) >= 0.001 else 0.001)
    keys = (f32(float(f32(low)) / scalar), f32(float(f32(high)) / scalar))
    read = (f32(keys[0] * scalar), f32(keys[1] * scalar))
    return scalar, keys, read


def curve(mode, multiplier, low, high, curve_min="null", curve_max="null"):
    return [mode, multiplier, low, high, "[" + curve_min + "]", "[" + curve_max + "]"]


def expected():
    values = {}
    scalar, keys, read = two_constants(2.0, 5.0)
    values["two constants"] = curve(3, 0, read[0], read[1])
    values["two constants scalar"] = [scalar]
    scalar, keys, read = two_constants(-5.0, -2.0)
    values["negative constants"] = curve(3, 0, read[0], read[1])
    values["negative constants scalar"] = [scalar]
    values["negative constants keys"] = curve(3, 0, keys[0], keys[1])
    scalar, keys, read = two_constants(0.0, 0.0)
    values["zero constants scalar"] = [scalar]
    values["zero constants keys"] = curve(3, 0, keys[0], keys[1])
    # A curve mode without its curve keeps the multiplier over a key of 1.
    values["curve without curve"] = curve(1, 3, 0, 0, curve_max="1 0/1")
    values["constant"] = curve(0, 0, 0, 4)
    # Mode 7 is written as two constants and read as two curves.
    scalar, keys, _ = two_constants(2.0, 5.0)
    values["mode seven"] = curve(7, scalar, 0, 0, "1 0/%r" % keys[0], "1 0/%r" % keys[1])
    values["curve"] = curve(1, 1.5, 0, 0, curve_max="2 0/0.5 1/2")
    values["curve copies"] = ["distinct", "distinct"]
    values["two curves"] = curve(2, 2, 0, 0, "2 0/0.5 1/2", "1 0.5/3")
    values["two colors"] = [2, 1, 0, 0, 1, 0, 0, 1, 0.5]
    values["gradient"] = [1, "distinct", 0, 1, 0, 1, 1, 1, 1, 0.25]
    # Ten bursts (time 0.1 i, counts i - 1 and i + 20, cycles i % 2) with no
    # size: eight stored, three read back.
    values["bursts"] = [8, 3, f32(np.float32(0.1) * np.float32(2)), -1, 22, 0, 1, 0.5]
    values["emission"] = ["False", 12.5] + curve(0, 0, 0, 12.5)
    scalar, keys, read = two_constants(1.0, 3.0)
    values["shape radius speed"] = curve(3, 0, read[0], read[1])
    values["velocity"] = [-2, "World"]
    values["limit velocity"] = [0.25, 7]
    values["inherit velocity"] = ["Current"]
    scalar, keys, read = two_constants(-1.0, 1.0)
    values["force"] = ["True"] + curve(3, 0, read[0], read[1])
    values["size by speed"] = [2, 8]
    values["rotation"] = [0.75] + curve(0, 0, 0, 0.75)
    values["rotation by speed"] = ["True"]
    values["external forces"] = [-3.5]
    scalar, keys, read = two_constants(-2.0, 4.0)
    values["noise"] = [-4] + curve(3, 0, read[0], read[1])
    values["unbound range"] = [0, 0]
    values["custom data"] = [5] + curve(0, 0, 0, 6)
    for name, message in (("stream 2", "stream (2) is out of bounds (0-1)"),
                          ("stream -1", "stream (-1) is out of bounds (0-1)"),
                          ("component 4", "index (4) is out of bounds (0-3)"),
                          ("component -1", "index (-1) is out of bounds (0-3)")):
        values["custom data " + name] = ["out of range: " + message]
    values["color over lifetime"] = ["True", 0, 0.25, 0.5, 0.75, 1]
    # Speed ranges are stored as given; two gradients read back as two new
    # objects.
    values["color by speed"] = [4, 1, 3, "distinct", 1, 1, 1, 0.25]
    scalar, keys, read = two_constants(0.5, 2.5)
    values["size over lifetime"] = ["True", scalar] + curve(3, 0, read[0], read[1]) + [-1.5]
    # UV1 | UV3 is 2 | 8; tile counts are not clamped.
    _, _, read = two_constants(0.25, 0.75)
    values["texture sheet"] = [7, -2, 10, "SingleRow"] + curve(3, 0, read[0], read[1])
    # Light counts are not clamped.
    _, _, read = two_constants(2.0, 3.0)
    values["lights"] = ["lamp", -3, 0.5] + curve(3, 0, read[0], read[1])
    values["lights cleared"] = ["null"]
    _, _, read = two_constants(-3.0, 6.0)
    values["trails"] = ["Tile", "True"] + curve(3, 0, read[0], read[1]) + [2, 0, 1, 0, 1, 1, 0, 1, 0.5]
    # Plane and collider indices are clamped into 0..5.
    _, _, read = two_constants(0.2, 0.9)
    values["collision"] = [6, "plane_low", "plane_high", "plane_high", "null", "Low", 5] + curve(3, 0, read[0], read[1])
    values["trigger"] = [6, "Callback", -1, "plane_low", "null"]
    values["sub emitters"] = [1, "Death", 1, "spark", "null"]
    values["sub emitter by type"] = [2, "Birth", "spark"]
    values["sub emitter removed"] = [0]
    for name, message in (("remove 1", "index (1) is out of bounds (0-0)"),
                          ("remove -1", "index (-1) is out of bounds (0--1)")):
        values["sub emitter " + name] = ["out of range: " + message]
    values["sub emitter null"] = ["null reference: subEmitter is null"]
    # Calls that raise without a message when the module has no system.
    for call in ("sub emitter index", "plane"):
        values["unbound " + call] = ["null reference:"]
    values["unbound trail gradient"] = [MODULE]
    values["unbound module getters"] = [0, 6, 0, 0, 0, "null"]
    for call in ("setter", "curve setter", "curve getter", "gradient getter", "multiplier setter"):
        values["unbound " + call] = [MODULE]
    values["unbound getters"] = [0, 0, "False", 0, 0, 0, "null", "0,0,0"]
    values["unbound bursts"] = ["none"]
    return values


def tokens(text):
    return re.findall(r"\[[^\]]*\]|\S+", text)


def same(got, wanted):
    if isinstance(wanted, (int, float)):
        try:
            value = float(got)
        except ValueError:
            return False
        return abs(value - wanted) <= 1e-6 * max(1.0, abs(wanted))
    if wanted.startswith("[") and wanted != "[null]":
        parts, goal = re.split(r"[ /\[\]]+", got.strip("[]")), re.split(r"[ /\[\]]+", wanted.strip("[]"))
        return len(parts) == len(goal) and all(same(p, float(g)) for p, g in zip(parts, goal))
    return got == wanted


def main():
    args = game_script.arguments("Checks the particle modules' calls from a game script")
    status, log = game_script.play(args, until=r"^Done$")
    if not re.search(r"^Done$", log, re.M):
        game_script.fail("the script did not finish (status %d)" % status, log)
    printed = dict(re.findall(r"^([a-z0-9 -]+): (.*?)\s*$", log, re.M))
    failures = []
    for name, wanted in expected().items():
        got = printed.get(name)
        if got is None:
            failures.append("%s: not printed" % name)
            continue
        if len(wanted) == 1 and isinstance(wanted[0], str) and " " in wanted[0]:
            parts = [got]
        else:
            parts = tokens(got)
        if len(parts) != len(wanted) or not all(same(g, w) for g, w in zip(parts, wanted)):
            failures.append("%s: got %r, expected %r" % (name, got, wanted))
    sys.exit(game_script.report("particle system", status, log, failures))


if __name__ == "__main__":
    main()
