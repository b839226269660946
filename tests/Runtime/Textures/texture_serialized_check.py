#!/usr/bin/env python3
"""A texture written by the tools' writer, read back through the store and
written again must be byte-identical, and the independent reader's field walk
must find every stored field of the texture at the offset its layout gives.
The texture is the probe's Texture2D, or the probe's texture of the class
named (Cubemap, Texture2DArray, CubemapArray, Texture3D, RenderTexture,
CustomRenderTexture).

  texture_serialized_check.py <texture-serialized-probe> <serialized_dump.py> <scratch folder> [class]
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


def pixel_field(count):
    """The stored pixel bytes: byte i is i x 13 + 1."""
    pixels = bytes((i * 13 + 1) & 0xFF for i in range(count))
    listed = " ".join(str(b) for b in pixels[:16])
    return ("image data", "UInt8[]", "count=%d crc32=%08x [%s ...]" % (count, zlib.crc32(pixels) & 0xFFFFFFFF, listed),
            4 + count, True)


def ints(*pairs):
    return [(name, "int", str(value), 4, False) for name, value in pairs]


SETTINGS = [
    ("m_TextureSettings.m_FilterMode", "int", "2", 4, False),
    ("m_TextureSettings.m_Aniso", "int", "3", 4, False),
    ("m_TextureSettings.m_MipBias", "float", "0.5", 4, False),
    ("m_TextureSettings.m_WrapMode", "int", "1", 4, False),
]
NAME = [("m_Name", "string", '"probe"', 4 + 5, True)]
READABLE = [("m_IsReadable", "bool", "true", 1, True)]
STREAM = [
    ("m_StreamData.offset", "unsigned int", "0", 4, False),
    ("m_StreamData.size", "unsigned int", "0", 4, False),
    ("m_StreamData.path", "string", '""', 4, True),
]


def data_size(value):
    return [("m_DataSize", "unsigned int", str(value), 4, False)]


def two_d(width, height, image_size, mips, images, dimension):
    return (NAME + ints(("m_Width", width), ("m_Height", height), ("m_CompleteImageSize", image_size),
                        ("m_TextureFormat", 4), ("m_MipCount", mips)) + READABLE +
            ints(("m_ImageCount", images), ("m_TextureDimension", dimension)) + SETTINGS +
            ints(("m_LightmapFormat", 0), ("m_ColorSpace", 1)) + [pixel_field(image_size * images)] + STREAM)


def reference(path):
    return [(path + ".m_FileID", "int", "0", 4, False), (path + ".m_PathID", "SInt64", "0", 8, False)]


def floats(*pairs):
    return [(name, "float", repr(float(value)), 4, False) for name, value in pairs]


def custom_render_texture():
    """The probe's 32 x 16 custom render texture: the render texture's
    fields (no depth buffer, 2D), then its own with one zone."""
    bools = [("m_MipMap", "bool", "false", 1, False), ("m_GenerateMips", "bool", "false", 1, False),
             ("m_SRGB", "bool", "false", 1, True)]
    zone = "m_UpdateZones[0]."
    return (NAME + ints(("m_Width", 32), ("m_Height", 16), ("m_AntiAliasing", 1), ("m_DepthFormat", 0),
                        ("m_ColorFormat", 0)) + bools + SETTINGS + ints(("m_Dimension", 2), ("m_VolumeDepth", 1)) +
            reference("m_Material") + ints(("m_InitSource", 1)) + reference("m_InitMaterial") +
            floats(("m_InitColor.r", 0.25), ("m_InitColor.g", 0.5), ("m_InitColor.b", 0.75), ("m_InitColor.a", 1)) +
            reference("m_InitTexture") +
            ints(("m_UpdateMode", 1), ("m_InitializationMode", 0), ("m_UpdateZoneSpace", 1),
                 ("m_CurrentUpdateZoneSpace", 1)) +
            [("m_UpdateZones", "UpdateZoneInfo[]", "count=1", 4, False)] +
            floats((zone + "updateZoneCenter.x", 2), (zone + "updateZoneCenter.y", 14),
                   (zone + "updateZoneCenter.z", 0.5), (zone + "updateZoneSize.x", 4),
                   (zone + "updateZoneSize.y", 4), (zone + "updateZoneSize.z", 1), (zone + "rotation", 0.25)) +
            ints((zone + "passIndex", 1)) + [(zone + "needSwap", "bool", "true", 1, True)] +
            [("m_UpdatePeriod", "float", "0.5", 4, True), ("m_ShaderPass", "unsigned int", "1", 4, False),
             ("m_CubemapFaceMask", "unsigned int", "5", 4, False), ("m_DoubleBuffered", "bool", "true", 1, True),
             ("m_WrapUpdateZones", "bool", "true", 1, True)])


def expected_fields(class_name):
    """(path, type, value, size, aligned) in stored order for the probe's
    RGBA32 texture named "probe": an 8 x 4 Texture2D with 4 mips, a 4 x 4
    Cubemap, a 4 x 2 x 3 Texture2DArray with 3 mips, two 2 x 2 cubes of a
    CubemapArray, a 4 x 2 x 2 Texture3D with 3 mips."""
    if class_name == "Texture2D":
        return two_d(8, 4, 172, 4, 1, 2)
    if class_name == "Cubemap":
        sources = [("m_SourceTextures", "PPtr<Texture2D>[]", "count=6", 4, False)]
        for i in range(6):
            sources += [("m_SourceTextures[%d].m_FileID" % i, "int", "0", 4, False),
                        ("m_SourceTextures[%d].m_PathID" % i, "SInt64", "0", 8, False)]
        return two_d(4, 4, 64, 1, 6, 4) + sources
    if class_name == "Texture2DArray":
        return (NAME + ints(("m_Width", 4), ("m_Height", 2), ("m_Depth", 3), ("m_Format", 4), ("m_MipCount", 3)) +
                data_size(132) + SETTINGS + ints(("m_ColorSpace", 1)) + READABLE + [pixel_field(132)] + STREAM)
    if class_name == "CubemapArray":
        return (NAME + ints(("m_Width", 2), ("m_CubemapCount", 2), ("m_Format", 4), ("m_MipCount", 1)) +
                data_size(192) + SETTINGS + ints(("m_ColorSpace", 1)) + READABLE + [pixel_field(192)] + STREAM)
    if class_name == "RenderTexture":
        # The three bools are single bytes, aligned after the last: the
        # settings start 5 x 4 + 3 + 1 bytes after m_Width.
        bools = [("m_MipMap", "bool", "true", 1, False), ("m_GenerateMips", "bool", "false", 1, False),
                 ("m_SRGB", "bool", "true", 1, True)]
        return (NAME + ints(("m_Width", 64), ("m_Height", 32), ("m_AntiAliasing", 4), ("m_DepthFormat", 1),
                            ("m_ColorFormat", 9)) + bools + SETTINGS + ints(("m_Dimension", 5), ("m_VolumeDepth", 6)))
    if class_name == "CustomRenderTexture":
        return custom_render_texture()
    if class_name == "Texture3D":
        return (NAME + ints(("m_Width", 4), ("m_Height", 2), ("m_Depth", 2), ("m_Format", 4), ("m_MipCount", 3)) +
                data_size(76) + SETTINGS + READABLE + [pixel_field(76)] + STREAM)
    sys.exit("unknown class %s" % class_name)


def main(argv):
    if len(argv) not in (4, 5):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    probe, reader, folder = argv[1:4]
    class_name = argv[4] if len(argv) == 5 else "Texture2D"
    os.makedirs(folder, exist_ok=True)
    first = os.path.join(folder, "%s-first.assets" % class_name)
    second = os.path.join(folder, "%s-second.assets" % class_name)
    run([probe, "write", first] + ([class_name] if len(argv) == 5 else []))
    run([probe, "rewrite", first, second])
    with open(first, "rb") as a, open(second, "rb") as b:
        if a.read() != b.read():
            print("check failed: the texture written again differs from the file it was read from")
            return 1
    lines = run([sys.executable, reader, "fields", second, "1"]).splitlines()
    if not lines or not lines[0].startswith("object 1 ") or not lines[0].endswith(" " + class_name):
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
    expected = expected_fields(class_name)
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
