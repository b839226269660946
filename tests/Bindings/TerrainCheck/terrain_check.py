"""The terrain check from outside: plays the sample with
TerrainCheck.TerrainScript on the cube, which makes a terrain from script.
From the script's own formulas this works out the quantised 16-bit samples
(before and after the 9 x 9 edit) and the terrain's interpolation over each
cell's two triangles at the twenty points: every downward ray must hit at
that height (within 1e-4) and the terrain's SampleHeight give it (within
1e-5), with the hit's texture coordinate the point in terrain units. It
works out the detail layers the script wrote, the near face of each tree's
box from the tree record the script printed, and requires the refusals'
messages and the static limits exactly.
"""

import re
import sys

import numpy as np

import game_script

SIDE = 33
SIZE = (64.0, 10.0, 64.0)
ORIGIN = (3.0, -2.0, 5.0)
U = [0.1015625, 0.046875, 0.3125, 0.296875, 0.5234375, 0.46875, 0.6640625, 0.2109375, 0.8125, 0.3984375, 0, 0.5,
     1, 0.359375, 0, 1, 0.9921875, 0.0078125, 0.25, 0.90625]
V = [0.046875, 0.1015625, 0.296875, 0.3125, 0.46875, 0.5234375, 0.2109375, 0.6640625, 0.3984375, 0.8125, 0.5, 0,
     0.359375, 1, 0, 1, 0.0078125, 0.9921875, 0.75, 0.9296875]

EXPECTED = {
    "heightmap": "33 33 10",
    "collider": "True True True",
    "detail size": "32 32 32",
    "supported": "0 | 0",
    "trees": "65 2",
    "reseat": "True True",
    "tree prototype": "Argument: Cannot change the tree prototype.",
    "tree position": "Argument: Cannot change the tree position.",
    "tree colour": "ok 20",
    "tree index": "IndexOutOfRange: index",
    "null element": "NullReference: Element 3 is null",
    "heights": "Argument: Trying to access out-of-bounds terrain height information.",
    "heights past": "Argument: Trying to access out-of-bounds terrain height information.",
    "alphamaps": "Argument: Invalid argument for GetAlphaMaps",
    "alphamaps past": "Argument: Invalid argument for GetAlphaMaps",
    "short heights": "Argument: The array holds fewer elements than the sizes given (4 < 100).",
    "short layer": "Argument: The array holds fewer elements than the sizes given (4 < 64).",
    "bias": "0.001",
    "splat block": "NullReference: GetRef",
    "active": "1 True",
    "lightmap": "-1 -1",
    "tree component": "True False",
    "limits": "34816 8 1000 10000 16 2048 16 2048",
    "resolutions": "2048 16",
}
LOGGED = [
    r"treeLODBiasMultiplier must be greater than 0\. Clamp to 0\.001\.",
    r"only implemented in editor",
]


def quantise(normalised):
    """The stored sample of a normalised height, as the engine rounds it
    (float arithmetic)."""
    scaled = np.float32(normalised) * np.float32(32766.0)
    return min(max(float(np.floor(scaled + np.float32(0.5))), 0.0), 32766.0)


def samples(edited):
    """The samples by (x, z), from the script's formulas."""
    grid = np.zeros((SIDE, SIDE))
    for z in range(SIDE):
        for x in range(SIDE):
            grid[x, z] = quantise(np.float32(x + 2 * z + (x * z) % 4) / np.float32(128))
    if edited:
        for j in range(9):
            for i in range(9):
                x, z = 8 + i, 4 + j
                grid[x, z] = quantise(np.float32(x + 2 * z + 12 + (i * j) % 4) / np.float32(128))
    return grid


