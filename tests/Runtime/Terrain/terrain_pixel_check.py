"""Outside check of a terrain drawn on the Vulkan device over Mesa's software
device (TerrainPixelProbe.cpp):

  terrain_pixel_check.py <orvex-build-data> <terrain-pixel-probe> <work folder>

Writes a description for the data-folder builder: a 129 x 129 heightmap of
two sine hills at scale (1, 16, 1), a terrain of it whose custom material
draws with the check's own splat shader (glsl/terrainsplat.*: the four
layer textures weighted by the control texture), four solid layers and a
16 x 16 control texture of bilinear ramps, two boxes of the default unlit
shader above it, a camera straight above (orthographic) and an oblique one
(perspective). The builder makes the game, the probe loads its scene and
draws one camera into a render texture cleared to an outer colour.

From above, the picture is computed here from the description alone: each
pixel's centre on the ground plane gives the terrain's texture coordinates
(x / size, z / size), the control texture sampled there bilinearly (texel
centres at (i + 0.5) / 16) gives the weights of the four layer colours,
outside the terrain the camera's clear colour, and the boxes' squares cover
both. The terrain's outline is the same whatever patches it draws, so the
picture holds for every level of detail. Pixels within a pixel of an edge
(the terrain's, a box's, the viewport's) or within a texel of the control
texture's border are not compared; every other pixel must lie within
PIXEL_TOLERANCE of its colour, and the comparison must fail for a picture
with the layers' colours exchanged, the control texture turned or a box moved
by two pixels. Two cases: the viewport the whole target and a window inside
it.

The oblique camera sees nothing but terrain (its frustum's rays all meet the
heightmap inside the terrain, computed here), with patches of at least two
levels: any pixel of the clear colour is a crack between patches.

Nothing may be logged but the forced device's notice. Exit 77 (skipped)
when the machine has no Vulkan loader or software device.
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
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "RenderLoops"))
import cube_scene  # noqa: E402

SIDE, SCALE = 129, (1.0, 16.0, 1.0)
SIZE = (SIDE - 1) * SCALE[0]
CONTROL = 16
PIXEL_TOLERANCE = 2
TARGET = (160, 120)
OUTER = (10, 20, 30)
CLEAR = (255, 0, 255)
LAYERS = [(200, 30, 20), (40, 180, 60), (20, 40, 210), (230, 220, 40)]
# Boxes: centre, side, colour (0..1).
BOXES = [((30.0, 30.0, 40.0), 12.0, (1.0, 1.0, 1.0)), ((124.0, 30.0, 96.0), 16.0, (0.0, 0.0, 0.0))]
# Straight above the terrain's middle, 80 world units half the height.
TOP = {"position": (64.0, 100.0, 64.0), "rotation": (90.0, 0.0, 0.0), "orthographic": True, "size": 80.0,
       "near": 1.0, "far": 200.0, "fov": 60.0}
OBLIQUE = {"position": (64.0, 50.0, 10.0), "rotation": (50.0, 0.0, 0.0), "orthographic": False, "size": 5.0,
           "near": 0.3, "far": 500.0, "fov": 30.0}
PIXEL_ERROR = 1.0

CASES = [
    {"name": "whole", "viewport": (0.0, 0.0, 1.0, 1.0), "camera": 0},
    {"name": "window", "viewport": (0.25, 0.125, 0.5, 0.625), "camera": 0},
    {"name": "oblique", "viewport": (0.0, 0.0, 1.0, 1.0), "camera": 1},
]


def write_png(path, image):
    """`image` as (height, width, 4) bytes, bottom row first."""
    rows = image[::-1]
    raw = b"".join(b"\x00" + row.astype(np.uint8).tobytes() for row in rows)
    height, width = image.shape[:2]

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def heights():
    """Raw samples [x, y] (x along world x, y along world z) and the same as
    world heights."""
    x = np.arange(SIDE)[:, None]
    y = np.arange(SIDE)[None, :]
    h = (15000 + 9000 * np.sin(2 * math.pi * x / 64.0) * np.cos(2 * math.pi * y / 90.0 + 0.5) +
         2500 * np.sin(2 * math.pi * (x + 2 * y) / 23.0))
    raw = np.clip(np.round(h), 0, 32766).astype(np.int64)
    return raw, raw / 32766.0 * SCALE[1]


def control():
    """The control texture's bytes (CONTROL, CONTROL, 4), rows bottom first:
    the four corners' layers blended bilinearly across it."""
    a = (np.arange(CONTROL) / (CONTROL - 1.0))[None, :]
    b = (np.arange(CONTROL) / (CONTROL - 1.0))[:, None]
    w = np.stack([(1 - a) * (1 - b), a * (1 - b), (1 - a) * b, a * b], axis=2)
    return np.round(w * 255).astype(np.int64)


