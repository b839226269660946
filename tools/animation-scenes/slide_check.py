"""The slide scene from outside:

  slide_check.py <orvex-build-data> <scenes folder> <scratch folder>

builds slide.json and plays it in batch mode for three seconds. The clip
"Slide" (stored legacy, repeating, x along three Hermite keys over one
second, an event "Hit" at 0.5 s) plays automatically on two cubes.
"slide" animates once per frame: each logged x is the clip at the frame's
time wrapped into its second (1e-4). "physics" animates once per fixed step:
each fixed x is the clip at a fixed step's time, and x changes only between
fixed steps, never between two frames without one. "Hit" comes once per loop
on each cube, in the frame (fixed step) that first reaches the half second.
The keys are read from the description, not from the engine.
"""

import json
import math
import os
import re
import sys


HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "physics-scenes"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "tools"))
import physics_scene  # noqa: E402
from curves import hermite  # noqa: E402


def slide_at(keys, t):
    return hermite(keys, t - math.floor(t))


tool, scenes, scratch = (os.path.abspath(a) for a in sys.argv[1:4])
with open(os.path.join(scenes, "slide.json")) as f:
    description = json.load(f)
clip = description["objects"][0]["fields"]
keys = [(k["time"], k["value"][0], k["inSlope"][0], k["outSlope"][0])
        for k in clip["m_PositionCurves"][0]["curve"]["m_Curve"]]
hit_time = clip["m_Events"][0]["time"]
log = physics_scene.build_and_play(tool, scenes, scratch, "slide.json", "Slide")
failures = []


def lines(label, kind):
    return [(float(t), float(x)) for t, x in re.findall(r"^%s %s (\S+) (\S+)$" % (label, kind), log, re.M)]


def hits(label):
    return [float(t) for t in re.findall(r"^%s Hit (\S+)$" % label, log, re.M)]


def check_hits(label, times):
    """One Hit per loop, in the first logged frame that reaches k + 0.5 (a
    frame within 1e-4 of it may fall on either side: the clip's time is
    summed from the frame steps apart from the game time)."""
    found = hits(label)
    for k in range(int(times[-1])):
        due = k + hit_time
        after = [t for t in times if t >= due + 1e-4]
        if not after:
            continue
        near = [h for h in found if due - 1e-4 <= h <= after[0] + 1e-6]
        if len(near) != 1:
            failures.append("%s: loop %d Hit at %s, expected once by %g" % (label, k, found, after[0]))
    if len(found) > int(times[-1]) + 1:
        failures.append("%s: %d Hits in %g s" % (label, len(found), times[-1]))


frames = lines("slide", "update")
if len(frames) < 20:
    failures.append("only %d slide frames logged" % len(frames))
else:
    checked = 0
    for t, x in frames:
        frac = t - math.floor(t)
        if min(frac, 1 - frac) < 1e-4:
            continue
        checked += 1
        if abs(x - slide_at(keys, t)) > 1e-4:
            failures.append("slide at %g: x %g, the clip gives %g" % (t, x, slide_at(keys, t)))
    print("%d slide frames checked" % checked)
    check_hits("slide", [t for t, _ in frames])

fixed = lines("physics", "fixed")
updates = lines("physics", "update")
if len(fixed) < 20 or len(updates) < 20:
    failures.append("only %d fixed steps and %d frames logged for physics" % (len(fixed), len(updates)))
else:
    step = description["managers"]["TimeManager"]["Fixed Timestep"]
    checked = 0
    for t, x in fixed:
        # The script's fixed step runs before or after the animation's:
        # the clip at this step's time or at the one before.
        candidates = [slide_at(keys, t), slide_at(keys, t - step)]
        frac = t - math.floor(t)
        if min(frac, 1 - frac) < 1e-4 or min(frac, 1 - frac) < step + 1e-4:
            continue
        checked += 1
        if not any(abs(x - c) <= 1e-4 for c in candidates):
            failures.append("physics fixed at %g: x %g, the clip gives %s" % (t, x, candidates))
    print("%d fixed steps checked" % checked)
    # Frames in order with the fixed steps between them: x moves only where
    # a fixed step came between.
    events = sorted([(t, 0, x) for t, x in fixed] + [(t, 1, x) for t, x in updates])
    previous = None
    for t, kind, x in events:
        if kind == 0:
            previous = None
            continue
        if previous is not None and x != previous:
            failures.append("physics x moved from %g to %g at %g without a fixed step" % (previous, x, t))
        previous = x
    check_hits("physics", [t for t, _ in fixed])
physics_scene.finish("slide", log, failures[:20])
