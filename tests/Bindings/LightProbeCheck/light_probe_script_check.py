"""The light probe check from outside: plays the sample with
LightProbeCheck.LightProbeScript on the cube and compares each "name: value"
line it prints with the value expected here. The sample's scene names no
light probes, so the interpolated probe is the ambient probe whatever the
hint; a light probe group's positions stay empty in the player. The check
also writes the five-probe mesh of the outside sampling check
(tests/Runtime/Lighting/light_probe_check.py) into a bundle (the bundle
harness wraps the stored bytes, the archive tool packs them); the script's
count, cells, positions, coefficients and interpolated probes at three
points must agree with that check's own answer within 1e-5.
"""

import os
import re
import subprocess
import sys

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


def probe_failures(log, cells):
    printed = dict(re.findall(r"^([a-z0-9 ]+): (.*?)\s*$", log, re.M))
    failures = []

    def close(name, got, want):
        if got is None or len(got) != len(want) or max(abs(a - b) for a, b in zip(got, want)) > fixture.TOLERANCE:
            failures.append("%s: got %r, expected %r" % (name, got, want))

    def numbers(name):
        text = printed.get(name)
        return [float(v) for v in re.split(r"[ ,]", text)] if text else None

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
