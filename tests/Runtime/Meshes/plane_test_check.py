#!/usr/bin/python3
"""Recomputes the masked plane test from its rules alone and compares.

A plane (n, d) rejects a box (centre c, extents e) when
dot(|n|, e) + dot(n, c) + d < 0, in 32-bit floats, each dot product summed
x, y, z in order. GeometryUtility::TestPlanesAABB tests the planes of the
low `count` bits (all six of a frustum) and refuses counts above 31 (and
below 0) with false. Frustum planes of a world-to-clip matrix with rows
r0..r3 are r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2, each
divided by the length of its normal.

10,000 random boxes go against random perspective frusta (as matrices, so
the probe extracts the planes itself), then random plane sets of 0 to 40
planes. Every answer must agree.
"""

import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

F = np.float32
rng = np.random.default_rng(20261216)


def dot3(a, b):
    return F(F(F(a[0] * b[0]) + F(a[1] * b[1])) + F(a[2] * b[2]))


def extract_planes(m):
    rows = [m[r, :] for r in range(4)]
    planes = []
    for i in range(6):
        sign = F(-1) if i & 1 else F(1)
        r = rows[i // 2]
        p = (rows[3] + sign * r).astype(F)
        inverse = F(F(1) / np.sqrt(dot3(p[:3], p[:3])))
        planes.append(np.array([p[0] * inverse, p[1] * inverse, p[2] * inverse, p[3] * inverse], dtype=F))
    return planes


def test_planes(planes, count, centre, extent):
    if count < 0 or count > 31:
        return False
    for plane in planes[:count]:
        n = plane[:3]
        if F(F(dot3(np.abs(n), extent) + dot3(n, centre)) + plane[3]) < 0:
            return False
    return True


def random_world_to_clip():
    fov = np.radians(rng.uniform(30, 100))
    aspect = rng.uniform(0.5, 2.0)
    near, far = rng.uniform(0.1, 2.0), rng.uniform(20.0, 80.0)
    cot = 1.0 / np.tan(fov / 2)
    projection = np.array([[cot / aspect, 0, 0, 0], [0, cot, 0, 0],
                           [0, 0, -(far + near) / (far - near), -2 * far * near / (far - near)],
                           [0, 0, -1, 0]])
    q, _ = np.linalg.qr(rng.normal(size=(3, 3)))
    view = np.eye(4)
    view[:3, :3] = q
    view[:3, 3] = -q @ rng.uniform(-10, 10, 3)
    return (projection @ view).astype(F)


def main():
    probe = sys.argv[1]
    cases = []
    frusta = [random_world_to_clip() for _ in range(40)]
    for i in range(10000):
        m = frusta[i % len(frusta)]
        centre = rng.uniform(-40, 40, 3).astype(F)
        extent = rng.uniform(0, 6, 3).astype(F)
        cases.append((0, m, 6, centre, extent))
    for i in range(1000):
        count = int(rng.integers(0, 41))
        normals = rng.normal(size=(count, 3))
        normals /= np.linalg.norm(normals, axis=1, keepdims=True) + 1e-9
        planes = np.concatenate([normals, rng.uniform(-2, 12, (count, 1))], axis=1).astype(F)
        centre = rng.uniform(-3, 3, 3).astype(F)
        extent = rng.uniform(0, 2, 3).astype(F)
        cases.append((1, planes, count, centre, extent))
    cases.append((1, np.zeros((0, 4), dtype=F), -1, np.zeros(3, dtype=F), np.ones(3, dtype=F)))

    data = bytearray()
    expected = []
    for kind, payload, count, centre, extent in cases:
        data += struct.pack("<ii", kind, count)
        if kind == 0:
            data += payload.T.astype("<f4").tobytes()  # column-major
            planes = extract_planes(payload)
        else:
            data += payload.astype("<f4").tobytes()
            planes = list(payload)
        data += centre.astype("<f4").tobytes() + extent.astype("<f4").tobytes()
        expected.append(test_planes(planes, count, centre, extent))

    with tempfile.TemporaryDirectory(dir=os.environ.get("ORVEX_TEST_TMP")) as folder:
        source, answers = os.path.join(folder, "cases.bin"), os.path.join(folder, "answers.bin")
        with open(source, "wb") as f:
            f.write(data)
        subprocess.run([probe, source, answers], check=True, stdout=subprocess.DEVNULL)
        with open(answers, "rb") as f:
            got = f.read()

    if len(got) != len(cases):
        sys.exit(f"probe answered {len(got)} of {len(cases)} cases")
    wrong = [i for i, (a, b) in enumerate(zip(expected, got)) if bool(b) != a]
    frustum_inside = sum(expected[:10000])
    print(f"{len(cases)} cases, {frustum_inside} of 10000 boxes inside their frustum, {len(wrong)} disagreements")
    if not 500 < frustum_inside < 9500:
        sys.exit("the random frusta do not split the boxes")
    if wrong:
        for i in wrong[:10]:
            print(f"case {i}: expected {expected[i]}, probe {got[i]}")
        sys.exit(1)


if __name__ == "__main__":
    main()
