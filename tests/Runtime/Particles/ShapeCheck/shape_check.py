"""The shape check from outside: plays a scene with one particle system per
shape type (all but the two renderer sources; the mesh asset is an OBJ file
of two triangles with areas 3 and 1), each bursting 10,000 particles
at seed 1 with start speed 1 and lifetime 100, and checks every particle
the script prints after the first frame against its shape, from the
scene's shape settings alone: the birth place (the printed position moved
back by the velocity over the time lived) lies on or in the shape, the
velocity has unit length and follows the shape's direction rule, the
script's shape getters read the scene's values (and its setters store
values unchecked), and the
shares (a disc's and a cone base's particles within half the radius, the
box faces) lie within binomial 5-sigma bounds of their expected values.
"""

import json
import os
import re
import sys

import numpy as np

import game_script

SCENE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "shape_scene.json")
COUNT = 10000
LIFETIME = 100.0
# Positions and directions after float32 placement and one frame of motion.
TOLERANCE = 1e-4


def settings():
    """The shape settings of each system, by type, with the module defaults."""
    scene = json.load(open(SCENE))
    out = {}
    for obj in scene["scenes"][0]["objects"]:
        for component in obj["components"]:
            if component["class"] != "ParticleSystem":
                continue
            shape = component["fields"]["ShapeModule"]
            out[shape["type"]] = {
                "radius": shape.get("radius", {}).get("value", 1.0),
                "angle": np.radians(shape.get("angle", 25.0)),
                "length": shape.get("length", 5.0),
                "half": np.array([shape.get("boxX", 1.0), shape.get("boxY", 1.0), shape.get("boxZ", 1.0)]) / 2.0,
                "arc": shape.get("arc", {}).get("value", 360.0),
                "placement": shape.get("placementMode", 0),
            }
    return out


def shortest(value):
    """A float32 value as the script prints it (round-trip, no trailing .0)."""
    text = repr(float(np.float32(value)))
    return text[:-2] if text.endswith(".0") else text


def share_ok(hits, n, p):
    return abs(hits / n - p) <= 5.0 * np.sqrt(p * (1.0 - p) / n)


def unit(v):
    return v / np.linalg.norm(v, axis=1)[:, None]


def obj_triangles():
    """The triangles of the scene's OBJ mesh in engine space (x negated),
    as an array of shape (triangles, 3 corners, 3)."""
    scene = json.load(open(SCENE))
    path = os.path.join(os.path.dirname(SCENE), os.path.basename(scene["meshes"][0]["file"]))
    vertices, faces = [], []
    for line in open(path):
        words = line.split()
        if words and words[0] == "v":
            vertices.append([-float(words[1]), float(words[2]), float(words[3])])
        elif words and words[0] == "f":
            faces.append([int(w.split("/")[0]) - 1 for w in words[1:4]])
    return np.array([[vertices[i] for i in face] for face in faces])


def barycentric_inside(p, triangle):
    """Whether each point of p (in the triangle's plane) lies in it."""
    a, b, c = triangle
    v0, v1, v2 = b - a, c - a, p - a
    d00, d01, d11 = v0 @ v0, v0 @ v1, v1 @ v1
    d20, d21 = v2 @ v0, v2 @ v1
    den = d00 * d11 - d01 * d01
    v = (d11 * d20 - d01 * d21) / den
    w = (d00 * d21 - d01 * d20) / den
    return (v >= -TOLERANCE) & (w >= -TOLERANCE) & (v + w <= 1.0 + TOLERANCE)


def cone_direction(p, rho, f, a):
    """(f c sin a, cos a) normalised, c the unit direction of the position
    in the base plane and f its radius fraction."""
    c = p[:, :2] / np.maximum(rho, 1e-12)[:, None]
    return unit(np.column_stack([f[:, None] * c * np.sin(a), np.full(len(p), np.cos(a))]))


