"""The placement rules of terrain detail objects, shared by the detail
checks: the placement generator (xorshift128 seeded per sample), the 8 x 8
ordered dither, improved noise in single precision with its reference
permutation and the colour bytes, as the detail patch meshes use them."""

import math

import numpy as np

f32 = np.float32

PERMUTATION = [
    151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140, 36, 103, 30, 69, 142, 8, 99, 37, 240,
    21, 10, 23, 190, 6, 148, 247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32, 57, 177, 33, 88,
    237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175, 74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, 231,
    83, 111, 229, 122, 60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54, 65, 25, 63, 161, 1,
    216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169, 200, 196, 135, 130, 116, 188, 159, 86, 164, 100, 109, 198, 173,
    186, 3, 64, 52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212, 207, 206, 59, 227, 47, 16,
    58, 17, 182, 189, 28, 42, 223, 183, 170, 213, 119, 248, 152, 2, 44, 154, 163, 70, 221, 153, 101, 155, 167, 43,
    172, 9, 129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104, 218, 246, 97, 228, 251, 34,
    242, 193, 238, 210, 144, 12, 191, 179, 162, 241, 81, 51, 145, 235, 249, 14, 239, 107, 49, 192, 214, 31, 181, 199,
    106, 157, 184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205, 93, 222, 114, 67, 29, 24, 72,
    243, 141, 128, 195, 78, 66, 215, 61, 156, 180,
]
assert sorted(PERMUTATION) == list(range(256))
P2 = PERMUTATION * 2

BAYER = [
    [0, 32, 8, 40, 2, 34, 10, 42], [48, 16, 56, 24, 50, 18, 58, 26], [12, 44, 4, 36, 14, 46, 6, 38],
    [60, 28, 52, 20, 62, 30, 54, 22], [3, 35, 11, 43, 1, 33, 9, 41], [51, 19, 59, 27, 49, 17, 57, 25],
    [15, 47, 7, 39, 13, 45, 5, 37], [63, 31, 55, 23, 61, 29, 53, 21],
]

class XorShift:
    def __init__(self, seed):
        m = 0xFFFFFFFF
        self.x = seed & m
        self.y = (self.x * 1812433253 + 1) & m
        self.z = (self.y * 1812433253 + 1) & m
        self.w = (self.z * 1812433253 + 1) & m

    def next(self):
        m = 0xFFFFFFFF
        t = (self.x ^ (self.x << 11)) & m
        self.x, self.y, self.z = self.y, self.z, self.w
        self.w = (self.w ^ (self.w >> 19) ^ t ^ (t >> 8)) & m
        return self.w

    def float(self):
        return f32((self.next() & 0x7FFFFF) * 1.1920930376163597e-07)


def perlin(x, y):
    """Improved noise in z = 0, every step in single precision."""
    def split(value):
        whole = f32(math.trunc(float(value)))
        return int(math.fmod(float(whole), 256.0)), min(f32(value - whole), f32(1.0))

    def fade(t):
        return ((t * f32(6.0) - f32(15.0)) * t + f32(10.0)) * t * t * t

    def lerp(t, a, b):
        return a + (b - a) * t

    def grad(h, dx, dy):
        h &= 15
        a = dx if (h & 8) == 0 else dy
        b = dy if h < 4 else (dx if h in (12, 14) else f32(0.0))
        return (-a if h & 1 else a) + (-b if h & 2 else b)

    X, fx = split(abs(f32(x)))
    Y, fy = split(abs(f32(y)))
    u, v = fade(fx), fade(fy)
    A, B = P2[X] + Y, P2[X + 1] + Y
    AA, AB, BA, BB = P2[A], P2[A + 1], P2[B], P2[B + 1]
    one = f32(1.0)
    return lerp(v, lerp(u, grad(AA, fx, fy), grad(BA, fx - one, fy)),
                lerp(u, grad(AB, fx, fy - one), grad(BB, fx - one, fy - one)))


def mapped_noise(x, y):
    return f32(float(perlin(x, y) + f32(0.69)) / float(f32(1.483)))


def to_byte(dry, healthy, t):
    value = f32(dry) * (f32(1.0) - t) + f32(healthy) * t
    clamped = min(max(value, f32(0.0)), f32(1.0))
    return int(clamped * f32(255.0) + f32(0.5))


def objects(px, py, layer, sx, sy, n, patches, samples, density, room):
    """The objects of one sample: (nx, nz, generator) for each, the generator
    left after the object's two position draws (a turned object draws its
    angle next)."""
    q = layer * samples * samples + sy * samples + sx
    rng = XorShift(((px * patches + py) * 1013 + q) & 0xFFFFFFFF)
    dither = BAYER[sy % 8][sx % 8] + 1
    c = int((dither - 0.5) * 0.015625 + min(n, room) * float(f32(density)))
    ps = f32(patches) * f32(samples)
    inv = f32(1.0) / ps
    for _ in range(c):
        r1, r2 = rng.float(), rng.float()
        nx = (f32(sx) / ps + f32(px) / f32(patches)) + r1 * inv
        nz = (f32(sy) / ps + f32(py) / f32(patches)) + r2 * inv
        yield nx, nz, rng


def object_colour(prototype, size, nx, nz):
    """t and the object's colour bytes from the noise at its position."""
    spread = f32(prototype["noiseSpread"])
    t = mapped_noise(f32(size[0]) * nx * spread, f32(size[2]) * nz * spread)
    return t, [to_byte(d, h, t) for d, h in zip(prototype["dryColor"], prototype["healthyColor"])]
