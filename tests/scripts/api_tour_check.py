#!/usr/bin/env python3
"""Plays the sample with the API tour (ApiTour.cs) on the cube and compares
every value it prints with one computed here with numpy from the tour's own
inputs and the plain formulas (vector algebra, quaternions as rotations about
an axis, rotation matrices, HSV from colorsys), within TOLERANCE; the lookups
and counts against the sample's scene (a cube with a mesh filter and renderer,
a camera named "Main Camera", one light); the value types' texts against the
values formatted here."""

import colorsys
import math
import re
import sys

import numpy as np

import game_script

# Absolute and relative: the engine computes in single precision.
TOLERANCE = 1e-5

X, Y, Z = np.eye(3)


def unit(v):
    v = np.asarray(v, dtype=float)
    return v / np.linalg.norm(v)


def angle(a, b):
    return math.degrees(math.acos(np.clip(np.dot(a, b) / (np.linalg.norm(a) * np.linalg.norm(b)), -1.0, 1.0)))


def lerp(a, b, t):
    return np.asarray(a, dtype=float) + (np.asarray(b, dtype=float) - a) * t


def move_towards(a, b, step):
    a, b = np.asarray(a, dtype=float), np.asarray(b, dtype=float)
    distance = np.linalg.norm(b - a)
    return b if distance <= step else a + (b - a) / distance * step


def project(a, b):
    return np.asarray(b, dtype=float) * np.dot(a, b) / np.dot(b, b)


# Quaternions as (x, y, z, w).
def axis_angle(axis, degrees):
    half = math.radians(degrees) / 2.0
    return np.append(unit(axis) * math.sin(half), math.cos(half))


def qmul(a, b):
    va, wa, vb, wb = a[:3], a[3], b[:3], b[3]
    return np.append(wa * vb + wb * va + np.cross(va, vb), wa * wb - np.dot(va, vb))


def matrix_of(q):
    x, y, z, w = q
    return np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
                     [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
                     [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]])


def quaternion_of(m):
    """The unit quaternion of a rotation matrix (Shepperd's method)."""
    trace = np.trace(m)
    if trace > 0:
        s = math.sqrt(trace + 1.0) * 2
        return np.array([(m[2, 1] - m[1, 2]) / s, (m[0, 2] - m[2, 0]) / s, (m[1, 0] - m[0, 1]) / s, s / 4])
    i = int(np.argmax(np.diag(m)))
    j, k = (i + 1) % 3, (i + 2) % 3
    s = math.sqrt(1.0 + m[i, i] - m[j, j] - m[k, k]) * 2
    q = np.zeros(4)
    q[i] = s / 4
    q[j] = (m[j, i] + m[i, j]) / s
    q[k] = (m[k, i] + m[i, k]) / s
    q[3] = (m[k, j] - m[j, k]) / s
    return q


def euler(x, y, z):
    """About z first, then x, then y."""
    return qmul(axis_angle(Y, y), qmul(axis_angle(X, x), axis_angle(Z, z)))


def from_to(a, b):
    a, b = unit(a), unit(b)
    return axis_angle(np.cross(a, b), angle(a, b))


def look_rotation(forward, up):
    z = unit(forward)
    x = unit(np.cross(up, z))
    return quaternion_of(np.column_stack([x, np.cross(z, x), z]))


def slerp(a, b, t):
    dot = np.dot(a, b)
    if dot < 0:
        b, dot = -b, -dot
    theta = math.acos(min(dot, 1.0))
    return (math.sin((1 - t) * theta) * a + math.sin(t * theta) * b) / math.sin(theta)


def quaternion_angle(a, b):
    return math.degrees(math.acos(min(abs(np.dot(a, b)), 1.0)) * 2)


def trs(position, rotation, scale):
    m = np.eye(4)
    m[:3, :3] = matrix_of(rotation) @ np.diag(scale)
    m[:3, 3] = position
    return m


def translate(v):
    m = np.eye(4)
    m[:3, 3] = v
    return m


def point(m, p):
    h = m @ np.append(p, 1.0)
    return h[:3] / h[3]


def rotate_about(v, axis, degrees):
    """Rodrigues' rotation of v about the axis."""
    k, v = unit(axis), np.asarray(v, dtype=float)
    a = math.radians(degrees)
    return v * math.cos(a) + np.cross(k, v) * math.sin(a) + k * np.dot(k, v) * (1 - math.cos(a))


