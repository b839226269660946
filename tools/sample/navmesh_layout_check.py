#!/usr/bin/env python3
"""The navigation assets read from outside: writes the sample with
--navmesh (type trees on), has sample-data --verify read every object back
and write it again byte for byte, then reads with serialized_dump.py's
reader alone (no code of the C++ reader):
- the project navigation settings at local id 16 of "globalgamemanagers":
  32 areas of name (aligned string) and cost, "Walkable" 1, "Not Walkable" 1,
  "Jump" 2, the generator state 0xCB1AB31F, one agent type "Humanoid" whose
  52-byte record has climb 0.75;
- the navigation data at local id 6 of "globalgamemanagers.assets": its
  stored fields in the order m_Name, m_NavMeshTiles, m_NavMeshBuildSettings,
  m_Heightmaps, m_HeightMeshes, m_OffMeshLinks; two tiles whose blobs begin
  with the tile magic and version and name tile x 0 and 1, each padded to 4
  and followed by its 16-byte hash; the settings record (cell size 1, tile
  size 3, the flags one byte and padding each); three empty lists ending the
  object;
- the navigation settings of level1 and level2 naming that data (file index
  of "globalgamemanagers.assets", path id 6), level0's naming none.

Usage: navmesh_layout_check.py <sample-data> <serialized_dump.py>"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

MAGIC = 0x444E4156
SETTINGS = [("i", 0), ("f", 0.5), ("f", 2.0), ("f", 45.0), ("f", 0.4), ("f", 0.0), ("f", 0.0), ("f", 2.0),
            ("flag", 0), ("f", 1.0), ("flag", 0), ("i", 3), ("flag", 0)]
PROJECT_SETTINGS = [("i", 0), ("f", 0.5), ("f", 2.0), ("f", 45.0), ("f", 0.75), ("f", 0.0), ("f", 0.0),
                    ("f", 2.0), ("flag", 0), ("f", float(struct.unpack("<f", struct.pack("<f", 1 / 6))[0])),
                    ("flag", 0), ("i", 256), ("flag", 0)]


def load_reader(path):
    """The outside reader, imported from its folder."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(path)))
    import serialized_dump
    return serialized_dump


def read_record(cursor, expected, what, failures):
    for index, (kind, value) in enumerate(expected):
        if kind == "flag":
            got = cursor.u8()
            pad = cursor.take(3)
            if pad != b"\0\0\0":
                failures.append("%s field %d: padding %r" % (what, index, pad))
        elif kind == "i":
            got = cursor.i32()
        else:
            got = cursor.number("f")
        if abs(got - value) > 1e-6:
            failures.append("%s field %d: %r, expected %r" % (what, index, got, value))


def entry_of(info, path_id):
    for entry in info["objects"]:
        if entry["path_id"] == path_id:
            return entry
    return None


def check_project(reader, info, failures):
    entry = entry_of(info, 16)
    if entry is None or reader.class_name(entry["class"]) != "NavMeshProjectSettings":
        return failures.append("globalgamemanagers: no NavMeshProjectSettings at local id 16")
    cursor = reader.object_cursor(info, entry)
    count = cursor.i32()
    if count != 32:
        failures.append("areas: %d stored, expected 32" % count)
    areas = [(reader.read_aligned_string(cursor), cursor.number("f")) for _ in range(count)]
    if areas[:3] != [("Walkable", 1.0), ("Not Walkable", 1.0), ("Jump", 2.0)]:
        failures.append("areas 0-2: %r" % areas[:3])
    if any(cost != 1.0 for _name, cost in areas[3:]):
        failures.append("areas 3-31 do not all cost 1")
    if cursor.u32() != 0xCB1AB31F:
        failures.append("the generator state is not 0xCB1AB31F")
    if cursor.i32() != 1:
        failures.append("not one agent type")
    read_record(cursor, PROJECT_SETTINGS, "agent type 0", failures)
    names = [reader.read_aligned_string(cursor) for _ in range(cursor.i32())]
    if names != ["Humanoid"]:
        failures.append("agent type names %r" % names)
    if cursor.position != cursor.end:
        failures.append("the project settings end %d bytes early" % (cursor.end - cursor.position))


