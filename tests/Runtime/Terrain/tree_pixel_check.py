"""Outside check of terrain trees drawn on the Vulkan device over Mesa's
software device (the terrain pixel probe, TerrainPixelProbe.cpp):

  tree_pixel_check.py <orvex-build-data> <terrain-pixel-probe> <work folder>

Writes a description for the data-folder builder: a flat terrain of 512 x 512
units that draws no heightmap, one tree prototype whose prefab is an inactive
scene object (the built-in cube on a MeshRenderer with the check's tree
shader, glsl/treemesh.*: each vertex scaled by "_TreeInstanceScale" and
bent by "_TerrainEngineBendTree", one flat colour; its "BillboardShader"
the check's imposter shader, glsl/treeimposter.frag, another flat colour),
400 trees on a grid with known width and height scales, the check's own
"Hidden/TerrainEngine/BillboardTree" shader (glsl/treebillboard.*: each
corner at the tree position + "_TreeBillboardCameraRight" x uv1.x +
"_TreeBillboardCameraUp" x uv1.y, the atlas sampled and cut below alpha
one half), billboard distance 40, cross-fade 0, tree distance 300, and a
camera 2 m above the ground looking along a row. The probe draws it once;
here, from the description alone, each tree is near (horizontal distance
below S = 40), billboarded (from S to D = 300, its box in the view) or not
drawn; a near tree is its cube scaled by (w, h, w) at its position, a
billboard the quad P + right x uv1.x + up x uv1.y with the billboard
measures of the cube's bounds (W = 1.9 x 0.5, H = 1, T = 0.5: uv1.x = +-W x
w / 2, uv1.y from (T - H) x h to T x h) and right and up the camera's axes.
Both groups are rasterised with depth; the silhouettes of each group must
overlap by an IoU of at least 0.97, the cubes' colour inside lie within
3/255, the billboards' (sampled from the atlas) within 6/255. The probe's
counts of near and billboarded trees must be the computed ones. A second
run turns the camera by 0.05 degree between two frames: the atlas is not
drawn again, and the picture moves by at most the turn. Exit 77 (skipped)
when the machine has no Vulkan loader or software device.
"""

import json
import math
import os
import shutil
import subprocess
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "RenderLoops"))
import cube_scene  # noqa: E402
sys.path.insert(0, HERE)
from detail_pixel_check import interior, iou  # noqa: E402

SIDE = 33
SIZE = (512.0, 10.0, 512.0)
TARGET = (320, 240)
OUTER = (10, 20, 30)
CLEAR = (0, 0, 0)
CAMERA = {"position": (245.0, 2.0, -5.0), "fov": 60.0, "near": 0.3, "far": 400.0}
BILLBOARD, CROSS_FADE, TREE_DISTANCE = 40.0, 0.0, 300.0
GRID, SPACING = 20, 25.0
CUBE_COLOUR = np.array([0.9, 0.3, 0.1]) * 255
BILLBOARD_COLOUR = np.array([0.2, 0.8, 0.3]) * 255
W, H, T = 1.9 * 0.5, 1.0, 0.5
TURN = 0.05


def tree_list():
    """(x, z, width scale, height scale) of every tree, in database order."""
    out = []
    for j in range(GRID):
        for i in range(GRID):
            x = SPACING * 0.5 + SPACING * i
            z = SPACING * 0.5 + SPACING * j
            out.append((x, z, 2.0 + 0.5 * ((i + 2 * j) % 3), 3.0 + 1.0 * ((3 * i + j) % 4)))
    return out


