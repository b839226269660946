#!/usr/bin/python3
"""Runs the Direct3D 12 render-surface probe and checks the mip chains it
read back with numpy: level 0 of each slice is its source texture texel for
texel (drawn point-sampled at one texel a pixel), and every further level is
the mean of the 2 x 2 texels above it as read back, within one unit per
channel (the bilinear blit's rounding). The chain is also recomputed from
the source alone, where the roundings of the levels may add up to one unit
a level. The resolved triangle's level 0 is rasterised here with the
standard 4x sample positions: a pixel whose four samples are all inside is
the triangle's colour, one with none the clear colour, the others the mean
of their samples' colours (within two units); its further levels are the
2 x 2 means of the level above.
    surface_probe_check.py <probe> <folder>"""
import os
import subprocess
import sys

import numpy

SIDE = 64


def load(path, side):
    with open(path, "rb") as stream:
        data = stream.read()
    if len(data) != side * side * 4:
        raise ValueError(f"{path}: {len(data)} bytes, not {side * side * 4}")
    return numpy.frombuffer(data, dtype=numpy.uint8).reshape(side, side, 4).astype(numpy.int32)


def mean_of_quads(level):
    half = level.reshape(level.shape[0] // 2, 2, level.shape[1] // 2, 2, 4).astype(numpy.float64)
    return numpy.floor(half.mean(axis=(1, 3)) + 0.5).astype(numpy.int32)


# The standard positions of 4 samples, in sixteenths of a pixel from its
# centre (rows counted downwards).
SAMPLES = [(-2, -6), (6, -2), (-6, 2), (2, 6)]


def resolved_level0(folder):
    """The resolve of the triangle over the clear; None where a sample lies
    on an edge (the fill rule decides it)."""
    with open(f"{folder}/triangle.txt") as text:
        rows = [[float(v) for v in line.split()] for line in text]
    corners = [((rows[0][4 * i] + 1) / 2 * SIDE, (1 - rows[0][4 * i + 1]) / 2 * SIDE) for i in range(3)]
    triangle = numpy.floor(numpy.array(rows[1]) * 255 + 0.5)
    clear = numpy.floor(numpy.array(rows[2]) * 255 + 0.5)

    def edge(a, b, x, y):
        return (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0])

    area = edge(corners[0], corners[1], *corners[2])
    expected = numpy.zeros((SIDE, SIDE, 4))
    known = numpy.ones((SIDE, SIDE), dtype=bool)
    counts = numpy.zeros((SIDE, SIDE), dtype=int)
    for y in range(SIDE):
        for x in range(SIDE):
            inside = 0
            for dx, dy in SAMPLES:
                px, py = x + 0.5 + dx / 16.0, y + 0.5 + dy / 16.0
                sides = [edge(corners[i], corners[(i + 1) % 3], px, py) * (1 if area > 0 else -1) for i in range(3)]
                if min(abs(v) for v in sides) < 1e-3:
                    known[y, x] = False
                inside += all(v > 0 for v in sides)
            counts[y, x] = inside
            expected[y, x] = (inside * triangle + (4 - inside) * clear) / 4.0
    return expected, known, counts


def check_resolved(folder):
    failed = 0
    expected, known, counts = resolved_level0(folder)
    texels = load(f"{folder}/resolved-0-0.rgba", SIDE)
    full = known & ((counts == 0) | (counts == 4))
    partial = known & (counts > 0) & (counts < 4)
    worst_full = int(numpy.abs(texels - expected)[full].max())
    worst_partial = float(numpy.abs(texels - expected)[partial].max()) if partial.any() else 0.0
    print(f"resolved level 0: {int(full.sum())} covered or empty pixels, worst difference {worst_full}; "
          f"{int(partial.sum())} edge pixels, worst difference {worst_partial:.1f}")
    failed += worst_full > 1 or worst_partial > 2 or not partial.any() or not (counts == 4).any()
    above = texels
    for level in range(1, SIDE.bit_length()):
        side = SIDE >> level
        texels = load(f"{folder}/resolved-0-{level}.rgba", side)
        worst = int(numpy.abs(texels - mean_of_quads(above)).max())
        print(f"resolved level {level} ({side} x {side}): worst difference {worst}")
        failed += worst > 1
        above = texels
    return failed


def main():
    probe, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    done = subprocess.run([probe, folder], capture_output=True, text=True)
    if done.returncode == 2:
        print("no Direct3D 12 device")
        return 77
    if done.returncode != 0:
        print(done.stdout, done.stderr)
        return 1
    failed = 0
    levels = SIDE.bit_length()
    for surface, slice_ in [("plain", 0), ("array", 0), ("array", 1)]:
        source = load(f"{folder}/source-{slice_}.rgba", SIDE)
        own = source
        above = None
        for level in range(levels):
            side = SIDE >> level
            texels = load(f"{folder}/{surface}-{slice_}-{level}.rgba", side)
            if level == 0:
                worst = int(numpy.abs(texels - source).max())
                allowed = 0
            else:
                own = mean_of_quads(own)
                worst = int(numpy.abs(texels - mean_of_quads(above)).max())
                allowed = 1
                drift = int(numpy.abs(texels - own).max())
                if drift > level:
                    print(f"{surface} slice {slice_} level {level}: {drift} from the source's own chain")
                    failed += 1
            print(f"{surface} slice {slice_} level {level} ({side} x {side}): worst difference {worst}")
            failed += worst > allowed
            above = texels
    failed += check_resolved(folder)
    print("every level agrees" if failed == 0 else f"{failed} levels differ")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
