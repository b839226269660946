#!/usr/bin/env python3
"""Reads serialized files on its own (nothing shared with the C++ reader).

  serialized_dump.py dump <file>           header, type records (type trees
                                           as node lists), objects, script
                                           types and externals
  serialized_dump.py check-sample <folder> checks a sample data folder from
                                           outside (see check_sample)
  serialized_dump.py fields <file> [<path-id>] [--all]
                                           each object's fields walked by
                                           its stored type tree: one line
                                           "<offset> <path> <type> = <value>"
                                           per field (offsets from the
                                           object's first byte); arrays of
                                           numbers print their count, crc32
                                           and first values (with --all
                                           every value)

Reads format versions 2 to 17 in either byte order, with or without type
trees (blob and node-by-node forms). Exits 1 with "error: ..." on a file it cannot read, and
with the failed checks listed when a check fails.
"""
import os
import struct
import sys
import zlib

# Class names of the persistent class ids this code base writes; others print
# as their number.
CLASS_NAMES = {
    1: "GameObject", 4: "Transform", 5: "TimeManager", 6: "GlobalGameManager", 9: "GameManager",
    13: "InputManager", 20: "Camera", 27: "Texture", 28: "Texture2D", 23: "MeshRenderer", 25: "Renderer", 30: "GraphicsSettings",
    33: "MeshFilter", 49: "TextAsset", 47: "QualitySettings", 78: "TagManager", 98: "DelayedCallManager", 108: "Light",
    114: "MonoBehaviour", 115: "MonoScript", 128: "Font", 116: "MonoManager", 129: "PlayerSettings", 141: "BuildSettings",
    92: "GUILayer", 131: "GUITexture", 133: "GUIElement", 121: "Flare", 123: "LensFlare", 124: "FlareLayer",
    122: "Halo", 125: "HaloLayer", 119: "Projector", 45: "Skybox", 212: "SpriteRenderer", 213: "Sprite",
    94: "ScriptMapper", 147: "ResourceManager", 150: "PreloadData", 300: "RuntimeInitializeOnLoadManager",
    21: "Material", 48: "Shader", 72: "ComputeShader", 84: "RenderTexture", 86: "CustomRenderTexture",
    157: "LightmapSettings", 29: "OcclusionCullingSettings", 363: "OcclusionCullingData", 192: "OcclusionArea",
    41: "OcclusionPortal", 104: "RenderSettings", 137: "SkinnedMeshRenderer", 120: "LineRenderer", 96: "TrailRenderer",
    205: "LODGroup", 258: "LightProbes", 220: "LightProbeGroup", 259: "LightProbeProxyVolume", 226: "BillboardAsset",
    227: "BillboardRenderer", 215: "ReflectionProbe", 43: "Mesh", 11: "AudioManager", 152: "MovieTexture",
    237: "BaseVideoTexture", 55: "PhysicsManager", 19: "Physics2DSettings", 126: "NavMeshProjectSettings",
    236: "ClusterInputManager", 149: "NetworkManager", 148: "NetworkView", 184: "SubstanceArchive", 185: "ProceduralMaterial",
    186: "ProceduralTexture",
    238: "NavMeshData", 196: "NavMeshSettings", 74: "AnimationClip", 83: "AudioClip", 82: "AudioSource",
    81: "AudioListener", 90: "Avatar", 91: "AnimatorController", 95: "Animator", 111: "Animation",
    301: "CloudWebServicesManager", 310: "OrvexConnectSettings", 155: "MasterServerInterface",
    303: "OrvexAnalyticsManager", 292: "OrvexAdsManager", 304: "CrashReportManager", 305: "PerformanceReportingManager",
}

# The manager table: slot i of "globalgamemanagers" is local id i + 1.
MANAGER_SLOTS = [
    "PlayerSettings", "InputManager", "TagManager", "AudioManager", "ScriptMapper", "MonoManager",
    "GraphicsSettings", "TimeManager", "DelayedCallManager", "PhysicsManager", "BuildSettings",
    "QualitySettings", "ResourceManager", "NetworkManager", "MasterServerInterface", "NavMeshProjectSettings",
    "Physics2DSettings", "OrvexAdsManager", "ClusterInputManager", "RuntimeInitializeOnLoadManager",
    "CloudWebServicesManager", "OrvexAnalyticsManager", "OrvexConnectSettings", "CrashReportManager",
    "PerformanceReportingManager",
]

# The stored type trees' common strings, in table order: an offset with bit
# 31 set names the text at its low 31 bits of these names joined by zeros.
COMMON_NAMES = (
    "AABB AnimationClip AnimationCurve AnimationState Array Base BitField bitset bool char ColorRGBA Component "
    "data deque double dynamic_array FastPropertyName first float Font GameObject Generic~Mono GradientNEW GUID "
    "GUIStyle int list long~long map Matrix4x4f MdFour MonoBehaviour MonoScript m_ByteSize m_Curve "
    "m_EditorClassIdentifier m_EditorHideFlags m_Enabled m_ExtensionPtr m_GameObject m_Index m_IsArray m_IsStatic "
    "m_MetaFlag m_Name m_ObjectHideFlags m_PrefabInternal m_PrefabParentObject m_Script m_StaticEditorFlags m_Type "
    "m_Version Object pair PPtr<Component> PPtr<GameObject> PPtr<Material> PPtr<MonoBehaviour> PPtr<MonoScript> "
    "PPtr<Object> PPtr<Prefab> PPtr<Sprite> PPtr<TextAsset> PPtr<Texture> PPtr<Texture2D> PPtr<Transform> Prefab "
    "Quaternionf Rectf RectInt RectOffset second set short size SInt16 SInt32 SInt64 SInt8 staticvector string "
    "TextAsset TextMesh Texture Texture2D Transform TypelessData UInt16 UInt32 UInt64 UInt8 unsigned~int "
    "unsigned~long~long unsigned~short vector Vector2f Vector3f Vector4f m_ScriptingClassIdentifier Gradient Type*"
).split(" ")


