#!/usr/bin/python3
"""Outside check of the Direct3D 12 device's GPU skinning: writes the strip
fixture of skinning_check.py (8 vertices, two bones, the second turned 90
degrees about z, two-bone weights), has the probe skin it through SkinOnGPU
with the device's kernel and read the output buffer back, and compares every
position, normal and tangent component with skinning_check's own
double-precision skinning within 1e-5.
    d3d12_skinning_check.py <probe> <folder>
Exit 77 (skipped) when the probe finds no device."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "Runtime", "Renderers"))
import skinning_check  # noqa: E402

SKIPPED = 77


def main():
    if len(sys.argv) != 3:
        print("usage: d3d12_skinning_check.py <probe> <folder>", file=sys.stderr)
        return 2
    probe, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    vertices, bones = skinning_check.fixture()
    path = os.path.join(folder, "strip.txt")
    skinning_check.write_fixture(path, vertices, bones)
    run = subprocess.run([probe, "--skin", path], capture_output=True, text=True)
    if run.returncode == 2 and "no device" in run.stdout:
        print("skipped: no Direct3D 12 device")
        return SKIPPED
    if run.returncode != 0:
        print(run.stdout, run.stderr, file=sys.stderr)
        print("d3d12_skinning_check: the probe failed (%d)" % run.returncode)
        return 1
    got = {}
    for line in run.stdout.splitlines():
        parts = line.split()
        if len(parts) == 12 and parts[0] == "gpu":
            got[int(parts[1])] = [float(v) for v in parts[2:]]
    if sorted(got) != list(range(len(vertices))):
        print("d3d12_skinning_check: vertices %s, expected 0..%d" % (sorted(got), len(vertices) - 1))
        return 1
    want = skinning_check.expected(vertices, bones)
    failures = 0
    for i, values in got.items():
        for k, (a, b) in enumerate(zip(values, want[i])):
            if abs(a - b) > skinning_check.TOLERANCE:
                print("d3d12_skinning_check: vertex %d component %d: %.9g, expected %.9g" % (i, k, a, b))
                failures += 1
    if failures:
        return 1
    # A broken fixture is refused with the file's name.
    broken = os.path.join(folder, "broken.txt")
    with open(broken, "w") as f:
        f.write("vertices 2\n1 2 3\n")
    run = subprocess.run([probe, "--skin", broken], capture_output=True, text=True)
    if run.returncode != 1 or ("'%s' is not a skinning fixture" % broken) not in run.stderr:
        print("d3d12_skinning_check: a truncated fixture was not refused by name: %d %s" % (run.returncode, run.stderr))
        return 1
    print("d3d12_skinning_check: %d vertices agree" % len(vertices))
    return 0


if __name__ == "__main__":
    sys.exit(main())