def nlerp(a, b, t):
    if np.dot(a, b) < 0:
        b = -b
    return unit(a + (b - a) * t)


def srgb_to_linear(v):
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4 if v < 1 else v ** 2.2 if v > 1 else 1.0


def linear_to_srgb(v):
    if v <= 0:
        return 0.0
    return v * 12.92 if v <= 0.0031308 else 1.055 * v ** (1 / 2.4) - 0.055 if v < 1 else v ** (1 / 2.2) if v > 1 else 1.0


def byte_lerp(a, b, t):
    return [min(255, max(0, round(x + (y - x) * t))) / 255 for x, y in zip(a, b)]


def same_rotation(got, want):
    """Quaternion components as printed; q and -q are the same rotation, the
    sign of the expected one follows the printed one."""
    want = np.asarray(want, dtype=float)
    return want if np.dot(got, want) >= 0 else -want


def flags(*values):
    return [1.0 if v else 0.0 for v in values]


def expected_values():
    a, b = np.array([1.0, 2.0, 3.0]), np.array([-4.0, 0.5, 2.0])
    c, d = np.array([3.0, -1.0]), np.array([0.5, 2.0])
    e, f = np.array([1.0, -2.0, 3.0, 0.5]), np.array([0.0, 1.0, -1.0, 2.0])
    q_euler = euler(30, 45, 60)
    q_axis = axis_angle([0.0, 0.6, 0.8], 40)
    toward = min(1.0, 10.0 / quaternion_angle(q_euler, q_axis))
    m = trs([1.0, 2.0, 3.0], q_euler, [2.0, 1.0, 0.5])
    some = (0.2, 0.4, 0.6)
    values = {
        "sensors": flags(False, False, False, False, False),
        # No scene of that name: nothing streamed; the sample's first scene
        # is all there.
        "stream": [0.0, 1.0],
        "buffers": [2],
        # No peer: the settings as set, no players and no own player id; the
        # unassigned view id is itself and the zero id; a destroyed ping is
        # not done; the message queue runs.
        "network": [-2.5, 150, 0, 0, -1, *flags(False, False, True, True, False, True)],
        # The settings as set, the proxy port 70000 cut to 16 bits; a new
        # view observes what it was given and has the unassigned id.
        "network settings": [1, 8, 70000 % 65536, 50010, 2, 3, *flags(True, True, True, True, True)],
        # The master server's and the tester's settings as set (the port cut
        # to 16 bits), an empty host list.
        "master server": [23467, 5, 70001 % 65536, 0, *flags(True)],
        # No gizmos are drawn: white through the identity.
        "gizmos": [[1, 1, 1, 1], np.eye(4).flatten()],
        "lookups": flags(*[True] * 7),
        # Transform, mesh filter, renderer, the tour and its helper; the two
        # behaviours; the cube and its child both ways; one light.
        "counts": [5, 2, 2, 2, 2, 1],
        "enabled": flags(True, False, True, True),
        "destroyed": flags(*[True] * 8),
        "vector3 ops": [a + b, a - b, a * 2.5, a / 4, -a, a * b],
        "vector3 products": [np.dot(a, b), np.linalg.norm(a - b), np.linalg.norm(a), np.dot(a, a), angle(a, b),
                             np.cross(a, b), unit(a), project(a, b), a - project(a, b),
                             a - 2 * np.dot(unit(b), a) * unit(b), np.minimum(a, b), np.maximum(a, b)],
        "vector3 interpolation": [lerp(a, b, 0.25), b, lerp(a, b, 1.5), move_towards(a, b, 1.0),
                                  move_towards(a, b, 100.0), unit(a) * 2],
        "vector3 constants": [np.zeros(3), np.ones(3), Y, -Y, -X, X, Z, -Z],
        "vector3 equality": flags(True, True),
        "vector2": [c + d, np.dot(c, d), np.linalg.norm(c - d), angle(c, d),
                    angle(c, d) * (1 if c[0] * d[1] - c[1] * d[0] >= 0 else -1), lerp(c, d, 0.4),
                    move_towards(c, d, 0.5), unit(c), [-c[1], c[0]]],
        "vector4": [np.dot(e, f), np.linalg.norm(e), np.linalg.norm(e - f), lerp(e, f, 0.3), unit(e), project(e, f)],
        "quaternion made": [q_euler, q_axis, from_to(a, b), look_rotation([1.0, 0.5, 2.0], Y)],
        "quaternion ops": [q_euler * [-1, -1, -1, 1], qmul(q_euler, q_axis), matrix_of(q_euler) @ a,
                           np.dot(q_euler, q_axis), quaternion_angle(q_euler, q_axis), slerp(q_euler, q_axis, 0.3),
                           slerp(q_euler, q_axis, toward)],
        # The cube of the sample stands turned 30 degrees about y.
        "quaternion compare": flags(True, True, True, True),
        "matrix trs": [m.flatten()],
        "matrix ops": [(m @ [1, 1, 1, 1])[:3], m[:3, :3] @ Y, point(m, [-1.0, 0.5, 2.0]), np.linalg.det(m),
                       np.linalg.inv(m).flatten(), (m @ translate([1.0, 1.0, 1.0])).flatten()],
        # A box of size 2 at the origin; grown to hold (3, -1, 0) it still
        # misses the unit box at (-2, 0, 0), then grows to hold it too.
        "bounds": flags(True, False, False) + [[-2.5, -1, -1], [3, 1, 1], [0.25, 0, 0], [2.75, 1, 1]],
        "rect": flags(True, False, True, False) + [[2.5, 4.0], 4.0, 6.0],
        # Margins left 1, right 2, top 3, bottom 4 around (1, 2, 3, 4).
        "rectoffset": [3, 7, 1 - 1, 2 - 3, 3 + 3, 4 + 7, 1 + 1, 2 + 3, 3 - 3, 4 - 7],
        # One step along the cube's own x axis, one child.
        "translate": [math.cos(math.radians(30)), 0.0, -math.sin(math.radians(30)), 1],
        # From (0, 1, -5) along (0, 0.6, 0.8) to the plane z = 3.
        "ray plane": flags(True) + [8.0 / 0.8, 3.0, [0.0, 2.5, -3.0]],
        "colour": [[1, 0, 0, 1], [0, 0, 0, 1], [1, 1, 1, 1], [0.75, 0, 0.25, 1], [0.1, 1.2, 0.3, 1.5],
                   0.299 * 0.2 + 0.587 * 0.4 + 0.114 * 0.6, 255, round(0.5 * 255), round(0.25 * 255), 255,
                   colorsys.rgb_to_hsv(*some), [*colorsys.hsv_to_rgb(0.6, 0.5, 0.8), 1.0]],
        # Too short to normalize: zero; no angle to a zero vector; a ray along
        # its plane enters nowhere; -1 wraps to 2 in [0, 3) and swings back to
        # 1 in [0, 2]; bytes clamp, then round. The other sign of a rotation
        # is not equal by the dot-product rule; an inverted rectangle holds
        # points only when asked to allow it; matrices differing by 1e-6 are
        # equal, by 1e-3 not.
        "edges": [[0, 0, 0], [1, 2, 3], 0, 0, 2, 0, 1, 255, 0, round(0.5 * 255), round(0.999 * 255)] +
                 flags(False, False, True, False, True, True, True, True, True),
        "mathf": [4.0, 0.25, 3 * 0.3 ** 2 - 2 * 0.3 ** 3, 1.5, 2.0, 20.0, 2.5, 1.0, 360.0, math.sqrt(2),
                  math.atan2(1, -1), math.sqrt(2)],
    }
    values.update(more_values(q_euler, m))
    return {name: np.concatenate([np.ravel(np.asarray(v, dtype=float)) for v in parts])
            for name, parts in values.items()}


