#!/usr/bin/python3
"""Reads a material's binary stored form on its own and checks it.

Layout (little-endian, strings are a 32-bit length, the bytes, then padding
to 4): m_Name; m_Shader (int32 file id, int64 path id); m_ShaderKeywords;
m_LightmapFlags (uint32); m_EnableInstancingVariants (one byte, padded);
m_CustomRenderQueue (int32); stringTagMap (count, then string pairs);
disabledShaderPasses (count, strings); m_SavedProperties: m_TexEnvs (count,
then name, texture pointer (int32 + int64), scale and offset (2 floats
each)), m_Floats (count, name, float), m_Colors (count, name, 4 floats).

usage: material_stored_check.py <material-write-probe>
"""
import os
import struct
import subprocess
import sys
import tempfile


class Cursor:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.at + size > len(self.data):
            raise ValueError("cut short at %d" % self.at)
        values = struct.unpack_from(fmt, self.data, self.at)
        self.at += size
        return values if len(values) > 1 else values[0]

    def align(self):
        self.at = (self.at + 3) & ~3

    def string(self):
        length = self.take("<I")
        text = self.data[self.at:self.at + length].decode("utf-8")
        self.at += length
        self.align()
        return text


def main():
    probe = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "material.bin")
        subprocess.run([probe, path], check=True)
        data = open(path, "rb").read()
    c = Cursor(data)
    name = c.string()
    c.take("<iq")
    keywords = c.string()
    lightmap_flags = c.take("<I")
    c.take("<B")
    c.align()
    queue = c.take("<i")
    tags = [(c.string(), c.string()) for _ in range(c.take("<I"))]
    disabled = [c.string() for _ in range(c.take("<I"))]
    tex_envs = []
    for _ in range(c.take("<I")):
        tex_name = c.string()
        c.take("<iq")
        tex_envs.append((tex_name, c.take("<ff"), c.take("<ff")))
    floats = [(c.string(), c.take("<f")) for _ in range(c.take("<I"))]
    colors = [(c.string(), c.take("<ffff")) for _ in range(c.take("<I"))]
    if c.at != len(data):
        failures.append("%d bytes left after the saved properties" % (len(data) - c.at))

    def expect(what, seen, wanted):
        if seen != wanted:
            failures.append("%s: %r, wanted %r" % (what, seen, wanted))

    expect("name", name, "Probe")
    expect("keywords", keywords, "_EMISSION _NORMALMAP")
    expect("lightmap flags", lightmap_flags, 4)
    expect("queue", queue, -1)
    expect("tags", tags, [("RenderType", "Opaque")])
    expect("disabled passes", [p.lower() for p in disabled], ["outline"])
    expect("texture names", [t[0] for t in tex_envs], ["_BumpMap", "_MainTex"])
    expect("_MainTex scale and offset", tex_envs[1][1:], ((2.0, 3.0), (0.5, 0.0)))
    expect("float names", [f[0] for f in floats], ["_Alpha", "_Mid", "_Zeta"])
    expect("colour names", [k[0] for k in colors], ["_Color", "_Tint"])
    expect("linear-space colour as stored", colors[0][1], (0.5, 0.5, 0.5, 1.0))
    if failures:
        print("\n".join(failures))
        return 1
    print("material stored form checked: %d bytes" % len(data))
    return 0


if __name__ == "__main__":
    sys.exit(main())
