#!/usr/bin/env python3
"""Writes the stored layout of the GameObject class in the two stored type-tree
forms (the blob form and the recursive form), from the field list below, with
no help from the player's code. The probe dumps both files and the tree the
player builds for a live GameObject; the three dumps must be identical.

With "serialized <folder>" it writes serialized files instead, again without
the player's code: formats 9, 14 and 17 in both byte orders (twins that must
dump alike), and truncated and garbled copies that must be refused without
a crash.

With "wrap <class id> <object bytes> <out>" it writes a format-17 file
holding the given object data (path id 1) under a record without a stored
tree, so the player reads it with its own class layout."""
import struct
import sys

# depth, type, name, byte size, index, is array, version, meta flags
NODES = [
    (0, "GameObject", "Base", -1, 0, 0, 5, 0x8000),
    (1, "vector", "m_Component", -1, 1, 0, 1, 0x41),
    (2, "Array", "Array", -1, 2, 1, 1, 0x41),
    (3, "int", "size", 4, 3, 0, 1, 0x41),
    (3, "ComponentPair", "data", 12, 4, 0, 1, 0x41),
    (4, "PPtr<Component>", "component", 12, 5, 0, 1, 0x41),
    (5, "int", "m_FileID", 4, 6, 0, 1, 0x41),
    (5, "SInt64", "m_PathID", 8, 7, 0, 1, 0x41),
    (1, "unsigned int", "m_Layer", 4, 8, 0, 1, 0),
    (1, "string", "m_Name", -1, 9, 0, 1, 0x8000),
    (2, "Array", "Array", -1, 10, 1, 1, 0x4001),
    (3, "int", "size", 4, 11, 0, 1, 0x1),
    (3, "char", "data", 1, 12, 0, 1, 0x1),
    (1, "UInt16", "m_Tag", 2, 13, 0, 1, 0),
    (1, "bool", "m_IsActive", 1, 14, 0, 1, 0x4000),
]


def blob(order="<"):
    strings = bytearray()
    offsets = {}

    def intern(text):
        if text not in offsets:
            offsets[text] = len(strings)
            strings.extend(text.encode() + b"\0")
        return offsets[text]

    records = bytearray()
    for depth, type_name, name, size, index, is_array, version, meta in NODES:
        records += struct.pack(order + "hBBIIiiI", version, depth, is_array, intern(type_name), intern(name), size,
                               index, meta)
    return struct.pack(order + "II", len(NODES), len(strings)) + records + strings


def recursive(position=0, order="<", format_version=4):
    """Format 2 has a skipped word before each index, format 3 neither index
    nor meta flags."""
    depth, type_name, name, size, index, is_array, version, meta = NODES[position]
    children = []
    child = position + 1
    while child < len(NODES) and NODES[child][0] > depth:
        if NODES[child][0] == depth + 1:
            children.append(child)
        child += 1
    out = type_name.encode() + b"\0" + name.encode() + b"\0"
    out += struct.pack(order + "i", size)
    if format_version == 2:
        out += struct.pack(order + "i", 0)
    if format_version != 3:
        out += struct.pack(order + "i", index)
    out += struct.pack(order + "Ii", is_array, version)
    if format_version != 3:
        out += struct.pack(order + "I", meta)
    out += struct.pack(order + "I", len(children))
    for c in children:
        out += recursive(c, order, format_version)
    return out


# Objects of the fixtures: path id, type record, data words (GameObject data
# is not parsed by the dump, so any words do).
OBJECTS = [(1, 0, [0, 8, 3]), (7, 1, [5]), (0x123456789, 0, [1, 2, 3, 4])]
EXTERNALS = [("library/orvex default resources", (0, 0, 14, 0), 0), ("sharedassets0.assets", (1, 2, 3, 4), 3)]


def fixture_tables(version, mixed):
    """Type records (class id, key, script type index, type hash) and objects
    (path id, record, class id, script type index, data words). The mixed set
    adds what makes a reader add records: an object of a class other than its
    record's (below format 11) or of another script type (11 to 16), a script
    record named by a negative key (below 16) and a record of a class that is
    remapped on reading, without a type hash."""
    # Below format 11 a script record would need "m_Script" in its tree.
    second = 114 if version >= 11 else 2
    types = [(1, 1, -1, (1, 0, 0, 1)), (second, second, 0 if second == 114 else -1, (second, 0, 0, 1))]
    objects = [(path_id, record, types[record][0], types[record][2], words) for path_id, record, words in OBJECTS]
    if not mixed:
        return types, objects
    if version < 11:
        objects.append((9, 1, 3, -1, [9]))
    elif version <= 16:
        objects.append((9, 1, 114, 1, [9, 9]))
    if 11 <= version < 16:
        types.append((114, -3, 0, (114, 0, 0, 2)))
        objects.append((11, len(types) - 1, 114, 0, [11]))
    types.append((241, 241, -1, (0, 0, 0, 0)))
    objects.append((13, len(types) - 1, 241, -1, [13, 13, 13]))
    # In path-id order; below format 14 path ids are 32 bits.
    if version < 14:
        objects = [(path_id & 0x7FFFFFFF,) + tuple(rest) for path_id, *rest in objects]
    return types, sorted(objects)


