#!/usr/bin/python3
"""Checks the stored form of a line renderer from outside.

The probe writes one sample LineRenderer (local points, a loop, every shape
field off its default, a three-key width curve, a stepped gradient of four
colour and three alpha keys) into a serialized file. Read here with
tools/serialized's reader, by the file's own type tree: after the renderer
fields come m_Positions, m_Parameters, m_UseWorldSpace and m_Loop, with
their names, types, versions and order; the positions as a 32-bit count
and 12 bytes each; the parameters' seven fields; the gradient's 8 float
keys, 8 + 8 16-bit times, mode and two key counts in 168 bytes; the two
bools last with nothing after them; every value the sample's. The file read
by the player's reader and written again must give the same bytes.

usage: line_renderer_file_check.py <renderer-file-probe> <work folder>
"""

import os
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import stored_fields  # noqa: E402
from stored_fields import serialized_dump  # noqa: E402

KIND = "line-renderer"
POSITIONS = [(1.0, 2.0, 3.0), (-4.5, 0.25, 8.0), (0.125, -16.0, 32.0)]
# time, value, inSlope, outSlope
WIDTH_KEYS = [(0.0, 0.5, 0.0, 2.0), (0.25, 1.5, 2.0, -1.0), (1.0, 0.75, -1.0, 0.0)]
# Key i: colour key i's rgb, alpha key i's alpha (unused keys zero).
GRADIENT_KEYS = [(1.0, 0.0, 0.0, 1.0), (0.0, 1.0, 0.0, 0.5), (0.0, 0.0, 1.0, 0.25), (0.5, 0.25, 0.125, 0.0)] + \
    [(0.0, 0.0, 0.0, 0.0)] * 4
# time × 65535, rounded
COLOR_TIMES = [0, 16384, 32768, 65535, 0, 0, 0, 0]
ALPHA_TIMES = [0, 49151, 65535, 0, 0, 0, 0, 0]

# (name, type, version) of the line renderer's own fields, after the renderer's.
OWN_FIELDS = [("m_Positions", "vector", 1), ("m_Parameters", "LineParameters", 2), ("m_UseWorldSpace", "bool", 1),
              ("m_Loop", "bool", 1)]
PARAMETER_FIELDS = [("widthMultiplier", "float"), ("widthCurve", "AnimationCurve"), ("colorGradient", "Gradient"),
                    ("numCornerVertices", "int"), ("numCapVertices", "int"), ("alignment", "int"),
                    ("textureMode", "int")]
GRADIENT_FIELDS = [("key%d" % i, "ColorRGBA") for i in range(8)] + [("ctime%d" % i, "UInt16") for i in range(8)] + \
    [("atime%d" % i, "UInt16") for i in range(8)] + [("m_Mode", "int"), ("m_NumColorKeys", "UInt8"),
                                                     ("m_NumAlphaKeys", "UInt8")]
ALIGN_AFTER = serialized_dump.ALIGN_AFTER


def expected_values():
    values = {"m_UseWorldSpace": "false", "m_Loop": "true", "m_Positions": "count=3",
              "m_Parameters.widthMultiplier": "2.5", "m_Parameters.widthCurve.m_Curve": "count=3",
              "m_Parameters.numCornerVertices": "5", "m_Parameters.numCapVertices": "7",
              "m_Parameters.alignment": "1", "m_Parameters.textureMode": "1",
              "m_Parameters.colorGradient.m_Mode": "1", "m_Parameters.colorGradient.m_NumColorKeys": "4",
              "m_Parameters.colorGradient.m_NumAlphaKeys": "3"}
    for i, point in enumerate(POSITIONS):
        for axis, value in zip("xyz", point):
            values["m_Positions[%d].%s" % (i, axis)] = repr(value)
    for i, key in enumerate(WIDTH_KEYS):
        for name, value in zip(("time", "value", "inSlope", "outSlope"), key):
            values["m_Parameters.widthCurve.m_Curve[%d].%s" % (i, name)] = repr(value)
    gradient = "m_Parameters.colorGradient."
    for i in range(8):
        for channel, value in zip("rgba", GRADIENT_KEYS[i]):
            values[gradient + "key%d.%s" % (i, channel)] = repr(value)
        values[gradient + "ctime%d" % i] = str(COLOR_TIMES[i])
        values[gradient + "atime%d" % i] = str(ALPHA_TIMES[i])
    return values


def children_of(tree, children, index):
    return [tree[k] for k in children[index]]