def check_data(reader, info, failures):
    entry = entry_of(info, 6)
    if entry is None or reader.class_name(entry["class"]) != "NavMeshData":
        return failures.append("globalgamemanagers.assets: no NavMeshData at local id 6")
    tree, _out = reader.walk_object(info, entry)
    names = [tree[child]["name"] for child in reader.tree_children(tree)[0]]
    wanted = ["m_Name", "m_NavMeshTiles", "m_NavMeshBuildSettings", "m_Heightmaps", "m_HeightMeshes",
              "m_OffMeshLinks"]
    if names[:6] != wanted:
        failures.append("stored fields %r" % names)
    cursor = reader.object_cursor(info, entry)
    if reader.read_aligned_string(cursor) != "sample navmesh":
        failures.append("the data's name")
    tiles = cursor.i32()
    if tiles != 2:
        failures.append("%d tiles, expected 2" % tiles)
    for x in range(tiles):
        size = cursor.i32()
        blob = cursor.take(size)
        cursor.align()
        magic, version, tile_x = struct.unpack("<iii", blob[:12])
        if (magic, version, tile_x) != (MAGIC, 16, x):
            failures.append("tile %d: magic %#x version %d x %d" % (x, magic, version, tile_x))
        cursor.take(16)
    read_record(cursor, SETTINGS, "build settings", failures)
    for name in ("m_Heightmaps", "m_HeightMeshes", "m_OffMeshLinks"):
        if cursor.i32() != 0:
            failures.append("%s is not empty" % name)
    if cursor.position != cursor.end:
        failures.append("the data ends %d bytes early" % (cursor.end - cursor.position))


def check_scenes(reader, folder, failures):
    for level, names_data in (("level0", False), ("level1", True), ("level2", True)):
        info = reader.parse(os.path.join(folder, level))
        settings = [e for e in info["objects"] if reader.class_name(e["class"]) == "NavMeshSettings"]
        if len(settings) != 1:
            failures.append("%s: %d navigation settings" % (level, len(settings)))
            continue
        cursor = reader.object_cursor(info, settings[0])
        file_id, path_id = reader.read_reference(cursor)
        if names_data:
            external = info["externals"][file_id - 1] if 0 < file_id <= len(info["externals"]) else None
            name = external.get("path", "") if isinstance(external, dict) else str(external)
            if path_id != 6 or "globalgamemanagers.assets" not in name:
                failures.append("%s: the settings name (%d, %d) %s" % (level, file_id, path_id, name))
        elif (file_id, path_id) != (0, 0):
            failures.append("%s: the settings name (%d, %d)" % (level, file_id, path_id))


def main():
    tool, reader_path = sys.argv[1], sys.argv[2]
    reader = load_reader(reader_path)
    work = tempfile.mkdtemp(prefix="navmesh-layout-", dir=os.environ.get("ORVEX_TEST_TMP") or None)
    try:
        subprocess.run([tool, "--navmesh", "--type-trees", work], check=True, stdout=subprocess.DEVNULL)
        folder = os.path.join(work, "Sample_Data")
        verified = subprocess.run([tool, "--verify", folder], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  text=True)
        failures = [] if verified.returncode == 0 else ["--verify: " + verified.stdout]
        check_project(reader, reader.parse(os.path.join(folder, "globalgamemanagers")), failures)
        check_data(reader, reader.parse(os.path.join(folder, "globalgamemanagers.assets")), failures)
        check_scenes(reader, folder, failures)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("navmesh layout check failed: " + failure)
    if not failures:
        print("the navigation assets lie where their stored layout says")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
