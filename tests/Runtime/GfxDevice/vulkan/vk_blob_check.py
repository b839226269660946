#!/usr/bin/env python3
"""The tools' program-blob writer against a reader of its own: the GLSL
vertex and fragment files given are compiled with glslangValidator (Vulkan
1.0), packed by `smolv blob` into one program blob, and this script parses the
blob's 44-byte header (flags, five {offset, size} stage entries), checks every
stream lies inside the blob, and decodes each SMOL-V stream with its own
decoder (opcode result/type columns read from the SPIR-V grammar of
spirv-headers) into words that must equal the compiler's module. Exit 77
(skipped) without the compiler or the grammar.

  vk_blob_check.py <smolv tool> <work folder> <vertex.vert> <fragment.frag>
"""
import json
import os
import shutil
import struct
import subprocess
import sys

GRAMMAR = "/usr/include/spirv/unified1/spirv.core.grammar.json"
# opcode: (delta operands, varint rest) of the format; raw words elsewhere
FIXED = {61: (1, 1), 62: (2, 1), 65: (0, 1), 71: (0, 1), 79: (2, 1), 80: (9, 0), 81: (1, 1),
         127: (1, 0), 129: (2, 0), 133: (2, 0)}
SWAPS = [(0, 71), (1, 61), (2, 62), (3, 65), (4, 79), (7, 72), (8, 248), (9, 59), (10, 133), (11, 129),
         (14, 32), (15, 127)]


def load_table():
    with open(GRAMMAR) as f:
        grammar = json.load(f)
    table = {}
    for inst in grammar["instructions"]:
        if inst["opcode"] <= 330:
            kinds = [o["kind"] for o in inst.get("operands", [])]
            table[inst["opcode"]] = ("IdResult" in kinds, "IdResultType" in kinds)
    return table


def remap(op):
    for a, b in SWAPS:
        if op == a:
            return b
        if op == b:
            return a
    return op


def decode(data, table):
    magic, version, generator, bound, schema, size = struct.unpack_from("<6I", data, 0)
    assert magic == 0x534D4F4C, "bad magic"
    assert version in (0x00010000, 0x00010100), "bad version"
    words = [0x07230203, version, generator, bound, schema]
    pos = [24]

    def varint():
        value, shift = 0, 0
        while pos[0] < len(data):
            byte = data[pos[0]]
            pos[0] += 1
            value |= (byte & 0x7F) << shift
            shift += 7
            if not byte & 0x80:
                break
        return value & 0xFFFFFFFF

    def unzig(v):
        return ((v >> 1) ^ -(v & 1)) & 0xFFFFFFFF

    prev_result = prev_decorate = 0
    while pos[0] < len(data):
        v = varint()
        length = (((v >> 20) << 4) | ((v >> 4) & 0xF)) + 1
        op = remap(((v >> 4) & 0xFFF0) | (v & 0xF))
        length += {79: 4, 13: 4, 71: 2, 61: 3, 65: 3}.get(op, 0)
        compact = op == 13
        if compact:
            op = 79
        words.append((length << 16) | op)
        i = 1
        has_result, has_type = table.get(op, (False, False)) if op <= 330 else (False, False)
        if has_type:
            words.append(varint())
            i += 1
        if has_result:
            prev_result = (prev_result + unzig(varint())) & 0xFFFFFFFF
            words.append(prev_result)
            i += 1
        if op in (71, 72):
            prev_decorate = (prev_decorate + varint()) & 0xFFFFFFFF
            words.append(prev_decorate)
            i += 1
        deltas, varint_rest = FIXED.get(op, (0, 0))
        for _ in range(abs(deltas)):
            if i >= length:
                break
            d = varint()
            if deltas < 0:
                d = unzig(d)
            words.append((prev_result - d) & 0xFFFFFFFF)
            i += 1
        if compact and length <= 9:
            b = data[pos[0]]
            pos[0] += 1
            for k, shift in enumerate((6, 4, 2, 0)):
                if length > 5 + k:
                    words.append((b >> shift) & 3)
        elif varint_rest:
            while i < length:
                words.append(varint())
                i += 1
        else:
            while i < length:
                words.append(struct.unpack_from("<I", data, pos[0])[0])
                pos[0] += 4
                i += 1
    assert len(words) * 4 == size, "decoded %d bytes, header says %d" % (len(words) * 4, size)
    return words


def main():
    tool, work, vertex, fragment = sys.argv[1:5]
    if shutil.which("glslangValidator") is None or not os.path.exists(GRAMMAR):
        print("skipped: glslangValidator or the SPIR-V grammar is not installed")
        return 77
    os.makedirs(work, exist_ok=True)
    table = load_table()
    modules = []
    for source in (vertex, fragment):
        spv = os.path.join(work, os.path.basename(source) + ".spv")
        subprocess.run(["glslangValidator", "-V", "--target-env", "vulkan1.0", "-o", spv, source],
                       check=True, stdout=subprocess.DEVNULL)
        modules.append(spv)
    blob_path = os.path.join(work, "program.blob")
    subprocess.run([tool, "blob", "4", blob_path, modules[0], modules[1]], check=True)
    blob = open(blob_path, "rb").read()
    failures = 0
    flags = struct.unpack_from("<I", blob, 0)[0]
    if flags != 4:
        print("FAIL flags %d" % flags)
        failures += 1
    for stage in range(5):
        offset, size = struct.unpack_from("<2I", blob, 4 + 8 * stage)
        if stage >= 2:
            if offset or size:
                print("FAIL stage %d should be absent" % stage)
                failures += 1
            continue
        if offset < 44 or offset + size > len(blob):
            print("FAIL stage %d outside the blob" % stage)
            failures += 1
            continue
        words = decode(blob[offset:offset + size], table)
        original = open(modules[stage], "rb").read()
        if struct.pack("<%dI" % len(words), *words) != original:
            print("FAIL stage %d: decoded words differ from the compiler's module" % stage)
            failures += 1
        else:
            print("ok stage %d: %d bytes of SMOL-V, %d of SPIR-V" % (stage, size, len(original)))
    print("%d passed, %d failed" % (2 - min(failures, 2), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
