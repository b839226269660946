"""The states scene from outside:

  states_check.py <orvex-build-data> <scenes folder> <scratch folder>

builds states.json and plays it in batch mode for two seconds. "Root" has an
Animator with the controller "Stepper" over its child "Bone": state "Idle"
plays the clip "Hold" (the bone's x at 0 at both keys), state "Move" the clip
"Move" (x from 0 at 0 s to 2 at 1 s, not looping), and the trigger "Go" takes
Idle to Move at once (no exit time, no duration). The script logs the state's
hashes, normalized time and the bone's x after every frame's animation, the
current state's clips, the hashes before and after it sets "Go", and the
statistics text.

Checked from the description's own values: the hashes are zlib's CRC-32 of
the state names ("Idle", "Base Layer.Idle", ...) as signed 32-bit integers;
before the trigger the state is Idle and after it Move; Idle plays "Hold"
at weight 1 and Move, from its second frame on, "Move"; in Idle the bone
stays at the first key's x, in Move it is the clip's keys interpolated at the
logged normalized time (held at the last key past 1); the statistics count
the two clips with one position curve each (three values), dense.
"""

import json
import os
import re
import struct
import sys
import zlib

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "physics-scenes"))
import physics_scene  # noqa: E402


def signed_crc(text):
    return struct.unpack("i", struct.pack("I", zlib.crc32(text.encode("utf-8"))))[0]


tool, scenes, scratch = (os.path.abspath(a) for a in sys.argv[1:4])
with open(os.path.join(scenes, "states.json")) as f:
    description = json.load(f)


def keys(name):
    muscle = next(o for o in description["objects"] if o["name"] == name)["fields"]["m_MuscleClip"]
    dense = muscle["m_Clip"]["data"]["m_DenseClip"]
    samples = np.array(dense["m_SampleArray"], dtype=np.float64).reshape(dense["m_FrameCount"], dense["m_CurveCount"])
    times = np.arange(dense["m_FrameCount"]) / dense["m_SampleRate"]
    return times, samples[:, 0]


hold_times, hold_x = keys("Hold")
move_times, move_x = keys("Move")
idle = (signed_crc("Idle"), signed_crc("Base Layer.Idle"))
move = (signed_crc("Move"), signed_crc("Base Layer.Move"))

log = physics_scene.build_and_play(tool, scenes, scratch, "states.json", "States")
failures = []

before = re.findall(r"^before (-?\d+) (-?\d+)$", log, re.M)
after = re.findall(r"^after (-?\d+) (-?\d+)$", log, re.M)
if [tuple(map(int, b)) for b in before] != [idle]:
    failures.append("before the trigger: %s, expected %s" % (before, idle))
if [tuple(map(int, a)) for a in after] != [move]:
    failures.append("after the trigger: %s, expected %s" % (after, move))

frames = re.findall(r"^frame (\d+) (-?\d+) (-?\d+) (\S+) (\S+)$", log, re.M)
if len(frames) < 30:
    failures.append("only %d frames logged" % len(frames))
moving = 0
for number, short, full, time, x in frames:
    state = (int(short), int(full))
    time, x = float(time), float(x)
    if state == idle:
        expected = np.interp(time % 1.0, hold_times, hold_x)
    elif state == move:
        moving += 1
        expected = np.interp(min(time, 1.0), move_times, move_x)
    else:
        failures.append("frame %s: unknown state %s" % (number, state))
        continue
    if abs(x - expected) > 1e-4:
        failures.append("frame %s: x %g, expected %g (state %s, time %g)" % (number, x, expected, state, time))
if moving < 10:
    failures.append("only %d frames in Move" % moving)

clips = dict(re.findall(r"^clips (\d+)(.*)$", log, re.M))
for number, short, full, time, x in frames:
    state = (int(short), int(full))
    expected = " Hold=1" if state == idle else " Move=1"
    if clips.get(number) != expected:
        failures.append("frame %s: clips %r, expected %r" % (number, clips.get(number), expected))

stats = re.findall(r"^stats (.*)$", log, re.M)
expected_stats = ("Clip Count: 2|Curves Pos: 2 Quat: 0 Euler: 0 Scale: 0 Muscles: 0 Generic: 0 PPtr: 0|"
                  "Curves Count: 6 Constant: 0 (0.0%) Dense: 6 (100.0%) Stream: 0 (0.0%)|")
if stats != [expected_stats]:
    failures.append("statistics %s, expected %r" % (stats, expected_stats))

physics_scene.finish("States", log, failures)
