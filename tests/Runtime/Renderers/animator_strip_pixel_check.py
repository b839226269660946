#!/usr/bin/env python3
"""Outside check of a skinned strip deformed from an Animator's pose on the
Vulkan device over Mesa's software device (AnimatorStripPixelProbe.cpp).

The strip is skinning_check's fixture, but its renderer has no bone
Transforms: an Animator whose hierarchy was optimised away plays a clip that
moves the second bone from its rest place (1.5, 0, 0) by (0, RISE, 0) over
one second, and is updated once by TIME before the camera renders. The
fixture file carries the clip's values ("clip RISE TIME").

This script skins the strip itself with the second bone where the clip's
keys put it at TIME (linear between the two keys: y = RISE * TIME), still
turned 90 degrees, and checks every view's pixels as
skinned_strip_pixel_check does (covered pixels exactly white, the others
the clear colour, edges by the top-left rule). The silhouette of the strip
at rest (the clip not applied) must differ from the right one in at least
MIN_MOVED checked pixels, so that a pose that ignores the clip cannot pass.

Usage: animator_strip_pixel_check.py <animator-strip-pixel-probe> <work folder> <data folder>
Exit 77 (skipped) when the machine has no Vulkan loader or software device.
"""

import os
import sys


HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import skinned_strip_pixel_check as strip_check  # noqa: E402
import skinning_check  # noqa: E402

RISE = 0.75
TIME = 0.4
MIN_MOVED = 100
# The views of the bone-transform check; the raised bone takes some of its
# edges off the pixel centres, the unturned end keeps its own.
VIEWS = [dict(view, min_on_edge=50) if "min_on_edge" in view else view for view in strip_check.VIEWS]


def moved(bones, rise):
    """The bones with the second one raised by `rise`."""
    out = list(bones)
    parent, (x, y, z), degrees, bind = out[1]
    out[1] = (parent, (x, y + rise, z), degrees, bind)
    return out


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    probe, folder, data = sys.argv[1:]
    os.makedirs(folder, exist_ok=True)
    vertices, bones = skinning_check.fixture()
    fixture_path = os.path.join(folder, "strip.txt")
    skinning_check.write_fixture(fixture_path, vertices, bones)
    with open(fixture_path, "a") as f:
        f.write("clip %.9g %.9g\n" % (RISE, TIME))
    posed = moved(bones, RISE * TIME)
    failures = []
    for view in VIEWS:
        found, skipped, summary = strip_check.run_view(probe, folder, data, fixture_path, view, vertices, posed)
        if skipped is not None:
            print("skipped: %s" % skipped)
            return strip_check.SKIPPED
        failures += found
        right, distance = strip_check.silhouette(view, vertices, posed)
        rest, _ = strip_check.silhouette(view, vertices, bones)
        checked = (distance > strip_check.EDGE_MARGIN) | (distance == 0.0)
        differ = int((checked & (rest != right)).sum())
        if differ < MIN_MOVED:
            failures.append("%s: fixture: the clip moves only %d checked pixels" % (view["name"], differ))
        if summary is not None:
            print("%s: %s" % (view["name"], summary))
    if failures:
        print("\n".join(failures))
        return 1
    print("%d views: every checked pixel agrees with the strip posed by the clip" % len(VIEWS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
