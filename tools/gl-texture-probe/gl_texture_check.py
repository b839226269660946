#!/usr/bin/env python3
"""The outside check of the OpenGL device's texture uploads: runs
gl-texture-probe into a folder, then decodes each case's source chain on its
own (numpy for the plain formats, PIL for the block formats, a DDS file
wrapped around each level's blocks) and compares every level the probe read
back from GL within one unit per channel (exactly for half floats).

  gl_texture_check.py <gl-texture-probe> <folder>

Exit 0 when every level matches, 1 otherwise, 77 when the probe has no
context or PIL/numpy are missing."""

import io
import os
import shutil
import struct
import subprocess
import sys

try:
    import numpy
    from PIL import Image
except ImportError:
    print("numpy or PIL missing")
    sys.exit(77)

# Engine formats of the probe's cases.
RGBA32, RGB24, ARGB32, ALPHA8, RGBAHALF = 4, 3, 5, 1, 17
DXT1, DXT5, BC7 = 10, 12, 25
BLOCK_BYTES = {DXT1: 8, DXT5: 16, BC7: 16}
PLAIN_BYTES = {RGBA32: 4, RGB24: 3, ARGB32: 4, ALPHA8: 1, RGBAHALF: 8}


def level_bytes(fmt, edge):
    if fmt in BLOCK_BYTES:
        return ((edge + 3) // 4) ** 2 * BLOCK_BYTES[fmt]
    return edge * edge * PLAIN_BYTES[fmt]


def dds(fmt, edge, blocks):
    """A DDS file of one level: FourCC DXT1/DXT5, or the DX10 header with
    BC7_UNORM (98)."""
    fourcc = {DXT1: b"DXT1", DXT5: b"DXT5", BC7: b"DX10"}[fmt]
    flags = 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000
    pixel_format = struct.pack("<II4sIIIII", 32, 0x4, fourcc, 0, 0, 0, 0, 0)
    header = struct.pack("<IIIIIII", 124, flags, edge, edge, len(blocks), 0, 0) + b"\0" * 44
    header += pixel_format + struct.pack("<IIIII", 0x1000, 0, 0, 0, 0)
    extra = struct.pack("<IIIII", 98, 3, 0, 1, 0) if fmt == BC7 else b""
    return b"DDS " + header + extra + blocks


def expected(fmt, edge, data):
    """RGBA of one level (floats for half floats), rows as stored."""
    if fmt in BLOCK_BYTES:
        image = Image.open(io.BytesIO(dds(fmt, edge, data))).convert("RGBA")
        return numpy.asarray(image, dtype=numpy.int32).reshape(edge * edge, 4)
    raw = numpy.frombuffer(data, dtype=numpy.uint8)
    if fmt == RGBAHALF:
        return numpy.frombuffer(data, dtype=numpy.float16).astype(numpy.float32).reshape(edge * edge, 4)
    if fmt == RGBA32:
        return raw.reshape(-1, 4).astype(numpy.int32)
    if fmt == ARGB32:
        return raw.reshape(-1, 4)[:, [1, 2, 3, 0]].astype(numpy.int32)
    if fmt == RGB24:
        rgb = raw.reshape(-1, 3).astype(numpy.int32)
        return numpy.concatenate([rgb, numpy.full((rgb.shape[0], 1), 255)], axis=1)
    # Alpha8 is held in GL's red channel (a swizzle shows it as alpha), so
    # GL reads it back as red.
    a = raw.astype(numpy.int32)
    return numpy.stack([a, numpy.zeros_like(a), numpy.zeros_like(a), numpy.full_like(a, 255)], axis=1)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    probe, folder = sys.argv[1], sys.argv[2]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    run = subprocess.run([probe, folder], capture_output=True, text=True, timeout=120)
    if run.returncode == 77:
        print("no context:", run.stderr)
        return 77
    if run.returncode != 0:
        print("probe failed:", run.returncode, run.stdout, run.stderr)
        return 1
    cases = [line.split() for line in run.stdout.splitlines() if line.startswith("case ")]
    failures = 0
    for _, name, fmt, width, _height, levels, kind in cases:
        fmt, width, levels = int(fmt), int(width), int(levels)
        with open(os.path.join(folder, name + ".source"), "rb") as f:
            source = f.read()
        at = 0
        for level in range(levels):
            edge = max(width >> level, 1)
            size = level_bytes(fmt, edge)
            want = expected(fmt, edge, source[at:at + size])
            at += size
            with open(os.path.join(folder, "%s.%d" % (name, level)), "rb") as f:
                read = f.read()
            got = numpy.frombuffer(read, dtype=numpy.float32 if kind == "rgba32f" else numpy.uint8)
            got = got.reshape(edge * edge, 4).astype(want.dtype)
            channels = 4
            if fmt == DXT1 and not name.endswith("hidden"):
                # GL's DXT1 is the opaque form: colour only.
                channels = 3
            worst = numpy.abs(got[:, :channels] - want[:, :channels]).max()
            limit = 0 if kind == "rgba32f" else 1
            if worst > limit:
                failures += 1
                print("%s level %d: off by %s (first texels read %s, decoded %s)"
                      % (name, level, worst, got[:2].tolist(), want[:2].tolist()))
    expected_cases = {"rgba32", "rgb24", "argb32", "alpha8", "rgbahalf", "dxt1", "dxt5", "bc7", "dxt1-hidden",
                      "dxt5-hidden"}
    missing = expected_cases - {c[1] for c in cases}
    if missing:
        print("cases missing:", sorted(missing), run.stderr)
        failures += 1
    print("%d cases, %d failures" % (len(cases), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
