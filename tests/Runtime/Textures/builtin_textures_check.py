#!/usr/bin/python3
"""Runs builtin-textures-probe, reads every PPM it writes with Pillow and
checks the tabled pixels (ramp, halo centre and corner, grey, normal map,
the faces of the two cube maps,
the dither slices and their volume), recomputes the random rotations, the
N.H x roughness and the attenuation lookups from their formulas in single
precision (within one step), and compares the hash of the whole set with
the committed golden one.

    builtin_textures_check.py <probe> <scratch folder>
"""

import hashlib
import os
import shutil
import subprocess
import sys

import numpy as np
from PIL import Image

GOLDEN_SHA256 = "7d1337b68222e84716fb48994d9794387fad39bc524d0d381e2578ee592e605b"

f32 = np.float32


def load(folder, name):
    image = Image.open(os.path.join(folder, name + ".ppm"))
    image.load()
    return image


def colour_and_alpha(image, x, y):
    """Colour and alpha of texel (x, y) of an RGBA32 texture written with its
    alpha right of the colour."""
    half = image.width // 2
    r, g, b = image.getpixel((x, y))
    return (r, g, b, image.getpixel((x + half, y))[0])


def to_byte(value):
    value = min(max(value, f32(0)), f32(1))
    return int(f32(value * f32(255)) + f32(0.5))


def random_rotation():
    x, y, z, w = 0, 1, 1812433254, 1900727103
    pixels = []
    for _ in range(256):
        t = (x ^ (x << 11)) & 0xFFFFFFFF
        x, y, z = y, z, w
        w = (w ^ (w >> 19) ^ t ^ (t >> 8)) & 0xFFFFFFFF
        theta = f32(f32(w & 0x7FFFFF) * f32(1.192093e-7)) * f32(6.2831855)
        c, s = np.cos(theta, dtype=f32), np.sin(theta, dtype=f32)
        pixels.append((to_byte(c * f32(0.5) + f32(0.5)), to_byte(f32(0.5) - s * f32(0.5)),
                       to_byte(s * f32(0.5) + f32(0.5)), to_byte(c * f32(0.5) + f32(0.5))))
    return pixels


def linear_to_gamma(v):
    if v <= 0:
        return f32(0)
    if v <= f32(0.0031308):
        return f32(v * f32(12.92))
    if v < 1:
        return f32(f32(1.055) * np.power(v, f32(1) / f32(2.4), dtype=f32) - f32(0.055))
    return f32(1)


def nh_roughness(x, y, w, h):
    r = f32(y) / f32(f32(h) - f32(0.5))
    s = f32((f32(1) - r) * f32(0.968) + f32(0.03))
    n = f32(10) / f32(np.log(s, dtype=f32) / f32(0.6931472))
    m = f32(n * n * f32(0.25))
    t = f32(x) / f32(w - 1)
    p = np.power(np.power(t, f32(0.25), dtype=f32), m, dtype=f32)
    v = f32(p * (m + f32(2)) / f32(6.2831855))
    v = f32(v / np.power(f32(16), f32(2.2), dtype=f32))
    v = linear_to_gamma(min(max(v, f32(0)), f32(1)))
    if r <= f32(0.05) and x >= w - 1:
        v = f32(v * r / f32(0.05))
    return to_byte(v)


def attenuation(x, w):
    d = f32(x) / f32(w)
    if d >= 1:
        return 0
    a = f32(1) / (f32(1) + f32(25) * d)
    if d > f32(0.64):
        a = f32(a * (f32(1) - (d - f32(0.64)) / (f32(1) - f32(0.64))))
    return to_byte(a)


def main():
    probe, folder = sys.argv[1], sys.argv[2]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    subprocess.run([probe, folder], check=True)
    failures = []

    def expect(what, got, wanted):
        if got != wanted:
            failures.append("%s: %r, expected %r" % (what, got, wanted))

    def near(what, got, wanted):
        if any(abs(a - b) > 1 for a, b in zip(got, wanted)):
            failures.append("%s: %r, expected %r within 1" % (what, got, wanted))

    expect("ramp (200, 1)", colour_and_alpha(load(folder, "OrvexGrayscaleRamp"), 200, 1), (200,) * 4)
    halo = load(folder, "OrvexHalo")
    expect("halo size", halo.size, (64, 64))
    expect("halo centre", halo.getpixel((32, 32))[0], 255)
    expect("halo corner", halo.getpixel((0, 0))[0], 0)
    expect("grey", colour_and_alpha(load(folder, "OrvexGrey"), 3, 3), (127, 127, 127, 127))
    expect("normal map", colour_and_alpha(load(folder, "OrvexNormalMap"), 1, 2), (127, 127, 255, 127))
    expect("white", colour_and_alpha(load(folder, "OrvexWhite"), 0, 0), (255,) * 4)
    expect("red", colour_and_alpha(load(folder, "OrvexRed"), 0, 0), (255, 0, 0, 0))
    expect("default 2D", colour_and_alpha(load(folder, "OrvexDefault2D"), 15, 15), (128,) * 4)
    expect("default 3D", colour_and_alpha(load(folder, "OrvexDefault3D"), 0, 0), (128,) * 4)
    black_cube = load(folder, "OrvexBlackCube")
    expect("black cube size", black_cube.size, (12, 1))
    expect("black cube faces", [colour_and_alpha(black_cube, face, 0) for face in range(6)], [(0,) * 4] * 6)
    grey_cube = load(folder, "OrvexDefaultCube")
    expect("default cube faces", [colour_and_alpha(grey_cube, face, 0) for face in range(6)], [(128,) * 4] * 6)

    mask = load(folder, "OrvexDitherMask2D")
    expect("mask size", mask.size, (4, 64))
    cells = [[mask.getpixel((x, y))[0] for x in range(4)] for y in range(64)]
    for slice_index in range(16):
        lit = sum(v == 255 for row in cells[slice_index * 4:slice_index * 4 + 4] for v in row)
        expect("slice %d lit" % slice_index, lit, slice_index if slice_index < 8 else slice_index + 1)
    expect("slice 1", [(y, x) for y in range(4, 8) for x in range(4) if cells[y][x] == 255], [(4, 0)])
    volume = load(folder, "OrvexDitherMask3D")
    expect("volume size", volume.size, (64, 4))
    expect("volume slices", [[volume.getpixel((s * 4 + x, y))[0] for x in range(4)] for s in range(16)
                             for y in range(4)], cells)

    rotation = load(folder, "OrvexRandomRotation")
    for i, wanted in enumerate(random_rotation()):
        near("rotation %d" % i, colour_and_alpha(rotation, i % 16, i // 16), wanted)
    roughness = load(folder, "OrvexNHxRoughness")
    expect("roughness row 0, last column", roughness.getpixel((255, 0))[0], 0)
    for y in range(0, 64, 7):
        for x in range(0, 256, 15):
            near("roughness (%d, %d)" % (x, y), (roughness.getpixel((x, y))[0],), (nh_roughness(x, y, 256, 64),))
    lookup = load(folder, "OrvexAttenuation")
    for x in range(0, 1024, 31):
        near("attenuation %d" % x, (lookup.getpixel((x, 0))[0],), (attenuation(x, 1024),))

    digest = hashlib.sha256()
    for name in sorted(os.listdir(folder)):
        digest.update(name.encode())
        with open(os.path.join(folder, name), "rb") as handle:
            digest.update(handle.read())
    expect("hash of the set", digest.hexdigest(), GOLDEN_SHA256)

    for failure in failures:
        print(failure)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
