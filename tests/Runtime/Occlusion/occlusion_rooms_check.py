"""Which rooms and objects a camera sees, from outside, with numpy alone.

  occlusion_rooms_check.py <occlusion-probe> <scratch folder>

The probe writes two rooms split by a wall with a gated door, or a grid of
rooms, and prints the writer's manifest; this script reads only the
manifest and casts its own rays: 256 x 256 a camera, from the near plane to
the far plane, stopped by the walls (but for open doors) and by the data's
bounds, which open to the sky on the manifest's outside faces. For seeded
cameras in the near room, turned about y, with the door open or closed, and
for 200 seeded cameras
in a 4 x 4 grid of rooms walled but for their doors (open ones and ones
gated by portal-state bit 0), turned any way about y, both the traversal
and the ray-cast pass must:

- report every object a ray reaches before it is stopped (conservative);
- report no object beyond the closed door, nor in a room that no open
  door leads to from the camera's;
- keep in every depth pixel at least the farthest depth its own 4 x 4
  sub-rays reach (1.0 for the sky), within the PGM's rounding;
- with the wall's door open, keep in every pixel whose sub-rays all pass
  the door a depth beyond the wall's along those rays.

A camera outside the data answers 5 (left to the frustum).
"""
import json
import math
import os
import random
import subprocess
import sys

import numpy

NEAR, FAR = 0.5, 100.0
RAYS = 256
# Rays this close to the door's edge count as stopped by the wall: the
# door's rectangle is the cell face as quantised, a little inside the
# manifest's.
EDGE = 0.01
RESULT_OK, RESULT_OUTSIDE = 0, 5


def world_to_clip(eye, yaw):
    c, s = math.cos(yaw), math.sin(yaw)
    # World to view: turned by -yaw about y, the view looking along +z.
    rotation = numpy.array([[c, 0.0, -s], [0.0, 1.0, 0.0], [s, 0.0, c]])
    view = numpy.eye(4)
    view[:3, :3] = rotation
    view[:3, 3] = -rotation @ numpy.asarray(eye)
    projection = numpy.array([[1.0, 0, 0, 0], [0, 1.0, 0, 0], [0, 0, FAR / (FAR - NEAR), -NEAR * FAR / (FAR - NEAR)],
                              [0, 0, 1.0, 0]])
    return projection @ view


def cameras(seed):
    rng = random.Random(seed)
    out = []
    for i in range(40):
        eye = [rng.uniform(-9.5, 9.5), rng.uniform(-9.5, 9.5), rng.uniform(-9.5, -3.0)]
        out.append((eye, world_to_clip(eye, rng.uniform(-0.4, 0.4)), i % 2 == 0))
    # Straight at the door from its own cell, open and closed.
    for door_open in (True, False):
        eye = [-7.5, -7.5, -9.5]
        out.append((eye, world_to_clip(eye, 0.0), door_open))
    return out


def run_probe(probe, data, listed, folder):
    path = os.path.join(folder, "cameras.txt")
    with open(path, "w") as f:
        for eye, matrix, door_open in listed:
            numbers = list(eye) + [float(v) for v in matrix.reshape(-1)] + [1.0 if door_open else 0.0]
            f.write(" ".join("%.9g" % v for v in numbers) + "\n")
    lines = subprocess.run([probe, "query", data, path], stdout=subprocess.PIPE, text=True,
                           check=True).stdout.splitlines()
    answers = {}
    at = 0
    while at < len(lines):
        head = lines[at].split()
        camera, flags, result = int(head[1]), int(head[3]), int(head[5])
        objects = {int(v) for v in lines[at + 1].split()[1:]}
        clusters = {int(v) for v in lines[at + 2].split()[1:]}
        assert lines[at + 3:at + 6] == ["P2", "64 64", "65535"], lines[at + 3:at + 6]
        depth = numpy.array([[int(v) for v in row.split()] for row in lines[at + 6:at + 70]], dtype=float) / 65535.0
        answers[(camera, flags)] = (result, objects, clusters, depth)
        at += 70
    return answers


def cells_of(manifest):
    return {cell["global"]: cell for tile in manifest["tiles"] for cell in tile["cells"]}


def open_door(door, door_open):
    return door["gate"] < 0 or door_open