def common_strings():
    """Offsets of the names in the table ("~" stands for a space above)."""
    table, offset = {}, 0
    names = [word.replace("~", " ") for word in COMMON_NAMES]
    for name in names:
        table[offset] = name
        offset += len(name) + 1
    return table, len(names), offset


COMMON_STRINGS, COMMON_COUNT, COMMON_SIZE = common_strings()


class FormatError(Exception):
    pass


class Cursor:
    def __init__(self, data, position, end, big_endian, align_origin):
        self.data = data
        self.position = position
        self.end = end
        self.order = ">" if big_endian else "<"
        self.align_origin = align_origin

    def take(self, size):
        if size < 0 or self.position + size > self.end:
            raise FormatError("read past the end at offset %d" % self.position)
        chunk = self.data[self.position:self.position + size]
        self.position += size
        return chunk

    def number(self, code):
        size = struct.calcsize(code)
        return struct.unpack(self.order + code, self.take(size))[0]

    def i16(self):
        return self.number("h")

    def i32(self):
        return self.number("i")

    def u32(self):
        return self.number("I")

    def i64(self):
        return self.number("q")

    def u8(self):
        return self.take(1)[0]

    def string(self):
        stop = self.data.find(b"\0", self.position, self.end)
        if stop < 0:
            text = self.data[self.position:self.end]
            self.position = self.end
        else:
            text = self.data[self.position:stop]
            self.position = stop + 1
        return text.decode("utf-8", "replace")

    def align(self):
        while (self.position - self.align_origin) % 4 != 0:
            self.take(1)


def read_type_tree(cursor):
    node_count = cursor.u32()
    string_size = cursor.u32()
    if node_count > 100000 or string_size > 10000000:
        raise FormatError("implausible type tree size")
    raw = []
    for _ in range(node_count):
        version = cursor.i16()
        level = cursor.u8()
        is_array = cursor.u8()
        type_offset = cursor.u32()
        name_offset = cursor.u32()
        byte_size = cursor.i32()
        index = cursor.i32()
        meta = cursor.u32()
        raw.append((version, level, is_array, type_offset, name_offset, byte_size, index, meta))
    strings = cursor.take(string_size)

    def text(offset):
        if offset & 0x80000000:
            return COMMON_STRINGS.get(offset & 0x7FFFFFFF, "common:%d" % (offset & 0x7FFFFFFF))
        stop = strings.find(b"\0", offset)
        if offset > len(strings) or stop < 0:
            raise FormatError("type tree string offset out of range")
        return strings[offset:stop].decode("utf-8", "replace")

    return [{"version": n[0], "level": n[1], "array": n[2], "type": text(n[3]), "name": text(n[4]),
             "size": n[5], "index": n[6], "meta": n[7]} for n in raw]


def read_type_tree_recursive(cursor, version, level=0):
    """The node-by-node form of format versions below 10 and 11, depth first."""
    if level > 64:
        raise FormatError("type tree nested too deep")
    type_name = cursor.string()
    name = cursor.string()
    size = cursor.i32()
    if version == 2:
        cursor.take(4)
    index = cursor.i32() if version != 3 else -1
    is_array = cursor.i32() & 0xFF
    node_version = cursor.i32() & 0xFFFF
    meta = cursor.u32() if version != 3 else 0
    child_count = cursor.u32()
    if child_count > 100000:
        raise FormatError("implausible type tree size")
    nodes = [{"version": node_version, "level": level, "array": is_array, "type": type_name, "name": name,
              "size": size, "index": index, "meta": meta}]
    for _ in range(child_count):
        nodes += read_type_tree_recursive(cursor, version, level + 1)
    return nodes