def check_tree(tree, failures):
    """Names, types, versions and order of the stored nodes."""
    children = serialized_dump.tree_children(tree)
    root = tree[0]
    if (root["type"], root["version"]) != ("LineRenderer", 1):
        failures.append("root %s version %d" % (root["type"], root["version"]))
    top = children[0]
    own = [(tree[k]["name"], tree[k]["type"], tree[k]["version"]) for k in top[-4:]]
    if own != OWN_FIELDS:
        failures.append("the line renderer's own fields are %s" % own)
        return
    positions, parameters = top[-4], top[-3]
    array = children_of(tree, children, positions)
    shape = []
    if len(array) == 1 and array[0]["array"]:
        shape = [(n["name"], n["type"], n["size"]) for n in children_of(tree, children, children[positions][0])]
    if shape != [("size", "int", 4), ("data", "Vector3f", 12)]:
        failures.append("m_Positions is stored as %s" % shape)
    fields = [(n["name"], n["type"]) for n in children_of(tree, children, parameters)]
    if fields != PARAMETER_FIELDS:
        failures.append("m_Parameters holds %s" % fields)
        return
    gradient_index = children[parameters][2]
    gradient = tree[gradient_index]
    if gradient["version"] != 2:
        failures.append("the gradient's version is %d" % gradient["version"])
    nodes = children_of(tree, children, gradient_index)
    fields = [(n["name"], n["type"]) for n in nodes]
    if fields != GRADIENT_FIELDS:
        failures.append("the gradient holds %s" % fields)
        return
    for key in children[gradient_index][:8]:
        channels = [(n["name"], n["type"]) for n in children_of(tree, children, key)]
        if channels != [(c, "float") for c in "rgba"]:
            failures.append("%s holds %s" % (tree[key]["name"], channels))
    if not nodes[-1]["meta"] & ALIGN_AFTER:
        failures.append("the gradient does not align after its key counts")
    for name in ("m_UseWorldSpace", "m_Loop"):
        node = tree[top[-4 + [f[0] for f in OWN_FIELDS].index(name)]]
        if node["meta"] & ALIGN_AFTER:
            failures.append("%s aligns after itself" % name)


def check_bytes(info, entry, fields, failures):
    """The binary forms: positions, the gradient's 168 bytes, the bools last."""
    offsets = {name: offset for offset, name, _type, _text in fields}
    data = info["data"][info["data_offset"] + entry["start"]:][:entry["size"]]
    order = ">" if info["big_endian"] else "<"
    at = offsets["m_Positions"]
    count = struct.unpack_from(order + "i", data, at)[0]
    stored = [struct.unpack_from(order + "3f", data, at + 4 + 12 * i) for i in range(count)]
    if stored != POSITIONS or offsets["m_Parameters.widthMultiplier"] != at + 4 + 12 * count:
        failures.append("the positions' bytes hold %s" % stored)
    start = offsets["m_Parameters.colorGradient.key0.r"]
    span = offsets["m_Parameters.numCornerVertices"] - start
    if span != 168:
        failures.append("the gradient takes %d bytes" % span)
    if offsets["m_Parameters.colorGradient.ctime0"] != start + 128 or \
            offsets["m_Parameters.colorGradient.m_Mode"] != start + 160:
        failures.append("the gradient's times or mode are out of place")
    end = offsets["m_Loop"] + 1
    if offsets["m_UseWorldSpace"] + 1 != offsets["m_Loop"] or end != entry["size"]:
        failures.append("the object ends at %d, the bools at %d" % (entry["size"], end))


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    probe, folder = sys.argv[1:3]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    first = os.path.join(folder, "line-first.assets")
    second = os.path.join(folder, "line-second.assets")
    subprocess.run([probe, KIND, "write", first], check=True)
    info = serialized_dump.parse(first)
    entry = info["objects"][0]
    tree, fields = serialized_dump.walk_object(info, entry)
    failures = []
    check_tree(tree, failures)
    if not failures:
        check_bytes(info, entry, fields, failures)
    values = {name: text for _offset, name, _type, text in fields}
    for name, value in expected_values().items():
        if values.get(name) != value:
            failures.append("%s = %s, expected %s" % (name, values.get(name), value))
    if not stored_fields.rewrites_identically([probe, KIND], first, second):
        failures.append("the file read by the player and written again differs")
    for failure in failures:
        print("line renderer file check failed:", failure)
    if not failures:
        print("the line renderer's %d stored bytes follow their layout" % entry["size"])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
