#!/usr/bin/python3
"""Checks the terrain quad tree's patch choice from outside.

  terrain_lod_check.py <terrain-lod-probe>

Runs the probe, takes the heights it prints and computes, with numpy alone,
each patch's error (the largest distance of its samples from the bilinear
cells of its coarse corners), its bounds, the selection of drawn patches for
the camera and pixel error (a patch is drawn when its squared distance
exceeds the square of its error times h / (2 * pixel error * tan(fov / 2))),
the evening out of levels (a drawn patch beside a region two levels coarser
splits that region) and the index count of every drawn patch's edge mask
(1536 less 24 per stitched edge). Every frame's counts must match.
"""
import math
import subprocess
import sys

import numpy as np


def patch_error(h, x, y, level):
    if level == 0:
        return 0.0
    step = 1 << level
    x0, y0 = 16 * step * x, 16 * step * y
    block = h[x0:x0 + 16 * step + 1, y0:y0 + 16 * step + 1]
    corners = block[::step, ::step]
    i = np.arange(16 * step + 1)
    cell = np.minimum(i // step, 15)
    frac = (i - cell * step) / step
    h00 = corners[cell][:, cell]
    h10 = corners[cell + 1][:, cell]
    h01 = corners[cell][:, cell + 1]
    h11 = corners[cell + 1][:, cell + 1]
    a = frac[:, None]
    b = frac[None, :]
    predicted = h00 + (h10 - h00) * a + (h01 - h00) * b + (h11 - h01 - h10 + h00) * a * b
    return float(np.max(np.abs(predicted - block))) / 32766.0


def main():
    out = subprocess.run([sys.argv[1]], stdout=subprocess.PIPE, check=True, text=True).stdout.splitlines()
    fields = {line.split()[0]: line.split()[1:] for line in out if not line.startswith("frame")}
    frames = [line.split()[1:] for line in out if line.startswith("frame")]
    side = int(fields["terrain"][0])
    sx, sy, sz = (float(v) for v in fields["terrain"][1:4])
    cx, cy, cz, fov, near, pixel_height = (float(v) for v in fields["camera"])
    h = np.array([int(v) for v in fields["heights"]], dtype=np.float64).reshape(side, side)
    levels = int(round(math.log2((side - 1) // 16)))
    nodes = {}
    for level in range(levels + 1):
        n = 1 << (levels - level)
        span = 16 << level
        for y in range(n):
            for x in range(n):
                block = h[x * span:x * span + span + 1, y * span:y * span + span + 1] / 32766.0
                low, high = float(block.min()) * sy, float(block.max()) * sy
                box = ((x * span * sx, low, y * span * sz), ((x + 1) * span * sx, high, (y + 1) * span * sz))
                nodes[(x, y, level)] = {"error": patch_error(h, x, y, level) * sy, "box": box, "state": 0}
    camera = (cx, cy, cz)

    def distance2(box):
        total = 0.0
        for axis in range(3):
            lo, hi = box[0][axis], box[1][axis]
            if axis == 1 and hi - lo < 0.0002:
                lo, hi = (lo + hi) / 2 - 0.0001, (lo + hi) / 2 + 0.0001
            excess = abs(camera[axis] - (lo + hi) / 2) - (hi - lo) / 2
            total += excess * excess if excess > 0 else 0.0
        return total

    def children(node):
        x, y, level = node
        return [(2 * x + (i & 1), 2 * y + (i >> 1), level - 1) for i in range(4)]

    def set_subtree(node, state):
        if node[2] == 0:
            return
        for child in children(node):
            if nodes[child]["state"] != state:
                nodes[child]["state"] = state
                set_subtree(child, state)

    def select(node, scale):
        e = scale * nodes[node]["error"]
        if distance2(nodes[node]["box"]) > e * e or node[2] == 0:
            nodes[node]["state"] = 2
            set_subtree(node, 0)
            return
        nodes[node]["state"] = 1
        for child in children(node):
            select(child, scale)

    def neighbour(node, direction):
        x, y, level = node
        dx, dy = [(-1, 0), (1, 0), (0, 1), (0, -1)][direction]
        return nodes.get((x + dx, y + dy, level))

    def key_of(node, direction):
        x, y, level = node
        dx, dy = [(-1, 0), (1, 0), (0, 1), (0, -1)][direction]
        return (x + dx, y + dy, level)

    def force_split(node):
        x, y, level = node
        if level >= levels:
            return
        parent = (x // 2, y // 2, level + 1)
        if nodes[parent]["state"] == 0:
            force_split(parent)
        if nodes[parent]["state"] != 2:
            return
        for child in children(parent):
            nodes[child]["state"] = 2
            set_subtree(child, 0)
        for child in children(parent):
            enforce(child)
        nodes[parent]["state"] = 1

    def enforce(node):
        state = nodes[node]["state"]
        if state == 0:
            return
        if state == 1:
            for child in children(node):
                enforce(child)
            return
        for direction in range(4):
            other = key_of(node, direction)
            if other not in nodes or nodes[other]["state"] != 0 or other[2] >= levels:
                continue
            parent = (other[0] // 2, other[1] // 2, other[2] + 1)
            if nodes[parent]["state"] == 0:
                force_split(parent)

    failures = 0
    for pixel_error_text, drawn_text, indices_text in frames:
        pixel_error = float(pixel_error_text)
        for node in nodes.values():
            node["state"] = 0
        t = math.tan(fov / 2 / 360 * 2 * math.pi)
        scale = (near / abs(t * near)) / (2 * pixel_error / pixel_height)
        root = (0, 0, levels)
        select(root, scale)
        enforce(root)
        drawn = [key for key, node in nodes.items() if node["state"] == 2]
        indices = 0
        for key in drawn:
            clear = 0
            for direction in range(4):
                other = key_of(key, direction)
                if other in nodes and nodes[other]["state"] == 0:
                    clear += 1
            indices += 1536 - 24 * clear
        ok = len(drawn) == int(drawn_text) and indices == int(indices_text)
        print(f"pixel error {pixel_error:g}: probe {drawn_text} patches {indices_text} indices, "
              f"reference {len(drawn)} patches {indices} indices {'ok' if ok else 'DIFFERENT'}")
        failures += 0 if ok else 1
    if len(frames) != 2:
        print("the probe printed", len(frames), "frames")
        failures += 1
    print(f"{2 - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
