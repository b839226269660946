#!/usr/bin/env python3
"""The proxy-volume grid fill checked from outside.

Lays out the five-probe mesh of light_probe_check.py (every probe's baked
occlusion 0.5 on shadow-mask channel 0), has light-probe-probe wrap it into
a serialized file and fill a 2 x 2 x 2 proxy volume over a world-space box,
once with probes at the cell centres and once at the cell corners (the box
widened by resolution / (resolution - 1)), and compares the 32 texels with
its own answer within 1e-5: grid point (ix, iy, iz) at min + size (i + 0.5)
/ 2 per axis, x fastest; its texels at 8 (2 iz + iy) + ix + 2 c for colour
channel c and + 6 for occlusion; a colour texel (sh[3], sh[1], sh[2], sh[0]
- sh[6]) of the channel's nine interpolated coefficients, the occlusion
texel (0.5 x the weight sum, 1, 1, 1).

  proxy_volume_check.py <light-probe-probe> <scratch folder>
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import light_probe_check as probes  # noqa: E402

TOLERANCE = 1e-5
f32 = probes.f32

BOXES = [
    ("cell centres", (0.35, 0.3, 0.1), (0.25, 0.2, 0.3), 1),
    ("cell corners", (0.3, 0.25, 0.05), (0.4, 0.3, 0.5), 0),
]


def weights_of(cells, index, p):
    indices = cells[index][0]
    return probes.inner_weights(indices, p) if indices[3] >= 0 else probes.outer_weights(indices, p)


def expected_texels(cells, centre, extent, mode):
    if mode == 0:
        # Corner probes: 2 / max(2 - 1, 1) = 2.
        extent = tuple(f32(e * 2.0) for e in extent)
    low = tuple(f32(c - e) for c, e in zip(centre, extent))
    size = tuple(f32(e * 2.0) for e in extent)
    texels = [None] * 32
    for iz in range(2):
        for iy in range(2):
            for ix in range(2):
                index = (ix, iy, iz)
                p = tuple(f32(low[a] + f32(f32(size[a] * (index[a] + 0.5)) * 0.5)) for a in range(3))
                cell, sh = probes.expected(cells, p)
                if cell is None:
                    return None, p
                base = 8 * (2 * iz + iy) + ix
                for c in range(3):
                    s = sh[9 * c:9 * c + 9]
                    texels[base + 2 * c] = (s[3], s[1], s[2], s[0] - s[6])
                total = sum(weights_of(cells, cell, p))
                texels[base + 6] = (0.5 * total, 1.0, 1.0, 1.0)
    return texels, None


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    probe, scratch = argv[1:]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    cells = probes.build_cells()
    raw_path = os.path.join(scratch, "probes.bytes")
    file_path = os.path.join(scratch, "probes.assets")
    with open(raw_path, "wb") as f:
        f.write(probes.layout(cells))
    subprocess.run([probe, "wrap", raw_path, file_path], check=True)

    failures = []
    compared = 0
    for name, centre, extent, mode in BOXES:
        args = [probe, "volume", file_path] + ["%.9g" % v for v in centre + extent] + [str(mode)]
        done = subprocess.run(args, stdout=subprocess.PIPE, text=True, check=True)
        lines = done.stdout.splitlines()
        if not lines or lines[0] != "probes 5 cells 8":
            failures.append("%s: loaded %r" % (name, lines[:1]))
            continue
        rows = [line.split() for line in lines[1:]]
        want, outside = expected_texels(cells, tuple(map(f32, centre)), tuple(map(f32, extent)), mode)
        if want is None:
            failures.append("%s: no cell for %s" % (name, outside))
            continue
        if len(rows) != 32:
            failures.append("%s: %d texels" % (name, len(rows)))
            continue
        for row in rows:
            texel = int(row[0])
            got = [float(v) for v in row[1:]]
            worst = max(abs(a - b) for a, b in zip(got, want[texel]))
            compared += 1
            if worst > TOLERANCE:
                failures.append("%s: texel %d %s, expected %s" % (name, texel, got, want[texel]))
    for failure in failures[:20]:
        print("FAIL " + failure)
    print("%d texels compared, %d failures" % (compared, len(failures)))
    return 1 if failures or compared != 64 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
