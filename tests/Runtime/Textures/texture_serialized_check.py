#!/usr/bin/env python3
"""A Texture2D written by the tools' writer, read back through the store and
written again must be byte-identical, and the independent reader's field walk
must find every stored field of the texture at the offset its layout gives.

  texture_serialized_check.py <texture-serialized-probe> <serialized_dump.py> <scratch folder>
"""
import os
import subprocess
import sys
import zlib


def run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("failed: %s\n%s%s" % (" ".join(command), result.stdout, result.stderr))
    return result.stdout


def expected_fields():
    """(path, type, value) in stored order with each field's size, for the
    probe's 8 x 4 RGBA32 texture with 4 mips named "probe"."""
    pixels = bytes((i * 13 + 1) & 0xFF for i in range(172))
    listed = " ".join(str(b) for b in pixels[:16])
    return [
        ("m_Name", "string", '"probe"', 4 + 5, True),
        ("m_Width", "int", "8", 4, False),
        ("m_Height", "int", "4", 4, False),
        ("m_CompleteImageSize", "int", "172", 4, False),
        ("m_TextureFormat", "int", "4", 4, False),
        ("m_MipCount", "int", "4", 4, False),
        ("m_IsReadable", "bool", "true", 1, True),
        ("m_ImageCount", "int", "1", 4, False),
        ("m_TextureDimension", "int", "2", 4, False),
        ("m_TextureSettings.m_FilterMode", "int", "2", 4, False),
        ("m_TextureSettings.m_Aniso", "int", "3", 4, False),
        ("m_TextureSettings.m_MipBias", "float", "0.5", 4, False),
        ("m_TextureSettings.m_WrapMode", "int", "1", 4, False),
        ("m_LightmapFormat", "int", "0", 4, False),
        ("m_ColorSpace", "int", "1", 4, False),
        ("image data", "UInt8[]", "count=172 crc32=%08x [%s ...]" % (zlib.crc32(pixels) & 0xFFFFFFFF, listed),
         4 + 172, True),
        ("m_StreamData.offset", "unsigned int", "0", 4, False),
        ("m_StreamData.size", "unsigned int", "0", 4, False),
        ("m_StreamData.path", "string", '""', 4, True),
    ]


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    probe, reader, folder = argv[1:]
    os.makedirs(folder, exist_ok=True)
    first = os.path.join(folder, "texture-first.assets")
    second = os.path.join(folder, "texture-second.assets")
    run([probe, "write", first])
    run([probe, "rewrite", first, second])
    with open(first, "rb") as a, open(second, "rb") as b:
        if a.read() != b.read():
            print("check failed: the texture written again differs from the file it was read from")
            return 1
    lines = run([sys.executable, reader, "fields", second, "1"]).splitlines()
    if not lines or not lines[0].startswith("object 1 ") or "Texture2D" not in lines[0]:
        print("check failed: the walk does not start with the texture: %s" % (lines[:1],))
        return 1
    found = []
    for line in lines[1:]:
        offset, rest = line.strip().split(" ", 1)
        path, rest = rest.split(" ", 1) if not rest.startswith("image data ") else ("image data", rest[11:])
        type_name, value = rest.split(" = ", 1)
        found.append((int(offset), path, type_name, value))
    failures = []
    offset = 0
    expected = expected_fields()
    if len(found) != len(expected):
        failures.append("%d fields walked, %d expected: %s" % (len(found), len(expected), [f[1] for f in found]))
    for (path, type_name, value, size, aligned), actual in zip(expected, found):
        if actual != (offset, path, type_name, value):
            failures.append("expected %s %s = %s at %d, found %s" % (path, type_name, value, offset, actual))
        offset += size
        if aligned:
            offset = (offset + 3) & ~3
    for failure in failures:
        print("check failed: " + failure)
    if not failures:
        print("check: the texture reads back byte-identical and every field sits at its offset")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
