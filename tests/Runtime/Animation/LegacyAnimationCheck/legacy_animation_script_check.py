"""The legacy animation check from outside: plays the sample with
LegacyAnimationCheck.SlideScript on the cube in batch mode and checks what
the script prints against an evaluation of its own: the printed keys as
cubic Hermite segments, the slide's time since "play" wrapped into its one
second, and the cross-fade from the "fade" line on (a linear fade over
0.3 s, the faded-out slide stopped when its weight reaches 0 and sampled
once more at weight 0.0001001, then the held 5). Every printed x must agree
to 1e-4 and "Hit" must come once per slide loop, in the frame that reaches
its half second. The gauge's script field follows the copy of the "Gauge"
clip's second half (0.5 s long, repeating): speed at time s since "gauge"
is the clip at 0.5 + (s mod 0.5), to 1e-4. A third component, "Probe",
answers the state, clip and motion calls (check_probes).
"""

import re
import sys

import numpy as np

import game_script
from curves import hermite

FADE = 0.3
FINAL_WEIGHT = 0.0001001


def check_probes(log, keys):
    """The state, clip and motion answers of the "Probe" component against
    the rules: "Long" lasts as long as its last key, normalised values divide
    by that length, and sampling reads the curve (linear keys) at the time."""
    answers = {}
    for line in log.splitlines():
        f = line.split(" ", 2)
        if f[0] == "probe" and len(f) == 3:
            answers.setdefault(f[1], f[2])
    long_keys = keys.get("Long", [])
    if len(long_keys) != 2:
        return ["the probe's clip keys were not printed"]
    length = long_keys[-1][0]
    fmt = lambda v: repr(float(np.float32(v))).removesuffix(".0")
    sampled = np.interp(1.5, [k[0] for k in long_keys], [k[1] for k in long_keys])
    out_of_bounds = "engine Animation State out of bounds!"
    expected = {
        "component": "False True",
        "states": "2 True True True True",
        "index-below": out_of_bounds,
        "index-past": out_of_bounds,
        "length": f"{fmt(length)} {fmt(1.0 / length)}",
        "time": fmt(0.25 * length),
        "speed": f"3 {fmt(3.0 / length)}",
        "normalized-speed": f"{fmt(0.25 * length)} 0.25",
        "fields": "0.75 3 1 8 True True True",
        "rewind": "0",
        "renamed": "Renamed True",
        "stopped": "False False",
        "default": "True True",
        "physics": "True",
        "range": f"{fmt(long_keys[0][0])} {fmt(length)}",
        "queued": "True True True True True",
        "component-bounds": "0 0 0 0 0 0",
        "clip": f"{fmt(length)} 30 4 1 2 3 2 3 4 True True False",
        "motion": "True False False False False 0 0 0 0 0 0",
        "sampled": fmt(sampled),
        "curve-null-type": "refused (null)",
        "removed": "refused GetRef 1",
        "removed-clip": "0 refused GetRef",
    }
    failures = []
    for what, want in expected.items():
        if answers.get(what) != want:
            failures.append(f"probe {what}: {answers.get(what)!r}, expected {want!r}")
    for what in ("mix-null", "sample-null", "remove-null", "add-null"):
        if not answers.get(what, "").startswith("refused"):
            failures.append(f"probe {what}: {answers.get(what)!r}, expected a null-reference refusal")
    if "The script class couldn't be found" not in log:
        failures.append("a curve naming an unknown script class was not refused")
    return failures


