#!/usr/bin/python3
"""Checks the scriptable pipeline's draws and shadow set-ups from the tables
the harness prints (scriptable-order-harness), with the rules alone.

Draws: the items are every node's material slots, in node and slot order,
whose shader has a pass with the light mode the camera line names. A batch
key is the low half of the node's first sheet hash word, the low byte of the
material's render state hash in bits 16-23, and in bits 24-31 the low byte of
XXH32 (seed 0x8F37154B) of the material's eight keyword words XOR the
shader's id. The sort depth is minus the float squared distance of the node
centre from the camera, minus the node's reserved word. Sort flags 0 keep the
items' order; 8 (front to back) puts the smaller top 8 bits of the depth's
float bits first; 4 (back to front) the smaller depth first, then for nodes
of which one is in a sorting group the smaller group word, then the smaller
sub-batch word (unsigned 16-bit), then within one node and different keys the
smaller slot; then the smaller node index. Items the rules leave equal may
come in either order.

Shadows: the spot and directional set-ups recomputed from the light, camera
and caster rows (within 1e-5, relative above 1).

usage: scriptable_order_check.py <scriptable-order-harness>
"""
import functools
import math
import struct
import subprocess
import sys

import xxhash

SEED = 0x8F37154B
NO_GROUP = 0xFFFFF000


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def f32_bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def cmp(a, b):
    return (a > b) - (a < b)


# ---------------------------------------------------------------- draws


def batch_key(node, material, shader_id):
    keywords = struct.pack("<8I", *material["keywords"])
    keyword_hash = xxhash.xxh32(keywords, seed=SEED).intdigest()
    return ((node["sheet"] & 0xFFFF) | (material["state"] & 0xFF) << 16
            | ((keyword_hash ^ (shader_id & 0xFFFFFFFF)) & 0xFF) << 24)


def items_of(tables):
    shaders, materials, nodes, eye, pass_name = tables
    items = []
    for node in nodes:
        d = [f32(c - e) for c, e in zip(node["centre"], eye)]
        squared = f32(f32(f32(d[0] * d[0]) + f32(d[1] * d[1])) + f32(d[2] * d[2]))
        depth = f32(-squared - node["reserved"])
        for slot, owner in enumerate(node["materials"]):
            if owner < 0:
                continue
            material = materials[owner]
            shader = shaders[material["shader"]]
            if pass_name not in shader["modes"]:
                continue
            items.append({
                "node": node, "slot": slot, "depth": depth,
                "subMesh": node["first"] + slot, "key": batch_key(node, material, material["shader"]),
            })
    return items


def rule(flags):
    def compare(a, b):
        na, nb = a["node"], b["node"]
        if flags & 4:
            c = cmp(a["depth"], b["depth"])
            if not c and (na["group"] < NO_GROUP or nb["group"] < NO_GROUP):
                c = cmp(na["group"], nb["group"])
            c = c or cmp(na["subBatch"] & 0xFFFF, nb["subBatch"] & 0xFFFF)
            if not c and na is nb and a["key"] != b["key"]:
                c = cmp(a["slot"], b["slot"])
            if c:
                return c
        if flags & 8:
            c = cmp(f32_bits(a["depth"]) >> 24, f32_bits(b["depth"]) >> 24)
            if c:
                return c
        return cmp(na["index"], nb["index"])
    return compare


def expected_groups(items, flags):
    """The items in order as runs the rules leave equal."""
    if flags == 0:
        return [[item] for item in items]
    if flags not in (4, 8):
        raise SystemExit("the check knows sort flags 0, 4 and 8 only")
    compare = rule(flags)
    ordered = sorted(items, key=functools.cmp_to_key(compare))
    groups = []
    for item in ordered:
        if groups and compare(groups[-1][0], item) == 0:
            groups[-1].append(item)
        else:
            groups.append([item])
    return groups


def line(item):
    return "%d %d 0x%08x" % (item["node"]["index"], item["subMesh"], item["key"])


def check_frame(tables, flags, got):
    groups = expected_groups(items_of(tables), flags)
    want = [line(item) for group in groups for item in group]
    ok = len(got) == len(want)
    position = 0
    for group in groups:
        run = sorted(line(item) for item in group)
        if sorted(got[position:position + len(group)]) != run:
            ok = False
        position += len(group)
    if ok:
        print("sort flags %d: %d draws agree" % (flags, len(got)))
        return True
    print("sort flags %d: the draws differ (ties may come in either order)" % flags)
    for i in range(max(len(got), len(want))):
        g = got[i] if i < len(got) else "(none)"
        w = want[i] if i < len(want) else "(none)"
        print("  %s %-24s expected %s" % ("  " if g == w else "!!", g, w))
    return False


# ---------------------------------------------------------------- matrices
# Row-major 4 x 4 lists; the harness prints column by column.


def from_columns(values):
    return [[values[c * 4 + r] for c in range(4)] for r in range(4)]


def mul(a, b):
    return [[sum(a[r][k] * b[k][c] for k in range(4)) for c in range(4)] for r in range(4)]


