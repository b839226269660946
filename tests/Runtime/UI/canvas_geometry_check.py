#!/usr/bin/python3
"""Outside check of canvas batching's geometry: runs the suite's
CanvasBatchJobTest.GeometryFile case, which rebuilds a canvas of unit quads
(one material and texture, so the batch keeps the element order) and writes
each element's matrix, colour and inherited alpha with the vertex and index
bytes it got. Here the same bytes are computed from that table alone: each
quad's corners through the matrix in float32, the white vertex colour times
(canvas colour x element colour, alpha x inherited alpha) packed as RGBA
bytes, and the quad indices rebased by four per element; they must agree
byte for byte.

Usage: canvas_geometry_check.py <orvex_ui_tests> <scratch folder>"""

import os
import shutil
import subprocess
import sys

import numpy as np


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def to_byte(value):
    value = np.float32(value)
    if not value > 0:
        return 0
    value = min(value, np.float32(1))
    return int(value * np.float32(255) + np.float32(0.5))


def main():
    program, folder = sys.argv[1], sys.argv[2]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    env = dict(os.environ, ORVEX_TEST_TMP=folder)
    subprocess.run([program, "--gtest_filter=CanvasBatchJobTest.GeometryFile"], check=True, env=env,
                   stdout=subprocess.DEVNULL)
    elements, vertices, indices, alpha = [], None, None, None
    with open(os.path.join(folder, "canvas-geometry.txt")) as f:
        for line in f:
            words = line.split()
            if words[0] == "alpha":
                alpha = np.float32(words[1])
            elif words[0] == "element":
                elements.append([np.float32(w) for w in words[1:]])
            elif words[0] == "vertices":
                vertices = bytes(int(w, 16) for w in words[1:])
            elif words[0] == "indices":
                indices = [int(w) for w in words[1:]]
    if not elements or vertices is None or indices is None:
        fail("the suite wrote no geometry")

    canvas_alpha = np.float32(to_byte(alpha)) / np.float32(255)
    expected = bytearray()
    expected_indices = []
    corners = [(0, 0), (1, 0), (1, 1), (0, 1)]
    for n, e in enumerate(elements):
        m = e[:16]
        r, g, b, a, inherited = e[16:21]
        colour = [np.float32(1) * r, np.float32(1) * g, np.float32(1) * b, canvas_alpha * a * inherited]
        for x, y in corners:
            x, y, z = np.float32(x), np.float32(y), np.float32(0)
            p = [m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                 m[2] * x + m[6] * y + m[10] * z + m[14]]
            expected += np.array(p, dtype=np.float32).tobytes()
            expected += bytes(to_byte(np.float32(1) * c) for c in colour)
            expected += np.zeros(2, dtype=np.float32).tobytes()
        expected_indices += [4 * n + k for k in (0, 1, 2, 0, 2, 3)]
    if len(vertices) != len(expected):
        fail("%d vertex bytes, expected %d" % (len(vertices), len(expected)))
    for i in range(len(expected)):
        if vertices[i] != expected[i]:
            fail("vertex byte %d (vertex %d, offset %d): %02x, expected %02x" %
                 (i, i // 24, i % 24, vertices[i], expected[i]))
    if indices != expected_indices:
        fail("indices differ: %s, expected %s" % (indices[:24], expected_indices[:24]))
    print("canvas geometry: %d elements, %d vertex bytes and %d indices agree" %
          (len(elements), len(vertices), len(indices)))


main()
