#!/usr/bin/python3
# The cloth generator's first two random vectors of amplitude (1, 2, 3) from
# seed 1, transcribed from the generator's formulas (xorshift128 seeded by
# x(i+1) = 1812433253 x(i) + 1; u = (r & 0x7FFFFF) / 8388607; draws z, y, x;
# component (1 - u) a + u (-a)). Prints the six values in x, y, z order.
import numpy as np

M = 0xFFFFFFFF
x = 1
y = (x * 1812433253 + 1) & M
z = (y * 1812433253 + 1) & M
w = (z * 1812433253 + 1) & M
state = [x, y, z, w]


def draw():
    x, y, z, w = state
    t = (x ^ (x << 11)) & M
    w2 = (w ^ (w >> 19) ^ t ^ (t >> 8)) & M
    state[:] = [y, z, w, w2]
    return w2


def vector(a):
    out = [0.0, 0.0, 0.0]
    for axis in (2, 1, 0):
        u = np.float32(np.float64(draw() & 0x7FFFFF) * np.float64(1.0 / 8388607.0))
        out[axis] = np.float32((np.float32(1) - u) * np.float32(a[axis]) - u * np.float32(a[axis]))
    return out


values = vector((1, 2, 3)) + vector((1, 2, 3))
print(", ".join("%.9gf" % v for v in values))