def walls(manifest, door_open):
    """(axis, plane, face minimum, face maximum, the open hole's (minimum,
    maximum) or None) for every wall of the manifest."""
    lo, hi = manifest["bounds"][:3], manifest["bounds"][3:]
    if "wall" in manifest:
        wall = manifest["wall"]
        door = wall["door"]
        hole = (door[:3], door[3:]) if wall["gate"] < 0 or door_open else None
        return [(wall["axis"], wall["position"][0], lo, hi, hole)]
    cells = cells_of(manifest)
    doors = {tuple(sorted(d["cells"])): d for d in manifest["doors"]}
    out = []
    for i, a in cells.items():
        for j, b in cells.items():
            for axis in range(3):
                if abs(a["box"][3 + axis] - b["box"][axis]) > 1e-4:
                    continue
                face_lo = [max(a["box"][k], b["box"][k]) for k in range(3)]
                face_hi = [min(a["box"][3 + k], b["box"][3 + k]) for k in range(3)]
                if any(face_lo[k] >= face_hi[k] for k in range(3) if k != axis):
                    continue
                door = doors.get(tuple(sorted((i, j))))
                hole = None
                if door is not None and open_door(door, door_open):
                    quarter = [0.25 * (face_hi[k] - face_lo[k]) for k in range(3)]
                    hole = ([face_lo[k] + quarter[k] for k in range(3)], [face_hi[k] - quarter[k] for k in range(3)])
                out.append((axis, a["box"][3 + axis], face_lo, face_hi, hole))
    return out


def unreachable_objects(manifest, eye, door_open):
    """The objects of the rooms no open door leads to from the camera's."""
    cells = cells_of(manifest)
    start = [g for g, c in cells.items() if all(c["box"][k] <= eye[k] < c["box"][3 + k] for k in range(3))]
    reached, queue = set(start), list(start)
    while queue:
        at = queue.pop()
        for d in manifest["doors"]:
            if at in d["cells"] and open_door(d, door_open):
                other = d["cells"][0] if d["cells"][1] == at else d["cells"][1]
                if other not in reached:
                    reached.add(other)
                    queue.append(other)
    return {o for g, c in cells.items() if g not in reached for o in range(*c["objects"])}


def cast(manifest, matrix, door_open):
    """Per ray (row v, column u): its depth where stopped, whether it passed
    the door, the wall plane's depth along it, and the objects it reaches."""
    inverse = numpy.linalg.inv(matrix)
    centres = (numpy.arange(RAYS) + 0.5) / RAYS * 2.0 - 1.0
    u, v = numpy.meshgrid(centres, centres)  # [row v][column u]

    def unproject(z):
        clip = numpy.stack([u, v, numpy.full_like(u, z), numpy.ones_like(u)], axis=-1) @ inverse.T
        return clip[..., :3] / clip[..., 3:4]

    start, end = unproject(0.0), unproject(1.0)
    direction = end - start
    lo, hi = numpy.array(manifest["bounds"][:3]), numpy.array(manifest["bounds"][3:])

    def depth_at(s):
        point = numpy.concatenate([start + direction * s[..., None], numpy.ones(s.shape + (1,))], axis=-1)
        clip = point @ matrix.T
        return clip[..., 2] / clip[..., 3]

    with numpy.errstate(divide="ignore", invalid="ignore"):
        # Where each ray leaves the bounds, and through which face.
        exits = numpy.stack([numpy.where(direction[..., k] > 0, (hi[k] - start[..., k]) / direction[..., k],
                                         numpy.where(direction[..., k] < 0, (lo[k] - start[..., k]) / direction[..., k],
                                                     numpy.inf)) for k in range(3)], axis=-1)
        exit_axis = numpy.argmin(exits, axis=-1)
        stop = numpy.minimum(numpy.min(exits, axis=-1), 1.0)
        face = 2 * exit_axis + numpy.take_along_axis(direction, exit_axis[..., None], axis=-1)[..., 0].__gt__(0)
        sky = ((manifest["outsideFaces"] >> face) & 1).astype(bool) & (stop < 1.0)

        # The first wall each ray meets where no open door lets it pass.
        passes = numpy.zeros(u.shape, dtype=bool)
        wall_depth = numpy.zeros(u.shape)
        for axis, plane, face_lo, face_hi, hole in walls(manifest, door_open):
            at_wall = (plane - start[..., axis]) / direction[..., axis]
            hits = (at_wall >= 0.0) & (at_wall < stop)
            point = start + direction * numpy.where(hits, at_wall, 0.0)[..., None]
            inside = numpy.ones(u.shape, dtype=bool)
            through = numpy.full(u.shape, hole is not None)
            for k in range(3):
                if k != axis:
                    inside &= (point[..., k] >= face_lo[k]) & (point[..., k] <= face_hi[k])
                    if hole is not None:
                        through &= (point[..., k] > hole[0][k] + EDGE) & (point[..., k] < hole[1][k] - EDGE)
            hits &= inside
            if "wall" in manifest:
                wall_depth = numpy.where(hits, depth_at(numpy.where(hits, at_wall, 0.0)), wall_depth)
                passes |= hits & through
            blocked = hits & ~through
            stop = numpy.where(blocked, at_wall, stop)
            sky &= ~blocked
        depth = numpy.where(sky, 1.0, depth_at(stop))

        reached = set()
        for index, b in enumerate(manifest["objectBoxes"]):
            enter = numpy.zeros(u.shape)
            leave = numpy.full(u.shape, numpy.inf)
            for k in range(3):
                t0 = (b[k] - start[..., k]) / direction[..., k]
                t1 = (b[k + 3] - start[..., k]) / direction[..., k]
                enter = numpy.maximum(enter, numpy.minimum(t0, t1))
                leave = numpy.minimum(leave, numpy.maximum(t0, t1))
            if numpy.any((enter <= leave) & (enter < stop)):
                reached.add(index)
    return depth, passes, wall_depth, reached


