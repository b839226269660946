"""Outside check of billboard details drawn on the Vulkan device over Mesa's
software device (the terrain pixel probe, TerrainPixelProbe.cpp):

  detail_pixel_check.py <orvex-build-data> <terrain-pixel-probe> <work folder>

Writes a description for the data-folder builder: a flat 33 x 33 terrain
(32 x 32 world units) that draws no heightmap, 2 x 2 detail patches of 8
samples holding one billboard detail each (a white texture prototype, alpha
1, with its own sizes, noise spread and colours), the check's own billboard
shader (glsl/detailbillboard.*: the root position moved by the tangent's
corner along "_CameraRight" and "_CameraUp", the vertex colour, alpha from
the texture cut at "_Cutoff", no waving) under the three detail shader
names (kept loaded by an inactive renderer's materials), and a camera
pitched 30 degrees looking over the terrain. The probe
draws the camera once; the picture is computed here from the description
alone: every object placed by the detail placement rules (detail_rules.py),
its quad laid along the billboard axes of the camera, its colours the object
colour times the quad's vertex colours, rasterised with depth and
perspective-correct colours. The silhouettes must overlap by an IoU of at
least 0.98 and the colours inside (away from every edge) lie within 3/255.
At density 0.5 the picture is the Bayer half of the objects: it matches the
half and fails against the whole set. Exit 77 (skipped) when the machine has
no Vulkan loader or software device.
"""

import json
import math
import os
import shutil
import struct
import subprocess
import sys
import zlib

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "RenderLoops"))
import cube_scene  # noqa: E402
from detail_rules import objects, object_colour  # noqa: E402

SIDE = 33
SIZE = (32.0, 10.0, 32.0)
PATCHES, SAMPLES = 2, 8
TARGET = (200, 150)
OUTER = (10, 20, 30)
CLEAR = (0, 0, 0)
CAMERA = {"position": (16.0, 9.0, -10.0), "pitch": 30.0, "fov": 50.0, "near": 0.3, "far": 200.0}
PROTOTYPE = {"renderMode": 0, "prototypeTexture": "White", "minWidth": 1.0, "maxWidth": 1.8, "minHeight": 1.2,
             "maxHeight": 2.6, "noiseSpread": 0.21, "dryColor": [1.0, 0.55, 0.2, 1.0],
             "healthyColor": [0.25, 0.6, 1.0, 1.0]}
QUAD_COLORS = [(160, 160, 160, 0), (255, 255, 255, 255), (255, 255, 255, 255), (160, 160, 160, 0)]
DETAIL_SHADERS = ["Hidden/TerrainEngine/Details/BillboardWavingDoublePass", "Hidden/TerrainEngine/Details/Vertexlit",
                  "Hidden/TerrainEngine/Details/WavingDoublePass"]


def write_png(path, image):
    rows = image[::-1]
    raw = b"".join(b"\x00" + row.astype(np.uint8).tobytes() for row in rows)
    height, width = image.shape[:2]

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def description(density):
    patches = [{"bounds": {"m_Center": [0, 0, 0], "m_Extent": [0, 0, 0]}, "layerIndices": [0],
                "numberOfObjects": [1] * (SAMPLES * SAMPLES)} for _ in range(PATCHES * PATCHES)]
    terrain = {"m_DetailDatabase": {"m_Patches": patches, "m_DetailPrototypes": [PROTOTYPE],
                                    "m_PatchCount": PATCHES, "m_PatchSamples": SAMPLES},
               "m_Heightmap": {"m_Heights": [0] * (SIDE * SIDE), "m_Width": SIDE, "m_Height": SIDE, "m_Levels": 1,
                               "m_Thickness": 1, "m_Scale": [SIZE[0] / (SIDE - 1), SIZE[1], SIZE[2] / (SIDE - 1)]}}
    shaders = [{"name": name, "vertex": os.path.join(HERE, "glsl", "detailbillboard.vert"),
                "fragment": os.path.join(HERE, "glsl", "detailbillboard.frag"), "uv": True,
                "channels": ["color", "tangent"],
                "properties": {"_MainTex": "texture", "_Cutoff": "float", "_CameraRight": "vector",
                               "_CameraUp": "vector"},
                # The terrain's template (its heightmap is not drawn) finds
                # its passes here.
                "dependencies": {"AddPassShader": name, "BaseMapShader": name}} for name in DETAIL_SHADERS]
    camera = {"class": "Camera", "fields": {
        "m_ClearFlags": 2, "m_BackGroundColor": [c / 255.0 for c in CLEAR] + [1], "orthographic": False,
        "field of view": CAMERA["fov"], "near clip plane": CAMERA["near"], "far clip plane": CAMERA["far"]}}
    objects_ = [
        {"name": "Camera", "components": [
            {"class": "Transform", "fields": {"m_LocalPosition": list(CAMERA["position"]),
                                              "m_LocalRotation": [CAMERA["pitch"], 0.0, 0.0]}}, camera]},
        {"name": "Ground", "components": [
            {"class": "Transform", "fields": {"m_LocalPosition": [0, 0, 0]}},
            {"class": "Terrain", "fields": {"m_TerrainData": "Flat", "m_DrawHeightmap": False, "m_MaterialType": 3,
                                            "m_MaterialTemplate": "Holder0",
                                            "m_DetailObjectDistance": 500.0, "m_DetailObjectDensity": density}}]},
        # Keeps the detail shaders loaded with the scene (the probe finds
        # shaders by name among the loaded ones).
        {"name": "Shader Holder", "active": False, "components": [
            {"class": "Transform", "fields": {"m_LocalPosition": [0, -100, 0]}},
            {"class": "MeshRenderer", "fields": {"m_Materials": ["Holder%d" % i for i in range(3)]}}]},
    ]
    materials = [{"name": "Holder%d" % i, "shader": name} for i, name in enumerate(DETAIL_SHADERS)]
    return {"name": "DetailPixels", "product": "DetailPixels", "shaders": shaders, "materials": materials,
            "textures": [{"name": "White", "file": "white.png", "mipmaps": False}],
            "objects": [{"class": "TerrainData", "name": "Flat", "fields": terrain}],
            "scenes": [{"name": "Main", "objects": objects_}]}