def more_values(q_euler, m):
    """The remaining members of each value type, one group per type."""
    v, w = np.array([3.0, 5.0]), np.array([1.0, -2.0])
    a3, b3 = np.array([1.0, 2.0, 3.0]), np.array([-1.0, 0.5, 4.0])
    e, f = np.array([1.0, 2.0, 3.0, 2.0]), np.array([0.0, 1.0, 0.0, 1.0])
    other = axis_angle([0.6, 0.0, 0.8], 120)
    columns = np.arange(1.0, 17.0).reshape(4, 4).T
    edited = columns.copy()
    edited[:, 0] = [-1, -2, -3, -4]
    edited[3, :] = [0, 0, 0, 1]
    edited[1, 2] = 42
    rotation = np.eye(4)
    rotation[:3, :3] = matrix_of(q_euler)
    near, far = 0.5, 10.0
    ortho = np.diag([1.0, 0.5, -2 / (far - near), 1.0])
    ortho[2, 3] = -(far + near) / (far - near)
    look = np.eye(4)
    z = unit([3.0, 4.0, 0.0])
    x = unit(np.cross(Y, z))
    look[:3, :3] = np.column_stack([x, np.cross(z, x), z])
    look[:3, 3] = [1, 2, 3]
    c = np.array([0.1, 0.2, 0.3, 0.5])
    gray = np.array([0.5, 0.5, 0.5, 1])
    hdr = np.array([*colorsys.hsv_to_rgb(0.25, 1.0, 1.5), 1.0])
    dark, light = (10, 20, 30, 40), (250, 240, 230, 220)
    return {
        "vector2 more": [[1, 1], Y[:2], -Y[:2], -X[:2], X[:2], v, w, np.dot(v, v), np.linalg.norm(v), np.dot(w, w), 3,
                         unit(v), v * w, v * w, np.minimum(v, w), np.maximum(v, w), [3, -5], lerp(v, w, -0.5),
                         unit(v), v - w, -v, v * w, v * 2, v * 2, v / 2, Y, [7, 8]] + flags(True, True),
        "vector3 more": [a3, b3, unit(a3), a3 * b3, a3 * b3, 2, np.linalg.norm(a3), np.dot(b3, b3),
                         -angle(X, Z) if np.dot(Y, np.cross(X, Z)) < 0 else angle(X, Z),
                         rotate_about(X, np.cross(X, Z), 45), rotate_about(X, np.cross(X, Y), 135),
                         rotate_about(X, np.cross(X, Z), 45), unit([1, 1, 0]), unit([-1, 1, 0])],
        "vector4 more": [np.ones(4), e, f, np.dot(e, e), np.dot(f, f), 3, unit(e), unit(e), e * f, e * f,
                         np.minimum(e, f), np.maximum(e, f), lerp(e, f, -0.5), move_towards(e, f, 1.0), e - f, -e,
                         e * 2, e * 2, e / 2, e[:3], e[:2], [1, 2, 3, 0], [1, 2, 0, 0]] + flags(True, True),
        "quaternion more": [[0, 0, 0.6, 0.8]] * 4 + [euler(10, 20, 30), axis_angle(Z, 90), nlerp(q_euler, other, 0.3),
                                                      nlerp(q_euler, other, 1.2), slerp(q_euler, other, 1.2)] +
                           [look_rotation([1.0, 0.5, 2.0], Y)] * 2 + [from_to(Y, [1.0, 1.0, 0.0]), 0.8, 40.0,
                                                                       [0, 0.6, 0.8], [30, 45, 60]],
        "matrix more": [np.zeros(16), columns.flatten(), columns[:, 2], 10, 8, edited.flatten(), m.T.flatten(),
                        np.diag([2.0, 3.0, 4.0, 1.0]).flatten(), rotation.flatten(), m.flatten(), ortho.flatten(),
                        look.flatten()] + flags(True, False, True),
        # (1, 2, 3, 4) and its copies: from corners (1, 2) to (5, 8), centred
        # on the origin, edges moved, corners set, placed and sized.
        "rect more": [1, 2, 3, 4, 4, 6, -2, -1, 2, 2, 8, 0, 2, -1, -0.5, [1, 2], [3, 4], [1, 2], [4, 6], [2.5, 3],
                      [0.5, 1]] + flags(True, False, True, True, True),
        # The box of size 2 at (1, 0, 0): from x = 0 to 2.
        "bounds more": [[2, 2, 2], [2, 1, 0], [3, 3, 3], [4, 2, 2], [1, 0, 2], [2, 1, 3], [0.5, 0, 0], [2.5, 2, 2], 4,
                        5] + flags(True, False, True, True),
        "plane more": [Z, -Z, -Z, Y, np.cross(Z, X), [5, 2, 1], 0, -2, 0, 1] + flags(True, False, True),
        "colour more": [c, [0, 1, 0, 1], [0, 0, 1, 1], [1, 235 / 255, 4 / 255, 1], [0, 1, 1, 1], [1, 0, 1, 1], gray,
                        gray, np.zeros(4), 0.3, 0.3, [*map(srgb_to_linear, (0.5, 0.02, 1.0)), 0.5],
                        [*map(linear_to_srgb, (0.5, 0.002, 1.0)), 0.5], [1.5, 1.5, 1.5, 1], c, c / 2, c * gray, c * 2, c,
                        [0.4, 0.3, 0.2, 0.1], np.clip(hdr, 0, 1), hdr, byte_lerp(dark, light, 0.5),
                        byte_lerp(dark, light, -0.1)] + flags(True, True),
        # Halves round to the even neighbour.
        "mathf more": [math.sin(1), math.cos(1), math.tan(1), math.asin(0.5), math.acos(0.5), math.atan(2), 3, 2.5,
                       math.exp(1.5), math.log(10), 3, 3, -1, 3, 3, 4, 3, 4, -1, -2, 2, 4, 2, -2, -2, 1, -1, 5, 1, 365,
                       15, -1, math.pi, 180] + flags(True, False, True, True, True),
        # Six transforms below the cube: itself, its child and four copies;
        # the child's axes turned onto the world's.
        # SendMessage and BroadcastMessage each reach the tour's Ping once.
        "messages": [2],
        "objects more": flags(*[True] * 9) + [6, 2, 1, 5, [1, 2, 3], X, Y, -X],
    }


