#!/usr/bin/env python3
"""Lightmap settings across scene loads, checked from outside: for each case
of scene sizes the probe writes level0 and level1 (each with its own
lightmap settings, realtime GI scene mapping and lit renderers), loads
level0, loads level1 additively and unloads one of them, printing the active
settings' counts and every renderer's lightmap indices after each step; this
script computes what the merge and the removal must leave from the scene
table alone and compares.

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

# The same sizes with the first scene unloaded (the second becomes active).
FIRST_UNLOADED = [
    ((2, 1, 2), (3, 2, 3)),
    ((3, 3, 1), (2, 1, 2)),
    ((3, 2, 2), (2, 2, 0)),
    ((0, 1, 2), (2, 1, 3)),
]

STEP = r"(level0|level1 additive|level1 unloaded|level0 unloaded)"
LINE = re.compile(r"^mapping " + STEP + r": renderers (\d+) systems (\d+) atlases (\d+) "
                  r"chunks (\d+) ranges (\d+) lightmaps (\d+) lightmap-ranges (\d+)$", re.M)
RENDERER = re.compile(r"^renderer " + STEP + r": (\d+) (\d+) baked (\d+) realtime (\d+)$", re.M)
NONE, RESERVED = 0xFFFF, 0xFFFE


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


def initial_renderers(scene, systems, atlases, lightmaps):
    """Renderer n of a scene: baked n (none for the last), realtime n mod
    atlases (the reserved value without systems)."""
    return {(scene, n): [n if n < lightmaps else NONE, n % atlases if systems else RESERVED]
            for n in range(lightmaps + 1)}


def shifted(index, first, delta):
    if index >= RESERVED or index < first:
        return index
    moved = index + delta
    return moved if 0 <= moved < RESERVED else NONE


def first_unloaded_steps(first, second):
    (s0, a0, l0), (s1, a1, l1) = first, second
    a0 = a0 if s0 else 0
    a1 = a1 if s1 else 0
    merges = bool(l1 or s1)
    zero = initial_renderers(0, *first)
    one = initial_renderers(1, *second)
    if merges:
        one = {k: [shifted(b, 0, l0), shifted(r, 0, a0)] for k, (b, r) in one.items()}
    additive = {**zero, **one}
    # level0 leaves: its block of lightmaps and its systems' atlases (the
    # first min(s0, a0)) go; every live renderer behind them moves down when
    # the second scene's range followed.
    baked = (l0, -l0) if l0 and merges and l1 else (-1, 0)
    removed_atlases = min(s0, a0)
    realtime = (removed_atlases, -removed_atlases) if s0 and merges and s1 and removed_atlases else (-1, 0)
    after = {k: [shifted(b, *baked) if baked[1] else b, shifted(r, *realtime) if realtime[1] else r]
             for k, (b, r) in additive.items()}
    counts = {"renderers": s1 if merges else 0, "systems": s1 if merges else 0,
              "atlases": (a0 - removed_atlases) + (a1 if merges and s1 else 0) if s0 else (a1 if merges and s1 else 0),
              "chunks": 1 if merges and s1 else 0, "ranges": 1 if merges and s1 else 0,
              "lightmaps": l1 if merges else 0, "lightmap_ranges": 1 if merges and l1 else 0}
    if not s0:
        counts["atlases"] = a1 if merges and s1 else 0
    return {"level0": initial_renderers(0, *first), "level1 additive": additive, "level0 unloaded": after}, counts


def run_probe(probe, folder, first, second, extra):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    command = [probe, folder] + [str(v) for v in first + second] + extra
    return subprocess.run(command, capture_output=True, text=True)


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
    for index, (first, second) in enumerate(FIRST_UNLOADED):
        result = run_probe(probe, os.path.join(scratch, "first%d" % index), first, second, ["first"])
        if result.returncode != 0:
            failures.append("first-unloaded case %d: the probe failed (%d)\n%s%s" %
                            (index, result.returncode, result.stdout, result.stderr))
            continue
        printed = {}
        for m in RENDERER.finditer(result.stdout):
            printed.setdefault(m.group(1), {})[(int(m.group(2)), int(m.group(3)))] = [int(m.group(4)),
                                                                                     int(m.group(5))]
        steps, counts = first_unloaded_steps(first, second)
        for step, wanted in steps.items():
            if printed.get(step) != wanted:
                failures.append("first-unloaded case %d %s: renderers %s, expected %s" %
                                (index, step, printed.get(step), wanted))
        found = {m.group(1): dict(zip(keys, (int(v) for v in m.groups()[1:]))) for m in LINE.finditer(result.stdout)}
        if found.get("level0 unloaded") != counts:
            failures.append("first-unloaded case %d: counts %s, expected %s" %
                            (index, found.get("level0 unloaded"), counts))
    for failure in failures:
        print("check failed: " + failure)
    if not failures:
        print("check: %d cases of scene loads leave the mapping and lightmap counts and the renderers' lightmap "
              "indices computed here" % (len(CASES) + len(FIRST_UNLOADED)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
