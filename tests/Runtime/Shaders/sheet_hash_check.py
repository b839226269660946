#!/usr/bin/python3
"""Recomputes a property sheet's hashes from its flat form with python3-xxhash.

The flat form: six int32 type bounds, n int32 names, n uint32 descriptors
(offset in bits 0-19, element count in bits 20-29), the value bytes, then the
full hash and the layout hash. The hash chains XXH32 from the seed 0x8F37154B
over the names, the descriptors (seeded with the names' hash) and the values
(seeded with the layout hash).

usage: sheet_hash_check.py <sheet-flat-probe>
"""
import os
import struct
import subprocess
import sys
import tempfile

import xxhash

SEED = 0x8F37154B
ELEMENT_SIZES = [4, 16, 64, 32, 4]


def check(probe, count, folder):
    path = os.path.join(folder, "sheet%d.bin" % count)
    out = subprocess.run([probe, path, str(count)], check=True, capture_output=True, text=True).stdout.split()
    assert out[0] == "hash", out
    printed_full, printed_layout = int(out[1], 16), int(out[2], 16)
    data = open(path, "rb").read()

    bounds = struct.unpack_from("<6i", data, 0)
    n = bounds[5]
    assert bounds[0] == 0 and list(bounds) == sorted(bounds), bounds
    assert n == count, (n, count)
    names = data[24:24 + 4 * n]
    descriptors = data[24 + 4 * n:24 + 8 * n]
    values = data[24 + 8 * n:len(data) - 8]
    assert len(data) == len(values) + 8 * n + 32, "flat size is values + 8n + 32"
    for i, descriptor in enumerate(struct.unpack("<%dI" % n, descriptors)):
        kind = next(t for t in range(5) if i < bounds[t + 1])
        offset, elements = descriptor & 0xFFFFF, (descriptor >> 20) & 0x3FF
        assert 1 <= elements <= 1023 and offset + elements * ELEMENT_SIZES[kind] <= len(values), (i, descriptor)

    h1 = xxhash.xxh32(names, seed=SEED).intdigest()
    layout = xxhash.xxh32(descriptors, seed=h1).intdigest()
    full = xxhash.xxh32(values, seed=layout).intdigest()
    stored_full, stored_layout = struct.unpack_from("<II", data, len(data) - 8)
    assert (full, layout) == (stored_full, stored_layout) == (printed_full, printed_layout), (
        hex(full), hex(layout), hex(stored_full), hex(stored_layout), hex(printed_full), hex(printed_layout))
    print("sheet of %d properties: hash %08x layout %08x, %d value bytes" % (n, full, layout, len(values)))


def main():
    probe = sys.argv[1]
    base = os.environ.get("ORVEX_TEST_TMP")
    if base:
        os.makedirs(base, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=base) as folder:
        for count in (1, 7, 64, 200):
            check(probe, count, folder)
    print("sheet hash check: ok")


if __name__ == "__main__":
    main()