def camera_component(camera):
    return {"class": "Camera", "fields": {
        "m_ClearFlags": 2, "m_BackGroundColor": [c / 255.0 for c in CLEAR] + [1],
        "orthographic": camera["orthographic"], "orthographic size": camera["size"], "field of view": camera["fov"],
        "near clip plane": camera["near"], "far clip plane": camera["far"]}}


def glsl(name):
    return os.path.join(HERE, "glsl", name)


def description():
    raw, _ = heights()
    splats = [{"texture": "Layer%d" % i, "normalMap": None, "tileSize": [SIZE, SIZE], "tileOffset": [0, 0],
               "specularMetallic": [0, 0, 0, 0], "smoothness": 0} for i in range(len(LAYERS))]
    terrain = {"m_SplatDatabase": {"m_Splats": splats, "m_AlphaTextures": ["Control"],
                                   "m_AlphamapResolution": CONTROL, "m_BaseMapResolution": 16},
               "m_Heightmap": {"m_Heights": [int(v) for v in raw.reshape(-1)], "m_Width": SIDE, "m_Height": SIDE,
                               "m_Levels": 3, "m_Thickness": 1, "m_Scale": list(SCALE)}}
    textures = [{"name": "Layer%d" % i, "file": "layer%d.png" % i, "mipmaps": False} for i in range(len(LAYERS))]
    textures.append({"name": "Control", "file": "control.png", "mipmaps": False})
    objects = [
        {"name": "Top Camera", "components": [
            {"class": "Transform", "fields": {"m_LocalPosition": list(TOP["position"]),
                                              "m_LocalRotation": list(TOP["rotation"])}},
            camera_component(TOP)]},
        {"name": "Oblique Camera", "components": [
            {"class": "Transform", "fields": {"m_LocalPosition": list(OBLIQUE["position"]),
                                              "m_LocalRotation": list(OBLIQUE["rotation"])}},
            camera_component(OBLIQUE)]},
        {"name": "Ground", "components": [
            {"class": "Transform", "fields": {"m_LocalPosition": [0, 0, 0]}},
            {"class": "Terrain", "fields": {"m_TerrainData": "Hills", "m_MaterialType": 3,
                                            "m_MaterialTemplate": "Splat", "m_HeightmapPixelError": PIXEL_ERROR}}]},
    ]
    for i, (centre, side, _) in enumerate(BOXES):
        objects.append({"name": "Box%d" % i, "components": [
            {"class": "Transform", "fields": {"m_LocalPosition": list(centre), "m_LocalScale": [side, side, side]}},
            {"class": "MeshFilter", "fields": {"m_Mesh": "Box"}},
            {"class": "MeshRenderer", "fields": {"m_Materials": ["Box%d" % i]}}]})
    materials = [{"name": "Splat", "shader": "Tests/TerrainSplat"}]
    materials += [{"name": "Box%d" % i, "shader": "Orvex/Default Unlit", "colors": {"_Color": list(colour) + [1]}}
                  for i, (_, _, colour) in enumerate(BOXES)]
    return {"name": "TerrainPixels", "product": "TerrainPixels",
            "shaders": [{"name": "Tests/TerrainSplat", "vertex": glsl("terrainsplat.vert"),
                         "fragment": glsl("terrainsplat.frag"), "uv": True,
                         "properties": {"_Control": "texture", "_Splat0": "texture", "_Splat1": "texture",
                                        "_Splat2": "texture", "_Splat3": "texture"},
                         "dependencies": {"AddPassShader": "Tests/TerrainSplat",
                                          "BaseMapShader": "Tests/TerrainBase"}},
                        {"name": "Tests/TerrainBase", "vertex": glsl("terrainsplat.vert"),
                         "fragment": glsl("terrainbase.frag"), "uv": True, "properties": {"_MainTex": "texture"}}],
            "textures": textures, "materials": materials, "meshes": [{"name": "Box", "primitive": "cube"}],
            "objects": [{"class": "TerrainData", "name": "Hills", "fields": terrain}],
            "scenes": [{"name": "Main", "objects": objects}]}


def write_description(folder):
    for i, colour in enumerate(LAYERS):
        write_png(os.path.join(folder, "layer%d.png" % i), np.full((4, 4, 4), list(colour) + [255], np.int64))
    write_png(os.path.join(folder, "control.png"), control())
    path = os.path.join(folder, "terrain.json")
    with open(path, "w") as f:
        json.dump(description(), f)
    return path


# --- the picture from above -------------------------------------------------------------------

def viewport_pixels(case):
    width, height = TARGET
    x, y, w, h = case["viewport"]
    return int(round(x * width)), int(round(y * height)), int(round(w * width)), int(round(h * height))


