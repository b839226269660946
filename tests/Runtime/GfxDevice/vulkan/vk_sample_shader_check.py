#!/usr/bin/python3
"""The sample's Vulkan shader programs, read from outside: the built-in
resource files' shader objects (other objects are passed over) are walked
by their type tree
(tools/serialized/serialized_dump.py), the block of the Vulkan compiler
platform (18) is LZ4-decoded, and every binary entry is parsed here. Each
pass has a vertex entry of type 25 holding a whole program blob (44-byte
header: flags, five {offset, size} stage entries) and a fragment entry of
type 25 with the empty program. Each SMOL-V stream is decoded by
vk_blob_check.py's own decoder and must pass spirv-val (Vulkan 1.0); every
constant-buffer and texture binding's packed word (bits 0-15 binding, 16-22
set, 26-30 the using stages), a block's members' offsets and a texture's
dimension (2 2D, 3 3D, 4 cube) must be what spirv-dis shows for the same
modules, and no uniform block or sampled texture of a module may lack a
binding.

  vk_sample_shader_check.py <resource file>... <work folder>
Exit 77 (skipped) without spirv-dis, spirv-val or the SPIR-V grammar.
"""
import os
import re
import shutil
import struct
import subprocess
import sys

import lz4.block

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "tools", "serialized"))
import serialized_dump  # noqa: E402
import vk_blob_check  # noqa: E402

VULKAN_PLATFORM = 18
SHADER_CLASS = 48
ENTRY_MAGIC = 0x0C044F32
STAGE_NAMES = ("vertex", "fragment", "tessellation control", "tessellation evaluation", "geometry")


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def word(self):
        value = struct.unpack_from("<I", self.data, self.at)[0]
        self.at += 4
        return value

    def bytes(self):
        length = self.word()
        raw = self.data[self.at:self.at + length]
        if len(raw) != length:
            raise ValueError("a text past the entry's end")
        self.at += (length + 3) & ~3
        return raw


def parse_entry(data):
    r = Reader(data)
    if r.word() != ENTRY_MAGIC:
        raise ValueError("bad entry magic")
    entry = {"type": r.word()}
    for _ in range(4):
        r.word()
    entry["keywords"] = [r.bytes().decode() for _ in range(r.word())]
    entry["code"] = r.bytes()
    r.word()  # source map
    for _ in range(r.word()):
        r.word(), r.word()
    groups = []
    for _ in range(r.word()):
        name, size = r.bytes().decode(), r.word()
        members = []
        for _ in range(r.word()):
            member = r.bytes().decode()
            values = [r.word() for _ in range(6)]  # type, rows, columns, matrix, array size, offset
            members.append((member, values[5]))
        groups.append((name, size, members))
    entry["groups"] = groups
    bindings = []
    for _ in range(r.word()):
        name = r.bytes().decode()
        kind, index, extra = r.word(), r.word(), r.word()
        bindings.append((name, kind, index, extra))
    entry["bindings"] = bindings
    return entry


def object_arrays(info, entry):
    """The block tables and the compressed bytes of one shader object."""
    tree = info["types"][entry["type"]]["tree"]
    cursor = serialized_dump.object_cursor(info, entry)
    start = cursor.position
    out = []
    serialized_dump.walk_fields(cursor, tree, out)
    data = info["data"]
    arrays = {}
    for offset, name, _type, _text in out:
        leaf = name.split(".")[-1]
        if leaf in ("platforms", "offsets", "compressedLengths", "decompressedLengths", "compressedBlob"):
            count = struct.unpack_from("<i", data, start + offset)[0]
            if leaf == "compressedBlob":
                arrays[leaf] = data[start + offset + 4:start + offset + 4 + count]
            else:
                arrays[leaf] = list(struct.unpack_from("<%dI" % count, data, start + offset + 4))
    return arrays


# SPIR-V image dimensions 1D, 2D, 3D, cube as the engine's texture dimensions.
TEXTURE_DIMENSIONS = {"2D": 2, "3D": 3, "Cube": 4}
BINDING_TEXTURE = 0
BINDING_CONSTANT_BUFFER = 1


