"""The walk scene from outside:

  walk_check.py <orvex-build-data> <scenes folder> <scratch folder>

builds walk.json (a character of radius 0.3 and skin width 0.08 walking
with SimpleMove (1.5, 0, 0) over the level mesh of walk_level.obj on a
MeshCollider), plays it in batch mode and checks the log against the
level's own geometry, read from the OBJ file (x negated as the builder
does): the character's height rises by the step's height (within the skin
width) where it crosses the step, it stops at the wall less its radius and
skin width, and every hit normal is a face normal of the level.
"""

import os
import re
import sys

import numpy as np

import physics_scene

RADIUS, SKIN = 0.3, 0.08

tool, scenes, scratch = (os.path.abspath(a) for a in sys.argv[1:4])
log = physics_scene.build_and_play(tool, scenes, scratch, "walk.json", "Walk")
failures = []

# The level: vertices in engine coordinates and each face's unit normal.
vertices, faces = [], []
with open(os.path.join(scenes, "walk_level.obj")) as obj:
    for line in obj:
        parts = line.split()
        if parts and parts[0] == "v":
            x, y, z = (float(v) for v in parts[1:4])
            vertices.append((-x, y, z))
        elif parts and parts[0] == "f":
            faces.append([int(i) - 1 for i in parts[1:]])
vertices = np.array(vertices)
normals = []
for face in faces:
    a, b, c = vertices[face[0]], vertices[face[1]], vertices[face[2]]
    n = np.cross(b - a, c - a)
    normals.append(n / np.linalg.norm(n))
normals = np.array(normals)
floor_y = vertices[faces[0]][:, 1].max()
riser = vertices[faces[1]]
step_x, step_top = riser[:, 0].mean(), riser[:, 1].max()
wall_x = vertices[faces[3]][:, 0].mean()

steps = np.array([[float(v) for v in m] for m in re.findall(r"^step (\S+) (\S+) (\S+)$", log, re.M)])
hits = np.array([[float(v) for v in m] for m in re.findall(r"^hit (\S+) (\S+) (\S+)$", log, re.M)])
if len(steps) < 100:
    failures.append("only %d steps logged" % len(steps))
else:
    grounded, x, y = steps[:, 0] == 1, steps[:, 1], steps[:, 2]
    before = y[grounded & (x < step_x - RADIUS - SKIN - 0.05)]
    after = y[grounded & (x > step_x + RADIUS + 0.05)]
    if len(before) == 0 or len(after) == 0:
        failures.append("the character never stood on both sides of the step")
    else:
        rise = after.mean() - before.mean()
        if abs(rise - (step_top - floor_y)) > SKIN:
            failures.append("the height rose by %g at the step, not %g" % (rise, step_top - floor_y))
    stop = wall_x - RADIUS - SKIN
    if abs(x[-1] - stop) > 0.005:
        failures.append("the character ends at x = %g, the wall stops it at %g" % (x[-1], stop))
    if np.ptp(x[-10:]) > 1e-4:
        failures.append("the character still moves at the end")
if len(hits) == 0:
    failures.append("no OnControllerColliderHit was logged")
for n in hits:
    if np.abs(np.abs(normals @ n) - 1).min() > 1e-3:
        failures.append("hit normal %s is no face normal of the level" % n)
        break
physics_scene.finish("walk", log, failures)