def sample_control(weights, u, v):
    """The control texture's weights at (u, v), bilinear between texel
    centres, clamped at the border (the compared pixels lie inside)."""
    s = np.clip(u * CONTROL - 0.5, 0, CONTROL - 1)
    t = np.clip(v * CONTROL - 0.5, 0, CONTROL - 1)
    i0 = np.minimum(np.floor(s).astype(int), CONTROL - 2)
    j0 = np.minimum(np.floor(t).astype(int), CONTROL - 2)
    fs, ft = (s - i0)[..., None], (t - j0)[..., None]
    w = weights / 255.0
    return ((w[j0, i0] * (1 - fs) + w[j0, i0 + 1] * fs) * (1 - ft) +
            (w[j0 + 1, i0] * (1 - fs) + w[j0 + 1, i0 + 1] * fs) * ft)


def top_picture(case, layers=LAYERS, weights=None, box_shift=0.0):
    """(expected image (rows bottom first), mask of compared pixels)."""
    weights = control() if weights is None else weights
    width, height = TARGET
    vx, vy, vw, vh = viewport_pixels(case)
    image = np.zeros((height, width, 3))
    image[:, :] = OUTER
    decided = np.zeros((height, width), bool)
    unit = 2.0 * TOP["size"] / vh
    columns = np.arange(vw)[None, :] + 0.5
    rows = np.arange(vh)[:, None] + 0.5
    x = TOP["position"][0] + (columns - vw / 2.0) * unit + 0 * rows
    z = TOP["position"][2] + (rows - vh / 2.0) * unit + 0 * columns
    picture = np.zeros((vh, vw, 3))
    picture[:, :] = CLEAR
    keep = np.ones((vh, vw), bool)
    margin = 1.5 * unit
    inside = (x >= 0) & (x <= SIZE) & (z >= 0) & (z <= SIZE)
    u, v = np.clip(x / SIZE, 0, 1), np.clip(z / SIZE, 0, 1)
    blend = np.tensordot(sample_control(weights, u, v), np.array(layers, float), axes=([2], [0]))
    picture[inside] = blend[inside]
    texel = SIZE / CONTROL
    keep &= ~((np.abs(x) < margin) | (np.abs(x - SIZE) < margin) | (np.abs(z) < margin) | (np.abs(z - SIZE) < margin))
    keep &= ~(inside & ((x < texel) | (x > SIZE - texel) | (z < texel) | (z > SIZE - texel)))
    for (cx, _, cz), side, colour in BOXES:
        cx += box_shift
        dx, dz = np.abs(x - cx) - side / 2.0, np.abs(z - cz) - side / 2.0
        covered = (dx < 0) & (dz < 0)
        picture[covered] = np.array(colour) * 255.0
        keep &= ~((np.abs(dx) < margin) & (dz < margin) | (np.abs(dz) < margin) & (dx < margin))
    keep[0, :] = keep[-1, :] = keep[:, 0] = keep[:, -1] = False
    image[vy:vy + vh, vx:vx + vw] = picture
    decided[vy:vy + vh, vx:vx + vw] = keep
    # The outer colour around a window.
    outside = np.ones((height, width), bool)
    outside[max(vy - 1, 0):vy + vh + 1, max(vx - 1, 0):vx + vw + 1] = False
    decided |= outside
    return np.floor(image + 0.5), decided


def wrong_pixels(got, want, decided):
    wrong = np.any(np.abs(got - want) > PIXEL_TOLERANCE, axis=2) & decided
    if not wrong.any():
        return []
    rows, columns = np.nonzero(wrong)
    return ["%d of %d compared pixels differ, the first at (%d, %d): %s, expected %s" % (
        int(wrong.sum()), int(decided.sum()), columns[0], rows[0], tuple(got[rows[0], columns[0]]),
        tuple(want[rows[0], columns[0]]))]


def blind_spots():
    """The changes the comparison must see, per top case."""
    missed = []
    for case in CASES:
        if case["camera"] != 0:
            continue
        want, decided = top_picture(case)
        changed = {"layers exchanged": top_picture(case, layers=LAYERS[1:] + LAYERS[:1])[0],
                   "control turned": top_picture(case, weights=np.rot90(control()))[0],
                   "box moved": top_picture(case, box_shift=2.0 * 2.0 * TOP["size"] / viewport_pixels(case)[3])[0]}
        for name, image in changed.items():
            if not wrong_pixels(image, want, decided):
                missed.append("%s: %s" % (case["name"], name))
    return missed


# --- the oblique camera -----------------------------------------------------------------------

def rotation_x(degrees):
    a = math.radians(degrees)
    return np.array([[1, 0, 0], [0, math.cos(a), -math.sin(a)], [0, math.sin(a), math.cos(a)]])


