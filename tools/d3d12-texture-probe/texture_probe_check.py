#!/usr/bin/python3
"""Runs the Direct3D 12 texture probe and decodes each source on its own:
numpy for the plain formats, PIL (through a DDS wrapped around the blocks)
for the block formats. Every texel read back must be within one unit per
channel of the decoded source (two for DXT5, whose interpolated alpha the
decoders round differently).
    texture_probe_check.py <probe> <folder>"""
import io
import os
import struct
import subprocess
import sys

import numpy
from PIL import Image

SIDE = 16


def dds(fourcc, dxgi, blocks):
    """A DDS file of one 16 x 16 mip holding the blocks."""
    flags = 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000
    pixel = struct.pack("<II4sIIIII", 32, 0x4, fourcc, 0, 0, 0, 0, 0)
    header = struct.pack("<4sIIIIIII", b"DDS ", 124, flags, SIDE, SIDE, len(blocks), 0, 1)
    header += b"\0" * 44 + pixel + struct.pack("<IIIII", 0x1000, 0, 0, 0, 0)
    if fourcc == b"DX10":
        header += struct.pack("<IIIII", dxgi, 3, 0, 1, 0)
    return header + blocks


def decode_blocks(fourcc, dxgi, data):
    image = Image.open(io.BytesIO(dds(fourcc, dxgi, data)))
    return numpy.asarray(image.convert("RGBA"), dtype=numpy.int32)


def decode(name, data):
    raw = numpy.frombuffer(data, dtype=numpy.uint8)
    if name == "RGBA32":
        return raw.reshape(SIDE, SIDE, 4).astype(numpy.int32)
    if name == "RGB24":
        rgb = raw.reshape(SIDE, SIDE, 3).astype(numpy.int32)
        return numpy.concatenate([rgb, numpy.full((SIDE, SIDE, 1), 255)], axis=2)
    if name == "ARGB32":
        return raw.reshape(SIDE, SIDE, 4)[:, :, [1, 2, 3, 0]].astype(numpy.int32)
    if name == "BGRA32":
        return raw.reshape(SIDE, SIDE, 4)[:, :, [2, 1, 0, 3]].astype(numpy.int32)
    if name == "Alpha8":
        alpha = raw.reshape(SIDE, SIDE, 1).astype(numpy.int32)
        return numpy.concatenate([numpy.zeros((SIDE, SIDE, 3), dtype=numpy.int32), alpha], axis=2)
    if name == "RGBAHalf":
        values = numpy.frombuffer(data, dtype=numpy.float16).astype(numpy.float64).reshape(SIDE, SIDE, 4)
        return numpy.rint(numpy.clip(values, 0.0, 1.0) * 255.0).astype(numpy.int32)
    if name == "DXT1":
        return decode_blocks(b"DXT1", 0, data)
    if name == "DXT5":
        return decode_blocks(b"DXT5", 0, data)
    if name == "BC7":
        return decode_blocks(b"DX10", 98, data)
    raise ValueError(name)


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
    # The interpolated alpha of DXT5 blocks (sevenths of the two end values)
    # is rounded differently by the two decoders: a step of two is allowed
    # there, one unit everywhere else.
    allowed = {"DXT5": 2}
    for name in ["RGBA32", "RGB24", "ARGB32", "BGRA32", "Alpha8", "RGBAHalf", "DXT1", "DXT5", "BC7"]:
        with open(f"{folder}/{name}.src", "rb") as source, open(f"{folder}/{name}.out", "rb") as drawn:
            expected = decode(name, source.read())
            texels = numpy.frombuffer(drawn.read(), dtype=numpy.uint8).reshape(SIDE, SIDE, 4).astype(numpy.int32)
        worst = int(numpy.abs(texels - expected).max())
        print(f"{name}: worst difference {worst}")
        failed += worst > allowed.get(name, 1)
    print("all formats agree" if failed == 0 else f"{failed} formats differ")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