def apply(m, p, w=1.0):
    v = [m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + m[r][3] * w for r in range(4)]
    return v


def invert(m):
    n = 4
    a = [list(row) + [1.0 if i == j else 0.0 for j in range(n)] for i, row in enumerate(m)]
    for col in range(n):
        pivot = max(range(col, n), key=lambda r: abs(a[r][col]))
        a[col], a[pivot] = a[pivot], a[col]
        p = a[col][col]
        a[col] = [v / p for v in a[col]]
        for r in range(n):
            if r != col:
                f = a[r][col]
                a[r] = [v - f * u for v, u in zip(a[r], a[col])]
    return [row[n:] for row in a]


def identity():
    return [[1.0 if r == c else 0.0 for c in range(4)] for r in range(4)]


def trs(position, q):
    x, y, z, w = q
    m = identity()
    m[0][:3] = [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)]
    m[1][:3] = [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)]
    m[2][:3] = [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]
    for r in range(3):
        m[r][3] = position[r]
    return m


def scale(x, y, z):
    m = identity()
    m[0][0], m[1][1], m[2][2] = x, y, z
    return m


def perspective_cotan(cotangent, near, far):
    m = [[0.0] * 4 for _ in range(4)]
    m[0][0] = m[1][1] = cotangent
    m[2][2] = (near + far) / (near - far)
    m[2][3] = 2 * near * far / (near - far)
    m[3][2] = -1.0
    return m


def perspective(fov, aspect, near, far):
    m = perspective_cotan(1.0 / math.tan(math.radians(fov) / 2), near, far)
    m[0][0] /= aspect
    return m


def ortho(left, right, bottom, top, near, far):
    m = identity()
    m[0][0] = 2 / (right - left)
    m[0][3] = -(left + right) / (right - left)
    m[1][1] = 2 / (top - bottom)
    m[1][3] = -(bottom + top) / (top - bottom)
    m[2][2] = -2 / (far - near)
    m[2][3] = -(near + far) / (far - near)
    return m


def column(m, c):
    return [m[r][c] for r in range(3)]


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def normalize(v):
    n = math.sqrt(dot(v, v))
    return [x / n for x in v]


def spot_set_up(light):
    world = trs(light["position"], light["rotation"])
    view = mul(scale(1, 1, -1), invert(world))
    near = max(light["shadowNear"], min(0.01 * light["range"], 0.1))
    cotangent = 1.0 / math.tan(math.radians(light["spotAngle"]) / 2)
    return view, perspective_cotan(cotangent, near, light["range"])


def directional_set_up(camera, light, cascade, count, ratios, resolution, near_offset):
    """(made, view, projection, culling sphere) by the rules."""
    near, far, fov, aspect, shadow_distance = camera["near"], camera["far"], camera["fov"], camera["aspect"], \
        camera["shadowDistance"]
    fractions = [0.0] + [ratios[i - 1] for i in range(1, count)] + [1.0]
    while len(fractions) < 5:
        fractions.append(fractions[-1] * 1.01)
    inverse = invert(perspective(fov, aspect, near, far))
    corner = apply(inverse, [1, 1, 1])
    f = 1.0
    if abs(corner[3]) > 1e-7:
        point = [v / corner[3] for v in corner[:3]]
        t = math.sqrt(dot(point, point)) / far
        o = 0.4 * min(max(1 - fov / 180, 0.0), 1.0)
        f = (math.sqrt((1 - o) ** 2 * t * t - o * o * t * t + o * o) + o) / (t * t)
    g = (f * shadow_distance - near) / (far - near)
    if g <= 0.00001:
        return 0, identity(), identity(), [0, 0, 0, -math.inf]

    def view_point(x, y, z):
        v = apply(inverse, [x, y, z])
        return [c / v[3] for c in v[:3]]
    slice_points = []
    for y in (-1, 1):
        for x in (-1, 1):
            a, b = view_point(x, y, -1), view_point(x, y, 1)
            for s in (fractions[cascade] * g, fractions[cascade + 1] * g):
                slice_points.append([p + (q - p) * s for p, q in zip(a, b)])
    low = [min(p[i] for p in slice_points) for i in range(3)]
    high = [max(p[i] for p in slice_points) for i in range(3)]
    centre = [(a + b) / 2 for a, b in zip(low, high)]
    radius = max(math.dist(p, centre) for p in slice_points)
    camera_to_world = mul(trs(camera["position"], camera["rotation"]), scale(1, 1, -1))
    sphere = apply(camera_to_world, centre)[:3]

    world = trs(light["position"], light["rotation"])
    right, up, forward = (normalize(column(world, c)) for c in range(3))
    width = height = depth = 2 * radius
    if count > 1:
        width += 10 * width / resolution
        height += 10 * height / resolution
    box = list(sphere)
    for axis, size in ((right, width), (up, height)):
        offset = math.fmod(dot(box, axis), size / resolution)
        if offset < 0:
            offset += size / resolution
        box = [b - a * offset for b, a in zip(box, axis)]
    half = depth / 2
    origin = [b - a * 1.2 * half for b, a in zip(box, forward)]
    projection = ortho(-width / 2, width / 2, -height / 2, height / 2,
                       0.1 * half - 10 * max(near_offset, 0.0), 2.3 * half)
    light_matrix = identity()
    for r in range(3):
        light_matrix[r][0], light_matrix[r][1], light_matrix[r][2], light_matrix[r][3] = \
            right[r], up[r], -forward[r], origin[r]
    return 1, invert(light_matrix), projection, sphere + [radius]


