"""The mesh check from outside: plays the sample with MeshCheck.MeshScript on
the cube and compares each "name: value" line it prints with the value
expected here, and looks for the errors of the refused calls.
"""

import os
import re
import sys

try:
    import numpy
except ImportError:
    # numpy is Debian's (python3-numpy): run again under Debian's python3.
    if os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])
    raise

import game_script

EXPECTED = {
    "vertex count": "4",
    "submesh count": "1",
    "triangles": "0,2,1,0,3,2",
    "bounds": "0.5 1 0 / 0.5 1 0",
    "uv read": "1",
    "has normals": "False",
    "normal": "0 0 -1",
    "tangent w": "1",
    "colour as bytes": "255 128 0 255",
    "vertex count after too many": "4",
    "triangles after bad index": "0,2,1,0,3,2",
    "quad triangles": "0,1,2,0,2,3",
    "quad topology": "Quads",
    "index start": "6",
    "index count": "4",
    "index list": "0,1,2,3",
    "triangle list": "0,2,1,0,3,2",
    "triangles of a missing submesh": "0",
    "line triangles": "0",
    "line indices": "0,1,2,3,0",
    "index count out of range": "Submesh index (5) is out of bounds (0-1)",
    "topology out of range": "Triangles",
    "submesh count after negative": "2",
    "vertices into array": "0 2 0",
    "vertex count after clear": "0",
    "submesh count after clear": "0",
    "readable": "True",
    "readable after upload": "False",
    "vertices after upload": "0",
    "shape count": "1 Smile 0 -1",
    "frames": "2 50 100",
    "frame out of range": "IndexOutOfRange: Blend shape frame index (2) is out of bounds (0-1)",
    "short deltas": "Argument",
    "lists": "4 64 2 2",
    "triangle list capacity": "6 100",
    "shapes cleared": "0",
    "index start minus one": "IndexOutOfRange: Submesh index (-1) is out of bounds (0-0)",
    "channel minus one": "False False",
    "triangles on submesh minus one": "1 0,1,2",
    # Bounds take a size; the extents are half of it.
    "bounds set": "1 2 3 / 2 3 4",
    "vertex buffers": "1",
    "buffer past the last": "Orvex: Invalid buffer index - got 1, should be [0,1)",
    "destroyed negative submeshes": "ok",
    "destroyed member": "NullReference",
}


def deltas(frame, kind):
    """The script's deltas of one frame: one row per vertex."""
    i = numpy.arange(4, dtype=numpy.float32)
    return numpy.stack([0.25 * i + frame + kind, -0.5 * i * (frame + 1),
                        numpy.full(4, 0.125 * kind - frame)], axis=1)


def vectors(text):
    return numpy.array([[float(v) for v in row.split()] for row in text.split(";")])


def check_skin_and_shapes(printed, failures):
    """Frame 0 keeps its three delta sets; frame 1 was given vertices only,
    so its normals and tangents read as zero. Bone weights and bind poses
    read back as set."""
    zero = numpy.zeros((4, 3))
    want = {0: (deltas(0, 0), deltas(0, 1), deltas(0, 2)), 1: (deltas(1, 0), zero, zero)}
    for frame, sets in want.items():
        got = printed.get("frame %d deltas" % frame)
        if got is None:
            failures.append("frame %d deltas not printed" % frame)
            continue
        for name, text, expected in zip(("vertices", "normals", "tangents"), got.split("|"), sets):
            if not numpy.allclose(vectors(text), expected, atol=1e-6):
                failures.append("frame %d delta %s: %s, expected %s" % (frame, name, text, expected.tolist()))
    i = numpy.arange(4)
    weights = numpy.stack([1 - 0.25 * i, 0.25 * i, i % 2, 1 - i % 2], axis=1)
    got = printed.get("bone weights")
    if got is None or not numpy.allclose(vectors(got), weights):
        failures.append("bone weights %r, expected %s" % (got, weights.tolist()))
    # m00, m03, m13, m23, m33 of T(1, 2, 3) and T(0, -1, 0) S(2).
    poses = numpy.array([[1, 1, 2, 3, 1], [2, 0, -1, 0, 1]])
    got = printed.get("bind poses")
    if got is None or not got.startswith("2 ") or not numpy.allclose(vectors(got[2:]), poses):
        failures.append("bind poses %r, expected 2 and %s" % (got, poses.tolist()))

ERRORS = [
    r"Mesh\.vertices is too large\. A mesh may not have more than 65000 vertices\.",
    r"Failed setting triangles\. Some indices are referencing out of bounds vertices\. IndexCount: 3, VertexCount: 4",
    r"Failed getting triangles\. Submesh index is out of bounds\.",
    r"Failed getting triangles\. Submesh topology is lines or points\.",
    r"Failed getting topology\. Submesh index is out of bounds\.",
    r"subMeshCount can't be set to negative value",
    r"Mesh\.boneWeights is out of bounds\. The supplied array needs to be the same size as the Mesh\.vertices array\.",
    r"Not allowed to access vertices on mesh 'Quad' \(isReadable is false; Read/Write must be enabled in import settings\)",
    r"Not allowed to call RecalculateBounds\(\) on mesh 'Quad'",
]


def main():
    args = game_script.arguments("Mesh calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = []
    printed = dict(re.findall(r"^([a-z0-9 ]+): (.*?)\s*$", log, re.M))
    for name, expected in EXPECTED.items():
        got = printed.get(name)
        if got != expected:
            failures.append("%s: got %r, expected %r" % (name, got, expected))
    check_skin_and_shapes(printed, failures)
    for pattern in ERRORS:
        if not re.search(pattern, log):
            failures.append("no error matching %s" % pattern)
    return game_script.report("Mesh", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
