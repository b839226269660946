#!/usr/bin/python3
"""Checks legacy-animation-probe's play-out against an evaluation of its own.

The clips' x curves are evaluated as cubic Hermite segments from the printed
keys; the fade weights follow the cross-fade rule (a linear fade over the
fade length from the step after the cross-fade, the faded-out state stopped
when its weight reaches 0, then sampled once more at weight 0.0001001); the
blended x is the weight-normalised sum of the playing states' values.
"""
import os
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from curves import hermite  # noqa: E402

STEP = 1.0 / 60.0
FADE_AT = 72  # the step after which the script cross-fades
FADE = 0.3
FINAL_WEIGHT = 0.0001001


def main():
    out = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout
    keys = {}
    steps = []
    pending = []
    for line in out.splitlines():
        f = line.split()
        if f[0] == "key":
            keys.setdefault(f[1], []).append(tuple(float(x) for x in f[2:6]))
        elif f[0] == "event":
            pending.append(f[1])
        elif f[0] == "step":
            v = [float(x) for x in f[1:]]
            steps.append(dict(t=v[0], x=v[1], sw=v[2], sWeight=v[3], sOn=int(v[4]), hw=v[5], hWeight=v[6],
                              hOn=int(v[7]), events=pending))
            pending = []
    assert len(steps) == 180, len(steps)
    failures = []
    stop_step = None
    for i, s in enumerate(steps, start=1):
        t = i * STEP
        k = i - FADE_AT
        frac = t - np.floor(t)
        # The slide's wrapped time is the global time wrapped into [0, 1).
        if s["sOn"] and min(abs(s["sw"] - frac), 1 - abs(s["sw"] - frac)) > 1e-4:
            failures.append(f"step {i}: slide wrapped {s['sw']} against {frac}")
        ws = 1.0 if k <= 0 else max(0.0, 1.0 - k * STEP / FADE)
        wh = 0.0 if k <= 0 else min(1.0, k * STEP / FADE)
        stopped_now = stop_step is None and s["sOn"] == 0
        if stopped_now:
            stop_step = i
            if not (ws <= 1e-4 or k in (18, 19)):
                failures.append(f"step {i}: slide stopped at weight {ws}")
        if stop_step is None and ws <= 1e-4 and k > 19:
            failures.append(f"step {i}: slide still plays")
        if abs(s["sWeight"] - (ws if stop_step is None else 0.0)) > 1e-4 or abs(s["hWeight"] - wh) > 1e-4:
            failures.append(f"step {i}: weights {s['sWeight']} {s['hWeight']} against {ws} {wh}")
        if s["sOn"] and s["hOn"] and abs(s["sWeight"] + s["hWeight"] - 1.0) > 1e-4:
            failures.append(f"step {i}: weights sum to {s['sWeight'] + s['hWeight']}")
        # The blended x.
        parts = []
        if s["sOn"] and s["sWeight"] > 1e-4:
            parts.append((ws, hermite(keys["Slide"], s["sw"])))
        if stopped_now:
            parts.append((FINAL_WEIGHT, hermite(keys["Slide"], frac)))
        if s["hOn"] and wh > 1e-4:
            parts.append((wh, hermite(keys["Hold"], s["hw"])))
        total = sum(w for w, _ in parts)
        expected = sum(w * x for w, x in parts) / total if total > 1e-4 else None
        if expected is not None and abs(expected - s["x"]) > 1e-4:
            failures.append(f"step {i}: x {s['x']} against {expected}")
        # "Hit" fires in the step that reaches 0.5 of a loop the slide plays.
        hit_loops = [int(np.floor(t - 1e-9)) for e in s["events"] if e == "Hit"]
        for loop in hit_loops:
            if not (loop + 0.5 <= t + 1e-6 < loop + 0.5 + STEP + 1e-6):
                failures.append(f"step {i}: Hit outside its step")
    hits = [i for i, s in enumerate(steps, start=1) for e in s["events"] if e == "Hit"]
    if hits[:1] != [30]:
        failures.append(f"first Hit at steps {hits}")
    if len(hits) > 2 or any(h > 91 for h in hits):
        failures.append(f"Hit steps {hits}: once per loop while the slide plays")
    if stop_step is None:
        failures.append("the slide never stopped")
    for f in failures[:20]:
        print(f)
    print(f"{180 - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
