"""The README's second example game (tools/scene-builder/example-bounce/) from
outside:

  example_check.py <orvex-build-data> <example folder> <scratch folder>

builds Bounce.json and plays it in batch mode, where its script quits after
three seconds. Checked from the description's own values: the ball, dropped
from y = 4 with radius 0.5 onto the ground (top y = 0) at fixed delta 0.02,
lands on "Ground" when semi-implicit Euler under -9.81 brings its bottom to
the ground (within two steps); the ball's own sound is the one playing then,
and the sparks are the script's spark count; half a second later the lamp's
Animator is in "Glow" (set off by the trigger "Hit") and the lamp stands at
the height and its bulb shines at the intensity of the last keys of the
"Shine" clip. The player exits with 0 and logs no error.
"""

import json
import os
import re
import shutil
import subprocess
import sys

tool, example, scratch = (os.path.abspath(a) for a in sys.argv[1:4])
with open(os.path.join(example, "Bounce.json")) as f:
    description = json.load(f)
objects = {o["name"]: o for o in description["scenes"][0]["objects"]}
failures = []


def fields(name, kind):
    return next(c for c in objects[name]["components"] if c["class"] == kind).get("fields", {})


shutil.rmtree(scratch, ignore_errors=True)
built = subprocess.run([tool, os.path.join(example, "Bounce.json"), scratch], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, text=True)
if built.returncode != 0:
    sys.exit("Bounce.json did not build:\n" + built.stdout)
played = subprocess.run([os.path.join(scratch, "Bounce"), "-batchmode", "-nographics", "-logfile", "-"],
                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, cwd=scratch, timeout=120)
log = played.stdout
if played.returncode != 0:
    failures.append("the game exited with %d" % played.returncode)
if "Exception" in log or "[Error]" in log:
    failures.append("an error was logged")

# The first step whose height puts the ball's bottom on the ground.
start = fields("Ball", "Transform")["m_LocalPosition"][1]
radius = fields("Ball", "SphereCollider")["m_Radius"]
dt, g = 0.02, -9.81
y, v, steps = start, 0.0, 0
while y - radius > 0.0:
    v += g * dt
    y += v * dt
    steps += 1
landed = re.search(r"^Bouncer: landed on (\S+) after (\S+) s$", log, re.M)
if not landed or landed.group(1) != "Ground" or abs(float(landed.group(2)) - steps * dt) > 2 * dt + 0.005:
    failures.append("the landing line is %r, not on Ground after %.2f s" % (landed.group(0) if landed else None,
                                                                           steps * dt))
sound = fields("Ball", "AudioSource")["m_audioClip"]
sparks = fields("Ball", "MonoBehaviour")["sparkCount"]
if "Bouncer: sound %s playing True, %d sparks" % (sound, sparks) not in log:
    failures.append("the ball did not play %s with %d sparks" % (sound, sparks))
shine = next(a for a in description["animations"] if a["name"] == "Shine")
height = next(c for c in shine["curves"] if c.get("property") == "position")["keys"][-1]["value"][1]
intensity = next(c for c in shine["curves"] if c.get("field") == "m_Intensity")["keys"][-1]["value"]
expected = "Bouncer: the lamp is glowing, at height %.2f, intensity %.2f" % (height, intensity)
if expected not in log:
    failures.append("no line %r" % expected)
if failures:
    print(log)
    sys.exit("\n".join(failures))
print("the bounce example landed, sounded, sparked and lit its lamp")
