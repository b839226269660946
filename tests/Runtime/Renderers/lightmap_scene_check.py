#!/usr/bin/env python3
"""Lightmap settings across scene loads, checked from outside: for each case
of scene sizes the probe writes level0 and level1 (each with its own
lightmap settings and realtime GI scene mapping), loads level0, loads level1
additively and unloads it again, printing the active settings' counts after
each step; this script computes the counts the merge and the removal must
leave from the sizes alone and compares.

  lightmap_scene_check.py <lightmap-scene-probe> <scratch folder>
"""
import os
import re
import shutil
import subprocess
import sys

# (systems, atlases, lightmaps) of level0 and of level1.
CASES = [
    ((2, 1, 2), (3, 2, 3)),
    ((4, 2, 0), (2, 1, 5)),
    ((3, 3, 1), (0, 1, 0)),
    ((0, 1, 0), (2, 2, 2)),
]

LINE = re.compile(r"^mapping (level0|level1 additive|level1 unloaded): renderers (\d+) systems (\d+) atlases (\d+) "
                  r"chunks (\d+) ranges (\d+) lightmaps (\d+) lightmap-ranges (\d+)$", re.M)


def scene_tables(systems, atlases, lightmaps):
    """What the probe's builder puts in one scene: a renderer per system,
    the atlases (none without systems), one terrain over all systems."""
    return {"renderers": systems, "systems": systems, "atlases": atlases if systems else 0,
            "chunks": 1 if systems else 0, "lightmaps": lightmaps}


def expected_steps(first, second):
    a, b = scene_tables(*first), scene_tables(*second)
    # The first scene replaces whatever was there: one range per non-empty list.
    alone = dict(a, ranges=1 if a["systems"] else 0, lightmap_ranges=1 if a["lightmaps"] else 0)
    merged = dict(alone)
    if b["lightmaps"] or b["systems"]:
        if b["lightmaps"]:
            merged["lightmaps"] += b["lightmaps"]
            merged["lightmap_ranges"] += 1
        if b["systems"]:
            for key in ("renderers", "systems", "atlases", "chunks"):
                merged[key] += b[key]
            merged["ranges"] += 1
    # Unloading the additive scene takes exactly its part out again.
    return {"level0": alone, "level1 additive": merged, "level1 unloaded": dict(alone)}


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    probe, scratch = argv[1:3]
    failures = []
    keys = ("renderers", "systems", "atlases", "chunks", "ranges", "lightmaps", "lightmap_ranges")
    for index, (first, second) in enumerate(CASES):
        folder = os.path.join(scratch, "case%d" % index)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        command = [probe, folder] + [str(v) for v in first + second]
        result = subprocess.run(command, capture_output=True, text=True)
        if result.returncode != 0:
            failures.append("case %d: the probe failed (%d)\n%s%s" % (index, result.returncode, result.stdout,
                                                                        result.stderr))
            continue
        found = {m.group(1): dict(zip(keys, (int(v) for v in m.groups()[1:]))) for m in LINE.finditer(result.stdout)}
        for step, wanted in expected_steps(first, second).items():
            if found.get(step) != wanted:
                failures.append("case %d %s: printed %s, expected %s" % (index, step, found.get(step), wanted))
    for failure in failures:
        print("check failed: " + failure)
    if not failures:
        print("check: %d cases of scene loads leave the mapping and lightmap counts computed here" % len(CASES))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
