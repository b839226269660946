#!/usr/bin/python3
"""Builds a Shader asset from its stored layout alone, with no code of the
player or its baker: the parsed form field by field, two binary sub-program
entries, their program blob compressed as an LZ4 block, and the four block
tables, wrapped in a serialized file by the store's fixture writer. The
player's shader-dump must print the parsed form with every name resolved
from the pass's name table and the decoded block's size; a copy whose
decoded length is one too long must print the error naming the shader.

usage: shader_asset_check.py <shader-dump> <make_typetree_fixtures.py> <scratch folder>"""
import os
import struct
import subprocess
import sys

import lz4.block


def u32(value):
    return struct.pack("<I", value & 0xFFFFFFFF)


def i32(value):
    return struct.pack("<i", value)


def f32(value):
    return struct.pack("<f", value)


def align(data):
    return data + b"\0" * (-len(data) % 4)


def text(value):
    raw = value.encode()
    return align(u32(len(raw)) + raw)


def vector(items):
    return u32(len(items)) + b"".join(items)


def tag_map(pairs):
    return vector([text(k) + text(v) for k, v in sorted(pairs)])


def float_value(value, name="<noninit>"):
    return f32(value) + text(name)


def state(name, tags, src_name):
    out = text(name)
    for target in range(8):
        src = float_value(1.0, src_name if target == 0 else "<noninit>")
        out += src + float_value(0) + float_value(1) + float_value(0) + float_value(0) + float_value(0)
        out += float_value(15)
    out += align(b"\0")  # rtSeparateBlend
    out += float_value(4) + float_value(1) + float_value(2) + float_value(0) + float_value(0) + float_value(0)
    out += b"".join(float_value(0) for _ in range(12))  # three stencil ops
    out += float_value(255) + float_value(255) + float_value(0)
    out += float_value(0) + float_value(0) + float_value(0)  # fog start, end, density
    out += b"".join(float_value(0) for _ in range(4)) + text("<noninit>")  # fog colour
    out += i32(0) + i32(42)  # fogMode, gpuProgramID
    out += tag_map(tags) + i32(0)  # m_Tags, m_LOD
    out += align(b"\0")  # lighting
    return out


def numeric(name_index, index, array_size, kind, dim):
    return i32(name_index) + i32(index) + i32(array_size) + align(struct.pack("<bb", kind, dim))


def sub_program(blob_index, keyword_indices):
    out = u32(blob_index)
    out += vector([struct.pack("<bb", 0, 12), struct.pack("<bb", 3, 14)])
    out = align(out) + i32(0b1001)  # source map
    out += u32(len(keyword_indices)) + b"".join(struct.pack("<H", k) for k in keyword_indices)
    out = align(out + struct.pack("<bb", 3, 15))  # tier, program type
    out += vector([numeric(5, 0, 0, 0, 4)])  # _Color
    out += vector([])  # matrices
    out += vector([i32(3) + i32(0) + i32(-1) + align(struct.pack("<b", 2))])  # _MainTex
    out += vector([])  # buffer parameters
    out += vector([])  # constant buffers
    out += vector([i32(7) + i32(1)])  # OrvexPerDraw binding
    out += vector([])  # UAVs
    return out


def parsed_form():
    prop = text("_Color") + text("Tint") + vector([text("HDR")]) + i32(0) + u32(16)
    prop += f32(1) + f32(0.5) + f32(0.25) + f32(1) + text("") + i32(1)
    names = sorted([("FOG_EXP", 0), ("_MainTex", 3), ("_Color", 5), ("OrvexPerDraw", 7)])
    name_table = vector([text(n) + i32(i) for n, i in names])
    programs = vector([sub_program(0, []), sub_program(1, [0])])  # vertex
    empty_program = vector([])
    pass_ = name_table + i32(0) + state("OUTSIDE", [("LightMode", "Always")], "_SrcBlend") + u32(1 << 1)
    pass_ += programs + empty_program * 4
    pass_ += align(b"\0") + text("") + text("") + text("") + tag_map([])
    sub_shader = vector([pass_]) + tag_map([("RenderType", "Opaque"), ("Queue", "Geometry")]) + i32(300)
    out = vector([prop])  # m_PropInfo
    out += vector([sub_shader])
    out += text("Probe/Outside") + text("") + text("Hidden/Probe Fallback")
    out += vector([text("BaseMapShader") + text("Probe/Base")])
    out += align(b"\0")
    return out


