#!/usr/bin/python3
"""Checks animator-skinning-probe's bone matrices against numpy.

From the printed pose (translation, quaternion, scale per node), the root
node, the bones' nodes and the bind poses: a node's matrix has the rotated,
scaled axes as its first three columns and the translation as its fourth;
relative to the root bone it is R^-1 (P - t_root) with R the root node's
rotation; the rendered matrix is that times the bind pose; the raw one is
the node's matrix as it is. Every element within 1e-5.
"""
import subprocess
import sys

import numpy as np

TOLERANCE = 1e-5


def rotation(q):
    x, y, z, w = q
    return np.array([
        [1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
        [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
        [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)],
    ])


def node_matrix(t, q, s):
    m = np.eye(4)
    m[:3, :3] = rotation(q) @ np.diag(s)
    m[:3, 3] = t
    return m


def from_column_major(values):
    return np.array(values, dtype=np.float64).reshape(4, 4).T


def main():
    out = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout
    pose, bones, binds, outputs = {}, {}, {}, {}
    root = None
    for line in out.splitlines():
        f = line.split()
        if f[0] == "pose":
            v = [float(x) for x in f[2:]]
            pose[int(f[1])] = (np.array(v[0:3]), np.array(v[3:7]), np.array(v[7:10]))
        elif f[0] == "root":
            root = int(f[1])
        elif f[0] == "bone":
            bones[int(f[1])] = int(f[2])
        elif f[0] == "bind":
            binds[int(f[1])] = from_column_major([float(x) for x in f[2:]])
        elif f[0] == "out":
            outputs[(f[1], int(f[2]))] = from_column_major([float(x) for x in f[3:]])
    if root is None or len(outputs) != 3 * len(bones) or not bones:
        print("animator-skinning-probe printed an incomplete table")
        return 1

    root_t, root_q, _ = pose[root]
    inverse = np.eye(4)
    inverse[:3, :3] = rotation(root_q).T
    inverse[:3, 3] = -rotation(root_q).T @ root_t
    failures = 0
    for i, node in bones.items():
        p = node_matrix(*pose[node])
        relative = inverse @ p
        expected = {"raw": p, "plain": relative, "bind": relative @ binds[i]}
        for case, matrix in expected.items():
            error = np.max(np.abs(outputs[(case, i)] - matrix))
            if error > TOLERANCE:
                print(f"{case} bone {i}: off by {error:.3g}\n{outputs[(case, i)]}\nexpected\n{matrix}")
                failures += 1
    print(f"{3 * len(bones) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
