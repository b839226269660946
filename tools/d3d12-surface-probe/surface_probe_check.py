#!/usr/bin/python3
"""Runs the Direct3D 12 render-surface probe and checks the mip chains it
read back with numpy: level 0 of each slice is its source texture texel for
texel (drawn point-sampled at one texel a pixel), and every further level is
the mean of the 2 x 2 texels above it as read back, within one unit per
channel (the bilinear blit's rounding). The chain is also recomputed from
the source alone, where the roundings of the levels may add up to one unit
a level.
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
    print("every level agrees" if failed == 0 else f"{failed} levels differ")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
