"""The controller playable scene from outside:

  controller_playable_check.py <orvex-build-data> <scene folder> <scratch folder>

builds controllerplayable.json and plays it in batch mode. "Root" has an
Animator without controller and a script given the controller "Stepper"
(one layer "Base Layer", state "Idle" playing the looping one-second clip
"Hold", state "Move", the trigger "Go" taking Idle to Move at once, and its
names in the controller's string table). The script plays its own graph with
a controller playable of "Stepper" into the Animator and logs what the
playable answers.

Checked from the description's own values: the one parameter is "Go" with
its hash (zlib's CRC-32 as a signed int) and the trigger's default false; the
layer count and name; the current state is Idle by its short and full path
hashes, with the clip's length (stop time less start time) and its loop flag;
one clip record of "Hold" at full weight in the array, the count and the list (which
held two records and is cut to one); after "Go" the state is Move.
"""

import json
import os
import re
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "physics-scenes"))
import physics_scene  # noqa: E402


def signed_crc(text):
    return struct.unpack("i", struct.pack("I", zlib.crc32(text.encode("utf-8"))))[0]


def f32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


tool, scenes, scratch = (os.path.abspath(a) for a in sys.argv[1:4])
with open(os.path.join(scenes, "controllerplayable.json")) as f:
    description = json.load(f)
hold = next(o for o in description["objects"] if o["name"] == "Hold")["fields"]
stepper = next(o for o in description["objects"] if o["name"] == "Stepper")["fields"]
parameters = stepper["m_Controller"]["m_Values"]["data"]["m_ValueArray"]
names = {entry["first"]: entry["second"] for entry in stepper["m_TOS"]}
layers = stepper["m_Controller"]["m_LayerArray"]

log = physics_scene.build_and_play(tool, scenes, scratch, "controllerplayable.json", "ControllerPlayable")
failures = []


def lines(pattern):
    return re.findall(pattern, log, re.M)


if lines(r"^same controller (\S+)$") != ["True"]:
    failures.append("the playable's controller is not the one given")
want = [(names[p["m_ID"]], signed_crc(names[p["m_ID"]]), "False") for p in parameters]
got = [(n, int(h), b) for n, h, b in lines(r"^parameter (\S*) (-?\d+) (\S+)$")]
if got != want:
    failures.append("parameters %s, expected %s" % (got, want))
layer_name = names[layers[0]["data"]["m_Binding"]]
if lines(r"^layer (\d+) \[(.*)\]$") != [(str(len(layers)), layer_name)]:
    failures.append("layer %s, expected %d [%s]" % (lines(r"^layer .*$"), len(layers), layer_name))
length = f32(hold["m_MuscleClip"]["m_StopTime"] - hold["m_MuscleClip"]["m_StartTime"])
loop = "True" if hold["m_MuscleClip"]["m_LoopTime"] else "False"
state = lines(r"^state (-?\d+) (-?\d+) (\S+) (\S+)$")
want_state = (signed_crc("Idle"), signed_crc(layer_name + ".Idle"), length, loop)
if len(state) != 1 or (int(state[0][0]), int(state[0][1]), float(state[0][2]), state[0][3]) != want_state:
    failures.append("state %s, expected %s" % (state, want_state))
if lines(r"^clips (.*)$") != ["1 1 1 1 1 True True"]:
    failures.append("clips %s, expected one record of Hold at weight 1 in each form" % lines(r"^clips (.*)$"))
after = lines(r"^after (-?\d+) (-?\d+)$")
if [tuple(map(int, a)) for a in after] != [(signed_crc("Move"), signed_crc(layer_name + ".Move"))]:
    failures.append("after the trigger: %s, expected Move" % after)

physics_scene.finish("Controller playable", log, failures)