def room_cameras(seed, manifest, count):
    rng = random.Random(seed)
    rooms = list(cells_of(manifest).values())
    out = []
    for i in range(count):
        box = rng.choice(rooms)["box"]
        # Farther from the walls than the near plane's corners reach (half
        # of sqrt 3): a near plane through a wall shows the room beyond,
        # which these rays from the near plane would see but not stop at.
        eye = [rng.uniform(box[k] + 1.0, box[3 + k] - 1.0) for k in range(3)]
        out.append((eye, world_to_clip(eye, rng.uniform(-math.pi, math.pi)), i % 2 == 0))
    return out


def check(probe, folder, command, seed, failures):
    """The scene of the probe's `command` from its seeded cameras; answers
    (objects seen beyond the camera's room or wall, door pixels)."""
    data = os.path.join(folder, command + ".bin")
    manifest = json.loads(subprocess.run([probe, command, data], stdout=subprocess.PIPE, text=True,
                                         check=True).stdout)
    if "wall" in manifest:
        plane = manifest["wall"]["position"][0]
        beyond = {i for i, b in enumerate(manifest["objectBoxes"]) if b[2] > plane}
        listed = cameras(seed)
        hidden_of = lambda eye, door_open: set() if door_open else beyond
    else:
        listed = room_cameras(seed, manifest, 200)
        hidden_of = lambda eye, door_open: unreachable_objects(manifest, eye, door_open)
    outside = [-2.0, 1.0, -15.0]
    listed.append((outside, world_to_clip(outside, 0.0), True))
    answers = run_probe(probe, data, listed, folder)

    seen_beyond = door_pixels = 0
    for index, (eye, matrix, door_open) in enumerate(listed):
        # The rays depend on the camera alone: cast once for both flag sets.
        rays = None
        for flags in (0x2, 0x6):
            result, objects, _, depth = answers[(index, flags)]
            name = "%s camera %d (%.2f %.2f %.2f) door %s flags %#x" % (command, index, *eye,
                                                                      "open" if door_open else "closed", flags)
            if eye is outside:
                if result != RESULT_OUTSIDE:
                    failures.append("%s: outside the data answers %d" % (name, result))
                continue
            if result != RESULT_OK:
                failures.append("%s: answers %d" % (name, result))
                continue
            if rays is None:
                rays = cast(manifest, matrix, door_open)
            ray_depth, passes, wall_depth, reached = rays
            if reached - objects:
                failures.append("%s: objects %s reached by rays are not reported" % (name, sorted(reached - objects)))
            if "wall" in manifest:
                seen_beyond += len(reached & beyond)
            else:
                own = hidden_of(eye, False)  # closed doors: all but the camera's room
                seen_beyond += len(reached & own)
            hidden = hidden_of(eye, door_open)
            if objects & hidden:
                failures.append("%s: objects %s behind walls and closed doors" % (name, sorted(objects & hidden)))
            farthest = ray_depth.reshape(64, 4, 64, 4).max(axis=(1, 3))
            low = numpy.argwhere(depth < farthest - 1e-4)
            if len(low):
                y, x = low[0]
                failures.append("%s: %d pixels below their rays' depth, first (%d, %d): %.6f < %.6f" %
                                (name, len(low), x, y, depth[y, x], farthest[y, x]))
            door_pixel = passes.reshape(64, 4, 64, 4).all(axis=(1, 3))
            door_pixels += int(door_pixel.sum())
            wall_behind = wall_depth.reshape(64, 4, 64, 4).max(axis=(1, 3))
            shallow = numpy.argwhere(door_pixel & (depth <= wall_behind))
            if len(shallow):
                y, x = shallow[0]
                failures.append("%s: door pixel (%d, %d) no deeper than the wall: %.6f" % (name, x, y, depth[y, x]))
    print("%s: %d cameras, %d objects seen beyond the camera's room or wall, %d door pixels" %
          (command, len(listed), seen_beyond, door_pixels))
    if seen_beyond == 0:
        failures.append("%s: no camera sees through a door" % command)
    return door_pixels


def main():
    probe, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    failures = []
    if check(probe, folder, "rooms", 218, failures) == 0:
        failures.append("rooms: no pixel sees through the door")
    check(probe, folder, "boxrooms", 219, failures)
    for failure in failures[:20]:
        print(failure)
    if failures:
        print("%d failures" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