def parse(path):
    if not os.path.lexists(path):
        raise FormatError("no such file")
    if os.path.isdir(path):
        raise FormatError("a folder, not a serialized file")
    with open(path, "rb") as handle:
        data = handle.read()
    if len(data) < 20:
        raise FormatError("not a serialized file (%d bytes, shorter than the 20-byte header)" % len(data))
    metadata_size, file_size, version, data_offset = struct.unpack(">IIII", data[:16])
    # A text or an executable holds no small format number, nor (up to format
    # 21) a stated size that fits the file.
    if not 2 <= version <= 255 or (version <= 21 and not (0 < file_size <= len(data) and metadata_size <= file_size)):
        raise FormatError("not a serialized file")
    if version > 17:
        raise FormatError("a serialized file of format %d, which this tool does not read (2 to 17)" % version)
    if file_size != len(data):
        raise FormatError("header sizes do not fit the file")
    if version >= 9:
        endianness = data[16]
        if data_offset > file_size or 20 + metadata_size > file_size:
            raise FormatError("header sizes do not fit the file")
        metadata_start = 20
        data_limit = file_size
    else:
        # The metadata ends the file; its first byte is the byte-order flag
        # and object byte starts count from the file's first byte.
        if metadata_size == 0 or metadata_size > file_size - 20:
            raise FormatError("header sizes do not fit the file")
        endianness = data[file_size - metadata_size]
        metadata_start = file_size - metadata_size + 1
        metadata_size -= 1
        data_offset = 0
        data_limit = file_size - metadata_size - 1
    if endianness not in (0, 1):
        raise FormatError("byte-order flag %d" % endianness)
    cursor = Cursor(data, metadata_start, metadata_start + metadata_size, endianness == 1, metadata_start)
    result = {"version": version, "big_endian": endianness == 1, "file_size": file_size,
              "metadata_size": metadata_size, "data_offset": data_offset}
    result["engine_version"] = cursor.string() if version >= 7 else ""
    result["target"] = cursor.i32() if version >= 8 else -2
    type_trees = cursor.u8() if version >= 13 else 1
    result["type_trees"] = type_trees
    types = []
    keys = {}
    for _ in range(cursor.i32()):
        record = {"stripped": None}
        if version >= 16:
            record["class"] = cursor.i32()
            record["stripped"] = cursor.u8()
        else:
            # A type key; a negative one marks a script type, whose class is
            # given by the first object that names it.
            record["key"] = cursor.i32()
            record["class"] = record["key"] if record["key"] >= 0 else -1
            keys[record["key"]] = len(types)
        record["script_index"] = cursor.i16() if version >= 17 else None
        if version >= 13:
            if record["class"] in (114, -1):
                record["script_hash"] = cursor.take(16).hex()
            record["type_hash"] = cursor.take(16).hex()
        if not type_trees:
            record["tree"] = None
        elif version == 10 or version >= 12:
            record["tree"] = read_type_tree(cursor)
        else:
            record["tree"] = read_type_tree_recursive(cursor, version)
        types.append(record)
    result["types"] = types
    if 7 <= version <= 13:
        cursor.i32()
    objects = []
    for _ in range(cursor.i32()):
        entry = {}
        if version >= 14:
            cursor.align()
            entry["path_id"] = cursor.i64()
        else:
            entry["path_id"] = cursor.i32()
        entry["start"] = cursor.u32()
        entry["size"] = cursor.u32()
        entry["type"] = cursor.i32()
        if version < 16:
            entry["class"] = cursor.i16()
        if version <= 10:
            cursor.take(2)
        entry["script_index"] = cursor.i16() if 11 <= version <= 16 else -1
        entry["stripped"] = cursor.u8() if 15 <= version <= 16 else 0
        if version >= 16:
            if not 0 <= entry["type"] < len(types):
                raise FormatError("object %d names type %d" % (entry["path_id"], entry["type"]))
            record = types[entry["type"]]
            entry["class"] = record["class"]
            entry["stripped"] = record["stripped"]
        else:
            if entry["type"] not in keys:
                raise FormatError("object %d names type key %d" % (entry["path_id"], entry["type"]))
            record = types[keys[entry["type"]]]
            if record["class"] == -1:
                record["class"] = entry["class"]
        if version >= 17:
            entry["script_index"] = record["script_index"]
        elif record["script_index"] is None:
            record["script_index"] = entry["script_index"]
        if data_offset + entry["start"] + entry["size"] > data_limit:
            raise FormatError("object %d leaves the file" % entry["path_id"])
        objects.append(entry)
    for record in types:
        if record["script_index"] is None:
            record["script_index"] = -1
    result["objects"] = objects
    scripts = []
    for _ in range(cursor.i32() if version >= 11 else 0):
        file_index = cursor.i32()
        if version >= 14:
            cursor.align()
            path_id = cursor.i64()
        else:
            path_id = cursor.i32()
        scripts.append((file_index, path_id))
    result["script_types"] = scripts
    externals = []
    for _ in range(cursor.i32()):
        if version >= 6:
            cursor.string()
        guid, kind = "0" * 32, 0
        if version >= 5:
            guid = cursor.take(16).hex()
            kind = cursor.i32()
        externals.append({"path": cursor.string(), "guid": guid, "type": kind})
    result["externals"] = externals
    result["user_text"] = cursor.string() if version >= 5 else ""
    if cursor.position != cursor.end:
        raise FormatError("metadata ends %d bytes before its stated size" % (cursor.end - cursor.position))
    ids = [entry["path_id"] for entry in objects]
    if ids != sorted(ids):
        raise FormatError("object table not in path-id order")
    result["data"] = data
    return result


def class_name(class_id):
    return CLASS_NAMES.get(class_id, str(class_id))


