"""A short, independent SpookyHash V2 (128-bit) for checking request
identifiers: spooky128(data, seed1, seed2) -> (hash1, hash2), and
block_id(data), the 32 lower-case hex digits of both halves in memory order
(each little-endian) with both seeds 0."""

import struct
import sys

M = (1 << 64) - 1
C = 0xDEADBEEFDEADBEEF


def rot(x, k):
    return ((x << k) | (x >> (64 - k))) & M


def short_mix(h):
    for i, k in enumerate((50, 52, 30, 41, 54, 48, 38, 37, 62, 34, 5, 36)):
        a, b, c = (i + 2) % 4, (i + 3) % 4, i % 4
        h[a] = rot(h[a], k)
        h[a] = (h[a] + h[b]) & M
        h[c] ^= h[a]


def short_end(h):
    for i, k in enumerate((15, 52, 26, 51, 28, 9, 47, 54, 32, 25, 63)):
        a, b = (i + 3) % 4, (i + 2) % 4
        h[a] ^= h[b]
        h[b] = rot(h[b], k)
        h[a] = (h[a] + h[b]) & M


def short(data, seed1, seed2):
    n = len(data)
    h = [seed1, seed2, C, C]
    pos = 0
    remainder = n % 32
    if n > 15:
        for _ in range(n // 32):
            w = struct.unpack_from("<4Q", data, pos)
            h[2] = (h[2] + w[0]) & M
            h[3] = (h[3] + w[1]) & M
            short_mix(h)
            h[0] = (h[0] + w[2]) & M
            h[1] = (h[1] + w[3]) & M
            pos += 32
        if remainder >= 16:
            w = struct.unpack_from("<2Q", data, pos)
            h[2] = (h[2] + w[0]) & M
            h[3] = (h[3] + w[1]) & M
            short_mix(h)
            pos += 16
            remainder -= 16
    h[3] = (h[3] + (n << 56)) & M
    tail = data[pos:pos + remainder]
    if remainder == 0:
        h[2] = (h[2] + C) & M
        h[3] = (h[3] + C) & M
    elif remainder >= 12:
        h[2] = (h[2] + struct.unpack_from("<Q", tail)[0]) & M
        h[3] = (h[3] + int.from_bytes(tail[8:], "little")) & M
    elif remainder >= 8:
        h[2] = (h[2] + struct.unpack_from("<Q", tail)[0]) & M
        h[3] = (h[3] + int.from_bytes(tail[8:], "little")) & M
    else:
        h[2] = (h[2] + int.from_bytes(tail, "little")) & M
    short_end(h)
    return h[0], h[1]


MIX = (11, 32, 43, 31, 17, 28, 39, 57, 55, 54, 22, 46)
END = (44, 15, 34, 21, 38, 33, 10, 13, 38, 53, 42, 54)


def mix(w, s):
    for i in range(12):
        s[i] = (s[i] + w[i]) & M
        s[(i + 2) % 12] ^= s[(i + 10) % 12]
        s[(i + 11) % 12] ^= s[i]
        s[i] = rot(s[i], MIX[i])
        s[(i + 11) % 12] = (s[(i + 11) % 12] + s[(i + 1) % 12]) & M


def end_partial(h):
    for i in range(12):
        a, b, c = (i + 11) % 12, (i + 1) % 12, (i + 2) % 12
        h[a] = (h[a] + h[b]) & M
        h[c] ^= h[a]
        h[b] = rot(h[b], END[i])


def spooky128(data, seed1=0, seed2=0):
    data = bytes(data)
    if len(data) < 192:
        return short(data, seed1, seed2)
    s = [seed1, seed2, C] * 4
    blocks = len(data) // 96
    for b in range(blocks):
        mix(struct.unpack_from("<12Q", data, b * 96), s)
    rest = data[blocks * 96:]
    buf = bytearray(rest) + bytearray(96 - len(rest))
    buf[95] = len(rest)
    w = struct.unpack_from("<12Q", buf)
    for i in range(12):
        s[i] = (s[i] + w[i]) & M
    for _ in range(3):
        end_partial(s)
    return s[0], s[1]


def block_id(data):
    h1, h2 = spooky128(data, 0, 0)
    return struct.pack("<2Q", h1, h2).hex()


if __name__ == "__main__":
    for text in sys.argv[1:]:
        print(block_id(text.encode()))
