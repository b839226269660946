"""The light probe check from outside: plays the sample with
LightProbeCheck.LightProbeScript on the cube and compares each "name: value"
line it prints with the value expected here. The sample's scene names no
light probes, so the interpolated probe is the ambient probe whatever the
hint; a light probe group's positions stay empty in the player. The check
also writes the five-probe mesh of the outside sampling check
(tests/Runtime/Lighting/light_probe_check.py) into a bundle (the bundle
harness wraps the stored bytes, the archive tool packs them); the script's
count, cells, positions, coefficients and interpolated probes at three
points must agree with that check's own answer within 1e-5. The probe the
script builds from an ambient and two directional lights, and its colours in
six directions, are recomputed here from the real second-order basis, the
band weights and the shader-vector evaluation (numpy, 1e-5).
"""

import os
import re
import subprocess
import sys

import numpy

import game_script

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Runtime", "Lighting"))
import light_probe_check as fixture  # noqa: E402

POINTS = [fixture.vec(0.3, 0.25, 0.35), fixture.vec(2.0, 1.5, 1.0), fixture.vec(0.2, 0.1, -0.5)]

EXPECTED = {
    "scene probes": "none",
    "ambient finite": "True",
    "renderer hint same": "True",
    "group positions": "0",
    "group positions set": "0",
    "group active": "True",
    "sh index": "2.5,0,0",
    "sh out of range": "IndexOutOfRange",
    "clear scene probes": "ok",
    "calls": ",".join(["NullReference"] * 7),
    "bundle probes": "True",
    "count": "5",
    "cells": "8",
    "scene probes set": "True",
    "wrong count": "Argument: Coefficients array must have the same amount of elements as the probe count.",
    "ambient again": "True",
}


# The built probe: an ambient light and two directional lights, evaluated
# in six directions (as the script makes them).
AMBIENT = (0.2, 0.3, 0.4)
LIGHTS = [(numpy.array([1.0, 2.0, 2.0]) / 3.0, (1.0, 0.5, 0.25)), (numpy.array([0.0, -1.0, 0.0]), (0.25, 0.5, 1.0))]
DIRECTIONS = [numpy.array(d, dtype=float) for d in
              ([1, 0, 0], [0, 1, 0], [0, 0, -1], numpy.ones(3) / numpy.sqrt(3.0), [-1 / 3, 2 / 3, -2 / 3],
               [0.6, 0.0, 0.8])]


def basis(d):
    """The nine real basis functions of second order at the unit direction."""
    x, y, z = d
    return numpy.array([0.2820948, -0.48860252 * y, 0.48860252 * z, -0.48860252 * x, 1.0925485 * x * y,
                        -1.0925485 * y * z, 0.9461747 * (z * z - 1.0 / 3.0), -1.0925485 * x * z,
                        0.54627424 * (x * x - y * y)])


def built_probe():
    """27 coefficients, channel-major: the ambient colour on each constant
    term, each light projected with the band weights and 16 pi / 17."""
    sh = numpy.zeros((3, 9))
    sh[:, 0] += AMBIENT
    s = numpy.sqrt(numpy.pi)
    c0, c1, c2, c3 = 1 / (2 * s), numpy.sqrt(3) / (3 * s), numpy.sqrt(15) / (8 * s), numpy.sqrt(5) / (16 * s)
    band = numpy.array([c0, -c1, c1, -c1, c2, -c2, c3, -c2, c2 / 2])
    for direction, colour in LIGHTS:
        weights = basis(direction) * band
        sh += numpy.outer(numpy.array(colour) * 2.956793, weights)
    return sh


def evaluated(sh):
    """Each direction's colour from the seven shader vectors, alpha 1."""
    colours = []
    for x, y, z in DIRECTIONS:
        rgb = []
        for c in range(3):
            k = sh[c]
            linear = numpy.dot([k[3], k[1], k[2], k[0] - k[6]], [x, y, z, 1])
            quadratic = numpy.dot([k[4], k[5], 3 * k[6], k[7]], [x * y, y * z, z * z, z * x])
            rgb.append(linear + quadratic + (x * x - y * y) * k[8])
        colours += rgb + [1.0]
    return colours


def probe_failures(log, cells):
    printed = dict(re.findall(r"^([a-z0-9 ]+): (.*?)\s*$", log, re.M))
    failures = []

    def close(name, got, want):
        if got is None or len(got) != len(want) or max(abs(a - b) for a, b in zip(got, want)) > fixture.TOLERANCE:
            failures.append("%s: got %r, expected %r" % (name, got, want))

    def numbers(name):
        text = printed.get(name)
        return [float(v) for v in re.split(r"[ ,]", text)] if text else None

    sh = built_probe()
    close("built probe", numbers("built probe"), list(sh.reshape(27)))
    close("built colours", numbers("built colours"), evaluated(sh))
    close("positions", numbers("positions"), [5.0] + list(fixture.POSITIONS[3]))
    close("baked", numbers("baked"), [5.0, fixture.SH[2][13]])
    for i, p in enumerate(POINTS):
        cell, sh = fixture.expected(cells, p)
        close("probe %d" % i, numbers("probe %d" % i), sh)
        if i == 0:
            close("doubled 0", numbers("doubled 0"), [2 * v for v in sh])
    return failures


def main():
    args = game_script.arguments("Light probe calls of a game script", extra=("harness", "archive-tool"))
    cells = fixture.build_cells()

    def write_bundle(folder):
        with open(os.path.join(folder, "probes.bytes"), "wb") as out:
            out.write(fixture.layout(cells))
        for command in ([args.harness, "write-asset", "CAB-probes", "probes", "258", "probes.bytes"],
                        [args.archive_tool, "pack", os.path.join("Sample_Data", "probes.bundle"), "--serialized",
                         "CAB-probes"]):
            done = subprocess.run(command, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if done.returncode != 0:
                sys.exit("writing the bundle failed: %s\n%s" % (command, done.stdout))

    status, log = game_script.play(args, until=r"^Done$", prepare=write_bundle)
    failures = game_script.printed_and_logged(log, EXPECTED, []) + probe_failures(log, cells)
    return game_script.report("LightProbe", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