def dump(path):
    info = parse(path)
    print("format %d file-size %d metadata-size %d data-offset %d %s-endian" % (
        info["version"], info["file_size"], info["metadata_size"], info["data_offset"],
        "big" if info["big_endian"] else "little"))
    print('engine-version "%s" target %d type-trees %d' % (info["engine_version"], info["target"],
                                                           info["type_trees"]))
    print("types %d" % len(info["types"]))
    for index, record in enumerate(info["types"]):
        print("  type %d class %d (%s) script %d" % (index, record["class"], class_name(record["class"]),
                                                   record["script_index"]))
        for node in record["tree"] or []:
            print("    %s%s %s size=%d version=%d meta=0x%x" % ("  " * node["level"], node["type"], node["name"],
                                                              node["size"], node["version"], node["meta"]))
    print("objects %d" % len(info["objects"]))
    for entry in info["objects"]:
        print("  path-id %d %s start %d size %d" % (entry["path_id"], class_name(entry["class"]), entry["start"],
                                                     entry["size"]))
    print("script-types %d" % len(info["script_types"]))
    for file_index, path_id in info["script_types"]:
        print("  file %d path-id %d" % (file_index, path_id))
    print("externals %d" % len(info["externals"]))
    for external in info["externals"]:
        print('  "%s" type %d' % (external["path"], external["type"]))


def object_cursor(info, entry):
    start = info["data_offset"] + entry["start"]
    return Cursor(info["data"], start, start + entry["size"], info["big_endian"], 0)


def read_reference(cursor):
    return cursor.i32(), cursor.i64()


def read_aligned_string(cursor):
    text = cursor.take(cursor.i32()).decode("utf-8", "replace")
    cursor.align()
    return text


# Numbers by stored type name: struct code.
NUMBER_CODES = {
    "bool": "?", "char": "B", "SInt8": "b", "UInt8": "B", "SInt16": "h", "short": "h", "UInt16": "H",
    "unsigned short": "H", "int": "i", "SInt32": "i", "UInt32": "I", "unsigned int": "I", "float": "f",
    "SInt64": "q", "long long": "q", "UInt64": "Q", "unsigned long long": "Q", "FileSize": "Q", "double": "d",
    # A class stored by its persistent id (an animation curve's component class).
    "Type*": "i",
}
ALIGN_AFTER = 0x4000
# Arrays of numbers longer than this print a summary.
LISTED_ELEMENTS = 16


def tree_children(tree):
    """Children of every node of a level-ordered node list."""
    children = [[] for _ in tree]
    parents = []
    for index, node in enumerate(tree):
        while parents and tree[parents[-1]]["level"] >= node["level"]:
            parents.pop()
        if parents:
            children[parents[-1]].append(index)
        elif index != 0:
            raise FormatError("type tree with a second root at node %d" % index)
        parents.append(index)
    return children


def number_code(node):
    code = NUMBER_CODES.get(node["type"])
    if code is None or struct.calcsize(code) != node["size"]:
        return None
    return code


def walk_fields(cursor, tree, out, listed_elements=LISTED_ELEMENTS):
    """Appends (offset, path, type, value text) for every field of one object;
    arrays of numbers list their first `listed_elements` values (None: all)."""
    children = tree_children(tree)
    origin = cursor.position

    def offset():
        return cursor.position - origin

    def align():
        while (cursor.position - origin) % 4 != 0:
            cursor.take(1)

    def walk(index, path, depth):
        if depth > 64:
            raise FormatError("type tree nested too deep")
        node = tree[index]
        kids = children[index]
        start = offset()
        if node["array"]:
            if len(kids) != 2:
                raise FormatError("array %s without size and data nodes" % path)
            count = cursor.i32()
            element = tree[kids[1]]
            if count < 0 or count > cursor.end - cursor.position:
                raise FormatError("array %s of %d elements at offset %d" % (path, count, start))
            code = number_code(element) if not children[kids[1]] else None
            if code is not None:
                raw = cursor.take(count * element["size"])
                values = struct.unpack(cursor.order + code * count, raw)
                if node.get("parent_type") == "string":
                    out.append((start, path, "string", '"%s"' % raw.decode("utf-8", "replace")))
                    text = None
                else:
                    listed = " ".join(format_number(v) for v in values[:listed_elements])
                    cut = listed_elements is not None and count > listed_elements
                    text = "count=%d crc32=%08x [%s%s]" % (count, zlib.crc32(raw) & 0xFFFFFFFF, listed,
                                                          " ..." if cut else "")
                if text is not None:
                    out.append((start, path, "%s[]" % element["type"], text))
            else:
                out.append((start, path, "%s[]" % element["type"], "count=%d" % count))
                for item in range(count):
                    walk(kids[1], "%s[%d]" % (path, item), depth + 1)
        elif kids:
            if node["type"] == "string" and len(kids) == 1 and tree[kids[0]]["array"]:
                tree[kids[0]]["parent_type"] = "string"
                walk(kids[0], path, depth + 1)
            else:
                for kid in kids:
                    name = tree[kid]["name"]
                    # A container's "Array" node stands for the container itself.
                    if tree[kid]["array"] and name == "Array" and path:
                        walk(kid, path, depth + 1)
                    else:
                        walk(kid, name if not path else "%s.%s" % (path, name), depth + 1)
        else:
            code = number_code(node)
            if code is None:
                raise FormatError("field %s of type %s (%d bytes) is not a number" % (path, node["type"],
                                                                                      node["size"]))
            out.append((start, path, node["type"], format_number(cursor.number(code))))
        if node["meta"] & ALIGN_AFTER:
            align()

    walk(0, "", 0)


def format_number(value):
    if isinstance(value, float):
        return repr(value)
    if isinstance(value, bool):
        return "true" if value else "false"
    return str(value)