def height(grid, u, v):
    """The world height at (u, v): the cell's triangle on its side of the
    (x0, z0)-(x1, z1) diagonal."""
    fx, fz = u * (SIDE - 1), v * (SIDE - 1)
    x0, z0 = min(int(fx), SIDE - 1), min(int(fz), SIDE - 1)
    a, b = fx - x0, fz - z0
    x1, z1 = min(x0 + 1, SIDE - 1), min(z0 + 1, SIDE - 1)
    k = SIZE[1] / 32766.0
    h00, h10, h01, h11 = (grid[x0, z0] * k, grid[x1, z0] * k, grid[x0, z1] * k, grid[x1, z1] * k)
    if a > b:
        value = h00 + (h10 - h00) * a + (h11 - h10) * b
    else:
        value = h00 + (h01 - h00) * b + (h11 - h01) * a
    return value + ORIGIN[1]


def ray_failures(printed, name, grid):
    failures = []
    for i, (u, v) in enumerate(zip(U, V)):
        line = printed.get("%s %d" % (name, i))
        if line is None:
            failures.append("%s %d: not printed" % (name, i))
            continue
        struck, hit, sampled, tu, tv = line.split()
        want = height(grid, u, v)
        if struck != "True" or abs(float(hit) - want) > 1e-4:
            failures.append("%s %d: hit %s %s, expected %.6f" % (name, i, struck, hit, want))
        if abs(float(sampled) - want) > 1e-5:
            failures.append("%s %d: SampleHeight %s, expected %.6f" % (name, i, sampled, want))
        if abs(float(tu) - u) > 1e-5 or abs(float(tv) - v) > 1e-5:
            failures.append("%s %d: texture coordinate %s %s, expected %g %g" % (name, i, tu, tv, u, v))
    return failures


def detail_failures(printed):
    cells = []
    for y in range(5):
        for x in range(4):
            cx, cy = 2 + x, 3 + y
            cells.append(str((cx + 2 * cy) % 5 if cx < 16 and cy < 16 else 0))
    want = "5x4 " + " ".join(cells)
    got = printed.get("detail layer")
    return [] if got == want else ["detail layer: got %r, expected %r" % (got, want)]


def tree_failures(printed):
    failures = []
    for i in range(65):
        line = printed.get("tree %d" % i)
        if line is None:
            failures.append("tree %d: not printed" % i)
            continue
        x, _y, z, width, height_scale, struck, hit_x, name = line.split()
        want_x = (np.float32(((i * 11) % 13)) / np.float32(14) + np.float32(0.03), np.float32(i + 1) / np.float32(67))
        if abs(float(x) - want_x[0]) > 1e-6 or abs(float(z) - want_x[1]) > 1e-6:
            failures.append("tree %d: at %s %s, planted at %g %g" % (i, x, z, want_x[0], want_x[1]))
        if float(width) != 0.5 + (i % 3) * 0.25 or float(height_scale) != 1 + (i % 2) * 0.5:
            failures.append("tree %d: scales %s %s" % (i, width, height_scale))
        # The box (1, 4, 1) under (width, height, width): its near face.
        face = ORIGIN[0] + SIZE[0] * float(x) - 0.5 * float(width)
        if struck != "True" or name != "Terrain" or abs(float(hit_x) - face) > 1e-4:
            failures.append("tree %d: hit %s %s %s, expected the face at %.5f" % (i, struck, hit_x, name, face))
    return failures


def main():
    args = game_script.arguments("Terrain calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    names = r"[a-z0-9 ]+"
    failures = game_script.printed_and_logged(log, EXPECTED, LOGGED, names=names)
    printed = dict(re.findall(r"^(%s): (.*?)\s*$" % names, log, re.M))
    failures += ray_failures(printed, "ray", samples(False))
    failures += ray_failures(printed, "edited", samples(True))
    failures += detail_failures(printed)
    failures += tree_failures(printed)
    destroyed = printed.get("destroyed", "")
    if not re.fullmatch(r"Argument: Trying to access out-of-bounds terrain height information\. \| NullReference:.*",
                        destroyed):
        failures.append("destroyed: got %r" % destroyed)
    return game_script.report("Terrain", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
