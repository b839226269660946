"""The composite collider's merged outline checked from outside: runs
physics2d-harness --composite and compares the area of each scene's merged
paths (read under the even-odd rule: outer rings and holes) with the area
of the union of the same input shapes, built here by shapely from the
scene's own sizes, positions and angles (within 1e-4), and checks that the
symmetric difference of the two is below 1e-4 as well.
"""

import subprocess
import sys

from shapely import affinity
from shapely.geometry import Polygon, box
from shapely.ops import unary_union


def rect(cx, cy, w, h, degrees=0.0):
    shape = box(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2)
    return affinity.rotate(shape, degrees, origin=(cx, cy)) if degrees else shape


EXPECTED = {
    "boxes": unary_union([rect(0, 0, 1, 1), rect(0.5, 0.5, 1, 1), rect(1.5, 0, 1, 0.5, 30.0)]),
    "ring": unary_union([Polygon([(1, 1), (5, 1), (5, 5), (1, 5)], [[(2, 2), (4, 2), (4, 4), (2, 4)]]),
                         rect(3, 5, 1, 1)]),
}


def merged(paths):
    """The even-odd area of the loops."""
    area = Polygon()
    for points in paths:
        area = area.symmetric_difference(Polygon(points).buffer(0))
    return area


def main():
    out = subprocess.run([sys.argv[1], "--composite"], capture_output=True, text=True, check=True).stdout
    paths = {}
    for line in out.splitlines():
        scene, kind, *numbers = line.split()
        values = [float(v) for v in numbers]
        paths.setdefault(scene, []).append(list(zip(values[0::2], values[1::2])))
    failures = []
    for scene, expected in EXPECTED.items():
        if scene not in paths:
            failures.append("%s: no paths printed" % scene)
            continue
        got = merged(paths[scene])
        if abs(got.area - expected.area) > 1e-4:
            failures.append("%s: area %.6f, union %.6f" % (scene, got.area, expected.area))
        if got.symmetric_difference(expected).area > 1e-4:
            failures.append("%s: outline differs from the union by %.6f" % (scene,
                                                                         got.symmetric_difference(expected).area))
    if failures:
        print(out)
        print("\n".join(failures))
        return 1
    print("composite outlines match the unions (%s)" % ", ".join(sorted(paths)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