def walk_object(info, entry, listed_elements=LISTED_ELEMENTS):
    """The stored type tree of one object and its fields walked by it."""
    tree = info["types"][entry["type"]]["tree"] if info["version"] >= 16 else None
    if tree is None:
        tree = next((t["tree"] for t in info["types"] if t.get("key") == entry["type"]), None)
    if not tree:
        raise FormatError("object %d has no type tree" % entry["path_id"])
    cursor = object_cursor(info, entry)
    out = []
    walk_fields(cursor, tree, out, listed_elements)
    if cursor.position != cursor.end:
        raise FormatError("the fields of object %d end %d bytes before the object" % (
            entry["path_id"], cursor.end - cursor.position))
    return tree, out


def fields(path, wanted=None, every=False):
    info = parse(path)
    if not info["type_trees"]:
        raise FormatError("the file has no type trees")
    found = False
    for entry in info["objects"]:
        if wanted is not None and entry["path_id"] != wanted:
            continue
        found = True
        tree, out = walk_object(info, entry, None if every else LISTED_ELEMENTS)
        print("object %d %s %s" % (entry["path_id"], class_name(entry["class"]), tree[0]["type"]))
        for offset, name, type_name, text in out:
            print("  %d %s %s = %s" % (offset, name, type_name, text))
    if not found:
        raise FormatError("no object with path id %d" % wanted)


# The fields tools/sample/SampleData.cpp gives the cube's Spinner.
SPINNER_FIELDS = "degreesPerSecond=45 label=sample turns=7 axis=(0, 1, 0)"

# The extra built-in resources: the name scenes use, the file in the data
# folder, and its default material and that material's shader.
EXTRA_RESOURCES = "resources/orvex_builtin_extra"
EXTRA_RESOURCES_PATH = os.path.join("Resources", "orvex_builtin_extra")
DEFAULT_MATERIAL = (10300, "Default-Material")
DEFAULT_RESOURCES = "Library/orvex default resources"
SPLASH_LOGO = (10403, 10404, "OrvexSplash-cube.png", 128)
# The built-in cube the scene's cube draws (its MeshFilter names it in the
# default resources): four vertices and two triangles a face, side 1 around
# the origin.
CUBE_MESH = (10202, "Cube", 24, 36)
DEFAULT_SHADER = (10301, "Orvex/Default Lit")
# The hidden shaders the player finds by name: each a Shader of the extra
# built-in resources, listed under its name by the global managers' script
# mapper.
HIDDEN_SHADERS = ((10302, "Hidden/Internal-GUITexture"), (10303, "Hidden/BlitCopy"), (10304, "Hidden/CubeCopy"),
                  (10305, "Hidden/CubeBlur"), (10306, "Hidden/CubeBlend"), (10301, "Orvex/Default Lit"),
                  (10309, "Orvex/Default Unlit"), (10310, "Sprites/Default"), (10311, "Orvex/Unlit Transparent"),
                  (10312, "Skybox/Gradient"))
# The shaders of the graphics settings' built-in shader records (record
# number: m_LightHalo is the seventh record, m_LensFlare the eighth, each a
# mode and a reference), in the extra built-in resources too.
RECORD_SHADERS = ((10307, "Hidden/Internal-Halo", 6), (10308, "Hidden/Internal-Flare", 7))


def object_fields(info, entry):
    """{path: value text} of one object walked by its stored type tree."""
    return {name: text for _offset, name, _type, text in walk_object(info, entry)[1]}


def check_cube_mesh(info, objects):
    """The built-in cube: a Mesh of its name with one submesh of its vertex
    and index counts, bounded by the unit box around the origin."""
    path_id, name, vertices, indices = CUBE_MESH
    if path_id not in objects or class_name(objects[path_id]["class"]) != "Mesh":
        return ["%s: no Mesh at local id %d" % (DEFAULT_RESOURCES, path_id)]
    mesh = object_fields(info, objects[path_id])
    got = (mesh.get("m_Name"), mesh.get("m_SubMeshes"), mesh.get("m_SubMeshes[0].indexCount"),
           mesh.get("m_VertexData.m_VertexCount"))
    if got != ('"%s"' % name, "count=1", str(indices), str(vertices)):
        return ["%s: the cube mesh is (name, submeshes, indices, vertices) %s" % (DEFAULT_RESOURCES, got)]
    box = tuple(float(mesh.get("m_LocalAABB.%s.%s" % (part, c), "nan")) for part in ("m_Center", "m_Extent")
                for c in "xyz")
    if box != (0.0, 0.0, 0.0, 0.5, 0.5, 0.5):
        return ["%s: the cube mesh's bounds are %s" % (DEFAULT_RESOURCES, box)]
    print("check: %s holds the mesh %s (%d vertices, %d indices)" % (DEFAULT_RESOURCES, name, vertices, indices))
    return []


