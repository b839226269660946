#!/usr/bin/env python3
"""Runs shadow-projection-probe and computes, on its own, what it must answer:
the map side of a table of lights, screens, quality shifts and devices
(exact), the cascade boundaries and the stable-fit sphere and texel-snapped
centre of each cascade of a 4-cascade directional light (within 1e-4), and a
spot light's world-to-shadow matrix with and without reversed depth (within
1e-5). Matrices are built here from the projection rules (perspective and
orthographic matrices, the 0.5 clip-to-texture bias, the light's frame); the
inputs are rounded to single precision first, as the probe reads them.

Usage: shadow_projection_check.py <probe>"""

import math
import struct
import subprocess
import sys

SPOT, DIRECTIONAL, POINT, AREA = 0, 1, 2, 3

# type custom shift pixelWidth pixelHeight sx sy memoryMB maxRT maxCube
SIZES = [
    (SPOT, 300, 3, 1920, 1080, 0.5, 0.5, 1024, 8192, 1024),
    (SPOT, -1, 0, 1920, 1080, 0.1, 0.1, 1024, 8192, 1024),
    (SPOT, -1, 1, 1920, 1080, 0.3, 0.7, 256, 8192, 1024),
    (SPOT, -1, 2, 1280, 720, 0.9, 0.2, 1024, 8192, 1024),
    (SPOT, -1, 0, 20, 20, 0.1, 0.1, 1024, 8192, 1024),
    (DIRECTIONAL, -1, 0, 1920, 1080, 0, 0, 512, 8192, 1024),
    (DIRECTIONAL, -1, 1, 1920, 1080, 0, 0, 256, 8192, 1024),
    (DIRECTIONAL, -1, 0, 1920, 1080, 0, 0, 256, 8192, 1024),
    (DIRECTIONAL, -1, 3, 800, 600, 0, 0, 256, 8192, 1024),
    (DIRECTIONAL, -1, 0, 4, 4, 0, 0, 1024, 8192, 1024),
    (DIRECTIONAL, 5000, 0, 1920, 1080, 0, 0, 1024, 2048, 1024),
    (POINT, -1, 0, 1920, 1080, 0.1, 0.1, 256, 8192, 1024),
    (POINT, -1, 0, 1920, 1080, 1.0, 1.0, 1024, 8192, 1024),
    (POINT, -1, 0, 1920, 1080, 1.0, 1.0, 1024, 8192, 256),
    (POINT, 100, 0, 1920, 1080, 1.0, 1.0, 1024, 8192, 256),
    (AREA, -1, 0, 1920, 1080, 1.0, 1.0, 1024, 8192, 1024),
]

# camera position, yaw, fov, aspect, near, far, shadow distance; light yaw and
# pitch; caster box centre and extent; map side.
CASCADES = (1.0, 2.0, -10.0, 20.0, 60.0, 16.0 / 9.0, 1.0, 60.0, 40.0, -30.0, 50.0,
            0.0, 0.0, -20.0, 30.0, 5.0, 30.0, 4096)
SPLITS_4 = (0.06666667, 0.2, 0.46666667)

# position, yaw, pitch, range, spot angle, shadow near plane
SPOT_LIGHT = (2.0, 6.0, -3.0, 30.0, 70.0, 12.0, 40.0, 0.2)


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def next_pow2(v):
    p = 1
    while p < v:
        p *= 2
    return p


def map_size(kind, custom, shift, pw, ph, sx, sy, memory, max_rt, max_cube):
    pw, ph, sx, sy = f32(pw), f32(ph), f32(sx), f32(sy)
    large = memory >= 480
    if kind == SPOT:
        lower, upper = 16, min(2048 if large else 1024, max_rt)
        request = math.trunc(2.0 * max(pw * sx, ph * sy))
    elif kind == DIRECTIONAL:
        lower = 32
        upper = min(4096 if (large or shift == 0) else 2048, max_rt)
        request = math.trunc(f32(3.8) * math.trunc(max(pw, ph)))
    elif kind == POINT:
        lower, upper = 16, min(1024 if large else 512, max_cube)
        request = math.trunc(max(pw * sx, ph * sy))
    else:
        return 128
    size = next_pow2(custom) if custom > 0 else next_pow2(request) >> shift
    return lower if size < lower else min(size, upper)


# 4 x 4 matrices as lists of rows.
def mat_mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(4)) for j in range(4)] for i in range(4)]


def identity():
    return [[1.0 if i == j else 0.0 for j in range(4)] for i in range(4)]