def description():
    instances = [{"position": [x / SIZE[0], 0.0, z / SIZE[2]], "widthScale": w, "heightScale": h, "rotation": 0.0,
                  "color": [4294967295], "lightmapColor": [4294967295], "index": 0}
                 for x, z, w, h in tree_list()]
    terrain = {"m_DetailDatabase": {"m_TreeInstances": instances,
                                    "m_TreePrototypes": [{"bendFactor": 0.0}]},
               "m_Heightmap": {"m_Heights": [0] * (SIDE * SIDE), "m_Width": SIDE, "m_Height": SIDE, "m_Levels": 1,
                               "m_Thickness": 1, "m_Scale": [SIZE[0] / (SIDE - 1), SIZE[1], SIZE[2] / (SIDE - 1)]}}
    glsl = os.path.join(HERE, "glsl")
    shaders = [
        # Also the terrain's template: its heightmap is not drawn.
        {"name": "Tree Pixels/Imposter", "fragment": os.path.join(glsl, "treeimposter.frag"),
         "dependencies": {"AddPassShader": "Tree Pixels/Imposter", "BaseMapShader": "Tree Pixels/Imposter"}},
        {"name": "Tree Pixels/Tree", "vertex": os.path.join(glsl, "treemesh.vert"),
         "fragment": os.path.join(glsl, "treemesh.frag"),
         "properties": {"_TreeInstanceScale": "vector"},
         "dependencies": {"BillboardShader": "Tree Pixels/Imposter"}},
        {"name": "Hidden/TerrainEngine/BillboardTree", "vertex": os.path.join(glsl, "treebillboard.vert"),
         "fragment": os.path.join(glsl, "treebillboard.frag"), "uv": True, "channels": ["uv1"], "twoSided": True,
         "properties": {"_MainTex": "texture", "_TreeBillboardCameraRight": "vector",
                        "_TreeBillboardCameraUp": "vector"}},
    ]
    camera = {"class": "Camera", "fields": {
        "m_ClearFlags": 2, "m_BackGroundColor": [c / 255.0 for c in CLEAR] + [1], "orthographic": False,
        "field of view": CAMERA["fov"], "near clip plane": CAMERA["near"], "far clip plane": CAMERA["far"]}}
    objects = [
        {"name": "Camera", "components": [
            {"class": "Transform", "fields": {"m_LocalPosition": list(CAMERA["position"]),
                                              "m_LocalRotation": [0.0, 0.0, 0.0]}}, camera]},
        {"name": "Ground", "components": [
            {"class": "Transform", "fields": {"m_LocalPosition": [0, 0, 0]}},
            {"class": "Terrain", "fields": {"m_TerrainData": "Flat", "m_DrawHeightmap": False,
                                            "m_MaterialType": 3, "m_MaterialTemplate": "ImposterHolder",
                                            "m_TreeDistance": TREE_DISTANCE,
                                            "m_TreeBillboardDistance": BILLBOARD,
                                            "m_TreeCrossFadeLength": CROSS_FADE,
                                            "m_CastShadows": False}}]},
        # The prototype's prefab (the probe binds it to the prototype).
        {"name": "Tree Prototype 0", "active": False, "components": [
            {"class": "Transform", "fields": {"m_LocalPosition": [0, -100, 0]}},
            {"class": "MeshFilter", "fields": {"m_Mesh": "Cube"}},
            {"class": "MeshRenderer", "fields": {"m_Materials": ["Bark"]}}]},
        # Keeps the billboard shader loaded with the scene (the probe finds
        # shaders by name among the loaded ones).
        {"name": "Shader Holder", "active": False, "components": [
            {"class": "Transform", "fields": {"m_LocalPosition": [0, -100, 0]}},
            {"class": "MeshRenderer", "fields": {"m_Materials": ["Holder", "ImposterHolder"]}}]},
    ]
    materials = [{"name": "Bark", "shader": "Tree Pixels/Tree"},
                 {"name": "Holder", "shader": "Hidden/TerrainEngine/BillboardTree"},
                 {"name": "ImposterHolder", "shader": "Tree Pixels/Imposter"}]
    return {"name": "TreePixels", "product": "TreePixels", "shaders": shaders, "materials": materials,
            "meshes": [{"name": "Cube", "primitive": "cube"}],
            "objects": [{"class": "TerrainData", "name": "Flat", "fields": terrain}],
            "scenes": [{"name": "Main", "objects": objects}]}


# --- the expected picture --------------------------------------------------------------------

def classify():
    """Indices of the near trees and of the billboards (in the view)."""
    b = min(BILLBOARD, TREE_DISTANCE)
    f = min(max(CROSS_FADE, 0.0), TREE_DISTANCE - b)
    s, d = b + f, TREE_DISTANCE
    cx, _, cz = CAMERA["position"]
    near, billboards = [], []
    for index, (x, z, w, h) in enumerate(tree_list()):
        d2 = (x - cx) ** 2 + (z - cz) ** 2
        if d2 >= d * d:
            continue
        if d2 >= s * s:
            if box_in_view(x, z, w, h):
                billboards.append(index)
        else:
            near.append(index)
    return near, billboards


def to_camera(point):
    return np.array(point, dtype=np.float64) - np.array(CAMERA["position"])


def box_in_view(x, z, w, h):
    corners = [(x + sx * 0.5 * w, sy * 0.5 * h, z + sz * 0.5 * w) for sx in (-1, 1) for sy in (-1, 1) for sz in (-1, 1)]
    half = math.tan(math.radians(CAMERA["fov"]) / 2.0)
    aspect = TARGET[0] / TARGET[1]
    planes_out = [True] * 6
    for c in corners:
        p = to_camera(c)
        tests = [p[2] - CAMERA["near"], CAMERA["far"] - p[2], p[2] * half * aspect - p[0],
                 p[2] * half * aspect + p[0], p[2] * half - p[1], p[2] * half + p[1]]
        for k, value in enumerate(tests):
            if value >= 0:
                planes_out[k] = False
    return not any(planes_out)