def oblique_rays_meet_terrain():
    """Whether every ray through the oblique camera's pixel corners meets the
    heightmap (bilinear between samples, marched finely) inside the
    terrain."""
    _, world = heights()
    width, height = TARGET
    turn = rotation_x(OBLIQUE["rotation"][0])
    half = math.tan(math.radians(OBLIQUE["fov"]) / 2.0)
    origin = np.array(OBLIQUE["position"])
    for px in np.linspace(-1, 1, 9):
        for py in np.linspace(-1, 1, 9):
            d = turn @ np.array([px * half * width / height, py * half, 1.0])
            d /= np.linalg.norm(d)
            hit = False
            for t in np.arange(0.0, 400.0, 0.05):
                p = origin + t * d
                if not (0 <= p[0] <= SIZE and 0 <= p[2] <= SIZE):
                    if hit is False and p[1] < 0:
                        return False
                    continue
                i, j = min(int(p[0]), SIDE - 2), min(int(p[2]), SIDE - 2)
                fx, fz = p[0] - i, p[2] - j
                h = ((world[i, j] * (1 - fx) + world[i + 1, j] * fx) * (1 - fz) +
                     (world[i, j + 1] * (1 - fx) + world[i + 1, j + 1] * fx) * fz)
                if p[1] <= h:
                    hit = True
                    break
            if not hit:
                return False
    return True


# --- running ----------------------------------------------------------------------------------

def run_case(probe, folder, data, case):
    image_path = os.path.join(folder, "%s.rgba" % case["name"])
    if os.path.exists(image_path):
        os.remove(image_path)
    command = [probe, image_path, os.path.join(folder, "cache"), data, "size=%d,%d" % TARGET,
               "viewport=%s" % ",".join("%g" % v for v in case["viewport"]), "outer=%d,%d,%d" % OUTER,
               "camera=%d" % case["camera"]]
    run = subprocess.run(command, capture_output=True, text=True, timeout=300)
    lines = run.stdout.splitlines()
    for line in lines:
        if line.startswith("skip "):
            return None, line[5:], run.stdout + run.stderr
    if run.returncode != 0:
        return ["probe failed (%d)" % run.returncode], None, run.stdout + run.stderr
    failures = cube_scene.unexpected_lines(lines)
    drawn = [line.split() for line in lines if line.startswith("terrain ")]
    if len(drawn) != 1 or int(drawn[0][1]) == 0:
        failures.append("no terrain patches drawn: %s" % drawn)
    width, height = TARGET
    pixels = cube_scene.read_image(image_path, width, height, failures)
    if pixels is None:
        return failures, None, run.stdout + run.stderr
    got = np.frombuffer(pixels, np.uint8).reshape(height, width, 4)[:, :, :3].astype(np.float64)
    if case["camera"] == 0:
        want, decided = top_picture(case)
        failures += wrong_pixels(got, want, decided)
    else:
        if drawn and int(drawn[0][2]) < 2:
            failures.append("the oblique camera's patches span %s level(s), not several" % drawn[0][2])
        cracks = np.all(np.abs(got - np.array(CLEAR)) <= PIXEL_TOLERANCE, axis=2)
        if cracks.any():
            rows, columns = np.nonzero(cracks)
            failures.append("%d pixels of the clear colour through the terrain, the first at (%d, %d)" % (
                int(cracks.sum()), columns[0], rows[0]))
    print("%s: %s" % (case["name"], " ".join(drawn[0]) if drawn else "no terrain line"))
    return failures, None, run.stdout + run.stderr


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    tool, probe, folder = (os.path.abspath(a) for a in sys.argv[1:4])
    missed = blind_spots()
    if missed:
        print("FAIL: the comparison does not see: %s" % "; ".join(missed))
        return 1
    if not oblique_rays_meet_terrain():
        print("FAIL: the oblique camera sees past the terrain")
        return 1
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    built = subprocess.run([tool, write_description(folder), os.path.join(folder, "game")], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True, cwd=folder)
    if built.returncode != 0:
        print("FAIL: the builder failed:\n" + built.stdout)
        return 1
    data = os.path.join(folder, "game", "TerrainPixels_Data")
    failures = []
    for case in CASES:
        found, skipped, output = run_case(probe, folder, data, case)
        if skipped is not None:
            print("skipped: %s" % skipped)
            return cube_scene.SKIPPED
        if found:
            failures += ["%s: %s" % (case["name"], f) for f in found]
            failures.append("--- probe output (%s) ---\n%s" % (case["name"], output))
    if failures:
        print("\n".join(failures))
        return 1
    print("the terrain draws its splat blend and no cracks")
    return 0


if __name__ == "__main__":
    sys.exit(main())
