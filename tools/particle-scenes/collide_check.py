"""The collide scene from outside:

  collide_check.py <orvex-build-data> <scenes folder> <scratch folder>

builds collide.json (a static box collider as the floor, a second box beside
it, a world-collision particle system at quality 0 with collision messages
and bounce 0.5 throwing particles at the edge between them, and a death
sub-emitter with a burst of 2), plays it in batch mode for 120 frames at 60
captured frames a second and checks, from the scene's own numbers alone:
every intersection the colliders' scripts print lies within the particles'
radius (start size x 0.5 x radius scale) + 1e-4 of the box it names, with
the normal pointing from the box's nearest point to it (a face's normal
where that point lies inside a face); each collider's printed event count is
the number of its event lines and not 0; every frame's messages come in
pairs, one per collider the system hit that frame (the events are grouped by
collider, so no collider twice); both boxes were hit; and both systems hold
particles at the end.
"""

import json
import os
import re
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "physics-scenes"))
import physics_scene  # noqa: E402

tool, scenes, scratch = (os.path.abspath(a) for a in sys.argv[1:4])
with open(os.path.join(scenes, "collide.json")) as description:
    objects = {o["name"]: o for o in json.load(description)["scenes"][0]["objects"]}


def box_of(name):
    fields = {c["class"]: c.get("fields", {}) for c in objects[name]["components"]}
    centre = np.array(fields["Transform"]["m_LocalPosition"], dtype=np.float64)
    half = np.array(fields["BoxCollider"]["m_Size"], dtype=np.float64) / 2
    return centre, half


dropper = {c["class"]: c.get("fields", {}) for c in objects["Dropper"]["components"]}["ParticleSystem"]
radius = (dropper["InitialModule"]["startSize"]["scalar"] * 0.5 *
          dropper["CollisionModule"].get("radiusScale", 1.0))

log = physics_scene.build_and_play(tool, scenes, scratch, "collide.json", "Collide")
failures = []
lines = log.splitlines()
hits = {"Floor": 0, "Box": 0}
worst = 0.0
pairs = {}
for k, line in enumerate(lines):
    m = re.match(r"^collider (\d+) (\S+) (\S+) (\d+)$", line)
    if m:
        frame, name, other, count = int(m.group(1)), m.group(2), m.group(3), int(m.group(4))
        pairs.setdefault(frame, [[], []])[0].append(name)
        if other != "Dropper":
            failures.append("%s heard of %s" % (name, other))
        events = []
        for follow in lines[k + 1:k + 1 + count]:
            h = re.match(r"^hit (\S+) (\S+) (\S+) (\S+) (\S+) (\S+) (\S+)$", follow)
            if h and h.group(1) == name:
                events.append([float(v) for v in h.groups()[1:]])
        if count == 0 or len(events) != count:
            failures.append("frame %d: %s printed %d events and %d lines" % (frame, name, count, len(events)))
        centre, half = box_of(name)
        for event in events:
            p, n = np.array(event[:3]), np.array(event[3:])
            q = np.clip(p, centre - half, centre + half)
            distance = np.linalg.norm(p - q)
            worst = max(worst, distance - radius)
            if distance > radius + 1e-4:
                failures.append("frame %d: %s hit at %s, %g from the box" % (frame, name, p, distance))
                continue
            if abs(np.linalg.norm(n) - 1) > 1e-4:
                failures.append("frame %d: %s normal %s is not a unit vector" % (frame, name, n))
                continue
            if distance > 1e-6 and np.abs(n - (p - q) / distance).max() > 1e-3:
                failures.append("frame %d: %s normal %s, the box's nearest point says %s" %
                                (frame, name, n, (p - q) / distance))
            # Inside a face (clear of its edges) the normal is the face's.
            clear = np.abs(np.abs(q - centre) - half) > 1e-3
            if clear.sum() == 2:
                axis = int(np.argmin(clear))
                face = np.zeros(3)
                face[axis] = np.sign(p[axis] - centre[axis])
                if np.abs(n - face).max() > 1e-4:
                    failures.append("frame %d: %s normal %s on the face of normal %s" % (frame, name, n, face))
            hits[name] += 1
    m = re.match(r"^system (\d+) (\S+)$", line)
    if m:
        pairs.setdefault(int(m.group(1)), [[], []])[1].append(m.group(2))
for frame, (colliders, system) in sorted(pairs.items()):
    if sorted(colliders) != sorted(system):
        failures.append("frame %d: colliders heard %s, the system %s" % (frame, colliders, system))
    if len(set(system)) != len(system):
        failures.append("frame %d: more than one pair for one collider: %s" % (frame, system))
for name, count in hits.items():
    if count == 0:
        failures.append("no particle hit %s" % name)
counts = dict(re.findall(r"^count (\S+) (\d+)$", log, re.M))
for name in ("Dropper", "Spark"):
    if int(counts.get(name, 0)) == 0:
        failures.append("%s holds no particle at the end (%s)" % (name, counts.get(name)))
print("hits %s over %d frames with messages; worst distance past the radius %g; counts %s" %
      (hits, len(pairs), worst, counts))
physics_scene.finish("collide", log, failures)
