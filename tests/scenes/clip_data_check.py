"""An animation clip through a data folder, checked from outside:

  clip_data_check.py <orvex-build-data> <animation-blob> <description> <scratch folder>

The description's AnimationClip (float curves with every wrap mode, a
position curve and a rotation curve with slopes) is built into a data folder by the builder,
once without type trees and once with them (the player's matching reader),
the clip is loaded back from sharedassets0.assets by the player's store
(animation-blob read-clips), and what it prints is compared with the
description itself: the name, rate, wrap mode, paths and attributes exactly,
the keys exactly as float32, and the values at the sample times with a cubic
Hermite evaluation of the description's keys and wrap modes in double
precision (within 1e-5), where from the last key's time on the post wrap
mode holds.
"""

import json
import os
import shutil
import subprocess
import sys

import numpy as np

tool, blob, description_path, scratch = (os.path.abspath(a) for a in sys.argv[1:5])
failures = []

# Stored wrap modes.
PING_PONG, REPEAT, CLAMP = 0, 1, 2


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def f32(value):
    return float(np.float32(value))


def components(value):
    """A key value or slope of the description as a list of components."""
    if isinstance(value, dict):
        return [value[c] for c in ("x", "y", "z", "w") if c in value]
    return [value]


def wrap(t, first, last, mode):
    length = last - first
    if length <= 0:
        return first
    if mode == REPEAT:
        return first + np.mod(t - first, length)
    if mode == PING_PONG:
        x = np.mod(t - first, 2 * length)
        return first + (length - abs(x - length))
    return min(max(t, first), last)


def evaluate(curve, t):
    """Hermite evaluation of a description curve at t, each component."""
    keys = curve["m_Curve"]
    times = [f32(k["time"]) for k in keys]
    first, last = times[0], times[-1]
    if len(keys) == 1:
        return np.array(components(keys[0]["value"]), dtype=np.float64)
    # From the last key's time on, the post wrap holds: a repeating curve is
    # back at its first key there.
    if t >= last:
        t = wrap(t, first, last, curve.get("m_PostInfinity", CLAMP))
    elif t < first:
        t = wrap(t, first, last, curve.get("m_PreInfinity", CLAMP))
    i = max(0, min(int(np.searchsorted(times, t, side="right")) - 1, len(keys) - 2))
    lhs, rhs = keys[i], keys[i + 1]
    dt = times[i + 1] - times[i]
    s = (t - times[i]) / dt
    p0 = np.array([f32(v) for v in components(lhs["value"])])
    p1 = np.array([f32(v) for v in components(rhs["value"])])
    m0 = np.array([f32(v) for v in components(lhs["outSlope"])]) * dt
    m1 = np.array([f32(v) for v in components(rhs["inSlope"])]) * dt
    h00 = 2 * s**3 - 3 * s**2 + 1
    h10 = s**3 - 2 * s**2 + s
    h01 = -2 * s**3 + 3 * s**2
    h11 = s**3 - s**2
    return h00 * p0 + h10 * m0 + h01 * p1 + h11 * m1


def check_keys(label, printed, curve):
    keys = curve["m_Curve"]
    if len(printed) != len(keys):
        fail(f"{label}: {len(printed)} keys read, {len(keys)} described")
        return
    for k, (line, key) in enumerate(zip(printed, keys)):
        want = [f32(key["time"])]
        for field in ("value", "inSlope", "outSlope"):
            want += [f32(v) for v in components(key[field])]
        if [f32(float(v)) for v in line] != want:
            fail(f"{label} key {k}: read {line}, described {want}")


def check_values(label, printed, curve):
    if not printed:
        fail(f"{label}: no values printed")
    for line in printed:
        t = float(line[0])
        got = np.array([float(v) for v in line[1:]])
        want = evaluate(curve, t)
        if got.shape != want.shape or np.max(np.abs(got - want)) > 1e-5:
            fail(f"{label} at {t}: read {got.tolist()}, reference {want.tolist()}")


def check(description, options, output):
    built = subprocess.run([tool, *options, description_path, output], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True, cwd=os.path.dirname(description_path))
    if built.returncode != 0:
        fail(f"the builder {options} failed:\n" + built.stdout)
        return
    assets = os.path.join(output, description["name"] + "_Data", "sharedassets0.assets")
    read = subprocess.run([blob, "read-clips", assets], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if read.returncode != 0:
        fail(f"read-clips {options} failed:\n" + read.stdout)
        return
    lines = [line.split() for line in read.stdout.splitlines()]
    clips = sorted((o for o in description["objects"] if o["class"] == "AnimationClip"), key=lambda o: o["name"])
    heads = [line for line in lines if line[0] == "clip"]
    if [h[1] for h in heads] != [c["name"] for c in clips]:
        fail(f"clips read {[h[1] for h in heads]}, described {[c['name'] for c in clips]}")
        return
    # The lines of each clip run from its head to the next.
    starts = [i for i, line in enumerate(lines) if line[0] == "clip"] + [len(lines)]
    for n, clip in enumerate(clips):
        block = lines[starts[n]:starts[n + 1]]
        fields = clip["fields"]
        name = clip["name"]
        head = block[0]
        if float(head[2]) != f32(fields.get("m_SampleRate", 60)) or int(head[3]) != fields.get("m_WrapMode", 0):
            fail(f"{name}: rate and wrap read {head[2:4]}")
        for kind, key in (("float", "m_FloatCurves"), ("position", "m_PositionCurves"),
                          ("rotation", "m_RotationCurves")):
            records = fields.get(key, [])
            named = [line for line in block if line[:2] == ["curve", kind]]
            if len(named) != len(records):
                fail(f"{name}: {len(named)} {kind} curves read, {len(records)} described")
                continue
            for i, record in enumerate(records):
                label = f"{name} {kind} curve {i}"
                want_names = [record["path"]] + ([record["attribute"]] if kind == "float" else [])
                if named[i][3:] != want_names:
                    fail(f"{label}: read {named[i][3:]}, described {want_names}")
                check_keys(label, [line[4:] for line in block if line[:3] == ["key", kind, str(i)]], record["curve"])
                check_values(label, [line[3:] for line in block if line[:3] == ["value", kind, str(i)]],
                             record["curve"])


def main():
    with open(description_path) as f:
        description = json.load(f)
    shutil.rmtree(scratch, ignore_errors=True)
    for name, options in (("plain", []), ("type-trees", ["--type-trees"])):
        print(f"-- {name}")
        check(description, options, os.path.join(scratch, name))


main()
if failures:
    print(f"{len(failures)} failures")
    sys.exit(1)
print("clip data check passed")