def check_type(t, s, p, v, failures):
    """Every rule of shape type t over birth places p and velocities v."""
    r, a, length, half = s["radius"], s["angle"], s["length"], s["half"]
    n = len(p)
    rho = np.hypot(p[:, 0], p[:, 1])
    dist = np.linalg.norm(p, axis=1)
    problems = []

    def near(x, y, what):
        worst = float(np.max(np.abs(np.asarray(x) - np.asarray(y))))
        if worst > TOLERANCE:
            problems.append("%s off by %g" % (what, worst))

    def within(ok, what):
        if not np.all(ok):
            problems.append("%s: %d particles outside" % (what, int(np.sum(~ok))))

    near(np.linalg.norm(v, axis=1), 1.0, "speed")
    if t in (0, 2):
        within((dist <= r + TOLERANCE) & (dist >= np.cbrt(0.005) * r - TOLERANCE), "sphere volume")
        near(v, unit(p), "direction along the position")
    if t in (1, 3):
        near(dist, r, "sphere surface")
        near(v, p / r, "direction along the position")
    if t in (2, 3):
        within(p[:, 2] >= -TOLERANCE, "upper half")
    if t in (4, 7):
        near(p[:, 2], 0.0, "base plane")
        f = rho / r
        within(f <= 1.0 + TOLERANCE, "base disc")
        if t == 7:
            near(f, 1.0, "base rim")
        near(v, cone_direction(p, rho, f, a), "cone direction")
        if t == 4 and not share_ok(int(np.sum(rho < 0.5 * r)), n, (0.25 - 0.005) / 0.995):
            problems.append("cone base share within half the radius %g" % (np.mean(rho < 0.5 * r)))
    if t in (8, 9):
        z = p[:, 2]
        within((z >= -TOLERANCE) & (z <= length + TOLERANCE), "cone volume height")
        reach = r + z * np.tan(a)
        f = rho / reach
        within(f <= 1.0 + TOLERANCE, "cone volume")
        if t == 9:
            near(f, 1.0, "cone mantle")
        near(v, cone_direction(p, rho, f, a), "cone direction")
    if t in (10, 11):
        near(p[:, 2], 0.0, "disc plane")
        within(rho <= r + TOLERANCE, "disc")
        if t == 11:
            near(rho, r, "disc rim")
            # Arc 180: the upper half plane only.
            if s["arc"] == 180.0:
                within(p[:, 1] >= -TOLERANCE, "half arc")
        near(v[:, :2], p[:, :2] / rho[:, None], "direction along the position")
        if t == 10 and not share_ok(int(np.sum(rho < 0.5)), n, (0.5 - 0.005) / 0.995):
            problems.append("disc share within 0.5 %g" % np.mean(rho < 0.5))
    if t == 12:
        near(p[:, 1:], 0.0, "line")
        within(np.abs(p[:, 0]) <= r + TOLERANCE, "line length")
        near(v, np.tile([0.0, 1.0, 0.0], (n, 1)), "line direction")
    if t in (5, 15, 16):
        within(np.all(np.abs(p) <= half + TOLERANCE, axis=1), "box")
        near(v, np.tile([0.0, 0.0, 1.0], (n, 1)), "box direction")
        on = np.abs(np.abs(p) - half) <= TOLERANCE
        if t == 15:
            within(np.any(on, axis=1), "box face")
            for axis in range(3):
                if not share_ok(int(np.sum(on[:, axis])), n, 1.0 / 3.0):
                    problems.append("face share of axis %d %g" % (axis, np.mean(on[:, axis])))
        if t == 16:
            within(np.sum(on, axis=1) >= 2, "box edge")
    if t == 6:
        # Surface placement over two triangles of areas 3 and 1 whose
        # normals are +z: on one of them, moving along the normal, three
        # quarters on the larger.
        triangles = obj_triangles()
        areas = [0.5 * np.linalg.norm(np.cross(tr[1] - tr[0], tr[2] - tr[0])) for tr in triangles]
        inside = [barycentric_inside(p, tr) for tr in triangles]
        near(p[:, 2], 0.0, "mesh plane")
        within(inside[0] | inside[1], "mesh triangles")
        near(v, np.tile([0.0, 0.0, 1.0], (n, 1)), "mesh normal direction")
        large = int(np.argmax(areas))
        only_large = int(np.sum(inside[large] & ~inside[1 - large]))
        on_both = int(np.sum(inside[0] & inside[1]))
        share = max(areas) / sum(areas)
        # Points on the shared edge count for neither side's share test.
        if not share_ok(only_large + on_both // 2, n, share):
            problems.append("share on the larger triangle %g" % ((only_large + on_both / 2) / n))
    for problem in problems:
        failures.append("type %d: %s" % (t, problem))


def main():
    args = game_script.arguments(__doc__)
    status, log = game_script.play(args, scene=SCENE)
    failures = []
    rows = {}
    for match in re.finditer(r"^p: (\d+) (.*)$", log, re.M):
        rows.setdefault(int(match.group(1)), []).append([float(x) for x in match.group(2).split()])
    written = re.search(r"^written: (.*)$", log, re.M)
    if not written or written.group(1).split() != ["1.5", "2", "-1", "4"]:
        failures.append("written shape settings %r" % (written.group(1) if written else None))
    # The mesh shape reads its mesh by name, holds none once cleared and the
    # same one once set back; it has no renderer sources.
    references = re.search(r"^references: (.*)$", log, re.M)
    if not references or references.group(1).split() != ["TwoTriangles", "none", "same", "True", "True"]:
        failures.append("mesh source references %r" % (references.group(1) if references else None))
    for t, s in sorted(settings().items()):
        read = re.search(r"^shape: %d (.*)$" % t, log, re.M)
        want = [str(t)] + [shortest(v) for v in (s["radius"], np.degrees(s["angle"]), s["arc"], *(2.0 * s["half"]))]
        want += ["True", "0"]
        if not read or read.group(1).split() != want:
            failures.append("type %d: script reads %r, expected %r" % (t, read.group(1) if read else None, want))
        data = np.array(rows.get(t, []), dtype=np.float64)
        if len(data) != COUNT:
            failures.append("type %d: %d particles printed, expected %d" % (t, len(data), COUNT))
            continue
        position, velocity, remaining = data[:, 0:3], data[:, 3:6], data[:, 6]
        birth = position - velocity * (LIFETIME - remaining)[:, None]
        check_type(t, s, birth, velocity, failures)
    if status != 0:
        failures.append("exit status %d" % status)
    short = "\n".join(line for line in log.splitlines() if not line.startswith("p: "))
    return game_script.report("shape", status, short, failures)


if __name__ == "__main__":
    sys.exit(main())