def entry(program_type, keywords, code):
    out = u32(0x0C044F32) + u32(program_type) + u32(0) * 4
    out += u32(len(keywords)) + b"".join(text(k) for k in keywords)
    out += text(code)
    out += u32(0b1001) + u32(2) + u32(0) + u32(12) + u32(3) + u32(14)
    out += u32(1)  # one group: the top-level parameters
    out += text("") + u32(0) + u32(1) + text("_Color") + u32(0) + u32(1) + u32(4) + u32(0) + u32(0) + u32(0)
    out += u32(2)
    out += text("_MainTex") + u32(0) + u32(0) + u32(0xFFFFFF02)
    out += text("OrvexPerDraw") + u32(1) + u32(1) + u32(0)
    return out


def program_blob():
    entries = [entry(15, [], "vs"), entry(15, ["FOG_EXP"], "vs:FOG_EXP")]
    head = u32(len(entries))
    offset = 4 + 8 * len(entries)
    for e in entries:
        head += u32(offset) + u32(len(e))
        offset += len(e)
    return head + b"".join(entries)


def shader(decoded_length_error=0):
    blob = program_blob()
    block = lz4.block.compress(blob, store_size=False)
    out = text("Probe/Outside") + parsed_form()
    out += vector([u32(4)]) + vector([u32(0)]) + vector([u32(len(block))])
    out += vector([u32(len(blob) + decoded_length_error)])
    out += align(u32(len(block)) + block)
    out += vector([])  # m_Dependencies
    out += align(b"\1")
    return out, len(blob)


def run(dump, fixtures, folder, name, data):
    objects = os.path.join(folder, name + ".object")
    wrapped = os.path.join(folder, name + ".serialized")
    with open(objects, "wb") as f:
        f.write(data)
    subprocess.run(["/usr/bin/python3", fixtures, "wrap", "48", objects, wrapped], check=True)
    result = subprocess.run([dump, wrapped], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def main():
    dump, fixtures, folder = sys.argv[1:4]
    os.makedirs(folder, exist_ok=True)
    failures = []

    data, blob_size = shader()
    code, output = run(dump, fixtures, folder, "outside", data)
    if code != 0:
        failures.append("the intact shader failed (%d)" % code)
    expected = [
        'shader "Probe/Outside" path id 1',
        'fallback "Hidden/Probe Fallback"',
        'property _Color "Tint" kind 0 flags 16 default (1, 0.5, 0.25, 1)',
        "dependency BaseMapShader -> Probe/Base",
        "subshader 0 lod 300 tags Queue=Geometry RenderType=Opaque",
        "names FOG_EXP=0 OrvexPerDraw=7 _Color=5 _MainTex=3",
        'state "OUTSIDE" separate 0 rt0[ src=1(_SrcBlend) dst=0 mask=15 ]',
        "gpuProgramID=42 lod=0 lighting=0 tags LightMode=Always",
        "progVertex 1: blob 1 tier 3 type 15 keywords [FOG_EXP] sourcemap 0x9 channels 0->12 3->14",
        "vector _Color index 0 array 0 type 0 dim 4",
        "texture _MainTex index 0 sampler -1 dim 2",
        "cbinding OrvexPerDraw index 1",
        "program blob %d bytes" % blob_size,
        'code "vs:FOG_EXP"',
        "baked 1 dependencies 0",
    ]
    for line in expected:
        if line not in output:
            failures.append("missing: " + line)

    data, _ = shader(decoded_length_error=1)
    code, output = run(dump, fixtures, folder, "corrupted", data)
    error = "Shader 'Probe/Outside' is damaged: its program block does not decode to its %d bytes" % (blob_size + 1)
    if code != 1:
        failures.append("the corrupted shader was not refused (%d)" % code)
    if error not in output:
        failures.append("missing: " + error)
    if "program blob 0 bytes" not in output:
        failures.append("the corrupted shader kept a program blob")

    if failures:
        print(output)
        for failure in failures:
            print("FAIL:", failure)
        return 1
    print("shader asset check: %d lines matched, corrupted copy refused" % len(expected))
    return 0


if __name__ == "__main__":
    sys.exit(main())