def close(got, want, size=1.0):
    """Within 1e-5, relative to the value (or to `size`) above 1."""
    return all(abs(g - w) <= 1e-5 * max(1.0, abs(w), size) for g, w in zip(got, want))


def flat(m):
    return [m[r][c] for c in range(4) for r in range(4)]


def compare_values(what, got, want, size=1.0):
    if close(got, want, size) and len(got) == len(want):
        print("%s: agrees" % what)
        return True
    print("%s: differs" % what)
    for i, (g, w) in enumerate(zip(got, want)):
        print("  %s [%2d] %14.7g expected %14.7g" % ("  " if close([g], [w], size) else "!!", i, g, w))
    return False


# ---------------------------------------------------------------- main


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: scriptable_order_check.py <scriptable-order-harness>")
    out = subprocess.run([sys.argv[1]], capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        print(out.stdout + out.stderr)
        raise SystemExit("the harness failed")
    shaders, materials, nodes, frames = {}, [], [], []
    eye = pass_name = camera = casters = None
    lights, spot, directional = {}, None, []
    for text in out.stdout.splitlines():
        w = text.split()
        if not w:
            continue
        if w[0] == "shader":
            shaders[int(w[1])] = {"queue": int(w[2]), "modes": w[3:]}
        elif w[0] == "material":
            materials.append({"shader": int(w[2]), "state": int(w[3], 16), "keywords": [int(v, 16) for v in w[4:12]]})
        elif w[0] == "node":
            nodes.append({"index": int(w[1]), "centre": [float(v) for v in w[2:5]], "reserved": float(w[5]),
                          "sheet": int(w[6], 16), "subBatch": int(w[7]), "group": int(w[8], 16),
                          "first": int(w[9]), "materials": [int(v) for v in w[10:]]})
        elif w[0] == "camera":
            eye, pass_name = [float(v) for v in w[1:4]], w[4]
        elif w[0] == "frame":
            frames.append((int(w[1]), []))
        elif w[0] == "draw" and frames:
            frames[-1][1].append(" ".join(w[1:]))
        elif w[0] == "view":
            v = [float(x) for x in w[1:]]
            camera = {"position": v[0:3], "rotation": v[3:7], "near": v[7], "far": v[8], "fov": v[9],
                      "aspect": v[10], "shadowDistance": v[11]}
        elif w[0] == "light":
            v = [float(x) for x in w[3:]]
            lights[int(w[2])] = {"position": v[0:3], "rotation": v[3:7], "range": v[7], "spotAngle": v[8],
                                 "shadowNear": v[9]}
        elif w[0] == "casters":
            casters = [float(x) for x in w[1:7]]
        elif w[0] == "spot":
            spot = [float(x) for x in w[1:]]
        elif w[0] == "directional":
            directional.append(w[1:])
    if not frames or eye is None or camera is None or spot is None or len(directional) == 0:
        print(out.stdout)
        raise SystemExit("the harness printed no complete tables")
    tables = (shaders, materials, nodes, eye, pass_name)
    failures = 0
    for flags, got in frames:
        failures += not check_frame(tables, flags, got)

    view, projection = spot_set_up(lights[0])
    failures += not compare_values("spot view", spot[:16], flat(view))
    failures += not compare_values("spot projection", spot[16:32], flat(projection))
    if casters is None or casters[0] > casters[3]:
        raise SystemExit("the check needs the caster box of the sun")
    for row in directional:
        cascade, count, ratio, resolution, near_offset, made = (int(row[0]), int(row[1]), float(row[2]),
                                                                int(row[3]), float(row[4]), int(row[5]))
        values = [float(x) for x in row[6:]]
        want = directional_set_up(camera, lights[1], cascade, count, [ratio, 0.0, 0.0], resolution, near_offset)
        what = "directional cascade %d of %d" % (cascade, count)
        if made != want[0]:
            print("%s: made %d, expected %d" % (what, made, want[0]))
            failures += 1
            continue
        failures += not compare_values(what + " view", values[:16], flat(want[1]))
        failures += not compare_values(what + " projection", values[16:32], flat(want[2]))
        # The engine fits the sphere in float through the inverse camera
        # projection: its centre is held to the sphere's own scale, not to
        # each coordinate (a coordinate near 0 is a difference of larger ones).
        size = max(math.sqrt(dot(want[3][:3], want[3][:3])), want[3][3])
        failures += not compare_values(what + " culling sphere", values[32:36], want[3], size)
    if failures:
        raise SystemExit(1)


if __name__ == "__main__":
    main()
