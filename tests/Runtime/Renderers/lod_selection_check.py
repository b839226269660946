"""The level-of-detail selection checked from outside: the selected mask and
fade of a group of size 2 with levels 0.6, 0.3 and 0.1, CrossFade with width
0.5, seen by a 60 degree camera, computed here from the selection rules
alone and compared with what lod-selection-probe prints, at 40 distances
from 1 to 25 units, for biases 1 and 2.

Rules: relative distance d = distance * 2 tan(fov / 2) / bias; threshold i =
size / height i; level i is the first whose threshold is above d, none at or
beyond the largest; a level's fade band has width threshold i - size /
((previous height - height i) * width + height i) (previous height 1 for
level 0); inside the band (gap = threshold i - d below the width) the mask
holds levels i and i + 1 and the fade is gap / width.
"""

import math
import subprocess
import sys

SIZE = 2.0
HEIGHTS = [0.6, 0.3, 0.1]
WIDTH = 0.5


def expected(distance, bias):
    d = distance * 2.0 * math.tan(math.radians(60.0) / 2.0) / bias
    thresholds = [SIZE / h for h in HEIGHTS]
    if d >= max(thresholds):
        return 0, 0.0
    for i, threshold in enumerate(thresholds):
        if d < threshold:
            previous = 1.0 if i == 0 else HEIGHTS[i - 1]
            band = threshold - SIZE / ((previous - HEIGHTS[i]) * WIDTH + HEIGHTS[i])
            gap = threshold - d
            if band > gap:
                return (1 << i) | (2 << i), gap / band
            return 1 << i, 0.0
    return 0, 0.0


def main():
    probe = sys.argv[1]
    distances = ["%.6f" % (1.0 + 24.0 * k / 39.0) for k in range(40)]
    failures = []
    for bias in (1.0, 2.0):
        output = subprocess.run([probe, str(bias)] + distances, check=True, capture_output=True, text=True).stdout
        lines = output.split("\n")[:-1]
        if len(lines) != len(distances):
            failures.append("bias %g: %d lines for %d distances" % (bias, len(lines), len(distances)))
            continue
        for line in lines:
            text, mask, fade = line.split()
            want_mask, want_fade = expected(float(text), bias)
            if int(mask) != want_mask or abs(float(fade) - want_fade) > 1e-5:
                failures.append("bias %g at %s: probe %s %s, expected %d %.6f" % (bias, text, mask, fade,
                                                                                   want_mask, want_fade))
    for failure in failures:
        print(failure)
    print("level-of-detail selection: %d distances, %d differences" % (2 * len(distances), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
