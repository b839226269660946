"""The flag scene from outside:

  flag_check.py <orvex-build-data> <scenes folder> <scratch folder>

writes the description (a 20 x 20 grid 0.1 apart lying flat, a cloth whose
first row has maxDistance 0 and every other particle none), builds and
plays it in batch mode for four seconds and checks the logged boxes of the
particles: the bottom edge descends monotonically, ends below the pinned
edge by at least 90 % and at most the stretch limit (2 %) of the grid's
hanging length 1.9, settles (the last two samples within 1 % of that
length), the pinned row stays at y = 0 and every value is finite; and the
script surface's defaults (solver frequency 120, continuous collision
1.0, 400 coefficients), its collider lists read back and its refusals.
The colliders lie away from the cloth.
"""

import json
import os
import re
import shutil
import sys

import numpy as np

import physics_scene

tool, scenes, scratch = (os.path.abspath(a) for a in sys.argv[1:4])
source = scratch + "-source"
shutil.rmtree(source, ignore_errors=True)
os.makedirs(source)
shutil.copy(os.path.join(scenes, "FlagScript.cs"), source)
# the largest float (written a hair below it, which the builder rounds up)
n, spacing, big = 20, 0.1, 3.4028234e38
coefficients = [{"maxDistance": 0.0 if i < n else big, "collisionSphereDistance": big} for i in range(n * n)]
description = {
    "name": "Flag", "company": "Orvex Tests", "product": "Flag", "scripts": ["FlagScript.cs"],
    "meshes": [{"name": "Grid", "primitive": "grid"}],
    "scenes": [{"name": "Flag", "objects": [{"name": "Flag", "components": [
        {"class": "Transform", "fields": {"m_LocalPosition": [0, 0, 0]}},
        {"class": "SkinnedMeshRenderer", "fields": {"m_Mesh": "Grid"}},
        {"class": "Cloth", "fields": {"m_Damping": 0.05, "m_Coefficients": coefficients}},
        {"class": "MonoBehaviour", "script": "Flag.FlagScript"}]}]}]}
with open(os.path.join(source, "flag.json"), "w") as out:
    json.dump(description, out)
log = physics_scene.build_and_play(tool, source, scratch, "flag.json", "Flag")

failures = []
expected = ["solverFrequency 120", "useContinuousCollision 1", "coefficients 400",
            "pairs 2 BallA BallB True BallB", "capsules 2 Pole True",
            "refused capsuleColliders array is null", "refused sphereColliders array is null"]
for line in expected:
    if not re.search("^" + re.escape(line) + "$", log, re.M):
        failures.append("no line \"%s\"" % line)
if "Number of coefficients must match number of vertices!" not in log:
    failures.append("the wrong coefficient count was not refused")
boxes = np.array([[float(v) for v in m.split()] for m in re.findall(r"^box (.+)$", log, re.M)])
length = (n - 1) * spacing
if len(boxes) < 7:
    failures.append("only %d boxes logged" % len(boxes))
else:
    bottom = boxes[:, 2]
    if not np.isfinite(boxes).all():
        failures.append("a box is not finite")
    if np.any(np.diff(bottom) > 1e-3 * length):
        failures.append("the bottom edge rises: %s" % bottom)
    if not (-length * 1.02 <= bottom[-1] <= -0.9 * length):
        failures.append("the bottom edge ends at %g for a hanging length of %g" % (bottom[-1], length))
    if abs(bottom[-1] - bottom[-2]) > 0.01 * length:
        failures.append("the cloth has not settled: %g then %g" % (bottom[-2], bottom[-1]))
    if np.abs(boxes[:, 5]).max() > 1e-4:
        failures.append("the pinned row left y = 0: %s" % boxes[:, 5])
physics_scene.finish("flag", log, failures)