def project(point):
    c = to_camera(point)
    half = math.tan(math.radians(CAMERA["fov"]) / 2.0)
    width, height = TARGET
    return ((c[0] / (c[2] * half * width / height) + 1) * 0.5 * width, (c[1] / (c[2] * half) + 1) * 0.5 * height,
            c[2])


def cube_faces(x, z, w, h):
    lo = np.array([x - 0.5 * w, -0.5 * h, z - 0.5 * w])
    hi = np.array([x + 0.5 * w, 0.5 * h, z + 0.5 * w])
    faces = []
    for axis in range(3):
        for side in (lo, hi):
            others = [a for a in range(3) if a != axis]
            quad = []
            for u, v in ((0, 0), (1, 0), (1, 1), (0, 1)):
                p = np.array(side, dtype=np.float64)
                p[others[0]] = (lo if u == 0 else hi)[others[0]]
                p[others[1]] = (lo if v == 0 else hi)[others[1]]
                quad.append(p)
            faces.append(quad)
    return faces


def billboard_quad(x, z, w, h):
    right, up = np.array([1.0, 0.0, 0.0]), np.array([0.0, 1.0, 0.0])
    t = (max(W, H) - H) / 2
    p = np.array([x, 0.0, z])
    xs = (-W * w / 2, W * w / 2)
    ys = ((T - H - t) * h, (T + t) * h)
    return [p + right * xs[0] + up * ys[0], p + right * xs[1] + up * ys[0], p + right * xs[1] + up * ys[1],
            p + right * xs[0] + up * ys[1]]


def picture():
    """(group per pixel: -1 none, 0 cube, 1 billboard; tree id per pixel)."""
    width, height = TARGET
    groups = np.full((height, width), -1)
    ids = np.full((height, width), -1)
    depth = np.full((height, width), np.inf)
    xs, ys = np.meshgrid(np.arange(width) + 0.5, np.arange(height) + 0.5)
    near, billboards = classify()
    trees = tree_list()
    polygons = [(0, i, face) for i in near for face in cube_faces(*trees[i])]
    polygons += [(1, i, billboard_quad(*trees[i])) for i in billboards]
    for group, tree, points in polygons:
        projected = [project(p) for p in points]
        if min(p[2] for p in projected) <= CAMERA["near"]:
            continue
        for tri in ((0, 1, 2), (2, 3, 0)):
            (x0, y0, z0), (x1, y1, z1), (x2, y2, z2) = (projected[k] for k in tri)
            area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
            if abs(area) < 1e-12:
                continue
            lo_x, hi_x = int(max(min(x0, x1, x2) - 1, 0)), int(min(max(x0, x1, x2) + 1, width))
            lo_y, hi_y = int(max(min(y0, y1, y2) - 1, 0)), int(min(max(y0, y1, y2) + 1, height))
            if lo_x >= hi_x or lo_y >= hi_y:
                continue
            px, py = xs[lo_y:hi_y, lo_x:hi_x], ys[lo_y:hi_y, lo_x:hi_x]
            w0 = ((x1 - px) * (y2 - py) - (x2 - px) * (y1 - py)) / area
            w1 = ((x2 - px) * (y0 - py) - (x0 - px) * (y2 - py)) / area
            w2 = 1 - w0 - w1
            inside = (w0 >= 0) & (w1 >= 0) & (w2 >= 0)
            inv = w0 / z0 + w1 / z1 + w2 / z2
            z = 1 / np.where(inv > 0, inv, 1)
            nearer = inside & (z < depth[lo_y:hi_y, lo_x:hi_x])
            depth[lo_y:hi_y, lo_x:hi_x][nearer] = z[nearer]
            groups[lo_y:hi_y, lo_x:hi_x][nearer] = group
            ids[lo_y:hi_y, lo_x:hi_x][nearer] = tree
    return groups, ids


# --- running ----------------------------------------------------------------------------------