# --- the expected picture --------------------------------------------------------------------

def camera_rotation():
    a = math.radians(CAMERA["pitch"])
    return np.array([[1, 0, 0], [0, math.cos(a), -math.sin(a)], [0, math.sin(a), math.cos(a)]])


def cross(a, b):
    return np.array([a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]])


def billboard_axes():
    """up and right as the detail renderer makes them from the camera."""
    r = camera_rotation()
    local_up = r.T @ np.array([0.0, 1.0, 0.0])
    local_up[2] = 0.0
    up = r @ local_up
    up /= np.linalg.norm(up)
    forward = r @ np.array([0.0, 0.0, -1.0])
    right = cross(forward, up)
    return up, right / np.linalg.norm(right)


def quads(density):
    """(four world corners, four colours 0..1) of every object drawn."""
    up, right = billboard_axes()
    out = []
    for py in range(PATCHES):
        for px in range(PATCHES):
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    for nx, nz, _ in objects(px, py, 0, sx, sy, 1, PATCHES, SAMPLES, density, 65000 // 4):
                        t, obj = object_colour(PROTOTYPE, SIZE, nx, nz)
                        tf = float(t)
                        lo_w, hi_w = PROTOTYPE["minWidth"], PROTOTYPE["maxWidth"]
                        lo_h, hi_h = PROTOTYPE["minHeight"], PROTOTYPE["maxHeight"]
                        hw = tf * (hi_w - lo_w) * 0.5 + lo_w * 0.5
                        h = tf * (hi_h - lo_h) + lo_h
                        root = np.array([SIZE[0] * float(nx), 0.0, SIZE[2] * float(nz)])
                        corners = [(-hw, 0.0), (-hw, h), (hw, h), (hw, 0.0)]
                        points = [root + cx * right + cy * up for cx, cy in corners]
                        colours = [np.array([((obj[j] + 1) * QUAD_COLORS[i][j]) >> 8 for j in range(3)]) / 255.0
                                   for i in range(4)]
                        out.append((points, colours))
    return out


def project(point):
    """Pixel position (x, row from the bottom) and the camera depth."""
    c = camera_rotation().T @ (np.array(point) - np.array(CAMERA["position"]))
    half = math.tan(math.radians(CAMERA["fov"]) / 2.0)
    width, height = TARGET
    x = c[0] / (c[2] * half * width / height)
    y = c[1] / (c[2] * half)
    return (x + 1) * 0.5 * width, (y + 1) * 0.5 * height, c[2]


def picture(density):
    """(colours 0..255, quad id per pixel or -1), rows bottom first."""
    width, height = TARGET
    image = np.zeros((height, width, 3))
    image[:, :] = CLEAR
    ids = np.full((height, width), -1)
    depth = np.full((height, width), np.inf)
    xs, ys = np.meshgrid(np.arange(width) + 0.5, np.arange(height) + 0.5)
    for q, (points, colours) in enumerate(quads(density)):
        projected = [project(p) for p in points]
        for tri in ((0, 1, 2), (2, 3, 0)):
            (x0, y0, z0), (x1, y1, z1), (x2, y2, z2) = (projected[i] for i in tri)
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
            # Perspective-correct weights.
            p0, p1, p2 = w0 / z0, w1 / z1, w2 / z2
            inv = p0 + p1 + p2
            z = 1 / np.where(inv > 0, inv, 1)
            nearer = inside & (z < depth[lo_y:hi_y, lo_x:hi_x])
            c = (p0[..., None] * colours[tri[0]] + p1[..., None] * colours[tri[1]] +
                 p2[..., None] * colours[tri[2]]) * z[..., None]
            region = image[lo_y:hi_y, lo_x:hi_x]
            region[nearer] = np.floor(c[nearer] * 255 + 0.5)
            depth[lo_y:hi_y, lo_x:hi_x][nearer] = z[nearer]
            ids[lo_y:hi_y, lo_x:hi_x][nearer] = q
    return image, ids


def iou(a, b):
    union = np.logical_or(a, b).sum()
    return np.logical_and(a, b).sum() / union if union else 1.0


def interior(ids):
    """Pixels whose 3 x 3 neighbourhood shows one quad."""
    same = ids >= 0
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            same &= np.roll(np.roll(ids, dy, axis=0), dx, axis=1) == ids
    same[0, :] = same[-1, :] = same[:, 0] = same[:, -1] = False
    return same


# --- running ----------------------------------------------------------------------------------

def run(tool, probe, folder, density):
    name = "density-%g" % density
    work = os.path.join(folder, name)
    os.makedirs(work)
    write_png(os.path.join(work, "white.png"), np.full((4, 4, 4), 255))
    with open(os.path.join(work, "details.json"), "w") as f:
        json.dump(description(density), f)
    built = subprocess.run([tool, os.path.join(work, "details.json"), os.path.join(work, "game")],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, cwd=work)
    if built.returncode != 0:
        return ["the builder failed:\n" + built.stdout], None, None
    image_path = os.path.join(work, "picture.rgba")
    command = [probe, image_path, os.path.join(work, "cache"), os.path.join(work, "game", "DetailPixels_Data"),
               "size=%d,%d" % TARGET, "viewport=0,0,1,1", "outer=%d,%d,%d" % OUTER, "camera=0"]
    done = subprocess.run(command, capture_output=True, text=True, timeout=300)
    lines = done.stdout.splitlines()
    for line in lines:
        if line.startswith("skip "):
            return [], line[5:], None
    if done.returncode != 0:
        return ["probe failed (%d):\n%s%s" % (done.returncode, done.stdout, done.stderr)], None, None
    failures = cube_scene.unexpected_lines(lines)
    width, height = TARGET
    pixels = cube_scene.read_image(image_path, width, height, failures)
    if pixels is None:
        return failures, None, None
    got = np.frombuffer(pixels, np.uint8).reshape(height, width, 4)[:, :, :3].astype(np.float64)
    return failures, None, got


def compare(name, got, density):
    failures = []
    want, ids = picture(density)
    drawn = np.any(np.abs(got - np.array(CLEAR)) > 8, axis=2)
    expected = ids >= 0
    overlap = iou(drawn, expected)
    if overlap < 0.98:
        failures.append("%s: silhouette IoU %.4f below 0.98 (%d pixels drawn, %d expected)" % (
            name, overlap, int(drawn.sum()), int(expected.sum())))
    inside = interior(ids) & drawn
    wrong = np.any(np.abs(got - want) > 3, axis=2) & inside
    if wrong.any():
        rows, columns = np.nonzero(wrong)
        failures.append("%s: %d of %d inner pixels off by more than 3, the first at (%d, %d): %s read, %s computed" % (
            name, int(wrong.sum()), int(inside.sum()), columns[0], rows[0], got[rows[0], columns[0]],
            want[rows[0], columns[0]]))
    print("%s: IoU %.4f, %d inner pixels compared" % (name, overlap, int(inside.sum())))
    return failures, drawn


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    tool, probe, folder = (os.path.abspath(a) for a in sys.argv[1:4])
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    failures = []
    for density in (1.0, 0.5):
        found, skipped, got = run(tool, probe, folder, density)
        if skipped is not None:
            print("skipped: %s" % skipped)
            return cube_scene.SKIPPED
        failures += found
        if got is None:
            continue
        found, drawn = compare("density %g" % density, got, density)
        failures += found
        if density == 0.5:
            _, full_ids = picture(1.0)
            if iou(drawn, full_ids >= 0) >= 0.98:
                failures.append("density 0.5 draws as much as the whole set")
    if failures:
        print("\n".join("FAIL: " + f for f in failures))
        return 1
    print("the billboard details draw where and as they are placed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
