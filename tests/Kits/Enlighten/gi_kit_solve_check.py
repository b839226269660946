#!/usr/bin/python3
"""Outside check of the GI kit's solve: runs the suite's output and probe
cases, which write the irradiance atlas of two systems (one file per texture
type: 11 shared-exponent RGB9e5, 3 RGBM with range 5) and a probe set's
output. Decodes the texels with its own decoders and checks, per region,
albedo x environment + emission within the form's quantisation, that texels
outside the regions kept their fill byte, and that every probe's harmonics
evaluate to the environment mean.

Usage: gi_kit_solve_check.py <orvex_enlighten_tests> <scratch folder>"""

import os
import shutil
import subprocess
import sys

import numpy as np

ENVIRONMENT = 0.214
REGIONS = [  # x, y, width, height, albedo x environment + emission
    (0, 0, 4, 4, np.array([0.5, 0.25, 1.0]) * ENVIRONMENT),
    (8, 2, 4, 4, np.array([1.5, 0.75, 0.25])),
]


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def decode_rgb9e5(words):
    exponent = (words >> 27).astype(np.int64) - 24
    channels = [((words >> (9 * c)) & 511).astype(np.float64) for c in range(3)]
    return np.stack([ch * np.power(2.0, exponent) for ch in channels], axis=-1)


def decode_rgbm(texels):
    m = texels[..., 3].astype(np.float64) / 255.0 * 5.0
    return texels[..., :3].astype(np.float64) / 255.0 * m[..., None]


def check_atlas(path):
    with open(path, "rb") as f:
        kind, width, height, row_bytes = np.frombuffer(f.read(16), dtype="<i4")
        raw = np.frombuffer(f.read(), dtype=np.uint8).reshape(height, row_bytes)
    texels = raw[:, : width * 4].reshape(height, width, 4)
    inside = np.zeros((height, width), dtype=bool)
    for x, y, w, h, expected in REGIONS:
        inside[y:y + h, x:x + w] = True
        block = texels[y:y + h, x:x + w]
        if kind == 11:
            values = decode_rgb9e5(block.copy().view("<u4")[..., 0])
            tolerance = expected.max() / 256.0
        elif kind == 3:
            values = decode_rgbm(block)
            tolerance = (expected.max() + 5.0 / 255.0) / 255.0
        else:
            fail("%s: texture type %d" % (path, kind))
        error = np.abs(values - expected).max()
        if error > tolerance:
            fail("type %d region at (%d, %d): error %.6f above %.6f" % (kind, x, y, error, tolerance))
    if not np.all(texels[~inside] == 0xCD):
        fail("type %d: texels outside the regions were written" % kind)


def check_probes(path):
    with open(path, "rb") as f:
        count, environment = np.frombuffer(f.read(8), dtype="<f4")
        sh = np.frombuffer(f.read(), dtype="<f4").reshape(int(count), 3, 9).astype(np.float64)
    # the harmonics of any direction: the DC term is the only one left
    basis = np.zeros(9)
    basis[0] = 0.2820948
    values = sh @ basis
    if np.abs(values - environment).max() > 1e-5:
        fail("probes evaluate to %s, not %.4f" % (values.tolist(), environment))
    if np.abs(sh[:, :, 1:]).max() != 0.0:
        fail("probe coefficients beyond the DC term are not zero")


def main():
    program, folder = sys.argv[1], sys.argv[2]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    env = dict(os.environ, ORVEX_TEST_TMP=folder)
    subprocess.run([program, "--gtest_filter=KitSolve.OutputRegions*:KitSolve.ProbeOutput*"], check=True, env=env,
                   stdout=subprocess.DEVNULL)
    for kind in (11, 3):
        check_atlas(os.path.join(folder, "gi-kit-solve-%d.bin" % kind))
    check_probes(os.path.join(folder, "gi-kit-probes.bin"))
    print("OK")


if __name__ == "__main__":
    main()
