#!/usr/bin/python3
"""Outside check of the particle geometry jobs: runs the suite's
ParticleGeometryProbe.WritesTheProbeFile case, which prepares one camera over
a 4-particle billboard system (local space under a moved emitter, rotations
0, white) and a 2-particle mesh system (world space, a quad with normals and
one UV set, turned about the particles' default axis (0, 1, 0)) and writes
the inputs and the vertex and index words the jobs wrote.

Here, from the inputs alone: the camera basis from its rotation (right and
up are its x and y axes, the facing normal its -z axis), the 16 billboard
vertices (centre through the emitter, corners (-1, -1), (-1, 1), (1, 1),
(1, -1) in half sizes, the flat normal of normal direction 1, white, corner
texture coordinates), the mesh copies (translation x rotation x size on the
positions, the rotation alone on the normals, the particle colour, the
mesh's texture coordinates), the layout (mesh vertices behind the
billboards', mesh indices first, the shared quad list behind them) and the
24 quad indices v, v+1, v+2, v, v+2, v+3. Values agree within 1e-5, indices
and colours exactly.

Usage: particle_geometry_check.py <orvex_particles_tests> <scratch folder>"""

import os
import shutil
import subprocess
import sys

import numpy as np

TOLERANCE = 1e-5
STRIDE = 36  # position, normal, colour, one texture set


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def quaternion_matrix(q):
    x, y, z, w = q
    return np.array([
        [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
        [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
        [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)],
    ])


def read_probe(path):
    values = {}
    renderers = []
    with open(path) as probe:
        for line in probe:
            name, *rest = line.split()
            if name == "renderer":
                renderers.append([int(v) for v in rest])
            else:
                values[name] = rest
    return values, renderers


def floats(values, name, shape):
    return np.array([float(v) for v in values[name]], dtype=np.float64).reshape(shape)


def vertex(words, index):
    """Position, normal, colour word and texture coordinate of a vertex."""
    record = words[index * STRIDE // 4:(index + 1) * STRIDE // 4]
    as_float = record.view(np.float32).astype(np.float64)
    return as_float[0:3], as_float[3:6], int(record[6]), as_float[7:9]


def near(name, got, want):
    if not np.allclose(got, want, rtol=TOLERANCE, atol=TOLERANCE):
        fail("%s: got %s, want %s" % (name, np.array2string(np.asarray(got)), np.array2string(np.asarray(want))))


def main():
    if len(sys.argv) != 3:
        fail(__doc__)
    program, folder = sys.argv[1], sys.argv[2]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    env = dict(os.environ, ORVEX_TEST_TMP=folder)
    subprocess.run([program, "--gtest_filter=ParticleGeometryProbe.WritesTheProbeFile"], check=True, env=env,
                   stdout=subprocess.DEVNULL)
    values, renderers = read_probe(os.path.join(folder, "particle-geometry.txt"))
    words = np.array([int(v) for v in values["vertex_words"]], dtype=np.uint32)
    indices = [int(v) for v in values["indices"]]

    camera = quaternion_matrix(floats(values, "camera_rotation", 4))
    right, up, facing = camera[:, 0], camera[:, 1], -camera[:, 2]
    emitter = floats(values, "emitter_translation", 3)
    positions = floats(values, "quad_positions", (4, 3))
    sizes = floats(values, "quad_sizes", 4)

    # The layout: billboards first, the mesh copies behind them; the mesh's
    # indices first, the shared quad list behind them.
    quads, copies = renderers
    if quads != [0, 2 * 12, 4, STRIDE] or copies != [16 * STRIDE, 0, 2, STRIDE]:
        fail("renderer offsets %s" % renderers)

    angle = np.float32(1.0 * 90.0 * 0.0174532924)
    cosine = float(np.cos(angle, dtype=np.float32)) * 0.70710677
    sine = float(np.sin(angle, dtype=np.float32))
    corners = [(-1, -1), (-1, 1), (1, 1), (1, -1)]
    for p in range(4):
        centre = positions[p] + emitter
        half = sizes[p] * 0.5
        for k, (sx, sy) in enumerate(corners):
            position, normal, color, uv = vertex(words, 4 * p + k)
            offset = sx * right + sy * up
            near("billboard %d corner %d position" % (p, k), position, centre + half * offset)
            near("billboard %d corner %d normal" % (p, k), normal, cosine * offset + sine * facing)
            if color != 0xFFFFFFFF:
                fail("billboard %d colour %08x" % (p, color))
            near("billboard %d corner %d uv" % (p, k), uv, [(sx + 1) / 2, (sy + 1) / 2])

    mesh_positions = floats(values, "mesh_positions", (4, 3))
    mesh_normals = floats(values, "mesh_normals", (4, 3))
    mesh_uvs = floats(values, "mesh_uvs", (4, 2))
    triangles = [int(v) for v in values["mesh_triangles"]]
    copy_positions = floats(values, "copy_positions", (2, 3))
    copy_sizes = floats(values, "copy_sizes", 2)
    copy_rotations = floats(values, "copy_rotations", 2)
    copy_colors = [int(v) for v in values["copy_colors"]]
    for p in range(2):
        half = copy_rotations[p] / 2
        rotation = quaternion_matrix([0.0, np.sin(half), 0.0, np.cos(half)])
        for v in range(4):
            position, normal, color, uv = vertex(words, 16 + 4 * p + v)
            near("copy %d vertex %d position" % (p, v), position,
                 copy_positions[p] + rotation @ (copy_sizes[p] * mesh_positions[v]))
            near("copy %d vertex %d normal" % (p, v), normal, rotation @ mesh_normals[v])
            if color != copy_colors[p]:
                fail("copy %d colour %08x, want %08x" % (p, color, copy_colors[p]))
            near("copy %d vertex %d uv" % (p, v), uv, mesh_uvs[v])

    want = triangles + [i + 4 for i in triangles]
    for v in range(0, 16, 4):
        want += [v, v + 1, v + 2, v, v + 2, v + 3]
    if indices != want:
        fail("indices %s, want %s" % (indices, want))
    print("particle geometry check passed: 16 billboard vertices, 8 mesh vertices, %d indices" % len(indices))
    return 0


if __name__ == "__main__":
    sys.exit(main())
