"""Which rooms and objects a camera sees, from outside, with numpy alone.

  occlusion_rooms_check.py <occlusion-probe> <scratch folder>

The probe writes two rooms split by a wall with a gated door and prints the
writer's manifest; this script reads only the manifest and casts its own
rays: 256 x 256 a camera, from the near plane to the far plane, stopped by
the wall (but for the open door) and by the data's bounds, which open to the
sky on the manifest's outside faces. For seeded cameras in the near room,
turned about y, with the door open or closed, both the traversal and the
ray-cast pass must:

- report every object a ray reaches before it is stopped (conservative);
- with the door closed, report no object beyond the wall;
- keep in every depth pixel at least the farthest depth its own 4 x 4
  sub-rays reach (1.0 for the sky), within the PGM's rounding;
- with the door open, keep in every pixel whose sub-rays all pass the door
  a depth beyond the wall's along those rays.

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

        wall = manifest["wall"]
        axis, plane, door = wall["axis"], wall["position"][0], wall["door"]
        at_wall = (plane - start[..., axis]) / direction[..., axis]
        hits_wall = (at_wall >= 0.0) & (at_wall < stop)
        point = start + direction * numpy.where(hits_wall, at_wall, 0.0)[..., None]
        through = numpy.ones(u.shape, dtype=bool)
        for k in range(3):
            if k != axis:
                through &= (point[..., k] > door[k] + EDGE) & (point[..., k] < door[k + 3] - EDGE)
        passes = hits_wall & through & door_open
        blocked = hits_wall & ~passes
        stop = numpy.where(blocked, at_wall, stop)
        sky &= ~blocked
        depth = numpy.where(sky, 1.0, depth_at(stop))
        wall_depth = numpy.where(hits_wall, depth_at(numpy.where(hits_wall, at_wall, 0.0)), 0.0)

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


def main():
    probe, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    data = os.path.join(folder, "rooms.bin")
    manifest = json.loads(subprocess.run([probe, "rooms", data], stdout=subprocess.PIPE, text=True,
                                         check=True).stdout)
    beyond = {i for i, b in enumerate(manifest["objectBoxes"]) if b[2] > manifest["wall"]["position"][0]}
    listed = cameras(218)
    outside = [-2.0, 1.0, -15.0]
    listed.append((outside, world_to_clip(outside, 0.0), True))
    answers = run_probe(probe, data, listed, folder)

    failures = []
    seen_beyond = door_pixels = 0
    for index, (eye, matrix, door_open) in enumerate(listed):
        for flags in (0x2, 0x6):
            result, objects, _, depth = answers[(index, flags)]
            name = "camera %d (%.2f %.2f %.2f) door %s flags %#x" % (index, *eye, "open" if door_open else "closed",
                                                                   flags)
            if eye is outside:
                if result != RESULT_OUTSIDE:
                    failures.append("%s: outside the data answers %d" % (name, result))
                continue
            if result != RESULT_OK:
                failures.append("%s: answers %d" % (name, result))
                continue
            ray_depth, passes, wall_depth, reached = cast(manifest, matrix, door_open)
            if reached - objects:
                failures.append("%s: objects %s reached by rays are not reported" % (name, sorted(reached - objects)))
            seen_beyond += len(reached & beyond)
            if not door_open and objects & beyond:
                failures.append("%s: objects %s beyond the closed door" % (name, sorted(objects & beyond)))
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
    if seen_beyond == 0 or door_pixels == 0:
        failures.append("no camera sees through the door (%d objects, %d pixels)" % (seen_beyond, door_pixels))
    for failure in failures[:20]:
        print(failure)
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("rooms: %d cameras, %d objects seen beyond the door, %d door pixels" % (len(listed), seen_beyond,
                                                                                 door_pixels))
    return 0


if __name__ == "__main__":
    sys.exit(main())
