"""The traversal's units from outside, with numpy and shapely alone.

  occlusion_raster_check.py <occlusion-probe> <scratch folder>

- Masks: seeded portal boxes in front of a camera; each box's silhouette is
  the convex hull of its eight corners projected here (pixel c * 32 + 32 of
  the normalised coordinate c). With a full source mask every pixel whose
  square the silhouette overlaps must be set (conservative, within a
  hundredth of a pixel for the rasterizer's approximate reciprocal), no set
  pixel may lie farther than a pixel and a half from it (tight: the four
  edges taken from the near or the far face reach a little beyond the
  silhouette's corners, by up to 1.04 pixels on these portals), and the
  three rasterizer paths must agree.
- Ranks: every node's rank of a writer tile grid equals the count of inner
  codes among the nodes up to it, counted here from the dumped codes.
- Start: for cameras in a writer tile grid, each start cell's box in the
  writer's manifest holds the camera, and so does the box of the grid
  subdivided here (x, y, z by turns over the tiles, then x, y over each
  tile's four cells); with a plane tree a leaf, the manifest's plane puts
  the camera on the side of the start cell.
"""
import json
import os
import random
import subprocess
import sys

import numpy
from shapely.geometry import MultiPoint, box

NEAR, FAR = 0.5, 100.0
CAMERA_ROWS = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, FAR / (FAR - NEAR), -NEAR * FAR / (FAR - NEAR), 0, 0, 1, 0]
BOUNDS = (numpy.array([-10.0] * 3), numpy.array([10.0] * 3))


def portals(seed, count):
    rng = random.Random(seed)
    boxes = []
    for _ in range(count):
        centre = [rng.uniform(-6, 6), rng.uniform(-6, 6), rng.uniform(3, 25)]
        half = [rng.uniform(0.05, 4), rng.uniform(0.05, 4), rng.uniform(0.05, 0.5)]
        boxes.append(([c - h for c, h in zip(centre, half)], [c + h for c, h in zip(centre, half)]))
    return boxes


def silhouette(lo, hi):
    m = numpy.array(CAMERA_ROWS, dtype=numpy.float64).reshape(4, 4)
    points = []
    for k in range(8):
        p = numpy.array([hi[0] if k & 1 else lo[0], hi[1] if k & 2 else lo[1], hi[2] if k & 4 else lo[2], 1.0])
        x, y, _, w = m @ p
        points.append((x / w * 32 + 32, y / w * 32 + 32))
    return MultiPoint(points).convex_hull


def check_masks(probe, folder, failures):
    boxes = portals(7, 60)
    path = os.path.join(folder, "portals.txt")
    with open(path, "w") as f:
        f.write(" ".join(str(v) for v in [0, 0, 0] + CAMERA_ROWS) + "\n")
        for lo, hi in boxes:
            f.write(" ".join("%.9g" % v for v in lo + hi) + "\n")
    lines = subprocess.run([probe, "masks", path], stdout=subprocess.PIPE, text=True, check=True).stdout.splitlines()
    masks = {}
    at = 0
    while at < len(lines):
        _, portal, _, p, _, _ = lines[at].split()
        masks[(int(portal), int(p))] = numpy.array([[c == "1" for c in row] for row in lines[at + 1:at + 65]])
        at += 65
    for index, (lo, hi) in enumerate(boxes):
        mask = masks[(index, 0)]
        for p in (1, 2):
            if not numpy.array_equal(mask, masks[(index, p)]):
                failures.append("portal %d: path %d differs from path 0" % (index, p))
        hull = silhouette(lo, hi)
        inner, outer = hull.buffer(-0.01), hull.buffer(1.5)
        for y in range(64):
            for x in range(64):
                square = box(x, y, x + 1, y + 1)
                if not mask[y, x] and inner.intersection(square).area > 1e-9:
                    failures.append("portal %d: pixel (%d, %d) under the silhouette is clear" % (index, x, y))
                if mask[y, x] and not outer.intersects(square):
                    failures.append("portal %d: pixel (%d, %d) set far from the silhouette" % (index, x, y))
    print("masks: %d portals" % len(boxes))


def check_ranks(probe, failures):
    lines = subprocess.run([probe, "ranks", "9"], stdout=subprocess.PIPE, text=True, check=True).stdout.splitlines()
    inner = 0
    for line in lines:
        _, node, _, code, _, rank = line.split()
        inner += 1 if int(code) != 3 else 0
        if int(rank) != inner:
            failures.append("node %s: rank %s, counted %d" % (node, rank, inner))
    print("ranks: %d nodes" % len(lines))


def node_box(index, lo, hi, axis_of):
    """The box of heap node `index` of a tree split at the middle, axis by level."""
    path = []
    while index > 0:
        path.append(index)
        index = (index - 1) // 2
    lo, hi = lo.copy(), hi.copy()
    for level, node in enumerate(reversed(path)):
        axis = axis_of(level)
        middle = 0.5 * (lo[axis] + hi[axis])
        if node % 2 == 1:
            hi[axis] = middle
        else:
            lo[axis] = middle
    return lo, hi


def check_start(probe, failures):
    depth = 3
    cameras = [(-6, -7, -5.5), (4.2, -3.3, 7.9), (9.5, 9.5, -9.5), (-0.5, 2.5, -4), (3, 3, 5), (-3, 1, 0)]
    for planes in ([], ["planes"]):
        manifest = json.loads(subprocess.run([probe, "manifest", str(depth)] + planes, stdout=subprocess.PIPE,
                                             text=True, check=True).stdout)
        tiles = {tile["node"]: tile for tile in manifest["tiles"]}
        for camera in cameras:
            lines = subprocess.run([probe, "start", str(depth)] + [str(c) for c in camera] + planes,
                                   stdout=subprocess.PIPE, text=True, check=True).stdout.splitlines()
            cells = [line.split() for line in lines if line.startswith("tile ")]
            if not cells:
                failures.append("camera %s %s: no start cell" % (camera, planes))
            for _, node, _, cell in cells:
                tile, cell = tiles[int(node)], int(cell)
                box = numpy.array(tile["cells"][cell]["box"])
                if not all(box[k] <= camera[k] <= box[3 + k] for k in range(3)):
                    failures.append("camera %s %s: start cell %d of tile %s (%s) misses it"
                                    % (camera, planes, cell, node, box.tolist()))
                leaf = cell // 2 if planes else cell
                tile_lo, tile_hi = node_box(int(node), BOUNDS[0], BOUNDS[1], lambda level: level % 3)
                lo, hi = node_box(3 + leaf, tile_lo, tile_hi, lambda level: level % 3)
                if not all(lo[k] <= camera[k] <= hi[k] for k in range(3)):
                    failures.append("camera %s: start cell %d of tile %s (%s .. %s) misses it"
                                    % (camera, cell, node, lo.tolist(), hi.tolist()))
                for tree in tile["planeTrees"]:
                    if tree["leaf"] == leaf:
                        side = float(numpy.dot(tree["plane"][:3], camera) + tree["plane"][3])
                        if cell != (tree["positive"] if side >= 0 else tree["negative"]):
                            failures.append("camera %s: cell %d is on the other side of leaf %d's plane"
                                            % (camera, cell, leaf))
    print("start: %d cameras, with and without plane trees" % len(cameras))


def main(argv):
    probe, folder = argv[1], argv[2]
    os.makedirs(folder, exist_ok=True)
    failures = []
    check_masks(probe, folder, failures)
    check_ranks(probe, failures)
    check_start(probe, failures)
    for failure in failures[:40]:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
