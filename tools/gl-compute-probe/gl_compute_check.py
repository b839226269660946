#!/usr/bin/env python3
"""Outside check of compute, GPU skinning and single-pass stereo on the
OpenGL device (GLComputeProbe.cpp), on a headless llvmpipe context.

1. The kernels' buffers: element i of the first is 3i + 1, of the second its
   square (modulo 2^32), the appended values are the even indices 0..4094 in
   any order, and the copied count is 2048.
2. The strip of the skinned-mesh check (skinning_check.py's fixture and its
   double-precision reference, reused): this script composes the skin
   matrices (bone world x bind pose) itself and hands them over; the probe
   skins the strip on the GPU with each bone source (kinds 0, 1 and 2) and
   every position, normal and tangent must agree with skinning_check's
   reference within 1e-5.
3. The double-wide quad in a 256 x 128 target: every pixel of the left half
   is the left eye's colour (255, 0, 0), of the right half the right eye's
   (0, 255, 0).

Usage: gl_compute_check.py <gl-compute-probe> <core|es> <glsl folder> <work folder>
Exit 77 (skipped) when the probe finds no EGL display.
"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tests", "Runtime", "Renderers"))
import skinning_check  # noqa: E402

SKIPPED = 77
ELEMENTS = 4096


def skin_matrices(bones):
    world = []
    for parent, position, degrees, _ in bones:
        local = skinning_check.matmul(skinning_check.translate(*position), skinning_check.rotate_z(degrees))
        world.append(local if parent < 0 else skinning_check.matmul(world[parent], local))
    return [skinning_check.matmul(world[b], bones[b][3]) for b in range(len(bones))]


def write_input(path, vertices, bones):
    with open(path, "w") as f:
        f.write("vertices %d\n" % len(vertices))
        for position, normal, tangent, indices, weights in vertices:
            f.write(" ".join("%.9g" % v for v in position + normal + tangent))
            f.write(" %d %d %.9g %.9g\n" % (indices + weights))
        matrices = skin_matrices(bones)
        f.write("matrices %d\n" % len(matrices))
        for m in matrices:
            f.write(" ".join("%.17g" % v for v in skinning_check.column_major(m)) + "\n")


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    probe, context, glsl, folder = sys.argv[1:5]
    os.makedirs(folder, exist_ok=True)
    vertices, bones = skinning_check.fixture()
    matrices_path = os.path.join(folder, "strip-%s.txt" % context)
    image_path = os.path.join(folder, "stereo-%s.rgba" % context)
    write_input(matrices_path, vertices, bones)
    run = subprocess.run([probe, context, matrices_path, glsl, image_path], capture_output=True, text=True)
    if run.returncode == SKIPPED:
        print(run.stderr, end="")
        return SKIPPED
    failures = []
    if run.returncode != 0:
        failures.append("the probe failed (%d): %s" % (run.returncode, run.stderr.strip()))
    lists = {}
    skins = {}
    for line in run.stdout.splitlines():
        parts = line.split()
        if not parts:
            continue
        if parts[0] in ("fill", "square", "append", "count"):
            lists[parts[0]] = [int(v) for v in parts[1:]]
        elif parts[0] == "skin" and len(parts) == 13:
            skins.setdefault(int(parts[1]), {})[int(parts[2])] = [float(v) for v in parts[3:]]

    if lists.get("fill") != [3 * i + 1 for i in range(ELEMENTS)]:
        failures.append("fill: the first kernel's values are wrong")
    if lists.get("square") != [((3 * i + 1) ** 2) % (1 << 32) for i in range(ELEMENTS)]:
        failures.append("square: the second kernel's values are wrong")
    if sorted(lists.get("append", [])) != list(range(0, ELEMENTS, 2)):
        failures.append("append: the appended values are not the even indices")
    if lists.get("count") != [ELEMENTS // 2]:
        failures.append("count: %s, expected [%d]" % (lists.get("count"), ELEMENTS // 2))

    want = skinning_check.expected(vertices, bones)
    if sorted(skins) != [0, 1, 2]:
        failures.append("skin: bone source kinds %s, expected [0, 1, 2]" % sorted(skins))
    for kind, got in sorted(skins.items()):
        if sorted(got) != list(range(len(vertices))):
            failures.append("skin %d: vertices %s" % (kind, sorted(got)))
            continue
        for i, values in got.items():
            for k, (a, b) in enumerate(zip(values, want[i])):
                if abs(a - b) > skinning_check.TOLERANCE:
                    failures.append("skin %d vertex %d component %d: %.9g, expected %.9g" % (kind, i, k, a, b))

    try:
        with open(image_path, "rb") as f:
            pixels = f.read()
    except OSError:
        pixels = b""
    if len(pixels) != 256 * 128 * 4:
        failures.append("stereo: %d bytes of image, expected %d" % (len(pixels), 256 * 128 * 4))
    else:
        wrong = 0
        for y in range(128):
            for x in range(256):
                at = (y * 256 + x) * 4
                want_pixel = (255, 0, 0, 255) if x < 128 else (0, 255, 0, 255)
                if tuple(pixels[at:at + 4]) != want_pixel:
                    wrong += 1
        if wrong:
            failures.append("stereo: %d pixels are not their eye's colour" % wrong)

    for failure in failures:
        print("gl_compute_check (%s): %s" % (context, failure))
    if failures:
        return 1
    print("gl_compute_check (%s): compute, skinning with bone sources 0-2 and both eyes agree" % context)
    return 0


if __name__ == "__main__":
    sys.exit(main())
