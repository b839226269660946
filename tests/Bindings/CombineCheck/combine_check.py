"""The combine check from outside: plays the sample with
CombineCheck.CombineScript on the cube, reads the quad and the transforms it
printed, recomputes here what combining them gives (each vertex under its
transform, the triangles offset per copy and reversed under a mirroring
transform, the bounds of all vertices) and compares with what the player
printed, as well as the static-batching counts.
"""

import re
import sys

import game_script


def floats(text):
    return [float(v) for v in text.split()]


def transform_point(m, p):
    # Column-major: element (row, column) at column * 4 + row.
    return [m[0 * 4 + r] * p[0] + m[1 * 4 + r] * p[1] + m[2 * 4 + r] * p[2] + m[3 * 4 + r] for r in range(3)]


def determinant3(m):
    a = [[m[c * 4 + r] for c in range(3)] for r in range(3)]
    return (a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
            a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]))


def close(a, b, tolerance=1e-4):
    return len(a) == len(b) and all(abs(x - y) <= tolerance for x, y in zip(a, b))


def main():
    args = game_script.arguments("Combining meshes from a game script, recomputed from outside")
    status, log = game_script.play(args, until=r"^Done$")
    printed = dict(re.findall(r"^([a-z0-9 ]+): (.*?)\s*$", log, re.M))
    failures = []
    corners = []
    while "input vertex %d" % len(corners) in printed:
        corners.append(floats(printed["input vertex %d" % len(corners)]))
    transforms = []
    while "transform %d" % len(transforms) in printed:
        transforms.append(floats(printed["transform %d" % len(transforms)]))
    triangles = [int(v) for v in printed.get("input triangles", "").split()]
    if len(corners) != 4 or len(transforms) != 2 or len(triangles) != 6:
        failures.append("the script's inputs were not printed")
        return game_script.report("Combine", status, log, failures)

    expected_vertices = [transform_point(m, p) for m in transforms for p in corners]
    expected_triangles = []
    for copy, m in enumerate(transforms):
        offset = [copy * len(corners) + i for i in triangles]
        expected_triangles += offset if determinant3(m) >= 0 else offset[::-1]
    low = [min(v[a] for v in expected_vertices) for a in range(3)]
    high = [max(v[a] for v in expected_vertices) for a in range(3)]
    expected_bounds = [(l + h) / 2 for l, h in zip(low, high)] + [(h - l) / 2 for l, h in zip(low, high)]

    if printed.get("combined vertex count") != str(len(expected_vertices)):
        failures.append("vertex count %r, expected %d" % (printed.get("combined vertex count"), len(expected_vertices)))
    for i, vertex in enumerate(expected_vertices):
        got = floats(printed.get("combined vertex %d" % i, ""))
        if not close(got, vertex):
            failures.append("vertex %d: got %r, expected %r" % (i, got, vertex))
    got_triangles = [int(v) for v in printed.get("combined triangles", "").split()]
    if got_triangles != expected_triangles:
        failures.append("triangles %r, expected %r" % (got_triangles, expected_triangles))
    got_bounds = floats(printed.get("combined bounds", ""))
    if not close(got_bounds, expected_bounds):
        failures.append("bounds %r, expected %r" % (got_bounds, expected_bounds))
    second = expected_triangles[len(triangles):]
    expected = {
        "combined submesh count": "1",
        "combined name": "Combined",
        "separate submesh count": "2",
        "separate second triangles": " ".join(str(v) for v in second),
        "vertex count after self combine": str(len(expected_vertices)),
        "batch vertex count": "8",
        "batch name": "Batch",
        "batch submesh count": "3",
        "batch readable": "False",
        "batch third index start": "6",
        "batch second index count": "0",
    }
    for name, value in expected.items():
        if printed.get(name) != value:
            failures.append("%s: got %r, expected %r" % (name, printed.get(name), value))
    if not re.search(r"Cannot combine into a mesh that is also in the CombineInstances input: Combined", log):
        failures.append("no error for the target among the inputs")
    return game_script.report("Combine", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
