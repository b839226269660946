#!/usr/bin/env python3
"""Writes the fixed probe hierarchy and its world poses.

hierarchy_probe_nodes.txt: 1,000 nodes made by a fixed linear congruential
generator, one line per node: "node parent px py pz qx qy qz qw sx sy sz"
(the parent comes before the node; -1 for roots; rotations are unit).
hierarchy_probe_reference.txt: "node wx wy wz rx ry rz rw", the world position
and rotation of each node in double precision: for each ancestor a, parent
first, p = rotate(q(a), scale(a) * p) + t(a) and r = q(a) * mirror(r, sign(a)),
where mirror multiplies x by sy*sz, y by sx*sz and z by sx*sy and sign is -1
for a negative scale component. Vectors are rotated with the cross-product
form v + 2w (u x v) + 2 u x (u x v). Run it again after changing the generator.
"""
import math
import os

here = os.path.dirname(os.path.abspath(__file__))
COUNT = 1000

state = 12345


def rand():
    """Uniform in [0, 1) from a 31-bit LCG."""
    global state
    state = (state * 1103515245 + 12345) & 0x7FFFFFFF
    return state / 2147483648.0


def uniform(lo, hi):
    return lo + (hi - lo) * rand()


def f32(x):
    """The value written with 9 significant digits, as the float reader sees it."""
    return float("%.9g" % x)


nodes = []
for i in range(COUNT):
    if i < 3:
        parent = -1
    else:
        # Mostly recent nodes, so some chains grow deep.
        parent = i - 1 - int(rand() * min(i, 12)) if rand() < 0.7 else int(rand() * i)
    p = [f32(uniform(-2.0, 2.0)) for _ in range(3)]
    q = [uniform(-1.0, 1.0) for _ in range(4)]
    n = math.sqrt(sum(c * c for c in q))
    q = [f32(c / n) for c in q]
    s = [uniform(0.7, 1.3) for _ in range(3)]
    if rand() < 0.5:
        u = uniform(0.7, 1.3)
        s = [u, u, u]
    for k in range(3):
        if rand() < 0.15:
            s[k] = -s[k]
    s = [f32(c) for c in s]
    nodes.append((parent, p, q, s))


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def rotate(q, v):
    u, w = q[:3], q[3]
    c1 = cross(u, v)
    c2 = cross(u, c1)
    return [v[k] + 2.0 * w * c1[k] + 2.0 * c2[k] for k in range(3)]


def hamilton(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return [aw * bx + ax * bw + ay * bz - az * by,
            aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw,
            aw * bw - ax * bx - ay * by - az * bz]


def sign(x):
    return -1.0 if math.copysign(1.0, x) < 0 else 1.0


with open(os.path.join(here, "hierarchy_probe_nodes.txt"), "w") as f:
    f.write("# node parent px py pz qx qy qz qw sx sy sz, from hierarchy_reference.py\n")
    for i, (parent, p, q, s) in enumerate(nodes):
        f.write("%d %d %s\n" % (i, parent, " ".join("%.9g" % c for c in p + q + s)))

with open(os.path.join(here, "hierarchy_probe_reference.txt"), "w") as f:
    f.write("# node wx wy wz rx ry rz rw, from hierarchy_reference.py\n")
    for i, (parent, p, q, s) in enumerate(nodes):
        wp, wr = list(p), list(q)
        a = parent
        while a != -1:
            _, ap, aq, as_ = nodes[a]
            wp = rotate(aq, [as_[k] * wp[k] for k in range(3)])
            wp = [wp[k] + ap[k] for k in range(3)]
            g = [sign(c) for c in as_]
            mirrored = [wr[0] * g[1] * g[2], wr[1] * g[0] * g[2], wr[2] * g[0] * g[1], wr[3]]
            wr = hamilton(aq, mirrored)
            a = nodes[a][0]
        f.write("%d %s\n" % (i, " ".join("%.9g" % c for c in wp + wr)))
