#!/usr/bin/env python3
"""Plays the sample with the math check's script on the cube and compares each
printed value with one recomputed here from the formulas the calls follow
(the xorshift generator, the powers of two, the perspective matrix, the plane
test and the bounds of points, Hermite segments, blended gradient keys),
within 1e-5."""

import math
import re
import struct

import game_script


def f32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


class Xorshift:
    def __init__(self, seed):
        self.x = seed & 0xFFFFFFFF
        self.y = (self.x * 1812433253 + 1) & 0xFFFFFFFF
        self.z = (self.y * 1812433253 + 1) & 0xFFFFFFFF
        self.w = (self.z * 1812433253 + 1) & 0xFFFFFFFF

    def draw(self):
        t = (self.x ^ (self.x << 11)) & 0xFFFFFFFF
        self.x, self.y, self.z = self.y, self.z, self.w
        self.w = (self.w ^ (self.w >> 19) ^ t ^ (t >> 8)) & 0xFFFFFFFF
        return self.w

    def value(self):
        return f32((self.draw() & 0x7FFFFF) * 1.1920930376163597e-07)


def signed(word):
    return word - (1 << 32) if word & 0x80000000 else word


def next_power_of_two(value):
    v = (value - 1) & 0xFFFFFFFF
    for shift in (1, 2, 4, 8, 16):
        v |= v >> shift
    return signed((v + 1) & 0xFFFFFFFF)


def closest_power_of_two(value):
    v = value & 0xFFFFFFFF
    n = next_power_of_two(value) & 0xFFFFFFFF
    half = n >> 1
    return signed(half if ((v - half) & 0xFFFFFFFF) < ((n - v) & 0xFFFFFFFF) else n)


def perspective(fov, aspect, near, far):
    half = fov / 2.0 / 360.0 * 2.0 * math.pi
    c = math.cos(half) / math.sin(half)
    m = [[0.0] * 4 for _ in range(4)]
    m[0][0] = c / aspect
    m[1][1] = c
    m[2][2] = (near + far) / (near - far)
    m[2][3] = 2.0 * near * far / (near - far)
    m[3][2] = -1.0
    return m


def inverse(m):
    """Gauss-Jordan elimination with partial pivoting."""
    a = [row[:] + [1.0 if i == j else 0.0 for j in range(4)] for i, row in enumerate(m)]
    for column in range(4):
        pivot = max(range(column, 4), key=lambda r: abs(a[r][column]))
        a[column], a[pivot] = a[pivot], a[column]
        scale = a[column][column]
        a[column] = [v / scale for v in a[column]]
        for r in range(4):
            if r != column:
                factor = a[r][column]
                a[r] = [v - factor * p for v, p in zip(a[r], a[column])]
    return [row[4:] for row in a]


def column_major(m):
    return [m[row][column] for column in range(4) for row in range(4)]


def hermite(s, p0, m0, m1, p1):
    return (2 * s ** 3 - 3 * s ** 2 + 1) * p0 + (s ** 3 - 2 * s ** 2 + s) * m0 + (s ** 3 - s ** 2) * m1 + \
        (3 * s ** 2 - 2 * s ** 3) * p1


def expected_values():
    random = Xorshift(42)
    draws = [random.value() for _ in range(10)]
    seed = signed(random.x)
    e = random.value()
    float_range = f32(f32(e * 2.0) + f32(f32(1.0 - e) * 5.0))
    int_range = 10 + random.draw() % 10
    matrix = perspective(90.0, 2.0, 1.0, 3.0)
    return {
        "random": draws,
        "seed": [seed],
        "range": [float_range, int_range],
        "closest": [closest_power_of_two(v) for v in (48, 47, 100)],
        "ispower": [1 if (v & (v - 1)) == 0 else 0 for v in (0, 48, 64)],
        "next": [next_power_of_two(v) for v in (0, 5, 1025)],
        # the noise is 0 at lattice points, mapped by (n + 0.69) / 1.483
        "perlin": [f32(0.69) / f32(1.483)],
        # 90 degrees about x takes y to z
        "euler": [0.0, 0.0, 1.0],
        # with x inside (-90, 90) the angles come back as given, each read
        # in [0, 360)
        "eulerangles": [angle % 360.0 for angle in (-30.0, 200.0, -50.0)],
        "axisangle": [0.0, 1.0, 0.0, 0.0],
        "perspective": column_major(matrix),
        "inverse": column_major(inverse(matrix)),
        # planes x >= -1 and x <= 1: a box touching x = 1 is inside, one past it not
        "planes": [1.0, 0.0],
        # (0,0,0) and (2,-2,1) moved by (1,1,1)
        "pointbounds": [2.0, 0.0, 1.5, 1.0, 1.0, 0.5],
        "curve": [hermite(0.25, 0, 0, 0, 1), hermite(0.5, 0, 0, 0, 1)],
        # red to blue and opaque to clear, a quarter of the way
        "gradient": [0.75, 0.0, 0.25, 0.75],
        "html": [1.0, 1.0, 0.0, 0.0, 128.0 / 255.0],
        "layer": [-1.0],
    }


def main():
    args = game_script.arguments("Checks the math bindings from a game script")
    status, log = game_script.play(args, until=r"^Done$")
    if not re.search(r"^Done$", log, re.M):
        game_script.fail("the script did not finish (status %d)" % status, log)
    printed = {}
    for key, values in re.findall(r"^math: (\w+) (.*)$", log, re.M):
        printed[key] = [float(v) for v in values.split()]
    for key, expected in expected_values().items():
        actual = printed.get(key)
        if actual is None:
            game_script.fail("no line for " + key, log)
        if len(actual) != len(expected):
            game_script.fail("%s: %d values, expected %d" % (key, len(actual), len(expected)), log)
        for index, (a, e) in enumerate(zip(actual, expected)):
            if abs(a - e) > 1e-5:
                game_script.fail("%s[%d] is %r, expected %r" % (key, index, a, e), log)
    if "rest" not in printed:
        game_script.fail("the remaining calls did not all answer", log)
    print("math check: %d lines match" % len(expected_values()))


if __name__ == "__main__":
    main()
