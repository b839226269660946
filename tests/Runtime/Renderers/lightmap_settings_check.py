#!/usr/bin/env python3
"""Lightmap settings written by the tools' writer, reread through the player's
serialized-file reader and written again must be byte-identical, and the independent reader's field
walk must find every stored field (the realtime GI scene mapping's five
tables, the light probes, the lightmaps, the mode, the GI settings and the
shadow-mask mode) with its value at the offset the layout gives.

  lightmap_settings_check.py <lightmap-settings-probe> <serialized_dump.py> <scratch folder>
"""
import os
import subprocess
import sys


def run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("failed: %s\n%s%s" % (" ".join(command), result.stdout, result.stderr))
    return result.stdout


def field(path, type_name, value, size):
    return [(path, type_name, str(value), size)]


def pptr(path):
    return field(path + ".m_FileID", "int", 0, 4) + field(path + ".m_PathID", "SInt64", 0, 8)


def hash128(path, first):
    return [("%s.bytes[%d]" % (path, i), "UInt8", str(first if i == 0 else 0), 1) for i in range(16)]


def array(path, element, count):
    return field(path, element + "[]", "count=%d" % count, 4)


def expected_fields():
    """The probe's settings: two systems of one renderer each, one atlas of
    256, probe set 99, a 2 x 1 terrain, one lightmap without textures,
    lightmaps mode 0, albedo boost 2.5, shadow-mask mode 2."""
    m = "m_EnlightenSceneMapping"
    out = array(m + ".m_Renderers", "EnlightenRendererInformation", 2)
    for i in range(2):
        r = "%s.m_Renderers[%d]" % (m, i)
        out += pptr(r + ".renderer")
        for axis, value in zip("xyzw", ("0.5", "0.5", ("0.0", "0.25")[i], "0.0")):
            out += field("%s.dynamicLightmapSTInSystem.%s" % (r, axis), "float", value, 4)
        out += field(r + ".systemId", "int", i, 4) + hash128(r + ".instanceHash", 10 + i)
    out += array(m + ".m_Systems", "EnlightenSystemInformation", 2)
    for i in range(2):
        s = "%s.m_Systems[%d]" % (m, i)
        out += (field(s + ".rendererIndex", "unsigned int", i, 4) + field(s + ".rendererSize", "unsigned int", 1, 4) +
                field(s + ".atlasIndex", "int", 0, 4) + field(s + ".atlasOffsetX", "int", 16 * i, 4) +
                field(s + ".atlasOffsetY", "int", 0, 4) + hash128(s + ".inputSystemHash", 20 + i) +
                hash128(s + ".radiositySystemHash", 0))
    out += array(m + ".m_Probesets", "Hash128", 1) + hash128(m + ".m_Probesets[0]", 99)
    a = m + ".m_SystemAtlases[0]"
    out += (array(m + ".m_SystemAtlases", "EnlightenSystemAtlasInformation", 1) +
            field(a + ".atlasSize", "int", 256, 4) + hash128(a + ".atlasHash", 0) + field(a + ".firstSystemId", "int", 0, 4))
    t = m + ".m_TerrainChunks[0]"
    out += (array(m + ".m_TerrainChunks", "EnlightenTerrainChunksInformation", 1) +
            field(t + ".firstSystemId", "int", 0, 4) + field(t + ".numChunksInX", "int", 2, 4) +
            field(t + ".numChunksInY", "int", 1, 4))
    out += pptr("m_LightProbes") + array("m_Lightmaps", "LightmapData", 1)
    for name in ("m_Lightmap", "m_DirLightmap", "m_ShadowMask"):
        out += pptr("m_Lightmaps[0]." + name)
    out += field("m_LightmapsMode", "int", 0, 4)
    g = "m_GISettings."
    for name, value in (("m_BounceScale", "1.0"), ("m_IndirectOutputScale", "1.0"), ("m_AlbedoBoost", "2.5"),
                        ("m_TemporalCoherenceThreshold", "1.0")):
        out += field(g + name, "float", value, 4)
    out += (field(g + "m_EnvironmentLightingMode", "unsigned int", 0, 4) +
            field(g + "m_EnableBakedLightmaps", "bool", "true", 1) +
            field(g + "m_EnableRealtimeLightmaps", "bool", "true", 3))  # then aligned to 4
    out += field("m_ShadowMaskMode", "int", 2, 4)
    return out


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    probe, reader, folder = argv[1:4]
    os.makedirs(folder, exist_ok=True)
    first = os.path.join(folder, "first.assets")
    second = os.path.join(folder, "second.assets")
    run([probe, "write", first])
    run([probe, "reread", first, second])
    with open(first, "rb") as a, open(second, "rb") as b:
        if a.read() != b.read():
            print("check failed: the settings written again differ from the file they were read from")
            return 1
    lines = run([sys.executable, reader, "fields", second, "1"]).splitlines()
    if not lines or lines[0].split()[1:] != ["1", "LightmapSettings", "LightmapSettings"]:
        print("check failed: the walk does not start with the settings: %s" % (lines[:1],))
        return 1
    found = []
    for line in lines[1:]:
        offset, path, rest = line.strip().split(" ", 2)
        type_name, value = rest.split(" = ", 1)
        found.append((int(offset), path, type_name, value))
    expected = expected_fields()
    failures = []
    if len(found) != len(expected):
        failures.append("%d fields walked, %d expected" % (len(found), len(expected)))
    offset = 0
    for (path, type_name, value, size), actual in zip(expected, found):
        if actual != (offset, path, type_name, value):
            failures.append("expected %s %s = %s at %d, found %s" % (path, type_name, value, offset, actual))
        offset += size
    for failure in failures[:20]:
        print("check failed: " + failure)
    if not failures:
        print("check: the settings read back byte-identical and every field sits at its offset")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