# Where the printed quaternions start in their groups.
QUATERNION_GROUPS = {"quaternion made": [0, 4, 8, 12], "quaternion ops": [0, 4, 13, 17],
                     "quaternion more": list(range(0, 48, 4))}


def expected_texts():
    def v(*components, digits=1):
        return "(" + ", ".join("%.*f" % (digits, c) for c in components) + ")"
    return [v(1.5, -2.4, 3.0), v(1, 2, 3, digits=3), v(3, -1), v(0, 0, 0, 1), v(0.1, 0.2, 0.3, 0.4),
            "RGBA" + v(1, 0, 0, 1, digits=3), "RGBA(255, 128, 64, 255)", "(x:1.00, y:2.00, width:3.00, height:4.00)",
            "Center: %s, Extents: %s" % (v(0, 0, 0), v(1, 1, 1)), "Origin: %s, Dir: %s" % (v(0, 0, 0), v(0, 0, 1)),
            "(normal:%s, distance:%.1f)" % (v(0, 1, 0), 2.0), "RGBA(FA, F0, E6, DC)",
            # The text of a vector keeps its decimal point in any culture.
            v(1.5, 2, 3),
            # The unassigned view id's text and the facilitator's address;
            # the master server's and the tester's.
            "AllocatedID: 0", "127.0.0.1", "127.0.0.1 127.0.0.1"]


def main():
    args = game_script.arguments("The engine assembly's API tour")
    status, log = game_script.play(args, until=r"^Done$")
    printed = dict(re.findall(r"^tour: ([a-z0-9 ]+?) (-?[0-9][^a-z]*?)\s*$", log, re.M))
    failures = []
    for name, want in expected_values().items():
        if name not in printed:
            failures.append("no line for %s" % name)
            continue
        got = np.array([float(text) for text in printed[name].split()])
        if got.shape != want.shape:
            failures.append("%s: %d values, expected %d" % (name, got.size, want.size))
            continue
        for start in QUATERNION_GROUPS.get(name, []):
            want[start:start + 4] = same_rotation(got[start:start + 4], want[start:start + 4])
        if not np.allclose(got, want, rtol=TOLERANCE, atol=TOLERANCE):
            failures.append("%s:\n  got      %s\n  expected %s" % (name, got, want))
    for line in ("tour: camera Main Camera", "tour: printed", "tour: primitive Capsule 1 1", "Done",
                 'External Call: page.tell("say \\"hi\\"",1.5,true,null);',
                 *expected_texts()):
        if not re.search("^%s$" % re.escape(line), log, re.M):
            failures.append("no line %r" % line)
    return game_script.report("API tour", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
