"""The scripts scene from outside:

  scripts_check.py <orvex-build-data> <scenes folder> <scratch folder>

builds scripts.json and plays it in batch mode. "Root" has an Animator with
the states scene's controller "Stepper" (state "Idle" playing the clip "Hold",
state "Move" the clip "Move") and a script that logs the hash of "Idle",
plays "Move" by name, logs the current state and clips after each frame, builds a
graph of a two-input mixer fed by clip playables of the controller's clips
into an animation output, and plays the legacy child's clip "Slide" (keys at
0, 0.5 and 1 s) with the Animation component's calls.

Checked from the description's own values: the hash is zlib's CRC-32 of
"Idle" as a signed 32-bit integer; the current state is "Move" (the CRC of
its name) from the first frame, and so is its only clip, "Move" at
weight 1; the mixer made with two inputs has two inputs of
weight 0, then the weights set (0.25, 0.75); the graph holds the three
playables and one animation output fed by the controller's clips in order;
the legacy state is the clip's (length its last key's time), enabled at
weight 1 and enumerated once, and normalized time 0.5 is half that length;
the log names no missing method and reports the module's 345 registered
calls (the 17 tables' 333 and the avatar mask's 12).
"""

import json
import os
import re
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "physics-scenes"))
import physics_scene  # noqa: E402


def signed_crc(text):
    return struct.unpack("i", struct.pack("I", zlib.crc32(text.encode("utf-8"))))[0]


def close(text, expected):
    return abs(float(text) - expected) <= 1e-6


tool, scenes, scratch = (os.path.abspath(a) for a in sys.argv[1:4])
with open(os.path.join(scenes, "scripts.json")) as f:
    description = json.load(f)
objects = {o["name"]: o for o in description["objects"]}
controller_clips = objects["Stepper"]["fields"]["m_AnimationClips"]
slide_length = max(key["time"] for key in objects["Slide"]["fields"]["m_PositionCurves"][0]["curve"]["m_Curve"])

log = physics_scene.build_and_play(tool, scenes, scratch, "scripts.json", "Scripts")
failures = []


def lines(pattern):
    return re.findall(pattern, log, re.M)


if lines(r"^hash (-?\d+)$") != [str(signed_crc("Idle"))]:
    failures.append("hash lines %s, expected %d" % (lines(r"^hash .*$"), signed_crc("Idle")))

# The state played by name is current after the first frame, and so is its
# clip.
clips = {int(f): (int(h), rest) for f, h, rest in lines(r"^clips (\d) (-?\d+) (.*)$")}
if sorted(clips) != [1, 2, 3] or any(clips[f][0] != signed_crc("Move") for f in clips):
    failures.append("states %s, expected Move (%d) in frames 1-3" % (lines(r"^clips.*$"), signed_crc("Move")))
for f in (1, 2, 3):
    match = re.match(r"^1 (\S+)=(\S+)$", clips.get(f, (0, ""))[1])
    if match is None or match.group(1) != "Move" or not close(match.group(2), 1.0):
        failures.append("frame %d clips %r, expected one Move at weight 1" % (f, clips.get(f)))

mixer = lines(r"^mixer (\d+) (\S+) (\S+)$")
if len(mixer) != 1 or mixer[0][0] != "2" or not close(mixer[0][1], 0) or not close(mixer[0][2], 0):
    failures.append("mixer %s, expected 2 inputs of weight 0" % lines(r"^mixer.*$"))
weights = lines(r"^weights (\S+) (\S+)$")
if len(weights) != 1 or not close(weights[0][0], 0.25) or not close(weights[0][1], 0.75):
    failures.append("weights %s, expected 0.25 0.75" % lines(r"^weights.*$"))
expected_graph = "3 1 %s %s True" % tuple(controller_clips)
if lines(r"^graph (.*)$") != [expected_graph]:
    failures.append("graph %s, expected %r" % (lines(r"^graph.*$"), expected_graph))

legacy = lines(r"^legacy (\S+) (\S+) (\d+) (\d+) (\S+) (\S+) (\S+) (\S+)$")
if len(legacy) != 1:
    failures.append("legacy lines %s" % lines(r"^legacy.*$"))
else:
    played, playing, clip_count, enumerated, length, enabled, weight, time = legacy[0]
    if (played, playing, clip_count, enumerated, enabled) != ("True", "True", "1", "1", "True"):
        failures.append("legacy state %s" % (legacy[0],))
    if not close(length, slide_length) or not close(weight, 1.0) or not close(time, 0.5 * slide_length):
        failures.append("legacy length %s weight %s time %s, expected %g 1 %g" %
                        (length, weight, time, slide_length, 0.5 * slide_length))

if "MissingMethodException" in log:
    failures.append("a script call had no internal call")
if lines(r"^Animation module: (\d+) internal calls registered$") != ["345"]:
    failures.append("registration lines %s, expected 345 calls" % lines(r"^Animation module.*$"))

physics_scene.finish("Scripts", log, failures)