def check_default_resources(info):
    """The built-in cube mesh (check_cube_mesh) and the splash screen's engine
    logo: a Texture2D and a Sprite of the same name, the texture square, the
    sprite covering it whole and referring to it in the same file."""
    objects = {entry["path_id"]: entry for entry in info["objects"]}
    failures = check_cube_mesh(info, objects)
    texture_id, sprite_id, name, side = SPLASH_LOGO
    for path_id, kind in ((texture_id, "Texture2D"), (sprite_id, "Sprite")):
        if path_id not in objects or class_name(objects[path_id]["class"]) != kind:
            return ["%s: no %s at local id %d" % (DEFAULT_RESOURCES, kind, path_id)]
    texture = object_fields(info, objects[texture_id])
    sprite = object_fields(info, objects[sprite_id])
    for kind, fields in (("texture", texture), ("sprite", sprite)):
        if fields.get("m_Name") != '"%s"' % name:
            failures.append("%s: the logo %s is named %s" % (DEFAULT_RESOURCES, kind, fields.get("m_Name")))
    if (texture.get("m_Width"), texture.get("m_Height")) != (str(side), str(side)):
        failures.append("%s: the logo texture is %sx%s" % (DEFAULT_RESOURCES, texture.get("m_Width"),
                                                           texture.get("m_Height")))
    reference = (sprite.get("m_RD.texture.m_FileID"), sprite.get("m_RD.texture.m_PathID"))
    if reference != ("0", str(texture_id)):
        failures.append("%s: the logo sprite's texture is (%s, %s)" % ((DEFAULT_RESOURCES,) + reference))
    whole = tuple(float(sprite.get("m_RD.textureRect." + c, "nan")) for c in ("x", "y", "width", "height"))
    if whole != (0.0, 0.0, float(side), float(side)):
        failures.append("%s: the logo sprite covers %s" % (DEFAULT_RESOURCES, whole))
    if not failures:
        print("check: %s holds the splash logo %s (%dx%d texture and its sprite)" % (DEFAULT_RESOURCES, name,
                                                                                     side, side))
    return failures


def check_extra_resources(info):
    """The default material and its shader, every object walked by its type
    tree: the material's name, its shader reference into the same file, the
    shader's name and the material's saved colour "_Color" white."""
    failures = []
    objects = {entry["path_id"]: entry for entry in info["objects"]}
    walked = {}
    for path_id, entry in objects.items():
        walked[path_id] = object_fields(info, entry)
    material_id, material_name = DEFAULT_MATERIAL
    shader_id, shader_name = DEFAULT_SHADER
    material = walked.get(material_id)
    if material is None or class_name(objects[material_id]["class"]) != "Material":
        return ["%s: no Material at local id %d" % (EXTRA_RESOURCES, material_id)]
    if material.get("m_Name") != '"%s"' % material_name:
        failures.append("%s: the material is named %s" % (EXTRA_RESOURCES, material.get("m_Name")))
    reference = (material.get("m_Shader.m_FileID"), material.get("m_Shader.m_PathID"))
    if reference != ("0", str(shader_id)):
        failures.append("%s: the material's shader is (%s, %s)" % ((EXTRA_RESOURCES,) + reference))
    shader = walked.get(shader_id)
    if shader is None or class_name(objects[shader_id]["class"]) != "Shader":
        failures.append("%s: no Shader at local id %d" % (EXTRA_RESOURCES, shader_id))
    elif shader.get("m_Name") != '"%s"' % shader_name:
        failures.append("%s: the shader is named %s" % (EXTRA_RESOURCES, shader.get("m_Name")))
    colors = {}
    index = 0
    while "m_SavedProperties.m_Colors[%d].first" % index in material:
        prefix = "m_SavedProperties.m_Colors[%d]." % index
        colors[material[prefix + "first"]] = tuple(material.get(prefix + "second." + c) for c in "rgba")
        index += 1
    if colors.get('"_Color"') != ("1.0",) * 4:
        failures.append("%s: the material's colours are %s" % (EXTRA_RESOURCES, colors))
    for path_id, name in HIDDEN_SHADERS + tuple(shader[:2] for shader in RECORD_SHADERS):
        hidden = walked.get(path_id)
        if hidden is None or class_name(objects[path_id]["class"]) != "Shader":
            failures.append("%s: no Shader at local id %d" % (EXTRA_RESOURCES, path_id))
        elif hidden.get("m_Name") != '"%s"' % name:
            failures.append("%s: the shader at %d is named %s" % (EXTRA_RESOURCES, path_id, hidden.get("m_Name")))
    if not failures:
        print("check: %s holds %s (shader %s, _Color white)" % (EXTRA_RESOURCES, material_name, shader_name))
    return failures


