#!/usr/bin/env python3
"""Checks the ribbon builder from outside.

Computes, from the ribbon rules alone (double precision), the vertices a
table of lines must produce: two per point on a triangle strip, mitred or
round corners, round caps, view or local alignment, stretched or tiled
texture coordinates, colours from a two-key gradient. Then runs the probe
with the same table and compares: positions, u and v within 1e-5, colour
bytes exactly, vertex counts exactly.

usage: line_strip_check.py <line-strip-probe>
"""

import math
import subprocess
import sys

TOLERANCE = 1e-5
FLT_MAX = 3.4028234663852886e38

# name, alignment, corners, caps, textureMode, loop, startWidth, endWidth,
# widthMultiplier, gradientMode, start colour, end colour, points
WHITE = (1.0, 1.0, 1.0, 1.0)
RED = (1.0, 0.0, 0.0, 1.0)
BLUE_CLEAR = (0.0, 0.0, 1.0, 0.0)
CASES = [
    ("straight", 1, 0, 0, 0, 0, 1.0, 1.0, 2.0, 0, WHITE, WHITE, [(0, 0, 0), (10, 0, 0)]),
    ("collinear", 1, 0, 0, 0, 0, 1.0, 1.0, 1.0, 0, WHITE, WHITE, [(0, 0, 0), (5, 0, 0), (10, 0, 0)]),
    ("miter", 1, 0, 0, 0, 0, 1.0, 1.0, 1.0, 0, RED, BLUE_CLEAR, [(0, 0, 0), (4, 0, 0), (4, 3, 0)]),
    ("sharp", 1, 0, 0, 0, 0, 1.0, 1.0, 1.0, 0, WHITE, WHITE, [(0, 0, 0), (4, 0, 0), (0, 0.5, 0)]),
    ("round", 1, 4, 0, 0, 0, 1.0, 1.0, 1.0, 0, RED, BLUE_CLEAR, [(0, 0, 0), (4, 0, 0), (4, 3, 0), (1, 5, 0)]),
    ("turn", 1, 0, 0, 0, 0, 1.0, 1.0, 1.0, 0, WHITE, WHITE, [(0, 0, 0), (5, 0, 0), (0, 0, 0)]),
    ("caps", 1, 0, 3, 0, 0, 1.0, 1.0, 1.0, 0, WHITE, WHITE, [(0, 0, 0), (10, 0, 0)]),
    ("loop", 1, 2, 5, 0, 1, 1.0, 1.0, 1.0, 1, RED, BLUE_CLEAR, [(0, 0, 0), (4, 0, 0), (4, 4, 0), (0, 4, 0)]),
    ("coincident", 1, 0, 0, 0, 0, 1.0, 1.0, 1.0, 0, WHITE, WHITE, [(2, 3, 0), (2, 3, 0), (2, 3, 0)]),
    ("tiled", 1, 0, 0, 1, 0, 1.0, 3.0, 1.0, 0, RED, BLUE_CLEAR, [(0, 0, 0), (6, 0, 0), (6, 4, 0)]),
    ("short", 1, 0, 0, 0, 0, 2.0, 2.0, 1.0, 0, WHITE, WHITE, [(0, 0, 0), (5, 0, 0), (5.2, 0.1, 0), (10, 3, 0)]),
    ("view", 0, 3, 2, 0, 0, 1.0, 1.0, 0.5, 0, RED, BLUE_CLEAR, [(-2, 0, 5), (0, 1, 5), (2, 0, 6)]),
    ("behind", 0, 2, 2, 1, 0, 1.0, 1.0, 1.0, 1, WHITE, RED, [(-2, 0, -5), (0, 1, -5), (2, 0, -6)]),
]


def div(a, b):
    """IEEE division (signed infinities, NaN for 0/0)."""
    if b == 0.0:
        if a == 0.0 or math.isnan(a):
            return math.nan
        return math.copysign(math.inf, a) * math.copysign(1.0, b)
    return a / b


def fmin(a, b):
    if math.isnan(a):
        return b
    if math.isnan(b):
        return a
    return min(a, b)


def fmax(a, b):
    if math.isnan(a):
        return b
    if math.isnan(b):
        return a
    return max(a, b)


def refine(v, s):
    """v times the refined reciprocal square root of s (zero stays zero)."""
    r = fmin(div(0.9999998, math.sqrt(s)), FLT_MAX)
    return v * (3.0000002 - r * s * r) * 0.5 * r


def normalize2(x, y):
    s = x * x + y * y
    return (refine(x, s), refine(y, s))