def disassembled_blocks(spv):
    """(block or texture name) -> (kind, set, binding, {member: offset} of a
    block or the dimension of a texture) from spirv-dis."""
    text = subprocess.run(["spirv-dis", "--raw-id", spv], check=True, capture_output=True, text=True).stdout
    names, members, offsets, sets, bindings, pointers, variables = {}, {}, {}, {}, {}, {}, []
    images, sampled = {}, {}
    for line in text.splitlines():
        line = line.strip()
        m = re.match(r'OpName %(\d+) "(.*)"', line)
        if m:
            names[m.group(1)] = m.group(2)
        m = re.match(r'OpMemberName %(\d+) (\d+) "(.*)"', line)
        if m:
            members[(m.group(1), m.group(2))] = m.group(3)
        m = re.match(r"OpMemberDecorate %(\d+) (\d+) Offset (\d+)", line)
        if m:
            offsets[(m.group(1), m.group(2))] = int(m.group(3))
        m = re.match(r"OpDecorate %(\d+) (DescriptorSet|Binding) (\d+)", line)
        if m:
            (sets if m.group(2) == "DescriptorSet" else bindings)[m.group(1)] = int(m.group(3))
        m = re.match(r"%(\d+) = OpTypePointer (\w+) %(\d+)", line)
        if m:
            pointers[m.group(1)] = (m.group(2), m.group(3))
        m = re.match(r"%(\d+) = OpTypeImage %(\d+) (\w+)", line)
        if m:
            images[m.group(1)] = m.group(3)
        m = re.match(r"%(\d+) = OpTypeSampledImage %(\d+)", line)
        if m:
            sampled[m.group(1)] = m.group(2)
        m = re.match(r"%(\d+) = OpVariable %(\d+) (\w+)", line)
        if m:
            variables.append((m.group(1), m.group(2)))
    blocks = {}
    for variable, pointer in variables:
        if variable not in sets:
            continue
        storage, block = pointers[pointer]
        if storage == "UniformConstant" and block in sampled:
            dimension = TEXTURE_DIMENSIONS.get(images.get(sampled[block]), 0)
            blocks[names.get(variable, "")] = (BINDING_TEXTURE, sets[variable], bindings[variable], dimension)
            continue
        assert storage == "Uniform", "descriptor %s is not a uniform block or a sampled texture" % variable
        member_offsets = {members[key]: value for key, value in offsets.items() if key[0] == block}
        blocks[names.get(block, "")] = (BINDING_CONSTANT_BUFFER, sets[variable], bindings[variable], member_offsets)
    return blocks


