#!/usr/bin/python3
"""Outside check of the billboard kernels: runs the suite's
BillboardKernel.WritesTheKernelProbeFile case, which writes five particles
(3D sizes and rotations, velocities, one dead) under a turned camera and a
moved, turned and scaled emitter with a pivot and perspective size limits,
through each kernel in the 36-byte built-in layout (position, normal,
colour, texture coordinate), eight quads each (three padding quads repeat
the last particle).

Here, from the inputs and the written rules alone: the job's constants (the
camera velocity in view space, the right and up axes of horizontal and
vertical billboards, the normal weight and bias), then per particle the
output position, the view depth and size clamp, and the corners of each
geometry: Q = S A R for view, world and local alignment (S scaling A's rows
by the emitter scale x, z, y; R = Rz(-z) or Ry(-y) Rx(-x) Rz(-z)), the
facing basis from the camera position and up axis, the stretched quad in
view space with its pivot shifts, and the horizontal and vertical diagonals
at theta + pi / 4; normals weight x unit(offset) + bias; the colour word as
stored; the corner texture coordinates. Positions and normals agree within
1e-5 (relative or absolute), colours and texture coordinates exactly.

Usage: particle_kernels_check.py <orvex_particles_tests> <scratch folder>"""

import sys

import numpy as np

from particle_probe_support import fail, near, run_probe

WORDS = 9  # 36-byte vertex

# Kernel numbers of the probe: (geometry, general set).
KERNELS = {
    1: ("facing", True), 2: ("facing3d", True), 3: ("rotation", False), 4: ("rotation3d", False),
    5: ("rotation", True), 6: ("rotation3d", True), 7: ("stretched", False), 8: ("stretched", True),
    9: ("horizontal", True), 10: ("horizontal", True), 11: ("horizontal", False),
}
CORNERS = [(-1.0, 1.0), (1.0, 1.0), (1.0, -1.0), (-1.0, -1.0)]
UVS = [(0.0, 1.0), (1.0, 1.0), (1.0, 0.0), (0.0, 0.0)]


def unit(v):
    n = np.linalg.norm(v)
    return v / n if n > 0 else np.zeros(3)


def columns(*cs):
    return np.array(cs, dtype=np.float64).T


def rz(g):
    return columns((np.cos(g), np.sin(g), 0), (-np.sin(g), np.cos(g), 0), (0, 0, 1))


def rx(g):
    return columns((1, 0, 0), (0, np.cos(g), np.sin(g)), (0, -np.sin(g), np.cos(g)))


def ry(g):
    return columns((np.cos(g), 0, -np.sin(g)), (0, 1, 0), (np.sin(g), 0, np.cos(g)))


def matrix(values):
    return np.array(values, dtype=np.float64).reshape(4, 4).T  # column-major


def point(m, p):
    return m[:3, :3] @ p + m[:3, 3]


