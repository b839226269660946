#!/usr/bin/env python3
"""Writes the stored layout of the GameObject class in the two stored type-tree
forms (the blob form and the recursive form), from the field list below, with
no help from the player's code. The probe dumps both files and the tree the
player builds for a live GameObject; the three dumps must be identical."""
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


def blob():
    strings = bytearray()
    offsets = {}

    def intern(text):
        if text not in offsets:
            offsets[text] = len(strings)
            strings.extend(text.encode() + b"\0")
        return offsets[text]

    records = bytearray()
    for depth, type_name, name, size, index, is_array, version, meta in NODES:
        records += struct.pack("<hBBIIiiI", version, depth, is_array, intern(type_name), intern(name), size, index, meta)
    return struct.pack("<II", len(NODES), len(strings)) + records + strings


def recursive(position=0):
    depth, type_name, name, size, index, is_array, version, meta = NODES[position]
    children = []
    child = position + 1
    while child < len(NODES) and NODES[child][0] > depth:
        if NODES[child][0] == depth + 1:
            children.append(child)
        child += 1
    out = type_name.encode() + b"\0" + name.encode() + b"\0"
    out += struct.pack("<iiIiII", size, index, is_array, version, meta, len(children))
    for c in children:
        out += recursive(c)
    return out


if __name__ == "__main__":
    folder = sys.argv[1]
    with open(folder + "/gameobject-typetree.blob", "wb") as f:
        f.write(blob())
    with open(folder + "/gameobject-typetree.recursive", "wb") as f:
        f.write(recursive())