def check_pass(vertex, fragment, work, label, table):
    failures = []
    if vertex["type"] != 25 or fragment["type"] != 25:
        failures.append("%s: program types %d and %d, not 25" % (label, vertex["type"], fragment["type"]))
    if len(fragment["code"]) != 0:
        failures.append("%s: the fragment entry is not the empty program" % label)
    blob = vertex["code"]
    if len(blob) < 44:
        return failures + ["%s: the vertex entry's program is shorter than its header" % label]
    found = {}
    for stage in range(5):
        offset, size = struct.unpack_from("<2I", blob, 4 + 8 * stage)
        if size == 0:
            continue
        if offset < 44 or offset + size > len(blob):
            failures.append("%s: the %s stream lies outside the blob" % (label, STAGE_NAMES[stage]))
            continue
        words = vk_blob_check.decode(blob[offset:offset + size], table)
        spv = os.path.join(work, "%s.%d.spv" % (label, stage))
        with open(spv, "wb") as f:
            f.write(struct.pack("<%dI" % len(words), *words))
        if words[1] not in (0x00010000, 0x00010100):
            failures.append("%s: %s stage is SPIR-V 0x%x" % (label, STAGE_NAMES[stage], words[1]))
        val = subprocess.run(["spirv-val", "--target-env", "vulkan1.0", spv], capture_output=True, text=True)
        if val.returncode != 0:
            failures.append("%s: %s stage fails spirv-val: %s" % (label, STAGE_NAMES[stage], val.stderr.strip()))
        for name, (kind, dset, binding, layout) in disassembled_blocks(spv).items():
            previous = found.setdefault(name, (kind, dset, binding, layout, 0))
            found[name] = (kind, dset, binding, layout, previous[4] | 1 << (26 + stage))
    sizes = {name: (size, members) for name, size, members in vertex["groups"][1:]}
    bound = set()
    for name, kind, word, extra in vertex["bindings"]:
        if kind not in (BINDING_TEXTURE, BINDING_CONSTANT_BUFFER):
            failures.append("%s: binding %s of kind %d (the sample has only uniform blocks and textures)" % (
                label, name, kind))
            continue
        bound.add(name)
        if name not in found or found[name][0] != kind:
            failures.append("%s: %s is bound (kind %d) but no module declares it so" % (label, name, kind))
            continue
        _kind, dset, binding, layout, stages = found[name]
        got = (word & 0xFFFF, (word >> 16) & 0x7F, word & (0x1F << 26))
        if got != (binding, dset, stages):
            failures.append("%s: %s has binding %d set %d stages 0x%x, the modules say %d, %d, 0x%x" % (
                (label, name) + got + (binding, dset, stages)))
        if kind == BINDING_TEXTURE:
            if extra & 0xFF != layout:
                failures.append("%s: texture %s of dimension %d, the modules say %d" % (
                    label, name, extra & 0xFF, layout))
            continue
        stored = dict(sizes.get(name, (0, []))[1])
        if stored != layout:
            failures.append("%s: %s members %s, the modules say %s" % (label, name, stored, layout))
    for name in set(found) - bound:
        failures.append("%s: %s of the modules has no binding" % (label, name))
    return failures


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    resources, work = sys.argv[1:-1], sys.argv[-1]
    if shutil.which("spirv-dis") is None or shutil.which("spirv-val") is None or \
            not os.path.exists(vk_blob_check.GRAMMAR):
        print("skipped: spirv-dis, spirv-val or the SPIR-V grammar is not installed")
        return 77
    os.makedirs(work, exist_ok=True)
    table = vk_blob_check.load_table()
    failures, passes = [], 0
    for resource in resources:
        info = serialized_dump.parse(resource)
        shaders = [entry for entry in info["objects"] if entry["class"] == SHADER_CLASS]
        if not shaders:
            failures.append("%s holds no shader" % resource)
        for entry in shaders:
            f, p = check_shader(info, entry, work, table)
            failures += ["%s: %s" % (os.path.basename(resource), failure) for failure in f]
            passes += p
    for failure in failures:
        print("FAIL " + failure)
    print("%d passes checked, %d failures" % (passes, len(failures)))
    return 1 if failures or passes == 0 else 0


def check_shader(info, entry, work, table):
    """The failures and the number of passes checked of one shader object."""
    failures, passes = [], 0
    arrays = object_arrays(info, entry)
    if VULKAN_PLATFORM not in arrays.get("platforms", []):
        failures.append("object %d has no Vulkan block" % entry["path_id"])
        return failures, passes
    i = arrays["platforms"].index(VULKAN_PLATFORM)
    start, length = arrays["offsets"][i], arrays["compressedLengths"][i]
    blob = lz4.block.decompress(arrays["compressedBlob"][start:start + length],
                                uncompressed_size=arrays["decompressedLengths"][i])
    count = struct.unpack_from("<I", blob, 0)[0]
    entries = []
    for k in range(count):
        offset, size = struct.unpack_from("<2I", blob, 4 + 8 * k)
        entries.append(parse_entry(blob[offset:offset + size]))
    if count == 0 or count % 2 != 0:
        failures.append("object %d: %d entries, not two a pass" % (entry["path_id"], count))
    for p in range(count // 2):
        label = "object%d.pass%d" % (entry["path_id"], p)
        failures += check_pass(entries[2 * p], entries[2 * p + 1], work, label, table)
        passes += 1
    return failures, passes


if __name__ == "__main__":
    sys.exit(main())