def main():
    path = run_probe(__doc__, "BillboardKernel.WritesTheKernelProbeFile", "particle-kernels.txt")
    values, cases = {}, []
    with open(path) as probe:
        for line in probe:
            name, *rest = line.split()
            if name == "case":
                cases.append(([int(v) for v in rest[:3]], np.array([int(v) for v in rest[3:]], dtype=np.uint32)))
            else:
                values[name] = rest

    def floats(name):
        return np.array([float(v) for v in values[name]], dtype=np.float64)

    inputs = floats("inputs").reshape(5, 15)
    ages = floats("ages")
    colors = [int(v) for v in values["colors"]]
    c2w = matrix(floats("camera_to_world"))
    w2c = np.linalg.inv(c2w)
    p2w = matrix(floats("particle_to_world"))
    local = matrix(floats("emitter_rotation"))[:3, :3]
    scale = floats("emitter_scale")
    slope_min, slope_max, offset_min, offset_max = floats("size_limits")
    camera_velocity = w2c[:3, :3] @ floats("camera_velocity")
    pivot = floats("pivot")
    camera_scale, velocity_scale, length_scale, normal_direction = floats("scales")
    p2c = w2c @ p2w
    depth_row = p2c[2, :]
    view3 = w2c[:3, :3]
    align3 = c2w[:3, :3]
    angle = normal_direction * np.pi / 2
    row_scale = np.diag([scale[0], scale[2], scale[1]])

    if len(cases) != 12:
        fail("%d kernel cases" % len(cases))
    for (kernel, mode, alignment), words in cases:
        geometry, general = KERNELS[kernel]
        # The job's constants.
        right, up = np.array([-1.0, 0, 0]), np.array([0, 0, 1.0])
        if mode == 3:
            right = unit(np.cross([0, 1.0, 0], view3 @ [0, 0, 1.0]))
            up = np.array([0, 1.0, 0])
        right, up = view3 @ right, view3 @ up
        weight = np.cos(angle) * (0.70710677 if mode == 0 else 1.0)
        axis = np.array([0, 0, 1.0])
        if mode in (2, 3):
            axis = view3 @ unit(np.cross(right, up))
        bias = align3 @ (np.sin(angle) * axis)
        a = {1: np.eye(3), 2: local}.get(alignment, align3) if geometry.startswith("rotation") else align3
        basis = row_scale @ a
        if len(words) != 32 * WORDS:
            fail("kernel %d wrote %d words" % (kernel, len(words)))
        for slot in range(8):
            i = min(slot, 4)
            pos, vel, anim, rot, size = (inputs[i, 0:3], inputs[i, 3:6], inputs[i, 6:9], inputs[i, 9:12],
                                         inputs[i, 12:15])
            p = point(p2w, pos)
            v = vel + anim
            w = depth_row[:3] @ pos + depth_row[3]
            m1, m2 = w * slope_min + offset_min, w * slope_max + offset_max
            sx = size[0]
            sy = size[1] if general else sx
            big = max(sx, sy)
            half = max(big, m1) * 0.5 if m1 >= 0 else 0.0
            if m2 >= 0:
                half = min(half, m2 * 0.5)
            k = half / big if big != 0 else 0.0
            hx, hy = (k * sx, k * sy) if ages[i] < 100 else (0.0, 0.0)
            theta = rot[2]
            positions, offsets = [], []
            if geometry in ("rotation", "rotation3d", "facing", "facing3d"):
                r = rz(-rot[2])
                if geometry.endswith("3d"):
                    r = ry(-rot[1]) @ rx(-rot[0]) @ rz(-rot[2])
                if geometry.startswith("facing"):
                    d = p - c2w[:3, 3]
                    f = unit(d) if d @ d > 0.00001 else np.array([0, 0, 1.0])
                    rr = np.cross(c2w[:3, 1], f)
                    rr = unit(rr) if rr @ rr > 0.00001 else np.array([1.0, 0, 0])
                    q = columns(rr, np.cross(f, rr), f) @ r
                else:
                    q = basis @ r
                shift = np.array([sx * pivot[0], sy * pivot[1], sx * pivot[2]])
                if not general:
                    shift = np.zeros(3)
                for cx, cy in CORNERS:
                    o = q @ (np.array([cx * hx, cy * hy, 0]) + shift)
                    positions.append(p + o)
                    offsets.append(o)
            elif geometry == "stretched":
                h = point(w2c, p)
                vs = p2c[:3, :3] @ v - camera_velocity * camera_scale * scale[0]
                inv = 0.0 if vs @ vs <= 0.00001 else 1.00024426 / np.sqrt(vs @ vs)
                if general:
                    h = h + (sy * pivot[1] * inv) * vs
                stretch = sy * length_scale * scale[0] * inv + velocity_scale
                t = h - stretch * vs
                n = np.cross(t, h)
                n2 = np.hypot(n[0], n[1])
                w2 = np.array([n[0], n[1], 0]) * (hx / n2 if n2 > 0 else 0.0)
                if general:
                    h = h + sx * pivot[0] * w2
                    t = t + sx * pivot[0] * w2
                wide = basis @ w2
                head = point(c2w, h) if general else p
                tail = point(c2w, t)
                positions = [head + wide, tail + wide, tail - wide, head - wide]
                offsets = [wide, wide, -wide, -wide]
            else:
                phi = theta + 0.785398185
                o0 = np.cos(phi) * hx * right + np.sin(phi) * hy * up
                o1 = np.cos(phi) * hy * up - np.sin(phi) * hx * right
                shift = np.zeros(3)
                if general:
                    shift = np.array([sx * pivot[0], np.cos(theta) * sx * pivot[2] - np.sin(theta) * sy * pivot[1],
                                      np.sin(theta) * sx * pivot[2] + np.cos(theta) * sy * pivot[1]])
                for o in (o0, o1, -o0, -o1):
                    positions.append(p + basis @ (o + shift))
                    offsets.append(basis @ o)
            for corner in range(4):
                record = words[(4 * slot + corner) * WORDS:(4 * slot + corner + 1) * WORDS]
                as_float = record.view(np.float32).astype(np.float64)
                name = "kernel %d slot %d corner %d" % (kernel, slot, corner)
                near(name + " position", as_float[0:3], positions[corner])
                near(name + " normal", as_float[3:6], weight * unit(offsets[corner]) + bias)
                if int(record[6]) != colors[i]:
                    fail("%s colour %08x" % (name, int(record[6])))
                if tuple(as_float[7:9]) != UVS[corner]:
                    fail("%s uv %s" % (name, as_float[7:9]))
    print("particle kernels check passed: %d kernel cases of 8 quads" % len(cases))
    return 0


if __name__ == "__main__":
    sys.exit(main())