def check_sample(folder):
    """The sample's layout, read from outside: the manager slots at their
    local ids, level0's externals and objects, the cube's script
    reference resolved to the MonoScript it names and, with the assemblies
    beside the data ("Managed"), the script's serialized fields; the extra
    built-in resources (check_extra_resources) and the splash logo of the
    default resources (check_default_resources) and the hidden shaders the
    script mapper lists by name."""
    failures = []
    files = {}
    for name, path in (("globalgamemanagers", "globalgamemanagers"),
                       ("globalgamemanagers.assets", "globalgamemanagers.assets"), ("level0", "level0"),
                       ("sharedassets0.assets", "sharedassets0.assets"), (EXTRA_RESOURCES, EXTRA_RESOURCES_PATH),
                       (DEFAULT_RESOURCES, DEFAULT_RESOURCES)):
        try:
            files[name] = parse(os.path.join(folder, path))
        except (OSError, FormatError) as error:
            failures.append("%s: %s" % (name, error))
    if failures:
        return failures
    failures += check_extra_resources(files[EXTRA_RESOURCES])
    failures += check_default_resources(files[DEFAULT_RESOURCES])

    for name, info in files.items():
        if info["type_trees"]:
            for record in info["types"]:
                tree = record["tree"]
                if not tree or tree[0]["type"] != class_name(record["class"]):
                    failures.append("%s: type of class %d has root %s" % (
                        name, record["class"], tree[0]["type"] if tree else "none"))

    managers = files["globalgamemanagers"]
    by_id = {entry["path_id"]: class_name(entry["class"]) for entry in managers["objects"]}
    for path_id, name in by_id.items():
        slot = path_id - 1
        if not 0 <= slot < len(MANAGER_SLOTS) or MANAGER_SLOTS[slot] != name:
            failures.append("globalgamemanagers: %s at local id %d" % (name, path_id))
    for required in ("PlayerSettings", "InputManager", "TagManager", "BuildSettings", "QualitySettings"):
        if by_id.get(MANAGER_SLOTS.index(required) + 1) != required:
            failures.append("globalgamemanagers: no %s at local id %d" % (required,
                                                                       MANAGER_SLOTS.index(required) + 1))

    # The build settings' scene list (its first field) names one scene, whose
    # files are "level0" and "sharedassets0.assets".
    build = [e for e in managers["objects"] if e["path_id"] == MANAGER_SLOTS.index("BuildSettings") + 1]
    if build:
        cursor = object_cursor(managers, build[0])
        scenes = [read_aligned_string(cursor) for _ in range(cursor.i32())]
        if len(scenes) != 1:
            failures.append("globalgamemanagers: the build settings list %d scenes" % len(scenes))

    # The script mapper's shaders by name (m_Shaders.m_ObjectToName: a
    # reference and a name each), which must name every hidden shader in the
    # extra resources.
    mapper = [e for e in managers["objects"] if e["path_id"] == MANAGER_SLOTS.index("ScriptMapper") + 1]
    if not mapper:
        failures.append("globalgamemanagers: no ScriptMapper")
    else:
        cursor = object_cursor(managers, mapper[0])
        names = [external["path"] for external in managers["externals"]]
        listed = {}
        for _ in range(cursor.i32()):
            file_id, path_id = read_reference(cursor)
            listed[read_aligned_string(cursor)] = (names[file_id - 1] if 1 <= file_id <= len(names) else file_id,
                                                   path_id)
        for path_id, name in HIDDEN_SHADERS:
            if listed.get(name) != (EXTRA_RESOURCES, path_id):
                failures.append("globalgamemanagers: the script mapper lists %s as %s" % (name, listed.get(name)))
        if all(listed.get(name) == (EXTRA_RESOURCES, path_id) for path_id, name in HIDDEN_SHADERS):
            print("check: the script mapper lists %s" % ", ".join(name for _, name in HIDDEN_SHADERS))

    # The graphics settings' built-in shader records (a mode and a reference
    # each) in stored order: the halo's and the flare's name their shaders.
    graphics = [e for e in managers["objects"] if e["path_id"] == MANAGER_SLOTS.index("GraphicsSettings") + 1]
    if not graphics:
        failures.append("globalgamemanagers: no GraphicsSettings")
    else:
        cursor = object_cursor(managers, graphics[0])
        names = [external["path"] for external in managers["externals"]]
        records = []
        for _ in range(8):
            mode = cursor.i32()
            file_id, path_id = read_reference(cursor)
            records.append((mode, names[file_id - 1] if 1 <= file_id <= len(names) else file_id, path_id))
        for path_id, name, record in RECORD_SHADERS:
            if records[record] != (1, EXTRA_RESOURCES, path_id):
                failures.append("globalgamemanagers: the graphics settings' record %d is %s, not %s" % (
                    record, records[record], name))
        if all(records[record] == (1, EXTRA_RESOURCES, path_id) for path_id, _, record in RECORD_SHADERS):
            print("check: the graphics settings name %s" % ", ".join(name for _, name, _ in RECORD_SHADERS))

    # The script manager's m_Scripts (PPtrs), then its assembly file names.
    mono = [e for e in managers["objects"] if e["path_id"] == MANAGER_SLOTS.index("MonoManager") + 1]
    if mono:
        cursor = object_cursor(managers, mono[0])
        for _ in range(cursor.i32()):
            read_reference(cursor)
        assemblies = [read_aligned_string(cursor) for _ in range(cursor.i32())]
        if assemblies[:1] != ["OrvexEngine.dll"] or "Assembly-CSharp.dll" not in assemblies[2:]:
            failures.append("globalgamemanagers: the MonoManager names %s" % assemblies)
        else:
            print("check: the MonoManager names %s" % " and ".join(name for name in assemblies if name))

    assets = files["globalgamemanagers.assets"]
    asset_classes = {entry["path_id"]: class_name(entry["class"]) for entry in assets["objects"]}
    if asset_classes.get(1) != "PreloadData":
        failures.append("globalgamemanagers.assets: no PreloadData at local id 1")
    shared = files["sharedassets0.assets"]
    if class_name(shared["objects"][0]["class"]) != "PreloadData":
        failures.append("sharedassets0.assets: no PreloadData")
    else:
        # The scene's preload list names the default material of the extra
        # built-in resources.
        cursor = object_cursor(shared, shared["objects"][0])
        read_aligned_string(cursor)  # m_Name
        preloaded = [read_reference(cursor) for _ in range(cursor.i32())]
        names = [external["path"] for external in shared["externals"]]
        named = [(names[f - 1] if 1 <= f <= len(names) else f, p) for f, p in preloaded]
        if (EXTRA_RESOURCES, DEFAULT_MATERIAL[0]) not in named:
            failures.append("sharedassets0.assets: the preload list is %s" % named)

    level = files["level0"]
    externals = [external["path"] for external in level["externals"]]
    for needed in ("sharedassets0.assets", "globalgamemanagers.assets", EXTRA_RESOURCES):
        if needed not in externals:
            failures.append("level0: no external %s" % needed)
    classes = {class_name(entry["class"]) for entry in level["objects"]}
    for needed in ("GameObject", "Transform", "Camera", "Light", "MeshFilter", "MeshRenderer", "MonoBehaviour"):
        if needed not in classes:
            failures.append("level0: no %s" % needed)

    # The cube's mesh filter (m_GameObject, then m_Mesh) names the built-in
    # cube mesh; every other one a mesh of the scene's shared assets.
    defaults = {entry["path_id"]: class_name(entry["class"]) for entry in files[DEFAULT_RESOURCES]["objects"]}
    own = {entry["path_id"]: class_name(entry["class"]) for entry in shared["objects"]}
    cubes = 0
    for entry in level["objects"]:
        if class_name(entry["class"]) != "MeshFilter":
            continue
        cursor = object_cursor(level, entry)
        read_reference(cursor)  # m_GameObject
        file_id, path_id = read_reference(cursor)
        target = externals[file_id - 1] if 1 <= file_id <= len(externals) else file_id
        if (target, path_id) == (DEFAULT_RESOURCES.lower(), CUBE_MESH[0]) and defaults.get(path_id) == "Mesh":
            cubes += 1
        elif target != "sharedassets0.assets" or own.get(path_id) != "Mesh":
            failures.append("level0: a mesh filter's m_Mesh (%s, %d) is neither the built-in cube mesh nor a mesh "
                            "of the shared assets" % (target, path_id))
    if cubes != 1:
        failures.append("level0: %d mesh filters name the built-in cube mesh, not 1" % cubes)
    else:
        print("check: the cube's mesh filter names the built-in %s" % CUBE_MESH[1])

    for entry in level["objects"]:
        if entry["class"] != 114:
            continue
        cursor = object_cursor(level, entry)
        read_reference(cursor)  # m_GameObject
        cursor.u8()  # m_Enabled
        cursor.align()
        file_id, path_id = read_reference(cursor)
        read_aligned_string(cursor)  # m_Name
        if os.path.isdir(os.path.join(folder, "Managed")):
            # The Spinner's serialized fields in the order Spinner.cs declares
            # them, as the sample writer stores them.
            degrees = cursor.number("f")
            label = read_aligned_string(cursor)
            turns = cursor.i32()
            axis = tuple(cursor.number("f") for _ in range(3))
            fields = "degreesPerSecond=%g label=%s turns=%d axis=(%g, %g, %g)" % ((degrees, label, turns) + axis)
            if fields != SPINNER_FIELDS:
                failures.append("level0: the Spinner stores %s, not %s" % (fields, SPINNER_FIELDS))
            elif cursor.position != cursor.end:
                failures.append("level0: %d bytes after the Spinner's fields" % (cursor.end - cursor.position))
            else:
                print("check: the cube's Spinner stores %s" % fields)
        if not 1 <= file_id <= len(externals):
            failures.append("level0: m_Script names file %d" % file_id)
            continue
        target = externals[file_id - 1]
        script_file = files.get(target)
        scripts = [e for e in (script_file or {}).get("objects", []) if e["path_id"] == path_id]
        if not scripts or scripts[0]["class"] != 115:
            failures.append("level0: m_Script (%s, %d) is not a MonoScript" % (target, path_id))
            continue
        script = object_cursor(script_file, scripts[0])
        read_aligned_string(script)  # m_Name
        script.i32()  # m_ExecutionOrder
        script.take(16)  # m_PropertiesHash
        class_text = read_aligned_string(script)
        read_aligned_string(script)  # m_Namespace
        assembly = read_aligned_string(script)
        if assembly != "Assembly-CSharp.dll" or not class_text:
            failures.append("level0: the script names %s in %s" % (class_text, assembly))
        else:
            print("check: the cube's script is %s of %s in %s" % (class_text, assembly, target))
    return failures


def main(argv):
    if len(argv) == 3 and argv[1] == "dump":
        try:
            dump(argv[2])
        except (OSError, FormatError) as error:
            print("error: %s: %s" % (argv[2], error))
            return 1
        return 0
    every = argv[-1] == "--all"
    if every:
        argv = argv[:-1]
    if len(argv) in (3, 4) and argv[1] == "fields":
        try:
            fields(argv[2], int(argv[3]) if len(argv) == 4 else None, every)
        except (OSError, FormatError, ValueError) as error:
            print("error: %s: %s" % (argv[2], error))
            return 1
        return 0
    if len(argv) == 3 and argv[1] == "check-sample":
        try:
            failures = check_sample(argv[2])
        except FormatError as error:
            failures = ["object data: %s" % error]
        for failure in failures:
            print("check failed: " + failure)
        if not failures:
            print("check: the sample's files parse and hold what they should")
        return 1 if failures else 0
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