def run(tool, probe, folder, name, extra):
    work = os.path.join(folder, name)
    os.makedirs(work)
    with open(os.path.join(work, "trees.json"), "w") as f:
        json.dump(description(), f)
    built = subprocess.run([tool, os.path.join(work, "trees.json"), os.path.join(work, "game")],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, cwd=work)
    if built.returncode != 0:
        return ["the builder failed:\n" + built.stdout], None, None, []
    image_path = os.path.join(work, "picture.rgba")
    command = [probe, image_path, os.path.join(work, "cache"), os.path.join(work, "game", "TreePixels_Data"),
               "size=%d,%d" % TARGET, "viewport=0,0,1,1", "outer=%d,%d,%d" % OUTER, "camera=0"] + extra
    done = subprocess.run(command, capture_output=True, text=True, timeout=300)
    lines = done.stdout.splitlines()
    for line in lines:
        if line.startswith("skip "):
            return [], line[5:], None, lines
    if done.returncode != 0:
        return ["probe failed (%d):\n%s%s" % (done.returncode, done.stdout, done.stderr)], None, None, lines
    # The stored prototype has no prefab until the probe binds it.
    failures = [line for line in cube_scene.unexpected_lines(lines)
                if line != "log 0 A tree couldn't be loaded because the prefab is missing."]
    width, height = TARGET
    pixels = cube_scene.read_image(image_path, width, height, failures)
    if pixels is None:
        return failures, None, None, lines
    got = np.frombuffer(pixels, np.uint8).reshape(height, width, 4)[:, :, :3].astype(np.float64)
    return failures, None, got, lines


def tree_lines(lines):
    return [[int(v) for v in line.split()[1:]] for line in lines if line.startswith("trees ")]


def compare(got, lines):
    failures = []
    near, billboards = classify()
    counts = tree_lines(lines)
    if not counts or counts[0][0] != len(near) or counts[0][1] != len(billboards):
        failures.append("the renderer drew %s (near, billboards, leaves, redraws); computed %d near, %d billboards" % (
            counts, len(near), len(billboards)))
    groups, ids = picture()
    cube = np.all(np.abs(got - CUBE_COLOUR) <= 24, axis=2)
    board = np.all(np.abs(got - BILLBOARD_COLOUR) <= 24, axis=2)
    inner = interior(ids)
    for name, drawn, group, colour, tolerance in (("cubes", cube, 0, CUBE_COLOUR, 3),
                                                  ("billboards", board, 1, BILLBOARD_COLOUR, 6)):
        expected = groups == group
        overlap = iou(drawn, expected)
        if overlap < 0.97:
            failures.append("%s: silhouette IoU %.4f below 0.97 (%d pixels drawn, %d expected)" % (
                name, overlap, int(drawn.sum()), int(expected.sum())))
        inside = inner & expected & (groups == group)
        wrong = np.any(np.abs(got - colour) > tolerance, axis=2) & inside
        if wrong.any():
            rows, columns = np.nonzero(wrong)
            failures.append("%s: %d of %d inner pixels off by more than %d/255, the first at (%d, %d): %s read" % (
                name, int(wrong.sum()), int(inside.sum()), tolerance, columns[0], rows[0], got[rows[0], columns[0]]))
        print("%s: IoU %.4f, %d inner pixels compared" % (name, overlap, int(inside.sum())))
    return failures


def compare_turn(still, turned, lines):
    failures = []
    counts = tree_lines(lines)
    if len(counts) != 2 or counts[1][3] != counts[0][3]:
        failures.append("the imposter was drawn again after a turn of %g degree: %s" % (TURN, counts))
    # The turn moves the picture sideways by at most this many pixels.
    shift = math.radians(TURN) * TARGET[1] / (2 * math.tan(math.radians(CAMERA["fov"]) / 2)) + 1.0
    drawn_still = np.any(np.abs(still - np.array(CLEAR)) > 8, axis=2)
    drawn_turned = np.any(np.abs(turned - np.array(CLEAR)) > 8, axis=2)
    reach = int(math.ceil(shift))
    grown = np.zeros_like(drawn_still)
    for dx in range(-reach, reach + 1):
        grown |= np.roll(drawn_still, dx, axis=1)
    stray = drawn_turned & ~grown
    if stray.sum() > 0:
        failures.append("after the turn %d pixels are drawn farther than %.2f px from the first picture" % (
            int(stray.sum()), shift))
    print("turn: %d pixels drawn before, %d after, %d beyond the turn" % (
        int(drawn_still.sum()), int(drawn_turned.sum()), int(stray.sum())))
    return failures


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    tool, probe, folder = (os.path.abspath(a) for a in sys.argv[1:4])
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    failures, skipped, got, lines = run(tool, probe, folder, "still", [])
    if skipped is not None:
        print("skipped: %s" % skipped)
        return cube_scene.SKIPPED
    if got is not None:
        failures += compare(got, lines)
        found, _, turned, turn_lines = run(tool, probe, folder, "turned", ["turn=%g" % TURN])
        failures += found
        if turned is not None:
            failures += compare_turn(got, turned, turn_lines)
    if failures:
        print("\n".join("FAIL: " + f for f in failures))
        return 1
    print("the terrain trees draw as near meshes and billboards where their distances put them")
    return 0


if __name__ == "__main__":
    sys.exit(main())
