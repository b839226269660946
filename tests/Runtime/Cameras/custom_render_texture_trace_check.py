#!/usr/bin/env python3
"""One frame of custom render textures, checked from the device trace the
probe writes: every texture is drawn, each only after every draw of the
textures it samples (the dependencies the probe declared), and no binding of
a volume names a slice outside 0 .. depth - 1.

  custom_render_texture_trace_check.py <custom-render-texture-trace-probe> <scratch folder>
"""
import os
import re
import subprocess
import sys

TEXTURE = re.compile(r"texture (\S+) id=(-?\d+) dimension=(\d+) depth=(\d+) samples=(\S*)$")
BIND = re.compile(r"Bind\(id=(-?\d+), face=(-?\d+), slice=(-?\d+)\)$")
DRAW = re.compile(r"DrawNullGeometry\((\d+), (\d+), (\d+)\)$")
VOLUME = 3


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    probe, folder = argv[1:3]
    os.makedirs(folder, exist_ok=True)
    trace = os.path.join(folder, "trace.txt")
    result = subprocess.run([probe, trace], capture_output=True, text=True)
    if result.returncode != 0:
        print("check failed: the probe ended with %d\n%s%s" % (result.returncode, result.stdout, result.stderr))
        return 1
    textures = {}
    by_id = {}
    draws = []
    failures = []
    bound = None
    with open(trace) as lines:
        for number, line in enumerate(lines, 1):
            line = line.strip()
            described, binding, draw = TEXTURE.match(line), BIND.match(line), DRAW.match(line)
            if described:
                name, texture_id, dimension, depth, samples = described.groups()
                textures[name] = {"id": int(texture_id), "dimension": int(dimension), "depth": int(depth),
                                  "samples": [s for s in samples.split(",") if s]}
                by_id[int(texture_id)] = name
            elif binding:
                texture_id, _, slice_index = (int(v) for v in binding.groups())
                bound = by_id.get(texture_id)
                if bound is not None and textures[bound]["dimension"] == VOLUME:
                    if not 0 <= slice_index < textures[bound]["depth"]:
                        failures.append("line %d binds slice %d of %s, whose depth is %d" %
                                        (number, slice_index, bound, textures[bound]["depth"]))
            elif draw:
                if int(draw.group(2)) % 6 != 0:
                    failures.append("line %d draws %s vertices, not six per zone" % (number, draw.group(2)))
                draws.append((len(draws), bound))
            else:
                failures.append("line %d is not understood: %r" % (number, line))
    drawn = {}
    for index, name in draws:
        drawn.setdefault(name, []).append(index)
    for name, texture in sorted(textures.items()):
        if name not in drawn:
            failures.append("%s is never drawn" % name)
            continue
        for sampled in texture["samples"]:
            if sampled not in drawn:
                failures.append("%s samples %s, which is never drawn" % (name, sampled))
            elif max(drawn[sampled]) > min(drawn[name]):
                failures.append("%s is drawn (draw %d) before %s, which it samples, is done (draw %d)" %
                                (name, min(drawn[name]), sampled, max(drawn[sampled])))
    if not textures or not draws:
        failures.append("the trace holds %d textures and %d draws: nothing to check" % (len(textures), len(draws)))
    for failure in failures:
        print("check failed: " + failure)
    if not failures:
        print("check: %d textures, %d draws; each after those it samples, no slice outside a volume" %
              (len(textures), len(draws)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
