#!/usr/bin/python3
"""Recomputes the mixer and layer-mixer results the probe printed from its
inputs, weights and defaults alone, in double precision with numpy:

mixer: per slot, the sum of weight x value over the inputs that wrote it;
when those weights sum below 1 (and the blend is not additive) the default
fills the rest; normalized weights are divided by their sum first;
rotations are summed and normalized.

layer mixer: layers in order, each over the slots it wrote: override
base + (value - base) w (the value itself at w = 1, rotations normalized
after the linear step), additive base + value w (rotations
base * normalize(value.xyz w, value.w)); the base of a slot is its default
until a layer has written it; slots no layer wrote stay unwritten."""

import json
import subprocess
import sys

import numpy as np

TOLERANCE = 1e-4


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return np.array([aw * bx + ax * bw + ay * bz - az * by,
                     aw * by - ax * bz + ay * bw + az * bx,
                     aw * bz + ax * by - ay * bx + az * bw,
                     aw * bw - ax * bx - ay * by - az * bz])


def normalize(q):
    n = np.linalg.norm(q)
    return q / n if n > 0 else q


def kinds(pose):
    return {"f": pose["f"], "p": pose["p"], "q": pose["q"]}


def mixer(inputs, weights, defaults, normalized):
    weights = np.array(weights, dtype=float)
    if normalized:
        weights = weights / weights.sum()
    result = {}
    for kind in ("f", "p", "q"):
        out = []
        for slot in range(len(defaults[kind])):
            total, acc = 0.0, None
            for pose, w in zip(inputs, weights):
                v = pose[kind][slot]
                if v is None:
                    continue
                v = np.array(v, dtype=float)
                acc = v * w if acc is None else acc + v * w
                total += w
            if acc is None:
                out.append(None)
                continue
            if total < 1.0:
                acc = acc + np.array(defaults[kind][slot], dtype=float) * (1.0 - total)
            out.append(normalize(acc) if kind == "q" else acc)
        result[kind] = out
    return result


def layers(inputs, weights, additive, defaults):
    result = {}
    for kind in ("f", "p", "q"):
        out = []
        for slot in range(len(defaults[kind])):
            value = None
            for pose, w, add in zip(inputs, weights, additive):
                v = pose[kind][slot]
                if v is None or w <= 0:
                    continue
                v = np.array(v, dtype=float)
                base = np.array(defaults[kind][slot], dtype=float) if value is None else value
                if kind == "q":
                    if add:
                        value = qmul(base, normalize(np.array([v[0] * w, v[1] * w, v[2] * w, v[3]])))
                    elif w < 1:
                        value = normalize(base + (v - base) * w)
                    else:
                        value = v
                else:
                    value = base + v * w if add else (base + (v - base) * w if w < 1 else v)
            out.append(value)
        result[kind] = out
    return result


def compare(label, expected, printed):
    failures = 0
    for kind in ("f", "p", "q"):
        for slot, (e, p) in enumerate(zip(expected[kind], printed[kind])):
            if (e is None) != (p is None):
                print(f"{label} {kind}[{slot}]: written {p is not None}, expected {e is not None}")
                failures += 1
            elif e is not None and np.max(np.abs(np.array(p) - e)) > TOLERANCE:
                print(f"{label} {kind}[{slot}]: {p} != {e.tolist() if hasattr(e, 'tolist') else e}")
                failures += 1
    return failures


def main():
    run = subprocess.run([sys.argv[1]], capture_output=True, text=True, check=True)
    # The first line is the record; the engine may log after it.
    data = json.loads(run.stdout.splitlines()[0])
    defaults = kinds(data["defaults"])
    m = data["mixer"]
    inputs = [kinds(p) for p in m["inputs"]]
    failures = compare("mixer", mixer(inputs, m["weights"], defaults, False), m["plain"])
    failures += compare("normalized mixer", mixer(inputs, m["weights"], defaults, True), m["normalized"])
    l = data["layers"]
    failures += compare("layers", layers([kinds(p) for p in l["inputs"]], l["weights"], l["additive"], defaults),
                        l["result"])
    checked = sum(len(defaults[k]) for k in defaults) * 3
    print(f"{checked - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