def inverse(m):
    n = 4
    a = [row[:] + identity()[i] for i, row in enumerate(m)]
    for c in range(n):
        pivot = max(range(c, n), key=lambda r: abs(a[r][c]))
        a[c], a[pivot] = a[pivot], a[c]
        p = a[c][c]
        a[c] = [v / p for v in a[c]]
        for r in range(n):
            if r != c:
                f = a[r][c]
                a[r] = [x - f * y for x, y in zip(a[r], a[c])]
    return [row[n:] for row in a]


def transform_point(m, p):
    v = [sum(m[i][k] * (p[k] if k < 3 else 1.0) for k in range(4)) for i in range(4)]
    return [v[0] / v[3], v[1] / v[3], v[2] / v[3]]


def rotation(yaw, pitch):
    """Rotation about y by yaw after the one about x by pitch (degrees), 3 x 3."""
    y, p = math.radians(yaw), math.radians(pitch)
    ry = [[math.cos(y), 0, math.sin(y)], [0, 1, 0], [-math.sin(y), 0, math.cos(y)]]
    rx = [[1, 0, 0], [0, math.cos(p), -math.sin(p)], [0, math.sin(p), math.cos(p)]]
    return [[sum(ry[i][k] * rx[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def rigid(position, rot):
    m = identity()
    for i in range(3):
        for j in range(3):
            m[i][j] = rot[i][j]
        m[i][3] = position[i]
    return m


def perspective(cotangent, aspect_divisor, near, far):
    m = [[0.0] * 4 for _ in range(4)]
    m[0][0] = cotangent / aspect_divisor
    m[1][1] = cotangent
    m[2][2] = (near + far) / (near - far)
    m[2][3] = 2.0 * near * far / (near - far)
    m[3][2] = -1.0
    return m


def bias():
    m = identity()
    for i in range(3):
        m[i][i] = 0.5
        m[i][3] = 0.5
    return m


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def add(a, b):
    return [a[i] + b[i] for i in range(3)]


def scale(a, s):
    return [x * s for x in a]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def length(a):
    return math.sqrt(dot(a, a))


def column(m, j):
    return [m[0][j], m[1][j], m[2][j]]


def circumsphere(points):
    # |p - c|^2 = r^2 for four points: three linear equations in c.
    p0 = points[0]
    rows, rhs = [], []
    for p in points[1:]:
        rows.append([2.0 * (p[i] - p0[i]) for i in range(3)])
        rhs.append(dot(p, p) - dot(p0, p0))
    m = [rows[i] + [0.0] for i in range(3)] + [[0.0, 0.0, 0.0, 1.0]]
    inv = inverse(m)
    centre = [sum(inv[i][k] * rhs[k] for k in range(3)) for i in range(3)]
    return centre, length(sub(p0, centre))


def slice_sphere(c):
    """The bounding sphere of a frustum slice: a sphere over the far or the
    near diagonal when it holds the other two diagonal corners, else the
    sphere through the four."""
    n0, n3, f5, f7 = c[0], c[3], c[5], c[7]
    for a, b, others in ((f5, f7, (n0, n3)), (n0, n3, (f5, f7))):
        centre = scale(add(a, b), 0.5)
        r2 = dot(sub(a, centre), sub(a, centre))
        if all(dot(sub(o, centre), sub(o, centre)) <= r2 for o in others):
            return centre, math.sqrt(r2)
    return circumsphere([n0, n3, f5, f7])


def expected_cascades():
    (cx, cy, cz, yaw, fov, aspect, near, far, distance, lyaw, lpitch,
     bx, by, bz, ex, ey, ez, side) = [f32(v) if i < 17 else v for i, v in enumerate(CASCADES)]
    camera_to_world = rigid([cx, cy, cz], rotation(yaw, 0.0))
    cot = 1.0 / math.tan(math.radians(fov) / 2.0)
    projection = perspective(cot, aspect, near, far)
    inv = inverse(projection)

    fractions = [0.0] + [f32(s) for s in SPLITS_4] + [1.0]
    distances = [near] + [near + fractions[i] * (distance - near) for i in (1, 2, 3)] + [distance]

    # The view depth at which the far corners reach the stable sphere.
    h = sum(inv[3])
    corner = [sum(inv[r]) / h for r in range(3)]
    o = length(corner) / far
    w = min(max(1.0 - fov / 180.0, 0.0), 1.0) * 0.4
    g = (w + math.sqrt(((1 - w) ** 2 - w * w) * o * o + w * w)) / (o * o)
    f = (g * distance - near) / (far - near)

    signs = [(-1, -1), (1, -1), (1, 1), (-1, 1)]
    corners = [transform_point(inv, [signs[i & 3][0], signs[i & 3][1], -1.0 if i < 4 else 1.0]) for i in range(8)]
    light = rotation(lyaw, lpitch)
    right, up, forward = column(light, 0), column(light, 1), column(light, 2)
    tile = side // 2
    cascades = []
    for c in range(4):
        a, b = fractions[c] * f, fractions[c + 1] * f
        slice_corners = []
        for end in (a, b):
            for i in range(4):
                slice_corners.append([end * corners[i + 4][k] + (1 - end) * corners[i][k] for k in range(3)])
        centre, radius = slice_sphere(slice_corners)
        world_centre = transform_point(camera_to_world, centre)
        # The light box is the sphere's cube, bordered by ten texels.
        size = 2.0 * radius
        size_xy = size + size / tile * 10.0
        texel = size_xy / tile
        snapped = list(world_centre)
        for axis in (right, up):
            remainder = math.fmod(dot(world_centre, axis), texel)
            snapped = sub(snapped, scale(axis, remainder))
        cascades.append((world_centre, radius, snapped))
    return distances, cascades


def expected_spot(reversed_z, light=SPOT_LIGHT):
    """The world-to-shadow matrix of a spot light (position, yaw, pitch,
    range, spot angle, shadow near plane)."""
    x, y, z, yaw, pitch, light_range, angle, near_plane = [f32(v) for v in light]
    world_to_local = inverse(rigid([x, y, z], rotation(yaw, pitch)))
    flip = identity()
    flip[2][2] = -1.0
    view = mat_mul(flip, world_to_local)
    near = max(near_plane, min(light_range * 0.01, 0.1))
    cot = 1.0 / math.tan(math.radians(angle) / 2.0)
    projection = perspective(cot, 1.0, near, light_range)
    if reversed_z:
        projection[2] = [-v for v in projection[2]]
    return mat_mul(bias(), mat_mul(projection, view))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    requests = []
    for row in SIZES:
        requests.append("size " + " ".join(str(v) for v in row))
    requests.append("cascades " + " ".join(repr(v) for v in CASCADES))
    for reversed_z in (0, 1):
        requests.append("spot " + " ".join(repr(v) for v in SPOT_LIGHT) + " %d" % reversed_z)
    run = subprocess.run([sys.argv[1]], input="\n".join(requests) + "\n", capture_output=True, text=True)
    if run.returncode != 0:
        print("probe failed:", run.stderr)
        return 1
    lines = run.stdout.split("\n")
    failures = []

    for i, row in enumerate(SIZES):
        want = "size %d" % map_size(*row)
        if lines[i] != want:
            failures.append("size row %d %r: probe %r, expected %r" % (i, row, lines[i], want))

    distances, cascades = expected_cascades()
    at = len(SIZES)
    for i in range(5):
        fields = lines[at + i].split()
        if fields[:2] != ["split", str(i)] or abs(float(fields[2]) - distances[i]) > 1e-4:
            failures.append("split %d: probe %r, expected %.6f" % (i, lines[at + i], distances[i]))
    at += 5
    for c, (centre, radius, snapped) in enumerate(cascades):
        fields = lines[at + c].split()
        values = [float(v) for v in fields[2:9]]
        if fields[:2] != ["cascade", str(c)] or fields[9] != "1":
            failures.append("cascade %d: %r" % (c, lines[at + c]))
            continue
        for name, got, want in (("sphere", values[0:3], centre), ("snapped", values[4:7], snapped)):
            if any(abs(got[k] - want[k]) > 1e-4 for k in range(3)):
                failures.append("cascade %d %s: probe %r, expected %r" % (c, name, got, want))
        if abs(values[3] - radius) > 1e-4:
            failures.append("cascade %d radius: probe %r, expected %r" % (c, values[3], radius))
    at += 4

    for reversed_z in (0, 1):
        fields = lines[at + reversed_z].split()
        want = expected_spot(reversed_z)
        got = [float(v) for v in fields[1:17]]
        for k in range(16):
            if fields[0] != "spot" or abs(got[k] - want[k // 4][k % 4]) > 1e-5:
                failures.append("spot (reversed %d) element %d: probe %r, expected %r"
                                % (reversed_z, k, got[k], want[k // 4][k % 4]))
                break

    for failure in failures:
        print(failure)
    print("%d size rows, 5 splits, 4 cascades, 2 spot matrices: %d failures" % (len(SIZES), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
