#!/usr/bin/python3
"""Checks the Mesh's stored form from outside, with Debian's python3-numpy.

  round-trip --probe P: an uncompressed mesh written into a serialized file,
      read by the player's reader and written again, gives the same bytes
      (cmp).
  decode --probe P: for each compression level the written file's compressed
      mesh is read here from the file's bytes (the serialized-file parser of
      tools/serialized/serialized_dump.py finds the object; the Mesh fields
      are walked by hand), its packed positions, normals and first UV set
      are unpacked with numpy from their bit streams alone, and every value
      lies within one quantisation step of the source vertices.
"""

import argparse
import os
import subprocess
import sys
import tempfile

import numpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "serialized"))
import serialized_dump  # noqa: E402

MESH_CLASS = 43


def skip_array(cursor, element_size):
    count = cursor.i32()
    cursor.take(count * element_size)
    return count


def skip_string(cursor):
    cursor.take(cursor.i32())
    cursor.align()


def byte_array(cursor):
    data = cursor.take(cursor.i32())
    cursor.align()
    return data


def float_vector(cursor):
    items = cursor.u32()
    value_range = cursor.number("f")
    start = cursor.number("f")
    data = byte_array(cursor)
    bits = cursor.u8()
    cursor.align()
    return {"items": items, "range": value_range, "start": start, "data": data, "bits": bits}


def int_vector(cursor):
    items = cursor.u32()
    data = byte_array(cursor)
    bits = cursor.u8()
    cursor.align()
    return {"items": items, "data": data, "bits": bits}


def unpack_bits(vector):
    """The raw values of a packed vector: bit i of the stream is bit i % 8 of
    byte i // 8, values follow each other from their lowest bit."""
    bits, items = vector["bits"], vector["items"]
    if bits == 0 or items == 0:
        return numpy.zeros(items, dtype=numpy.uint64)
    stream = numpy.unpackbits(numpy.frombuffer(vector["data"], dtype=numpy.uint8), bitorder="little")
    if stream.size < items * bits:
        raise AssertionError("packed vector holds %d bits for %d items of %d" % (stream.size, items, bits))
    table = stream[: items * bits].reshape(items, bits).astype(numpy.uint64)
    return (table << numpy.arange(bits, dtype=numpy.uint64)).sum(axis=1)


def unpack_floats(vector):
    raw = unpack_bits(vector).astype(numpy.float64)
    bits = vector["bits"]
    scale = vector["range"] / ((1 << bits) - 1) if bits else vector["range"]
    return (vector["start"] + scale * raw).astype(numpy.float32), scale


def read_compressed_mesh(path):
    info = serialized_dump.parse(path)
    entry = next(e for e in info["objects"] if e["class"] == MESH_CLASS)
    cursor = serialized_dump.object_cursor(info, entry)
    skip_string(cursor)  # m_Name
    skip_array(cursor, 44)  # m_SubMeshes
    skip_array(cursor, 40)  # m_Shapes.vertices
    skip_array(cursor, 12)  # m_Shapes.shapes
    for _ in range(cursor.i32()):  # m_Shapes.channels
        skip_string(cursor)
        cursor.take(12)
    skip_array(cursor, 4)  # m_Shapes.fullWeights
    skip_array(cursor, 64)  # m_BindPose
    skip_array(cursor, 4)  # m_BoneNameHashes
    cursor.u32()  # m_RootBoneNameHash
    compression = cursor.u8()
    cursor.take(3)
    cursor.align()
    if len(byte_array(cursor)) != 0 or skip_array(cursor, 32) != 0:
        raise AssertionError("a compressed mesh stores empty index and skin placeholders")
    cursor.u32()
    if cursor.u32() != 0:
        raise AssertionError("the vertex data placeholder has no vertices")
    skip_array(cursor, 4)
    cursor.take(cursor.u32())
    cursor.align()
    record = {"compression": compression}
    for name, reader in (("vertices", float_vector), ("uv", float_vector), ("normals", float_vector),
                         ("tangents", float_vector), ("weights", int_vector), ("normal_signs", int_vector),
                         ("tangent_signs", int_vector), ("float_colors", float_vector),
                         ("bone_indices", int_vector), ("triangles", int_vector)):
        record[name] = reader(cursor)
    record["uv_info"] = cursor.u32()
    return record


def run(command):
    subprocess.run(command, check=True)


def round_trip(probe, folder):
    first = os.path.join(folder, "mesh.asset")
    second = os.path.join(folder, "mesh-again.asset")
    run([probe, "write", first, "0"])
    run([probe, "reread", first, second])
    subprocess.run(["cmp", first, second], check=True)
    print("uncompressed mesh: %d bytes written, read and written again alike" % os.path.getsize(first))


def decode(probe, folder):
    source_path = os.path.join(folder, "source.f32")
    run([probe, "vertices", source_path, "0"])
    source = numpy.fromfile(source_path, dtype="<f4").reshape(-1, 8)
    count = source.shape[0]
    for level in (1, 2, 3):
        path = os.path.join(folder, "mesh-%d.asset" % level)
        run([probe, "write", path, str(level)])
        record = read_compressed_mesh(path)
        assert record["compression"] == level
        checks = []
        positions, step = unpack_floats(record["vertices"])
        checks.append(("positions", positions.reshape(count, 3), source[:, 0:3], step))
        normals, step = unpack_floats(record["normals"])
        checks.append(("normals x, y", normals.reshape(count, 2), source[:, 3:5], step))
        uv, step = unpack_floats(record["uv"])
        sets = [(record["uv_info"] >> (4 * s)) & 0xF for s in range(8)]
        dimension = (sets[0] & 3) + 1
        assert sets[0] & 4 and dimension == 2, "UV set 0 of 2 components: info 0x%x" % record["uv_info"]
        checks.append(("uv0", uv[: count * 2].reshape(count, 2), source[:, 6:8], step))
        signs = unpack_bits(record["normal_signs"])
        expected = (source[:, 5] > 0).astype(numpy.uint64)
        assert (signs == expected).all(), "normal z signs"
        for name, decoded, original, step in checks:
            error = numpy.abs(decoded.astype(numpy.float64) - original.astype(numpy.float64)).max(axis=0)
            assert (error <= step * 1.0001 + 1e-7).all(), "%s at level %d: error %s above one step %g" % (
                name, level, error, step)
            print("level %d %s: largest error %s, step %g" % (level, name, numpy.array2string(error), step))
        triangles = unpack_bits(record["triangles"])
        assert triangles.size == 54 and triangles.max() < count, "triangle indices"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=("round-trip", "decode"))
    parser.add_argument("--probe", required=True)
    arguments = parser.parse_args()
    base = os.environ.get("ORVEX_TEST_TMP")
    if base:
        os.makedirs(base, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=base) as folder:
        (round_trip if arguments.mode == "round-trip" else decode)(arguments.probe, folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
