"""A TerrainData through a data folder, checked from outside:

  terrain_data_check.py <orvex-build-data> <terrain-data-probe> <scratch folder>

Writes a description for the data-folder builder: a 129 x 129 heightmap of a
sum of two sines at scale (2, 40, 2) (its patch tables left out, so the
player computes them), five splat layers over 64 x 64 PNGs (four solid
colours and a stripe pattern, tile sizes 15 and 7 and an offset), two
alphamap textures painted in quadrants, eleven trees of two prototypes with
positions outside 0..1 and one bad prototype index, and a detail layer
pattern over 4 x 4 patches of 8 samples. The builder makes the data folder
(once without type trees, once with them: the player's converting reader),
the probe loads the TerrainData through the player's store and prints its
heights, normals, patch errors and bounds, validated trees and supported
detail layers and writes the base map and its companion as PNG files.
Everything is computed again here from the description alone, with the
rules of the heightmap (quantised samples, the two interpolation triangles,
the Sobel sums, the per-cell coefficient prediction) and of the base map
(16.16 samplers over each layer, the byte blend of the alphamap weights, the
companion's per-layer values): heights within 1e-5 x scale.y, normals within
1e-5, errors and bounds within 1e-7, trees and layers exact, base-map bytes
exact. Images keep their bottom row first and the files get it last, so a
file's row r is image row height - 1 - r.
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

tool, probe, scratch = (os.path.abspath(a) for a in sys.argv[1:4])
failures = []

SIDE, LEVELS, SCALE = 129, 3, (2.0, 40.0, 2.0)
TOP = 32766.0
ALPHAMAP, BASE = 64, 128
f32 = np.float32


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


# --- PNG files ------------------------------------------------------------------------------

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


def read_png(path):
    """(height, width, 4) bytes, bottom row first, of an 8-bit RGB or RGBA file."""
    with open(path, "rb") as f:
        data = f.read()
    at, idat, width, height, kind = 8, b"", 0, 0, 0
    while at < len(data):
        length, name = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if name == b"IHDR":
            width, height, depth, kind = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and kind in (2, 6), (depth, kind)
        elif name == b"IDAT":
            idat += body
        at += 12 + length
    channels = 4 if kind == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    out = np.zeros((height, stride), dtype=np.int32)
    for y in range(height):
        filt = raw[y * (stride + 1)]
        line = np.frombuffer(raw, dtype=np.uint8, count=stride, offset=y * (stride + 1) + 1).astype(np.int32)
        prev = out[y - 1] if y > 0 else np.zeros(stride, dtype=np.int32)
        cur = np.zeros(stride, dtype=np.int32)
        for i in range(stride):
            left = cur[i - channels] if i >= channels else 0
            up = prev[i]
            upleft = prev[i - channels] if i >= channels else 0
            if filt == 0:
                pred = 0
            elif filt == 1:
                pred = left
            elif filt == 2:
                pred = up
            elif filt == 3:
                pred = (left + up) // 2
            else:
                p = left + up - upleft
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - upleft)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else upleft)
            cur[i] = (line[i] + pred) & 0xFF
        out[y] = cur
    image = out.reshape(height, width, channels)
    if channels == 3:
        image = np.concatenate([image, np.full((height, width, 1), 255, dtype=np.int32)], axis=2)
    return image[::-1]


# --- the description ------------------------------------------------------------------------

def raw_heights():
    x = np.arange(SIDE)[:, None]
    y = np.arange(SIDE)[None, :]
    h = 16000 + 7000 * np.sin(2 * math.pi * x / 50.0) + 6000 * np.sin(2 * math.pi * y / 37.0 + 1.0)
    return np.clip(np.round(h), 0, 32766).astype(np.int64)  # [x, y]


SOLIDS = {"Red": (200, 30, 20, 255), "Green": (40, 180, 60, 255), "Blue": (20, 40, 210, 255),
          "Yellow": (230, 220, 40, 255)}
LAYERS = [
    # texture, tile size, tile offset, specular/metallic
    ("Red", (15, 15), (0, 0), (0.2, 0.4, 0.6, 0.8)),
    ("Green", (15, 15), (0, 0), (1.0, 0.0, 0.5, 0.1)),
    ("Blue", (15, 15), (0, 0), (0.0, 0.25, 0.75, 1.0)),
    ("Yellow", (15, 15), (0, 0), (0.5, 0.5, 0.5, 0.5)),
    ("Stripes", (7, 7), (3, 1.5), (0.9, 0.1, 0.3, 0.0)),
]


def stripes():
    image = np.zeros((64, 64, 4), dtype=np.int32)
    for x in range(64):
        image[:, x] = (250, 60, 250, 255) if (x // 4) % 2 == 0 else (10, 60, 110, 255)
    image[:, :, 1] += np.arange(64)[:, None]  # rows differ too
    return image


def alphamaps():
    """Layer weights (ALPHAMAP, ALPHAMAP, 5), image rows bottom first: quadrants."""
    w = np.zeros((ALPHAMAP, ALPHAMAP, 5), dtype=np.int32)
    half = ALPHAMAP // 2
    w[:half, :half, 0] = 255
    w[:half, half:, 1] = 200
    w[:half, half:, 4] = 55
    w[half:, :half, 2] = 128
    w[half:, :half, 3] = 127
    w[half:, half:, 4] = 255
    w[half:, half:, 0] = 0
    return w


TREES = [
    ((0.5, 0.25, 0.5), 0), ((1.2, 0.3, -0.1), 1), ((0.1, 0.9, 0.3), 5), ((0.7, 1.5, 0.2), 0),
    ((-0.25, 0.0, 1.0), 1), ((0.3, 0.6, 0.9), 0), ((0.99, 0.01, 0.5), 1), ((0.4, -2.0, 0.4), 0),
    ((0.0, 0.0, 0.0), 1), ((1.0, 1.0, 1.0), 0), ((0.6, 0.2, 1.01), 1),
]

PATCHES = 4
SAMPLES = 8


def patch_layers(p):
    return [[0], [1], [0, 1], []][p % 4]


def description():
    heights = raw_heights()
    splats = [{"texture": t, "normalMap": None, "tileSize": list(size), "tileOffset": list(offset),
               "specularMetallic": list(sm), "smoothness": 0.25} for t, size, offset, sm in LAYERS]
    patches = []
    for p in range(PATCHES * PATCHES):
        layers = patch_layers(p)
        counts = []
        for k, _ in enumerate(layers):
            counts += [1 + (i + 3 * k + p) % 7 for i in range(SAMPLES * SAMPLES)]
        patches.append({"bounds": {"m_Center": [0, 0, 0], "m_Extent": [0, 0, 0]}, "layerIndices": layers,
                        "numberOfObjects": counts})
    trees = [{"position": list(p), "widthScale": 1.0 + 0.125 * i, "heightScale": 2.0 - 0.0625 * i,
              "rotation": 0.5 * i, "color": {"rgba": 0xFF808080}, "lightmapColor": {"rgba": 0xFFFFFFFF},
              "index": index} for i, (p, index) in enumerate(TREES)]
    fields = {
        "m_SplatDatabase": {"m_Splats": splats, "m_AlphaTextures": ["Alpha0", "Alpha1"],
                            "m_AlphamapResolution": ALPHAMAP, "m_BaseMapResolution": BASE},
        "m_DetailDatabase": {"m_Patches": patches, "m_DetailPrototypes": [{"minWidth": 1}, {"minWidth": 2}],
                             "m_PatchCount": PATCHES, "m_PatchSamples": SAMPLES, "m_TreeInstances": trees,
                             "m_TreePrototypes": [{"prefab": None, "bendFactor": 1}, {"prefab": None,
                                                                                      "bendFactor": 0.5}]},
        "m_Heightmap": {"m_Heights": [int(v) for v in heights.reshape(-1)], "m_Width": SIDE, "m_Height": SIDE,
                        "m_Levels": LEVELS, "m_Thickness": 1, "m_Scale": list(SCALE)},
    }
    textures = [{"name": name, "file": name.lower() + ".png", "mipmaps": False} for name in
                list(SOLIDS) + ["Stripes", "Alpha0", "Alpha1"]]
    return {"name": "TerrainCheck", "textures": textures,
            "objects": [{"class": "TerrainData", "name": "Hills", "fields": fields}],
            "scenes": [{"name": "Main", "objects": [{"name": "Anchor"}]}]}


def write_images(folder):
    for name, colour in SOLIDS.items():
        write_png(os.path.join(folder, name.lower() + ".png"), np.tile(np.array(colour), (64, 64, 1)))
    write_png(os.path.join(folder, "stripes.png"), stripes())
    w = alphamaps()
    write_png(os.path.join(folder, "alpha0.png"), w[:, :, 0:4])
    second = np.zeros((ALPHAMAP, ALPHAMAP, 4), dtype=np.int32)
    second[:, :, 0] = w[:, :, 4]
    write_png(os.path.join(folder, "alpha1.png"), second)


# --- the heightmap's rules --------------------------------------------------------------------

H = raw_heights()


def sample(x, y):
    return float(H[min(max(x, 0), SIDE - 1), min(max(y, 0), SIDE - 1)])


def interpolated_height(u, v):
    k = SCALE[1] / TOP
    fx, fy = min(max(u * (SIDE - 1), 0.0), SIDE - 1), min(max(v * (SIDE - 1), 0.0), SIDE - 1)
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
    fx, fy = min(max(u * (SIDE - 1), 0.0), SIDE - 1), min(max(v * (SIDE - 1), 0.0), SIDE - 1)
    x0, y0 = int(fx), int(fy)
    a, b = fx - x0, fy - y0
    bottom = sample_normal(x0, y0) * (1 - a) + sample_normal(x0 + 1, y0) * a
    top = sample_normal(x0, y0 + 1) * (1 - a) + sample_normal(x0 + 1, y0 + 1) * a
    n = bottom * (1 - b) + top * b
    length = np.linalg.norm(n)
    return n / length if length > 0 else n


def patch_error(px, py, level):
    if level == 0:
        return 0.0
    s = 1 << level
    x0, y0 = 16 * s * px, 16 * s * py
    largest = 0.0
    for i in range(16 * s + 1):
        cx = min(i // s, 15)
        a = i - cx * s
        for j in range(16 * s + 1):
            cy = min(j // s, 15)
            b = j - cy * s
            h00 = float(H[x0 + cx * s, y0 + cy * s])
            h10 = float(H[x0 + cx * s + s, y0 + cy * s])
            h01 = float(H[x0 + cx * s, y0 + cy * s + s])
            h11 = float(H[x0 + cx * s + s, y0 + cy * s + s])
            predicted = h00 + (h10 - h00) / s * a + (h01 - h00) / s * b + (h11 - h01 - (h10 - h00)) / (s * s) * a * b
            largest = max(largest, abs(predicted - float(H[x0 + i, y0 + j])))
    return largest / TOP


def patch_min_max(px, py, level):
    s = 16 << level
    block = H[s * px:s * px + s + 1, s * py:s * py + s + 1]
    return block.min() / TOP, block.max() / TOP


# --- the base map's rules -----------------------------------------------------------------------

def layer_texels(name):
    if name == "Stripes":
        return stripes()
    return np.tile(np.array(SOLIDS[name]), (64, 64, 1))


def base_map(size):
    """The base map (size, size, 4) bytes, rows bottom first."""
    weights = alphamaps()
    size_x = f32((SIDE - 1) * SCALE[0])
    size_z = f32((SIDE - 1) * SCALE[2])
    sums = np.zeros((size, size, 4), dtype=np.int64)
    alpha_step = ALPHAMAP * 65536 // size
    ay = (np.arange(size) * alpha_step) >> 16
    ax = (np.arange(size) * alpha_step) >> 16
    for i, (name, tile, offset, _) in enumerate(LAYERS):
        texels = layer_texels(name)
        width = height = 64  # no mips: the choice clamps to level 0
        steps, offsets = [], []
        for axis, (extent, tile_size, tile_offset, side) in enumerate(
                ((size_x, tile[0], offset[0], width), (size_z, tile[1], offset[1], height))):
            tiles = f32(extent / f32(tile_size))
            start = f32(f32(f32(tile_offset) / extent) * tiles)
            steps.append(int(float(side) * float(tiles) / float(f32(size)) * 65536.0))
            offsets.append(int(float(side) * float(start) * 65536.0))
        mask_x, mask_z = width * 65536 - 1, height * 65536 - 1
        u = ((steps[0] // 2 + offsets[0]) + np.arange(size) * steps[0]) & mask_x
        v = ((steps[1] // 2 + offsets[1]) + np.arange(size) * steps[1]) & mask_z
        picked = texels[(v >> 16)[:, None], (u >> 16)[None, :]]
        w = weights[ay[:, None], ax[None, :], i]
        sums += (picked * w[:, :, None]) >> 8
    return np.minimum(sums, 255)


def companion(size):
    weights = alphamaps()
    colours = []
    for _, _, _, sm in LAYERS:
        # The byte of a channel in float arithmetic: (int)(clamp(c) * 255 + 0.5).
        colours.append([int(f32(f32(min(max(f32(c), f32(0)), f32(1))) * f32(255)) + f32(0.5)) for c in sm[:3]] +
                       [255])
    alpha_step = ALPHAMAP * 65536 // size
    a = (np.arange(size) * alpha_step) >> 16
    sums = np.zeros((size, size, 4), dtype=np.int64)
    for i, colour in enumerate(colours):
        w = weights[a[:, None], a[None, :], i]
        sums += (np.array(colour)[None, None, :] * w[:, :, None]) >> 8
    return np.minimum(sums, 255)


# --- the detail window -----------------------------------------------------------------------------

def supported_layers(x, y, w, h):
    def clamp(value, low, high):
        return max(low, min(value, high))

    found = set()
    for py in range(clamp(y // SAMPLES, 0, PATCHES - 1), clamp((y + h) // SAMPLES, 0, PATCHES - 1) + 1):
        for px in range(clamp(x // SAMPLES, 0, PATCHES - 1), clamp((x + w) // SAMPLES, 0, PATCHES - 1) + 1):
            sx, ex = clamp(x - px * SAMPLES, 0, SAMPLES - 1), clamp(x + w - px * SAMPLES, 0, SAMPLES)
            sy, ey = clamp(y - py * SAMPLES, 0, SAMPLES - 1), clamp(y + h - py * SAMPLES, 0, SAMPLES)
            if sx < ex and sy < ey:
                found.update(patch_layers(px + py * PATCHES))
    return sorted(found)


# --- the check ---------------------------------------------------------------------------------------

def compare_image(label, path, expected):
    got = read_png(path)
    if got.shape != expected.shape:
        fail(f"{label}: {got.shape} read, {expected.shape} computed")
        return
    wrong = np.argwhere(got != expected)
    if len(wrong):
        y, x, c = wrong[0]
        fail(f"{label}: {len(wrong)} bytes differ, first at row {y} column {x} channel {c}: "
             f"{got[y, x].tolist()} read, {expected[y, x].tolist()} computed")


def check(name, options):
    folder = os.path.join(scratch, name)
    built = subprocess.run([tool, *options, os.path.join(scratch, "terrain.json"), folder], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True, cwd=scratch)
    if built.returncode != 0:
        fail(f"the builder {options} failed:\n" + built.stdout)
        return
    assets = os.path.join(folder, "TerrainCheck_Data", "sharedassets0.assets")
    out = os.path.join(folder, "probe")
    run = subprocess.run([probe, assets, out], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if run.returncode != 0:
        fail(f"the probe {options} failed:\n" + run.stdout)
        return
    lines = [line.split(" ") for line in run.stdout.splitlines()]
    logs = [" ".join(line[1:]) for line in lines if line[0] == "log"]
    for text, count in (("Tree removed: invalid prototype 5", 1),
                        ("A tree couldn't be loaded because the prefab is missing.", 2)):
        if logs.count(text) != count:
            fail(f"{name}: '{text}' logged {logs.count(text)} times, {count} expected")
    unexpected = [t for t in logs if "Tree removed" not in t and "prefab is missing" not in t]
    if unexpected:
        fail(f"{name}: unexpected messages {unexpected}")

    head = next(line for line in lines if line[0] == "terrain")
    if int(head[1]) != SIDE or int(head[2]) != LEVELS or [float(v) for v in head[3:6]] != list(SCALE):
        fail(f"{name}: terrain {head[1:]}")
    for line in lines:
        kind = line[0]
        values = [float(v) for v in line[1:]] if kind in ("height", "normal", "patch", "tree") else None
        if kind == "height":
            u, v, got = values
            want = interpolated_height(u, v)
            if abs(got - want) > 1e-5 * SCALE[1]:
                fail(f"{name}: height at {u} {v}: {got} read, {want} computed")
        elif kind == "normal":
            u, v = values[:2]
            want = interpolated_normal(u, v)
            if np.max(np.abs(np.array(values[2:]) - want)) > 1e-5:
                fail(f"{name}: normal at {u} {v}: {values[2:]} read, {want.tolist()} computed")
        elif kind == "patch":
            px, py, level = (int(v) for v in values[:3])
            low, high = patch_min_max(px, py, level)
            want = [patch_error(px, py, level), low, high]
            if np.max(np.abs(np.array(values[3:]) - want)) > 1e-7:
                fail(f"{name}: patch {px} {py} {level}: {values[3:]} read, {want} computed")
    patches = [line for line in lines if line[0] == "patch"]
    if len(patches) != 64 + 16 + 4 + 1:
        fail(f"{name}: {len(patches)} patches printed")

    # Trees: clamped silently, the one of prototype 5 removed, order kept.
    want_trees = []
    for i, (position, index) in enumerate(TREES):
        if index >= 2:
            continue
        clamped = [float(f32(min(max(float(f32(c)), 0.0), 1.0))) for c in position]
        want_trees.append(clamped + [float(f32(1.0 + 0.125 * i)), float(f32(2.0 - 0.0625 * i)),
                                     float(f32(0.5 * i)), index])
    got_trees = [[float(f32(float(v))) for v in line[1:7]] + [int(line[7])] for line in lines if line[0] == "tree"]
    if got_trees != want_trees:
        fail(f"{name}: trees {got_trees}, computed {want_trees}")

    for line in (line for line in lines if line[0] == "layers"):
        x, y, w, h, count = (int(v) for v in line[1:6])
        got = [int(v) for v in line[6:]]
        want = supported_layers(x, y, w, h)
        if count != len(want) or got != want:
            fail(f"{name}: layers of {x} {y} {w} {h}: {got}, computed {want}")

    compare_image(f"{name} base map", os.path.join(out, "basemap.png"), base_map(BASE))
    compare_image(f"{name} companion", os.path.join(out, "companion.png"), companion(min(ALPHAMAP, BASE // 4)))


def main():
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    write_images(scratch)
    with open(os.path.join(scratch, "terrain.json"), "w") as f:
        json.dump(description(), f)
    for name, options in (("plain", []), ("type-trees", ["--type-trees"])):
        print(f"-- {name}")
        check(name, options)


main()
if failures:
    print(f"{len(failures)} failures")
    sys.exit(1)
print("terrain data check passed")
