"""The trail scene from outside:

  trail_check.py <orvex-build-data> <scenes folder> <scratch folder>

builds trail.json (one world-space particle with a trail: minimum vertex
distance 0, point lifetime 10, width 0.5, texture mode 0; a second system
under a size-over-lifetime curve; a camera looking down -z), plays it in
batch mode at 60 captured frames a second and checks what its script prints:
the particle moved 0.1 along +x in each of ten frames (float32 sums, as the
engine adds), and GetCurrentSize at three ages equals the start size times
the curve's scalar times the curve's cubic Hermite value at the age, from the
scene's keys (the ribbon of the same scene is checked on the Vulkan device
by tests/Runtime/Particles/Rendering/particle_trail_pixel_check.py).
"""

import json
import os
import re
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "physics-scenes"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "Runtime", "Particles"))
import physics_scene  # noqa: E402
from particle_curves_check import hermite  # noqa: E402

tool, scenes, scratch = (os.path.abspath(a) for a in sys.argv[1:4])
with open(os.path.join(scenes, "trail.json")) as description:
    objects = {o["name"]: o for o in json.load(description)["scenes"][0]["objects"]}
curve = {c["class"]: c.get("fields", {}) for c in objects["Sized"]["components"]}["ParticleSystem"]["SizeModule"]["curve"]
keys = [(k["time"], k["value"], k["inSlope"], k["outSlope"]) for k in curve["maxCurve"]["m_Curve"]]

log = physics_scene.build_and_play(tool, scenes, scratch, "trail.json", "Trail")
failures = []
moves = [(int(k), float(x)) for k, x in re.findall(r"^move (\d+) (\S+)$", log, re.M)]
x = np.float32(0.0)
want = []
for k in range(1, 11):
    x = np.float32(x + np.float32(0.1))
    want.append((k, float(x)))
if len(moves) != 10 or any(k != wk or abs(v - wv) > 1e-6 for (k, v), (wk, wv) in zip(moves, want)):
    failures.append("moves %s, the scene gives %s" % (moves, want))
sizes = [tuple(float(v) for v in row) for row in re.findall(r"^size (\S+) (\S+) (\S+) (\S+)$", log, re.M)]
if len(sizes) != 3:
    failures.append("%d size lines, 3 expected" % len(sizes))
for start, remaining, start_size, current in sizes:
    t = (start - remaining) / start
    expected = start_size * max(0.0, curve["scalar"] * hermite(keys, [t])[0])
    if abs(current - expected) > 1e-5 * max(1.0, expected):
        failures.append("size at age %g: %.9g, the keys give %.9g" % (t, current, expected))
print("moves %s; sizes %s" % ([v for _, v in moves], sizes))
physics_scene.finish("trail", log, failures)
