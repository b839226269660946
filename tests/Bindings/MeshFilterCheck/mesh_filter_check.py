"""The mesh filter check from outside: plays the sample with
MeshFilterCheck.MeshFilterScript on the cube and compares each
"name: value" line it prints with the value expected here: the instanced
mesh is named after the shared one, a filter without a mesh gets an empty
one named after its game object. The sample's built-in cube, printed corner
by corner, must be the unit cube with every triangle wound clockwise as
seen from outside (the front faces of a left-handed world) and its texture
reading as it is on every face: seen from outside, u to the right and v up.
"""

import re
import sys

import game_script


def cube_failures(text):
    """What is wrong with the printed cube: "x y z u v;" per triangle corner."""
    corners = [tuple(float(v) for v in corner.split()) for corner in text.split(";") if corner.strip()]
    if len(corners) != 36:
        return ["the cube has %d triangle corners, not 36" % len(corners)]

    def sub(a, b):
        return tuple(a[i] - b[i] for i in range(3))

    def cross(a, b):
        return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])

    def dot(a, b):
        return sum(a[i] * b[i] for i in range(3))

    failures = []
    for t in range(12):
        p = [c[:3] for c in corners[3 * t:3 * t + 3]]
        uv = [c[3:] for c in corners[3 * t:3 * t + 3]]
        centre = tuple(sum(q[i] for q in p) / 3.0 for i in range(3))
        axis = max(range(3), key=lambda i: abs(centre[i]))
        outward = tuple((1.0 if centre[i] > 0 else -1.0) if i == axis else 0.0 for i in range(3))
        e1, e2 = sub(p[1], p[0]), sub(p[2], p[0])
        # Clockwise seen from outside in a left-handed frame: the plain cross
        # product of the edges points out of the cube.
        if dot(cross(e1, e2), outward) <= 0:
            failures.append("triangle %d is wound counter-clockwise seen from outside" % t)
        # The surface directions of u and v: right x up points into the face
        # seen from outside in a left-handed frame.
        du1, dv1 = uv[1][0] - uv[0][0], uv[1][1] - uv[0][1]
        du2, dv2 = uv[2][0] - uv[0][0], uv[2][1] - uv[0][1]
        det = du1 * dv2 - du2 * dv1
        if det == 0:
            failures.append("triangle %d has no texture area" % t)
            continue
        pu = tuple((dv2 * e1[i] - dv1 * e2[i]) / det for i in range(3))
        pv = tuple((du1 * e2[i] - du2 * e1[i]) / det for i in range(3))
        if dot(cross(pu, pv), outward) >= 0:
            failures.append("triangle %d shows its texture mirrored" % t)
    return failures


def main():
    args = game_script.arguments("MeshFilter and MeshRenderer calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    printed = dict(re.findall(r"^([a-z ]+): (.*?)\s*$", log, re.M))
    shared = printed.get("shared name")
    expected = {
        "has filter": "True",
        "has renderer": "True",
        "shared name": "Rock",
        "instance name": "%s Instance" % shared,
        "instance differs": "True",
        "same instance again": "True",
        "shared is instance": "True",
        "instance vertices": "True",
        "streams unset": "True",
        "streams set": "True",
        "streams cleared": "True",
        "cleared": "True",
        "made name": "Cube",
        "made vertices": "0",
        "shared again": "True",
    }
    failures = cube_failures(printed.get("cube corners", ""))
    if not shared:
        failures.append("no shared mesh name printed")
    for name, value in expected.items():
        if printed.get(name) != value:
            failures.append("%s: got %r, expected %r" % (name, printed.get(name), value))
    return game_script.report("MeshFilter", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
