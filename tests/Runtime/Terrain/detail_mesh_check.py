"""Detail patch meshes through a data folder, checked from outside:

  detail_mesh_check.py <orvex-build-data> <detail-mesh-probe> <scratch folder>

Writes a description for the data-folder builder: a 129 x 129 terrain of
gentle hills (scale (1, 20, 1)), 4 x 4 detail patches of 16 samples and three
detail layers, one per render mode: a texture prototype drawn as billboards
and one as grass (non-default sizes, noise spread and colours), and a mesh
prototype (the cube mesh with a textured material, put on a game object by
the probe) lit per vertex; every sample holds 0..6 objects (the mesh layer on
one sample in four). The probe loads it through the player's store and
prints the prototypes' geometry and every patch mesh of every render mode at
densities 1 and 0.5. Everything is rebuilt here from the description (the
quad of the table, the placement generator's xorshift, the 8 x 8 ordered
dither, improved noise with its reference permutation, the heightmap's
interpolated heights and normals), the cube's geometry and the atlas
rectangles taken from the printed prototypes: vertex and index counts exact,
positions and tangents within 1e-5 of the terrain size, normals within 1e-4,
colour bytes exact, both uvs within 1e-6.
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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from detail_rules import objects, object_colour  # noqa: E402

tool, probe, scratch = (os.path.abspath(a) for a in sys.argv[1:4])
failures = []
f32 = np.float32

SIDE, SCALE = 129, (1.0, 20.0, 1.0)
SIZE = ((SIDE - 1) * SCALE[0], SCALE[1], (SIDE - 1) * SCALE[2])
TOP = 32766.0
PATCHES, SAMPLES = 4, 16

PROTOTYPES = [
    # mode, texture, min/max width, min/max height, noise spread, dry, healthy
    {"renderMode": 0, "prototypeTexture": "Grass", "minWidth": 0.5, "maxWidth": 1.5, "minHeight": 0.75,
     "maxHeight": 2.5, "noiseSpread": 0.37, "dryColor": [0.8, 0.6, 0.1, 1.0], "healthyColor": [0.1, 0.7, 0.2, 0.9]},
    {"renderMode": 2, "prototypeTexture": "Flower", "minWidth": 1.25, "maxWidth": 3.0, "minHeight": 0.5,
     "maxHeight": 1.0, "noiseSpread": 2.5, "dryColor": [1.0, 0.2, 0.3, 1.0], "healthyColor": [0.3, 0.4, 1.0, 0.5]},
    {"renderMode": 1, "prototypeTexture": None, "usePrototypeMesh": 1, "minWidth": 0.2, "maxWidth": 0.6,
     "minHeight": 0.3, "maxHeight": 0.9, "noiseSpread": 0.05, "dryColor": [0.5, 0.5, 0.5, 1.0],
     "healthyColor": [1.0, 1.0, 0.0, 1.0]},
]

QUAD_POSITIONS = [(-0.5, 0, 0), (-0.5, 1, 0), (0.5, 1, 0), (0.5, 0, 0)]
QUAD_COLORS = [(160, 160, 160, 0), (255, 255, 255, 255), (255, 255, 255, 255), (160, 160, 160, 0)]
QUAD_TRIANGLES = [0, 1, 2, 2, 3, 0]


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def write_png(path, image):
    rows = image[::-1]
    raw = b"".join(b"\x00" + row.astype(np.uint8).tobytes() for row in rows)
    height, width = image.shape[:2]

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


# --- the description ------------------------------------------------------------------------

def raw_heights():
    x = np.arange(SIDE)[:, None]
    y = np.arange(SIDE)[None, :]
    h = 12000 + 5000 * np.sin(2 * math.pi * x / 64.0) + 4000 * np.cos(2 * math.pi * y / 48.0)
    return np.clip(np.round(h), 0, 32766).astype(np.int64)  # [x, y]


def count(patch, layer, x, y):
    n = (3 * x + 5 * y + 7 * layer + patch) % 7
    return n if layer != 2 or (x + y) % 4 == 0 else 0


def cube_obj():
    """A unit cube of 24 corners (each face its own uvs and normal)."""
    lines = []
    faces = [((1, 0, 0), [(1, -1, -1), (1, 1, -1), (1, 1, 1), (1, -1, 1)]),
             ((-1, 0, 0), [(-1, -1, 1), (-1, 1, 1), (-1, 1, -1), (-1, -1, -1)]),
             ((0, 1, 0), [(-1, 1, -1), (-1, 1, 1), (1, 1, 1), (1, 1, -1)]),
             ((0, -1, 0), [(-1, -1, 1), (-1, -1, -1), (1, -1, -1), (1, -1, 1)]),
             ((0, 0, 1), [(1, -1, 1), (1, 1, 1), (-1, 1, 1), (-1, -1, 1)]),
             ((0, 0, -1), [(-1, -1, -1), (-1, 1, -1), (1, 1, -1), (1, -1, -1)])]
    for normal, corners in faces:
        for c in corners:
            lines.append("v %g %g %g" % tuple(0.5 * v for v in c))
        lines.append("vn %g %g %g" % normal)
    for u, v in ((0, 0), (0, 1), (1, 1), (1, 0)):
        lines.append("vt %g %g" % (u, v))
    for f in range(6):
        corners = ["%d/%d/%d" % (4 * f + i + 1, i + 1, f + 1) for i in range(4)]
        lines.append("f " + " ".join(corners))
    return "\n".join(lines) + "\n"


def description():
    patches = []
    for p in range(PATCHES * PATCHES):
        counts = [count(p, k, i % SAMPLES, i // SAMPLES) for k in range(3) for i in range(SAMPLES * SAMPLES)]
        patches.append({"bounds": {"m_Center": [0, 0, 0], "m_Extent": [0, 0, 0]}, "layerIndices": [0, 1, 2],
                        "numberOfObjects": counts})
    prototypes = [{k: v for k, v in p.items() if v is not None} for p in PROTOTYPES]
    heights = raw_heights()
    fields = {
        "m_DetailDatabase": {"m_Patches": patches, "m_DetailPrototypes": prototypes, "m_PatchCount": PATCHES,
                             "m_PatchSamples": SAMPLES},
        "m_Heightmap": {"m_Heights": [int(v) for v in heights.reshape(-1)], "m_Width": SIDE, "m_Height": SIDE,
                        "m_Levels": 3, "m_Thickness": 1, "m_Scale": list(SCALE)},
    }
    textures = [{"name": n, "file": f, "mipmaps": False}
                for n, f in (("Grass", "grass.png"), ("Flower", "flower.png"), ("Leaf Texture", "leaf.png"))]
    return {"name": "DetailCheck", "textures": textures, "meshes": [{"name": "Cube", "file": "cube.obj"}],
            "materials": [{"name": "Leaf", "shader": "Orvex/Default Unlit", "textures": {"_MainTex": "Leaf Texture"}}],
            "objects": [{"class": "TerrainData", "name": "Hills", "fields": fields}],
            "scenes": [{"name": "Main", "objects": [{"name": "Anchor"}]}]}


# --- the rules ------------------------------------------------------------------------------

H = raw_heights()


def sample(x, y):
    return float(H[min(max(x, 0), SIDE - 1), min(max(y, 0), SIDE - 1)])


def grid(u):
    return min(max(u * (SIDE - 1), 0.0), SIDE - 1)


def interpolated_height(u, v):
    k = SCALE[1] / TOP
    fx, fy = grid(u), grid(v)
    x0, y0 = int(fx), int(fy)
    a, b = fx - x0, fy - y0
    h00, h10, h01, h11 = (sample(x0, y0) * k, sample(x0 + 1, y0) * k, sample(x0, y0 + 1) * k,
                          sample(x0 + 1, y0 + 1) * k)
    if a > b:
        return h00 + (h10 - h00) * a + (h11 - h10) * b
    return h00 + (h01 - h00) * b + (h11 - h01) * a


def sample_normal(x, y):
    k = SCALE[1] / TOP

    def h(i, j):
        return sample(i, j) * k

    dx = (h(x + 1, y - 1) + 2 * h(x + 1, y) + h(x + 1, y + 1) - h(x - 1, y - 1) - 2 * h(x - 1, y) -
          h(x - 1, y + 1)) / SCALE[0]
    dz = (h(x - 1, y + 1) + 2 * h(x, y + 1) + h(x + 1, y + 1) - h(x - 1, y - 1) - 2 * h(x, y - 1) -
          h(x + 1, y - 1)) / SCALE[2]
    n = np.array([-dx, 8.0, -dz])
    return n / np.linalg.norm(n)


def interpolated_normal(u, v):
    fx, fy = grid(u), grid(v)
    x0, y0 = int(fx), int(fy)
    a, b = fx - x0, fy - y0
    bottom = sample_normal(x0, y0) * (1 - a) + sample_normal(x0 + 1, y0) * a
    top = sample_normal(x0, y0 + 1) * (1 - a) + sample_normal(x0 + 1, y0 + 1) * a
    n = bottom * (1 - b) + top * b
    length = np.linalg.norm(n)
    return n / length if length > 0 else n


def expected_mesh(prototypes, px, py, mode, density):
    """(positions, normals, colours, uv0, uv1, tangents, indices) or None."""
    positions, normals, colors, uv0, uv1, tangents, indices = [], [], [], [], [], [], []
    vertex_count = 0
    for k, proto in enumerate(prototypes):
        desc = PROTOTYPES[k]
        if desc["renderMode"] != mode or not proto["vertices"]:
            continue
        I = len(proto["vertices"])
        room = (65000 - vertex_count) // I
        for sy in range(SAMPLES):
            for sx in range(SAMPLES):
                n = count(px + py * PATCHES, k, sx, sy)
                if n == 0:
                    continue
                for nx, nz, rng in objects(px, py, k, sx, sy, n, PATCHES, SAMPLES, density, room):
                    p = np.array([SIZE[0] * float(nx), interpolated_height(float(nx), float(nz)),
                                  SIZE[2] * float(nz)])
                    t, obj = object_colour(desc, SIZE, nx, nz)
                    tf = float(t)
                    lo_w, hi_w, lo_h, hi_h = desc["minWidth"], desc["maxWidth"], desc["minHeight"], desc["maxHeight"]
                    if mode == 0:
                        hw = tf * (hi_w - lo_w) * 0.5 + lo_w * 0.5
                        h = tf * (hi_h - lo_h) + lo_h
                        corners = [(-hw, 0), (-hw, h), (hw, h), (hw, 0)]
                        up = interpolated_normal(float(nx), float(nz))
                        for i in range(I):
                            positions.append(p)
                            tangents.append((corners[i % 4][0], corners[i % 4][1], 0.0, 0.0))
                            normals.append(up)
                    else:
                        angle = float(rng.float() * f32(6.283185))
                        s, c = math.sin(angle / 2), math.cos(angle / 2)
                        R = np.array([[1 - 2 * s * s, 0, 2 * c * s], [0, 1, 0], [-2 * c * s, 0, 1 - 2 * s * s]])
                        w = hi_w * tf + lo_w * (1 - tf)
                        h = hi_h * tf + lo_h * (1 - tf)
                        scale = np.array([w, h, w])
                        up = interpolated_normal(float(nx), float(nz)) if mode == 2 else None
                        for i in range(I):
                            positions.append(p + R @ (scale * np.array(proto["vertices"][i])))
                            if mode == 2:
                                normals.append(up)
                            elif proto["normals"]:
                                normals.append(R @ np.array(proto["normals"][i]))
                            else:
                                normals.append(np.array([0.0, 1.0, 0.0]))
                    for i in range(I):
                        uv0.append(proto["uvs"][i])
                        colors.append(tuple(((obj[j] + 1) * proto["colors"][i][j]) >> 8 for j in range(4)))
                        uv1.append((float(nx), float(nz)))
                    indices += [index + vertex_count for index in proto["triangles"]]
                    vertex_count += I
    if vertex_count == 0:
        return None
    return positions, normals, colors, uv0, uv1, tangents, indices


# --- the probe's output ---------------------------------------------------------------------

def parse(text):
    prototypes, meshes, logs = [], {}, []
    current = None
    for line in text.splitlines():
        parts = line.split()
        if not parts:
            continue
        kind, values = parts[0], parts[1:]
        if kind == "log":
            logs.append(line)
        elif kind == "prototype":
            prototypes.append({"mode": int(values[1]), "vertices": [], "uvs": [], "colors": [], "normals": [],
                               "triangles": []})
        elif kind == "pv":
            proto = prototypes[-1]
            proto["vertices"].append(tuple(float(v) for v in values[0:3]))
            proto["uvs"].append(tuple(float(v) for v in values[3:5]))
            proto["colors"].append(tuple(int(v) for v in values[5:9]))
            if len(values) > 9:
                proto["normals"].append(tuple(float(v) for v in values[9:12]))
        elif kind == "pt":
            prototypes[-1]["triangles"] = [int(v) for v in values]
        elif kind == "mesh":
            key = (int(values[0]), int(values[1]), int(values[2]), float(values[3]))
            current = {"counts": (int(values[4]), int(values[5])), "v": [], "t": []}
            meshes[key] = current
        elif kind == "v":
            current["v"].append([float(v) for v in values])
        elif kind == "t":
            current["t"] = [int(v) for v in values]
    return prototypes, meshes, logs


def check_prototypes(prototypes):
    if len(prototypes) != 3:
        fail(f"{len(prototypes)} prototypes printed, 3 described")
        return False
    for k in (0, 1):
        proto = prototypes[k]
        if proto["vertices"] != [tuple(map(float, p)) for p in QUAD_POSITIONS] or \
                proto["colors"] != QUAD_COLORS or proto["triangles"] != QUAD_TRIANGLES or proto["normals"]:
            fail(f"prototype {k} is not the quad of the table: {proto}")
        (x0, y0), (x1, y1), (x2, y2), (x3, y3) = proto["uvs"]
        if not (x0 == x1 and x2 == x3 and y0 == y3 and y1 == y2 and 0 <= x0 < x2 <= 1 and 0 <= y0 < y1 <= 1):
            fail(f"prototype {k}'s uvs are no atlas rectangle: {proto['uvs']}")
    cube = prototypes[2]
    if len(cube["vertices"]) != 24 or len(cube["triangles"]) != 36 or len(cube["normals"]) != 24:
        fail(f"the mesh prototype has {len(cube['vertices'])} vertices, {len(cube['triangles'])} indices")
    return True


def compare(key, got, want):
    name = "patch %d %d mode %d density %g" % key
    if want is None:
        if got is not None:
            fail(f"{name}: a mesh of {got['counts']} was built, none expected")
        return
    if got is None:
        fail(f"{name}: no mesh, {len(want[0])} vertices expected")
        return
    positions, normals, colors, uv0, uv1, tangents, indices = want
    if got["counts"] != (len(positions), len(indices)) or len(got["v"]) != len(positions):
        fail(f"{name}: {got['counts']} vertices and indices, ({len(positions)}, {len(indices)}) expected")
        return
    v = np.array(got["v"])
    tolerance = 1e-5 * max(SIZE[0], SIZE[2])
    checks = [("positions", v[:, 0:3], np.array(positions), tolerance),
              ("normals", v[:, 3:6], np.array(normals), 1e-4),
              ("uv0", v[:, 10:12], np.array(uv0), 1e-6),
              ("uv1", v[:, 12:14], np.array(uv1), 1e-6)]
    if key[2] == 0:
        if v.shape[1] < 18:
            fail(f"{name}: no tangents")
            return
        checks.append(("tangents", v[:, 14:18], np.array(tangents), tolerance))
    for label, a, b, tol in checks:
        worst = float(np.max(np.abs(a - b)))
        if worst > tol:
            i = int(np.argmax(np.max(np.abs(a - b), axis=1)))
            fail(f"{name}: {label} differ by {worst} (vertex {i}: {a[i]} read, {b[i]} computed)")
    stored = v[:, 6:10].astype(np.int64)
    if not np.array_equal(stored, np.array(colors)):
        i = int(np.argmax(np.any(stored != np.array(colors), axis=1)))
        fail(f"{name}: colour bytes differ (vertex {i}: {stored[i]} read, {colors[i]} computed)")
    if got["t"] != indices:
        fail(f"{name}: the indices differ")


def main():
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    for name, size, colour in (("grass", 8, (60, 200, 40)), ("flower", 16, (220, 80, 200)), ("leaf", 4, (30, 120, 30))):
        write_png(os.path.join(scratch, name + ".png"), np.tile(np.array(colour + (255,)), (size, size, 1)))
    with open(os.path.join(scratch, "cube.obj"), "w") as f:
        f.write(cube_obj())
    with open(os.path.join(scratch, "details.json"), "w") as f:
        json.dump(description(), f)
    folder = os.path.join(scratch, "game")
    built = subprocess.run([tool, os.path.join(scratch, "details.json"), folder], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True, cwd=scratch)
    if built.returncode != 0:
        print(built.stdout)
        fail("the data-folder builder failed")
        return
    assets = os.path.join(folder, "DetailCheck_Data", "sharedassets0.assets")
    run = subprocess.run([probe, assets], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if run.returncode != 0:
        print(run.stdout[-4000:])
        fail("the probe failed")
        return
    prototypes, meshes, logs = parse(run.stdout)
    for line in logs:
        fail("logged while loading and building: " + line)
    if not check_prototypes(prototypes):
        return
    built_meshes = 0
    for density in (1.0, 0.5):
        for py in range(PATCHES):
            for px in range(PATCHES):
                for mode in range(3):
                    key = (px, py, mode, density)
                    want = expected_mesh(prototypes, px, py, mode, density)
                    compare(key, meshes.get(key), want)
                    built_meshes += want is not None
    if built_meshes != 2 * PATCHES * PATCHES * 3:
        fail(f"only {built_meshes} meshes expected: the description should fill every patch and mode")
    print(f"{built_meshes} patch meshes compared")


main()
if failures:
    print(f"{len(failures)} failures")
    sys.exit(1)
print("detail meshes match")
