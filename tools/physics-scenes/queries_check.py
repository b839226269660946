"""The queries scene from outside:

  queries_check.py <orvex-build-data> <scenes folder> <scratch folder>

builds queries.json and checks what its script logs against the
description's own geometry: the ray from the camera along +z first meets
the near face of the box 5 m ahead (a unit box, so 4.5 m), two colliders lie
on it, a sphere of radius 1 around the first box overlaps only that box;
and the body pushed up by a constant force of twice its weight rises by
semi-implicit Euler with the net acceleration +9.81 at the fixed delta, to
1e-4.
"""

import json
import os
import re
import sys

import numpy as np

import physics_scene

tool, scenes, scratch = (os.path.abspath(a) for a in sys.argv[1:4])
with open(os.path.join(scenes, "queries.json")) as f:
    objects = {o["name"]: o for o in json.load(f)["scenes"][0]["objects"]}


def position(name):
    return np.array(objects[name]["components"][0]["fields"]["m_LocalPosition"], dtype=np.float64)


def field(name, component, key):
    return next(c for c in objects[name]["components"] if c["class"] == component)["fields"][key]


log = physics_scene.build_and_play(tool, scenes, scratch, "queries.json", "Queries")
failures = []
eye, box = position("Main Camera"), position("Box")
face = (box[2] - field("Box", "BoxCollider", "m_Size")[2] / 2) - eye[2]
hit = re.search(r"^hit (\S+) (\S+)$", log, re.M)
if not hit or hit.group(1) != "Box" or abs(float(hit.group(2)) - face) > 1e-4:
    failures.append("hit %r, expected Box at %g" % (hit and hit.group(0), face))
if not re.search(r"^all 2$", log, re.M):
    failures.append("not two colliders along the ray")
if not re.search(r"^overlap Box$", log, re.M):
    failures.append("the sphere around the box overlaps more or less than the box")
heights = np.array([float(v) for v in re.findall(r"^lifted (\S+)$", log, re.M)])
start_y = position("Lifted")[1]
accel = field("Lifted", "ConstantForce", "m_Force")[1] / field("Lifted", "Rigidbody", "m_Mass") - 9.81
if len(heights) < 50:
    failures.append("only %d heights logged" % len(heights))
else:
    rest = int(np.argmax(heights == start_y))
    euler = physics_scene.euler_from_rest(start_y, accel, 0.02, len(heights) - rest)
    worst = np.abs(heights[rest:] - euler).max()
    if heights[rest] != start_y or len(euler) < 49 or worst > 1e-4:
        failures.append("the lifted body is off semi-implicit Euler by %g" % worst)
physics_scene.finish("queries", log, failures)