def miter(a, b):
    ka = fmax(fmin(div(a[0], -a[1]), 100000.0), -100000.0)
    kb = fmax(fmin(div(b[0], -b[1]), 100000.0), -100000.0)
    if abs(ka - kb) < 0.00001:
        return a
    ca = a[1] - ka * a[0]
    cb = b[1] - kb * b[0]
    px = (cb - ca) / (ka - kb)
    py = ka * px + ca
    clamp01 = lambda v: min(max(v, 0.0), 1.0)
    d2 = (a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2
    s2 = (a[0] + b[0]) ** 2 + (a[1] + b[1]) ** 2
    w = min(clamp01(50.0 * d2), clamp01(50.0 * s2))
    rx, ry = a[0] + w * (px - a[0]), a[1] + w * (py - a[1])
    sq = rx * rx + ry * ry
    if sq > 16.0:
        rx, ry = refine(rx, sq) * 4.0, refine(ry, sq) * 4.0
    return (rx, ry)


def to_byte(c):
    return int(min(max(c, 0.0), 1.0) * 255.0 + 0.5)


def gradient(t, start, end, fixed):
    u = min(max(65535.0 * t, 0.0), 65535.0)
    if fixed:
        return tuple(to_byte(start[k] if u <= 0.0 else end[k]) for k in range(4))
    f = min(u / 65535.0, 1.0)
    return tuple(to_byte(start[k] + (end[k] - start[k]) * f) for k in range(4))


def width_at(t, start, end):
    if start == end:
        return start
    return start + (end - start) * (3 * t * t - 2 * t * t * t)


def rotate(n, angle):
    c, s = math.cos(angle), math.sin(angle)
    return (c * n[0] - s * n[1], s * n[0] + c * n[1])


def expected(case):
    (name, alignment, corners, caps, texture_mode, loop, w0, w1, mult, mode, c0, c1, stored) = case
    corners = min(max(corners, 0), 90)
    caps = min(max(caps, 0), 90)
    loop = bool(loop) and len(stored) >= 2
    if loop:
        caps = 0
        m = len(stored)
        q = [None] * (m + 3)
        for i, p in enumerate(stored):
            q[i + 1] = tuple(float(c) for c in p)
        q[0], q[m + 1], q[m + 2] = q[m], q[1], q[2]
    else:
        q = [tuple(float(c) for c in p) for p in stored]
    w = len(q)
    lengths, normals = [0.0] * w, [None] * w
    total, last_valid = 0.0, None
    for i in range(w):
        j = i if i >= 1 else 1
        d = tuple(q[j - 1][k] - q[j][k] for k in range(3))
        length = math.sqrt(sum(c * c for c in d))
        if not loop:
            lengths[i] = length if i > 0 else 0.0
        else:
            lengths[i] = length if 1 < i < w - 1 else 0.0
        total += lengths[i]
        sq = lambda v: sum(c * c for c in v)
        if sq(d) < 0.000001 and j < w - 1:
            d = tuple(q[j][k] - q[j + 1][k] for k in range(3))
        if sq(d) < 0.000001:
            d = last_valid if last_valid is not None else (1.0, 0.0, 0.0)
        else:
            last_valid = d
        if alignment == 1:
            normals[i] = normalize2(d[1], -d[0])
        else:
            px, py, pz = (math.copysign(0.01, c) if abs(c) < 0.01 else c for c in q[i])
            normals[i] = normalize2(py * d[2] - pz * d[1], pz * d[0] - px * d[2])
    miters = [miter((-normals[i + 1][0], -normals[i + 1][1]), (-normals[i + 2][0], -normals[i + 2][1]))
              for i in range(w - 2)]
    total = max(total, 0.000001)
    scale = total if texture_mode == 1 else 1.0
    out = []

    def emit(x, y, z, color, u, v):
        out.append((x, y, z) + color + (u, v))

    def corner(i, h, color, u, first_only):
        p = q[i]
        n0, n1, mi = normals[i], normals[i + 1], miters[i - 1]
        delta = math.atan2(n1[1], n1[0]) - math.atan2(n0[1], n0[0])
        if delta > math.pi:
            delta -= 2 * math.pi
        elif delta <= -math.pi:
            delta += 2 * math.pi
        s = -1.0 if delta >= 0.0 else 1.0
        if p[2] > 0.0:
            s = -s
        ix, iy = p[0] + s * mi[0] * h, p[1] + s * mi[1] * h
        for k in range((0 if first_only else corners) + 1):
            r = rotate(n0, k * delta / corners)
            ox, oy = ix + 2 * h * s * r[0], iy + 2 * h * s * r[1]
            if s < 0:
                emit(ox, oy, p[2], color, u, 1.0)
                emit(ix, iy, p[2], color, u, 0.0)
            else:
                emit(ix, iy, p[2], color, u, 1.0)
                emit(ox, oy, p[2], color, u, 0.0)

    def cap(i, end, h, color, u):
        p = q[i]
        n = normals[i]
        count = caps + 1
        positive = end if p[2] > 0.0 else not end
        for j in range(count + 1):
            angle = (1.0 if positive else -1.0) * j * math.pi / count
            r = rotate(n, angle)
            ex, ey = p[0] + h * r[0], p[1] + h * r[1]
            if positive:
                emit(ex, ey, p[2], color, u, j / count)
                emit(p[0], p[1], p[2], color, u, 0.5)
            else:
                emit(p[0], p[1], p[2], color, u, 0.5)
                emit(ex, ey, p[2], color, u, j / count)

    first, last = (1, w - 2) if loop else (0, w - 1)
    along = sum(lengths[:first])
    for i in range(first, last + 1):
        along += lengths[i]
        t = min(max(along / total, 0.0), 1.0)
        color = gradient(t, c0, c1, mode != 0)
        h = width_at(t, w0, w1) * mult / 2.0
        u = t * scale
        p = q[i]
        if 0 < i < w - 1:
            if corners >= 1:
                corner(i, h, color, u, loop and i == w - 2)
                continue
            mi = miters[i - 1]
            if lengths[i + 1] < h and i < w - 2:
                mi = ((mi[0] + miters[i][0]) / 2, (mi[1] + miters[i][1]) / 2)
            elif lengths[i] < h and i > 1:
                mi = ((mi[0] + miters[i - 2][0]) / 2, (mi[1] + miters[i - 2][1]) / 2)
            emit(p[0] + mi[0] * h, p[1] + mi[1] * h, p[2], color, u, 1.0)
            emit(p[0] - mi[0] * h, p[1] - mi[1] * h, p[2], color, u, 0.0)
            continue
        n = normals[min(i + 1, w - 1)]
        if i == 0 and caps >= 1:
            cap(i, False, h, color, u)
        emit(p[0] - n[0] * h, p[1] - n[1] * h, p[2], color, u, 1.0)
        emit(p[0] + n[0] * h, p[1] + n[1] * h, p[2], color, u, 0.0)
        if i == w - 1 and caps >= 1:
            cap(i, True, h, color, u)
    return out


def count_rule(case):
    (_, _, corners, caps, _, loop, *_rest) = case
    stored = case[-1]
    n = len(stored) + (1 if loop else 0)
    corners, caps = min(max(corners, 0), 90), min(max(caps, 0), 90)
    corner_points = n - 1 if loop else n - 2
    count = 2 * n + 2 * corners * corner_points
    if caps > 0 and not loop:
        count += 4 * caps + 8
    return count


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    lines = []
    for case in CASES:
        (name, alignment, corners, caps, texture_mode, loop, w0, w1, mult, mode, c0, c1, points) = case
        fields = [name, alignment, corners, caps, texture_mode, loop, w0, w1, mult, mode, *c0, *c1, len(points)]
        for p in points:
            fields.extend(p)
        lines.append(" ".join(repr(f) if isinstance(f, float) else str(f) for f in fields))
    run = subprocess.run([sys.argv[1]], input="\n".join(lines) + "\n", capture_output=True, text=True, check=False)
    if run.returncode != 0:
        print("probe failed:", run.returncode, run.stderr)
        return 1
    produced = {}
    current = None
    for line in run.stdout.splitlines():
        parts = line.split()
        if parts and parts[0] == "line":
            current = parts[1]
            produced[current] = (int(parts[2]), [])
        elif current is not None:
            produced[current][1].append(tuple(float(v) for v in parts))
    failures = 0
    for case in CASES:
        name = case[0]
        want = expected(case)
        if name not in produced:
            print(f"{name}: no output")
            failures += 1
            continue
        count, got = produced[name]
        if count != len(want) or count != count_rule(case) or len(got) != count:
            print(f"{name}: {count} vertices, {len(got)} printed, expected {len(want)} (rule {count_rule(case)})")
            failures += 1
            continue
        for index, (g, e) in enumerate(zip(got, want)):
            close = all(abs(g[k] - e[k]) <= TOLERANCE for k in (0, 1, 2, 7, 8))
            colour = all(int(g[k]) == e[k] for k in (3, 4, 5, 6))
            if not (close and colour):
                print(f"{name} vertex {index}: got {g}, expected {e}")
                failures += 1
                break
    print(f"{len(CASES)} lines, {failures} failing")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