def main():
    args = game_script.arguments("legacy Animation of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    keys, frames, hits = {}, [], []
    play = fade = gauge = gauge_clips = None
    speeds = []
    for line in log.splitlines():
        f = line.split()
        if not f:
            continue
        if f[0] == "key" and len(f) == 6:
            keys.setdefault(f[1], []).append(tuple(float(x) for x in f[2:]))
        elif f[0] == "play" and len(f) == 4:
            play = float(f[1])
        elif f[0] == "x" and len(f) == 3:
            frames.append((float(f[1]), float(f[2])))
        elif f[0] == "fade" and len(f) == 2:
            fade = float(f[1])
        elif f[0] == "Hit" and len(f) == 2:
            hits.append(float(f[1]))
        elif f[0] == "gauge" and len(f) == 3:
            gauge, gauge_clips = float(f[1]), f[2]
        elif f[0] == "speed" and len(f) == 3:
            speeds.append((float(f[1]), float(f[2])))
    failures = []
    if gauge_clips != "1":
        failures.append(f"the gauge lists {gauge_clips} clips, expected the one copy")
    expected_events = "events 3 Tagged Hit tag True False"
    if expected_events not in log:
        failures.append(f"the clip's events read back wrong (expected '{expected_events}')")
    if "cleared 1" not in log.splitlines():
        failures.append("clearing a clip's curves did not keep its event")
    if "null element: Element 2 is null" not in log:
        failures.append("a null event in a list was not refused with its index")
    tagged = [line for line in log.splitlines() if line.startswith("Tagged ")]
    scaled = [line for line in log.splitlines() if line.startswith("Scaled ")]
    if not tagged or any(line != "Tagged tag 2.5 7 True True 0.25 Slide True" for line in tagged):
        failures.append(f"the whole event reached its handler wrong: {tagged[:3]}")
    if not scaled or any(line != "Scaled 0.5" for line in scaled):
        failures.append(f"the float argument reached its handler wrong: {scaled[:3]}")
    if "culling 1 0 False" not in log:
        failures.append("the culling type did not round-trip through the script")
    failures += check_probes(log, keys)
    if play is None or fade is None or "Done" not in log or len(frames) < 10:
        return game_script.report("Legacy animation", status, log, ["the script did not play out"])
    stopped = False
    checked = 0
    for t, x in frames:
        s = t - play
        frac = s - np.floor(s)
        slide = hermite(keys["Slide"], frac)
        hold = hermite(keys["Hold"], 0.0)
        if t <= fade:
            if min(frac, 1 - frac) < 1e-5:
                continue
            expected = [slide]
        else:
            ws = max(0.0, 1.0 - (t - fade) / FADE)
            wh = min(1.0, (t - fade) / FADE)
            if abs(ws) < 1e-5:
                # The stop falls on either side of this frame.
                if not np.isclose(x, hold, atol=1e-4) and not np.isclose(
                        x, (FINAL_WEIGHT * slide + wh * hold) / (FINAL_WEIGHT + wh), atol=1e-4):
                    failures.append(f"t {t}: x {x} at the fade's end")
                continue
            if ws > 0:
                expected = [(ws * slide + wh * hold) / (ws + wh)]
                if min(frac, 1 - frac) < 1e-5:
                    expected.append((ws * hermite(keys["Slide"], 1 - frac) + wh * hold) / (ws + wh))
            elif not stopped:
                stopped = True
                expected = [(FINAL_WEIGHT * slide + wh * hold) / (FINAL_WEIGHT + wh), hold]
            else:
                expected = [hold]
        checked += 1
        if not any(abs(x - e) <= 1e-4 for e in expected):
            failures.append(f"t {t}: x {x} against {expected}")
    # "Hit" in the frame whose slide time first reaches k + 0.5.
    slide_times = [t - play for t, _ in frames]
    for k in range(3):
        due = k + 0.5
        if play + due > fade + FADE:
            break
        after = [t for t, _ in frames if t - play >= due - 1e-5]
        if not after:
            continue
        within = [h for h in hits if abs((h - play) - due) < 0.1]
        if play + due < fade and within != [after[0]]:
            failures.append(f"loop {k}: Hit at {within}, expected once at {after[0]}")
        if len(within) > 1:
            failures.append(f"loop {k}: Hit {len(within)} times")
    if len(hits) > 2:
        failures.append(f"Hit {len(hits)} times")
    if gauge is None or len(speeds) < 10:
        failures.append("the gauge did not play")
    gauge_checked = 0
    for t, v in speeds:
        s = t - gauge
        frac = s / 0.5 - np.floor(s / 0.5)
        if min(frac, 1 - frac) < 1e-4:
            continue
        expected = hermite(keys["Gauge"], 0.5 + 0.5 * frac)
        gauge_checked += 1
        if abs(v - expected) > 1e-4:
            failures.append(f"t {t}: speed {v} against {expected}")
    if gauge_checked < 10:
        failures.append(f"only {gauge_checked} gauge frames checked")
    print(f"{gauge_checked} gauge frames checked")
    print(f"{checked} frames checked, {len(hits)} hits, slide time {slide_times[-1]:.3f}")
    return game_script.report("Legacy animation", status, log, failures[:20])


if __name__ == "__main__":
    sys.exit(main())
