"""The mesh check from outside: plays the sample with MeshCheck.MeshScript on
the cube and compares each "name: value" line it prints with the value
expected here, and looks for the errors of the refused calls.
"""

import re
import sys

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
}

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
    for pattern in ERRORS:
        if not re.search(pattern, log):
            failures.append("no error matching %s" % pattern)
    return game_script.report("Mesh", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
