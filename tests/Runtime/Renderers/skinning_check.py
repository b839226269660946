#!/usr/bin/env python3
"""Outside check of CPU skinning and BakeMesh.

Writes the fixture (a strip of 8 vertices, two bones, the second turned 90
degrees about z, two-bone weights), runs the probe, and computes the skinned
positions, normals and tangents itself in double precision: bone world
matrices from the bones' local poses, skin matrix = bone x bind pose,
blended by the weights. Both outputs must agree within 1e-5.
"""
import math
import os
import subprocess
import sys

TOLERANCE = 1e-5


def matmul(a, b):
    # 4x4, row-major lists of rows
    return [[sum(a[r][k] * b[k][c] for k in range(4)) for c in range(4)] for r in range(4)]


def translate(x, y, z):
    return [[1, 0, 0, x], [0, 1, 0, y], [0, 0, 1, z], [0, 0, 0, 1]]


def rotate_z(degrees):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    return [[c, -s, 0, 0], [s, c, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]


def column_major(m):
    return [m[r][c] for c in range(4) for r in range(4)]


def apply(m, v, w):
    return [sum(m[r][k] * (v[k] if k < 3 else w) for k in range(4)) for r in range(3)]


def fixture():
    vertices = []
    for i in range(8):
        x = float(i // 2)
        y = 0.5 if i % 2 else -0.5
        w1 = x / 3.0
        # Two-bone weights, the larger first.
        if w1 > 0.5:
            bones, weights = (1, 0), (w1, 1.0 - w1)
        else:
            bones, weights = (0, 1), (1.0 - w1, w1)
        tangent_w = -1.0 if i % 2 else 1.0
        vertices.append(((x, y, 0.0), (0.0, 0.0, 1.0), (1.0, 0.0, 0.0, tangent_w), bones, weights))
    # Bone 0 at the renderer's origin, bone 1 at x = 1.5 under it, turned
    # 90 degrees about z; the bind poses are the inverses of the unturned
    # rest poses.
    bones = [(-1, (0.0, 0.0, 0.0), 0.0, translate(0, 0, 0)), (0, (1.5, 0.0, 0.0), 90.0, translate(-1.5, 0, 0))]
    return vertices, bones


def expected(vertices, bones):
    world = []
    for parent, position, degrees, _ in bones:
        local = matmul(translate(*position), rotate_z(degrees))
        world.append(local if parent < 0 else matmul(world[parent], local))
    skin = [matmul(world[b], bones[b][3]) for b in range(len(bones))]
    out = []
    for position, normal, tangent, indices, weights in vertices:
        m = [[sum(weights[k] * skin[indices[k]][r][c] for k in range(2)) for c in range(4)] for r in range(4)]
        p = apply(m, position, 1.0)
        n = apply(m, normal, 0.0)
        t = apply(m, tangent[:3], 0.0) + [tangent[3]]
        out.append(p + n + t)
    return out


def write_fixture(path, vertices, bones):
    """The fixture file the probes read (SkinnedStripFixture.h)."""
    with open(path, "w") as f:
        f.write("vertices %d\n" % len(vertices))
        for position, normal, tangent, indices, weights in vertices:
            f.write(" ".join("%.9g" % v for v in position + normal + tangent))
            f.write(" %d %d %.9g %.9g\n" % (indices + weights))
        f.write("bones %d\n" % len(bones))
        for parent, position, degrees, bind in bones:
            f.write("%d %.9g %.9g %.9g %.9g " % ((parent,) + position + (degrees,)))
            f.write(" ".join("%.9g" % v for v in column_major(bind)) + "\n")


def main():
    if len(sys.argv) != 3:
        print("usage: skinning_check.py <probe> <work folder>", file=sys.stderr)
        return 2
    probe, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    vertices, bones = fixture()
    path = os.path.join(folder, "strip.txt")
    write_fixture(path, vertices, bones)
    run = subprocess.run([probe, path], capture_output=True, text=True)
    if run.returncode != 0:
        print(run.stdout, run.stderr, file=sys.stderr)
        print("skinning_check: the probe failed (%d)" % run.returncode, file=sys.stderr)
        return 1
    want = expected(vertices, bones)
    got = {"cpu": {}, "bake": {}}
    for line in run.stdout.splitlines():
        parts = line.split()
        if len(parts) == 12 and parts[0] in got:
            got[parts[0]][int(parts[1])] = [float(v) for v in parts[2:]]
    failures = 0
    for kind in ("cpu", "bake"):
        if sorted(got[kind]) != list(range(len(vertices))):
            print("skinning_check: %s: vertices %s, expected 0..%d" % (kind, sorted(got[kind]), len(vertices) - 1))
            failures += 1
            continue
        for i, values in got[kind].items():
            for k, (a, b) in enumerate(zip(values, want[i])):
                if abs(a - b) > TOLERANCE:
                    print("skinning_check: %s vertex %d component %d: %.9g, expected %.9g" % (kind, i, k, a, b))
                    failures += 1
    if failures:
        return 1
    print("skinning_check: %d vertices agree on both paths" % len(vertices))
    return 0


if __name__ == "__main__":
    sys.exit(main())
