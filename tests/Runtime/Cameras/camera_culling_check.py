#!/usr/bin/env python3
"""Runs camera-culling-probe and computes, independently, which cubes of its
grid each heading's camera sees: the frustum planes come from this script's
own perspective and view matrices (rows of projection x view), the layer cull
distances from the camera's forward axis (planar) or its position
(spherical). The sets must equal the probe's lines. Boxes that lie within a
small margin of a plane or a distance would make the comparison depend on
rounding, so the check refuses such a layout.

Usage: camera_culling_check.py <probe> <data folder>"""

import math
import os
import shutil
import subprocess
import sys

MARGIN = 5e-3


def mat_mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(4)) for j in range(4)] for i in range(4)]


def rotation(yaw, pitch):
    """Rotation about y by yaw, then (inner) about x by pitch, degrees."""
    y, p = math.radians(yaw), math.radians(pitch)
    ry = [[math.cos(y), 0, math.sin(y)], [0, 1, 0], [-math.sin(y), 0, math.cos(y)]]
    rx = [[1, 0, 0], [0, math.cos(p), -math.sin(p)], [0, math.sin(p), math.cos(p)]]
    return [[sum(ry[i][k] * rx[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def column(m, j):
    return [m[0][j], m[1][j], m[2][j]]


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def frustum_planes(camera, yaw):
    r = rotation(yaw, camera["pitch"])
    right, up, forward = column(r, 0), column(r, 1), column(r, 2)
    pos = camera["position"]
    # View: camera space x right, y up, looking down -z.
    back = [-f for f in forward]
    view = [right + [-dot(right, pos)], up + [-dot(up, pos)], back + [-dot(back, pos)], [0, 0, 0, 1]]
    n, f = camera["near"], camera["far"]
    cot = 1.0 / math.tan(math.radians(camera["fov"]) / 2.0)
    projection = [[cot / camera["aspect"], 0, 0, 0], [0, cot, 0, 0],
                  [0, 0, (f + n) / (n - f), 2 * f * n / (n - f)], [0, 0, -1, 0]]
    m = mat_mul(projection, view)
    planes = []
    for row in range(3):
        for sign in (1, -1):
            p = [m[3][c] + sign * m[row][c] for c in range(4)]
            length = math.sqrt(p[0] ** 2 + p[1] ** 2 + p[2] ** 2)
            planes.append(([p[0] / length, p[1] / length, p[2] / length], p[3] / length))
    return planes, forward


def box_value(normal, distance, center, extent):
    return dot(normal, center) + distance + sum(abs(normal[i]) * extent[i] for i in range(3))


def expected_sets(camera, yaw):
    planes, forward = frustum_planes(camera, yaw)
    pos = camera["position"]
    grid, spacing = camera["grid"], camera["spacing"]
    extent = [0.5, 0.5, 0.5]
    result = {"planar": [], "spherical": []}
    closest = float("inf")
    for cube in range(grid * grid):
        center = [(cube % grid - 9.5) * spacing + camera["offset"][0], 0.0,
                  (cube // grid - 9.5) * spacing + camera["offset"][1]]
        values = [box_value(n, d, center, extent) for n, d in planes]
        closest = min(closest, min(abs(v) for v in values))
        if min(values) < 0:
            continue
        distance = camera["distances"][cube % 4]
        planar_limit = distance if distance != 0 else camera["far"]
        value = box_value([-f for f in forward], planar_limit + dot(forward, pos), center, extent)
        closest = min(closest, abs(value))
        if value >= 0:
            result["planar"].append(cube)
        if distance == 0:
            result["spherical"].append(cube)
        else:
            squared = sum((center[i] - pos[i]) ** 2 for i in range(3))
            closest = min(closest, abs(math.sqrt(squared) - distance))
            if squared <= distance * distance:
                result["spherical"].append(cube)
    return result, closest


def parse_camera(line):
    words = line.split()
    value = lambda key, count=1: [float(w) for w in words[words.index(key) + 1:words.index(key) + 1 + count]]
    return {"fov": value("fov")[0], "aspect": value("aspect")[0], "near": value("near")[0],
            "far": value("far")[0], "position": value("position", 3), "pitch": value("pitch")[0],
            "grid": int(value("grid")[0]), "spacing": value("spacing")[0], "offset": value("offset", 2),
            "distances": value("distances", 4)}


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    probe, folder = sys.argv[1], sys.argv[2]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    run = subprocess.run([probe, folder], capture_output=True, text=True, timeout=300)
    if run.returncode != 0:
        print(run.stdout, run.stderr)
        print("the probe failed with", run.returncode)
        return 1
    camera, yaws, seen = None, {}, {}
    for line in run.stdout.splitlines():
        if line.startswith("camera "):
            camera = parse_camera(line)
        elif line.startswith("heading "):
            words = line.split()
            heading = int(words[1])
            if words[2] == "yaw":
                yaws[heading] = float(words[3])
            else:
                mode = words[2].rstrip(":")
                seen[(heading, mode)] = [int(w) for w in words[3:]]
    if camera is None or len(yaws) != 8 or len(seen) != 16:
        print(run.stdout)
        print("the probe's output is incomplete")
        return 1
    failures = 0
    total = 0
    for heading, yaw in sorted(yaws.items()):
        expected, closest = expected_sets(camera, yaw)
        if closest < MARGIN:
            print("heading %d: a cube lies %g from a boundary; move the layout" % (heading, closest))
            failures += 1
        for mode in ("planar", "spherical"):
            got = seen[(heading, mode)]
            total += len(got)
            if got != expected[mode]:
                failures += 1
                print("heading %d %s: probe %s, expected %s" % (heading, mode, got, expected[mode]))
    if total == 0:
        print("no cube was seen at all")
        return 1
    if failures:
        return 1
    print("8 headings agree (%d visible cubes counted)" % total)
    return 0


if __name__ == "__main__":
    sys.exit(main())