def serialized(version, order, mixed=False):
    """One serialized file: two type records with the GameObject tree (the
    second of class 114 from format 11), three objects, one script type and
    two externals; more records and objects with `mixed`."""
    def pack(fmt, *values):
        return struct.pack(order + fmt, *values)

    meta = bytearray()

    def align():
        while len(meta) % 4:
            meta.append(0)

    types, objects = fixture_tables(version, mixed)
    if version >= 7:
        meta += b"5.6.0f3\0"
    if version >= 8:
        meta += pack("i", 5)
    if version >= 13:
        meta += b"\1"
    meta += pack("i", len(types))
    for class_id, key, script, type_hash in types:
        if version >= 16:
            meta += pack("iB", class_id, 0)
        else:
            meta += pack("i", key)
        if version >= 17:
            meta += pack("h", script)
        if version >= 13:
            if class_id == 114 or (version < 16 and key < 0):
                meta += pack("4I", 9, 8, 7, 6)
            meta += pack("4I", *type_hash)
        meta += blob(order) if version == 10 or version >= 12 else recursive(0, order, version)
    if 7 <= version <= 13:
        meta += pack("i", 0)
    meta += pack("i", len(objects))
    # Object byte starts count from the data region, below format 9 from the
    # file's first byte (the data follows the header there).
    start = 0 if version >= 9 else 20
    placed = []
    for path_id, record, class_id, script, words in objects:
        placed.append(start)
        start += 4 * len(words) + 4
    for (path_id, record, class_id, script, words), byte_start in zip(objects, placed):
        if version >= 14:
            align()
            meta += pack("q", path_id)
        else:
            meta += pack("i", path_id & 0x7FFFFFFF)
        meta += pack("IIi", byte_start, 4 * len(words), record if version >= 16 else types[record][1])
        if version < 16:
            meta += pack("h", class_id)
        if version <= 10:
            meta += pack("h", 0)
        if 11 <= version <= 16:
            meta += pack("h", script)
        if 15 <= version <= 16:
            meta += b"\0"
    if version >= 11:
        scripts = [11500, 11501] if mixed else [11500]
        meta += pack("i", len(scripts))
        for path_id in scripts:
            meta += pack("i", 1)
            if version >= 14:
                align()
                meta += pack("q", path_id)
            else:
                meta += pack("i", path_id)
    meta += pack("i", len(EXTERNALS))
    for path, guid, kind in EXTERNALS:
        if version >= 6:
            meta += b"\0"
        if version >= 5:
            meta += pack("4I", *guid) + pack("i", kind)
        meta += path.encode() + b"\0"
    if version >= 5:
        meta += b"\0"
    data = bytearray()
    for (path_id, record, class_id, script, words), byte_start in zip(objects, placed):
        data += b"\0" * (byte_start - len(data))
        data += b"".join(pack("I", w) for w in words)
    flag = b"\1" if order == ">" else b"\0"
    if version < 9:
        body = bytes(data[20:])
        size = 20 + len(body) + 1 + len(meta)
        header = struct.pack(">IIII", 1 + len(meta), size, version, 0) + b"\0" * 4
        return header + body + flag + bytes(meta)
    data_offset = (20 + len(meta) + 15) // 16 * 16
    size = data_offset + len(data)
    header = struct.pack(">IIII", len(meta), size, version, data_offset) + flag + b"\0" * 3
    return header + bytes(meta) + b"\0" * (data_offset - 20 - len(meta)) + bytes(data)


def wrapped(class_id, data, order="<"):
    """A format-17 serialized file of one object of `class_id` whose stored
    bytes are `data`, with type trees left out."""
    def pack(fmt, *values):
        return struct.pack(order + fmt, *values)

    meta = bytearray(b"5.6.0f3\0")
    meta += pack("i", 5) + b"\0"
    meta += pack("i", 1) + pack("iBh", class_id, 0, -1) + pack("4I", class_id, 0, 0, 1)
    meta += pack("i", 1)
    while len(meta) % 4:
        meta.append(0)
    meta += pack("qIIi", 1, 0, len(data), 0)
    meta += pack("i", 0) + pack("i", 0) + b"\0"
    data_offset = (20 + len(meta) + 15) // 16 * 16
    header = struct.pack(">IIII", len(meta), data_offset + len(data), 17, data_offset)
    header += (b"\1" if order == ">" else b"\0") + b"\0" * 3
    return header + bytes(meta) + b"\0" * (data_offset - 20 - len(meta)) + bytes(data)


def write_serialized(folder):
    import random
    for version in range(2, 18):
        for name, order in (("le", "<"), ("be", ">")):
            with open("%s/mixed-v%d-%s.serialized" % (folder, version, name), "wb") as f:
                f.write(serialized(version, order, True))
    generator = random.Random(21)
    for version in (9, 14, 17):
        little = serialized(version, "<")
        for name, data in (("le", little), ("be", serialized(version, ">"))):
            with open("%s/v%d-%s.serialized" % (folder, version, name), "wb") as f:
                f.write(data)
        for cut in (0, 19, 20, 21, 40, len(little) // 2, len(little) - 1):
            with open("%s/v%d-cut%d.serialized" % (folder, version, cut), "wb") as f:
                f.write(little[:cut])
        for n in range(24):
            garbled = bytearray(little)
            for _ in range(1 + n % 4):
                garbled[generator.randrange(len(garbled))] = generator.randrange(256)
            with open("%s/v%d-garbled%d.serialized" % (folder, version, n), "wb") as f:
                f.write(garbled)


if __name__ == "__main__":
    if sys.argv[1] == "wrap":
        with open(sys.argv[3], "rb") as f:
            object_bytes = f.read()
        with open(sys.argv[4], "wb") as f:
            f.write(wrapped(int(sys.argv[2]), object_bytes))
        sys.exit(0)
    if sys.argv[1] == "serialized":
        write_serialized(sys.argv[2])
        sys.exit(0)
    folder = sys.argv[1]
    with open(folder + "/gameobject-typetree.blob", "wb") as f:
        f.write(blob())
    with open(folder + "/gameobject-typetree.recursive", "wb") as f:
        f.write(recursive())
