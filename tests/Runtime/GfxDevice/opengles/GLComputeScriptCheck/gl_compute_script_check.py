"""Compute on the OpenGL device from a game script, from outside: writes a
game whose compute shader "Kernels" has the kernels CSMain (main.comp) and
CSAppend (append.comp) beside this check, which the data builder stores as
GLSL for OpenGL, and one object whose GLComputeCheck.GLComputeScript names
it in its field; plays it with -force-glcore (batch mode with the graphics
device) and compares what the script read back
with the kernels' formulas computed here: CSMain's result i is
input i x _Scale + _Offset.y, CSAppend picks the indices whose input is at
least _Scale, and CopyCount writes their number at byte 4 only. The inputs
are the script's 0.5 i - 20 for 256 elements, _Scale 2.5, _Offset.y -3.25.
"""

import json
import os
import shutil
import sys

import game_script

HERE = os.path.dirname(os.path.abspath(__file__))

COUNT = 256
SCALE = 2.5
OFFSET_Y = -3.25


def inputs():
    return [0.5 * i - 20.0 for i in range(COUNT)]


def description(script_class):
    return {
        "name": "GLCompute",
        "graphicsAPIs": ["OpenGLCore"],
        "scripts": [],
        "computeShaders": [{"name": "Kernels", "kernels": {"CSMain": os.path.join(HERE, "main.comp"),
                                                           "CSAppend": os.path.join(HERE, "append.comp")}}],
        "scenes": [{"name": "Main", "objects": [
            {"name": "Compute", "components": [
                {"class": "MonoBehaviour", "script": script_class, "fields": {"kernels": "Kernels"}}]}]}],
    }


def main():
    args = game_script.arguments("Compute of a game script on the OpenGL device")
    folder = game_script.scratch_folder("gl-compute-script-")
    scene = os.path.join(folder, "game.json")
    with open(scene, "w") as f:
        json.dump(description(getattr(args, "class")), f)
    try:
        status, log = game_script.play(args, until=r"^Done$", device=True, scene=scene,
                                       extra=["-force-glcore", "-force-gfx-without-build"])
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    picked = [i for i, v in enumerate(inputs()) if v >= SCALE]
    expected = {
        "kernels given": "True",
        "group sizes": "64 1 1",
        "picked count": str(len(picked)),
        "count untouched": "7 7 7",
        "picked": " ".join(str(i) for i in picked),
    }
    failures = game_script.printed_and_logged(log, expected, [])
    line = [l for l in log.splitlines() if l.startswith("results: ")]
    if not line:
        failures.append("no results were printed")
    else:
        got = [float(v) for v in line[0][len("results: "):].split()]
        want = [v * SCALE + OFFSET_Y for v in inputs()]
        if len(got) != COUNT:
            failures.append("%d results, not %d" % (len(got), COUNT))
        else:
            wrong = [(i, got[i], want[i]) for i in range(COUNT) if abs(got[i] - want[i]) > 1e-5 * max(1.0, abs(want[i]))]
            if wrong:
                failures.append("%d results differ from input x %g + %g, first %r" % (len(wrong), SCALE, OFFSET_Y,
                                                                                    wrong[0]))
    if "OpenGL" not in log:
        failures.append("the player did not run the OpenGL device")
    return game_script.report("GL compute script", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
