#!/usr/bin/python3
"""Checks the packed bit vectors from outside, from their format alone.

The bit stream: items follow each other without padding, each from its least
significant bit up, filling each byte from its least significant free bit.
Stored forms (little-endian, each byte array padded to 4, so is the bit size
byte): integers: count, byte array, bit size; floats: count, range, start,
byte array, bit size; quaternions: count, byte array. Floats are
start + raw * range / (2^bits - 1); quaternions store 3 flag bits (index of
the largest component, +4 when negative), then the other components in order,
9 bits for the one cyclically after the largest and 10 for the others, each
raw = floor((2^bits - 1) * clamp((v + 1) / 2, 0, 1)).

1. Values packed by the probe decode here to the source values within one
   quantisation step, and the bytes equal this script's own packing.
2. Values packed here decode in the probe to what this script decodes.
"""

import struct
import subprocess
import sys
import tempfile

import numpy as np

F = np.float32


def pad4(data):
    return data + b"\0" * (-len(data) % 4)


class BitWriter:
    def __init__(self, byte_count):
        self.data = bytearray(byte_count)
        self.position = 0

    def write(self, value, bits):
        for i in range(bits):
            if (value >> i) & 1:
                self.data[(self.position + i) // 8] |= 1 << ((self.position + i) % 8)
        self.position += bits


def read_bits(data, position, bits):
    value = 0
    for i in range(bits):
        bit = position + i
        value |= ((data[bit // 8] >> (bit % 8)) & 1) << i
    return value


def pack_ints(values):
    bits = max(values).bit_length() if values else 0
    writer = BitWriter((len(values) * bits + 7) // 8)
    for v in values:
        writer.write(v, bits)
    return pad4(struct.pack("<II", len(values), len(writer.data)) + bytes(writer.data)) + pad4(bytes([bits]))


def pack_floats(values, bits):
    values = [F(v) for v in values]
    start, largest = min(values), max(values)
    value_range = F(largest - start)
    bits = 0 if largest == start else min(bits, 32)
    writer = BitWriter((len(values) * bits + 7) // 8)
    if bits:
        scale = F((1 << bits) - 1)
        for v in values:
            normalized = min(max(F(F(v - start) / value_range), F(0)), F(1))
            writer.write(min(int(F(F(scale * normalized) + F(0.5))), (1 << bits) - 1), bits)
    head = struct.pack("<Iff", len(values), value_range, start)
    return pad4(head + struct.pack("<I", len(writer.data)) + bytes(writer.data)) + pad4(bytes([bits]))


def pack_quats(quats):
    writer = BitWriter(len(quats) * 4)
    for q in quats:
        q = [F(c) for c in q]
        largest = 0
        for k in range(1, 4):
            if abs(q[k]) > abs(q[largest]):
                largest = k
        writer.write(largest | (4 if q[largest] < 0 else 0), 3)
        for k in range(4):
            if k == largest:
                continue
            bits = 9 if k == (largest + 1) & 3 else 10
            half = min(max(F(F(q[k] + F(1)) / F(2)), F(0)), F(1))
            writer.write(int(F(F((1 << bits) - 1) * half)), bits)
    return pad4(struct.pack("<II", len(quats), len(writer.data)) + bytes(writer.data))


class Reader:
    def __init__(self, data):
        self.data = data
        self.offset = 0

    def take(self, fmt):
        values = struct.unpack_from(fmt, self.data, self.offset)
        self.offset += struct.calcsize(fmt)
        return values

    def array(self):
        (count,) = self.take("<I")
        data = self.data[self.offset:self.offset + count]
        self.offset += count + (-count % 4)
        return data

    def bits(self):
        (bits,) = self.take("<B")
        self.offset += 3
        return bits


def unpack_ints(reader):
    (count,) = reader.take("<I")
    data = reader.array()
    bits = reader.bits()
    return [read_bits(data, i * bits, bits) for i in range(count)]


def unpack_floats(reader):
    count, value_range, start = reader.take("<Iff")
    data = reader.array()
    bits = reader.bits()
    scale = F(value_range) if bits == 0 else F(F(value_range) / F((1 << bits) - 1))
    return [F(F(start) + F(scale * F(read_bits(data, i * bits, bits)))) for i in range(count)], bits, value_range


def unpack_quats(reader):
    (count,) = reader.take("<I")
    data = reader.array()
    quats = []
    position = 0
    for _ in range(count):
        flags = read_bits(data, position, 3)
        position += 3
        largest = flags & 3
        q = [0.0] * 4
        total = 0.0
        for k in range(4):
            if k == largest:
                continue
            bits = 9 if k == (largest + 1) & 3 else 10
            q[k] = read_bits(data, position, bits) / (((1 << bits) - 1) / 2) - 1
            position += bits
            total += q[k] * q[k]
        q[largest] = max(1 - total, 0) ** 0.5 * (-1 if flags & 4 else 1)
        quats.append(q)
    return quats


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def values(seed):
    random = np.random.RandomState(seed)
    ints = [int(v) for v in random.randint(0, 70000, 37)] + [0, 1 << 20]
    floats = [float(F(v)) for v in random.uniform(-40, 25, 51)]
    quats = random.normal(size=(23, 4))
    quats /= np.linalg.norm(quats, axis=1, keepdims=True)
    quats = [[float(F(c)) for c in q] for q in quats] + [[0.0, 0.0, 0.0, 1.0], [0.0, -1.0, 0.0, 0.0]]
    return ints, floats, quats


def main():
    probe = sys.argv[1]
    bits = 11
    with tempfile.TemporaryDirectory() as folder:
        # 1. Ours packed, decoded here.
        ints, floats, quats = values(1)
        lines = "%s\n%d %s\n%s\n" % (" ".join(map(str, ints)), bits, " ".join("%.9g" % v for v in floats),
                                     " ".join("%.9g" % c for q in quats for c in q))
        path = folder + "/ours.bin"
        subprocess.run([probe, "write", path], input=lines.encode(), check=True)
        data = open(path, "rb").read()
        reader = Reader(data)
        if unpack_ints(reader) != ints:
            fail("integers packed by the probe decode to other values")
        decoded, stored_bits, value_range = unpack_floats(reader)
        step = value_range / ((1 << stored_bits) - 1)
        error = max(abs(a - b) for a, b in zip(decoded, floats))
        if stored_bits != bits or len(decoded) != len(floats) or error > step / 2 * 1.001:
            fail("floats: %d bits, error %g against half a step %g" % (stored_bits, error, step / 2))
        quat_error = max(abs(a - b) for qa, qb in zip(unpack_quats(reader), quats) for a, b in zip(qa, qb))
        if quat_error > 0.01:
            fail("quaternions decode with an error of %g" % quat_error)
        if reader.offset != len(data):
            fail("%d bytes follow the stored vectors" % (len(data) - reader.offset))
        mine = pack_ints(ints) + pack_floats(floats, bits) + pack_quats(quats)
        if mine != data:
            first = next(i for i in range(min(len(mine), len(data))) if mine[i] != data[i]) if len(mine) == len(
                data) else -1
            fail("the probe's bytes differ from this packing (sizes %d, %d; first difference %d)" %
                 (len(data), len(mine), first))

        # 2. Packed here, decoded by ours.
        ints, floats, quats = values(2)
        path = folder + "/theirs.bin"
        mine = pack_ints(ints) + pack_floats(floats, 7) + pack_quats(quats)
        open(path, "wb").write(mine)
        result = subprocess.run([probe, "read", path], capture_output=True, check=True, text=True)
        lines = result.stdout.split("\n")
        reader = Reader(mine)
        if [int(v) for v in lines[0].split()] != unpack_ints(reader):
            fail("the probe decodes other integers")
        expected, _, _ = unpack_floats(reader)
        got = [float(v) for v in lines[1].split()]
        if len(got) != len(expected) or max(abs(a - b) for a, b in zip(got, expected)) > 1e-5:
            fail("the probe decodes other floats")
        expected = [c for q in unpack_quats(reader) for c in q]
        got = [float(v) for v in lines[2].split()]
        if len(got) != len(expected) or max(abs(a - b) for a, b in zip(got, expected)) > 1e-5:
            fail("the probe decodes other quaternions")
    print("packed vectors agree both ways")


main()
