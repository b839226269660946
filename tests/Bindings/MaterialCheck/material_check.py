"""The material check from outside: plays the sample with
MaterialCheck.MaterialScript on the cube and compares each "name: value"
line it prints with the value expected here, and looks for the logged
error of an out-of-range SetPass and for the summary line of
Shader.WarmupAllShaders with the shaders the player has loaded.
"""

import re
import sys

import game_script

EXPECTED = {
    "shader found": "True",
    "same shader": "True",
    "float": "2.5",
    "float by id": "2.5",
    "has float": "True",
    "has absent": "False",
    "absent float": "0",
    "int": "7",
    "color": "0.25 0.5 0.75 1",
    "vector": "1 -2 3 -4",
    "absent color": "0 0 0 0",
    "texture null": "True",
    "keyword enabled": "True",
    "keyword after disable": "False",
    "other keyword": "False",
    "keywords": "A,B",
    "listed keyword enabled": "True",
    "keywords cleared": "0",
    "tag": "Mint",
    "tag removed": "none",
    "pass disabled": "False",
    "pass enabled again": "True",
    "find absent pass": "-1",
    "find first pass": "True",
    "pass name out of range": "[]",
    "custom queue": "3000",
    "queue after shader set": "True",
    "undeclared after shader set": "0",
    "pass count positive": "True",
    "set pass out of range": "False",
    "set pass negative": "False",
    "copied float": "2.5",
    "copied color": "0.25 0.5 0.75 1",
    # Logged, not thrown, and the material keeps its values.
    "copy from null": "2.5",
    "lerp quarter": "2.5",
    "lerp clamped": "10",
    "matrix": "2 5 0",
    "absent matrix": "1 1 0",
    "buffer set": "done",
    "texture offset scale": "0.5 0.25 2 3",
    "gi flags": "EmissiveIsBlack",
    "gi flags set": "BakedEmissive",
    "instancing": "False",
    "instancing set": "True",
    "find absent shader": "True",
    "material from text uses the error shader": "True",
    "null shader": "raised",
    "add": "True",
    "add again": "False",
    "contains reordered": "True",
    "contains other": "False",
    "add pass type 14": "False",
    "add null shader": "False",
    "counts": "1 1",
    "remove": "True",
    "counts after remove": "1 0",
    "counts after clear": "0 0",
    "warmed up": "False",
    "empty warmed up": "True",
    "warmed up after add": "False",
    "warmed up again": "True",
    # Ints read back truncated toward zero.
    "material int": "2 -2",
    "property id": "-1 True",
    "global float": "-3.7 -3",
    "global never set": "0 0",
    "global int": "9",
    # Vectors and colours share one store.
    "global colour as vector": "0.5 0.25 1 0.75",
    "global vector as colour": "-1 2 -3 4",
    "global matrix": "7 -1.5 0",
    "global absent matrix": "1 1 0",
    "global texture": "True True",
    "global texture cleared": "True",
    "global keywords": "True False False",
    "levels of detail": "300 150",
    # The error shader is the shared default, which counts as unsupported.
    "shader facts": "False 2000",
    "render pipeline": "CheckPipeline",
    "overflow keywords": "True",
}

EXPECTED_WARMED_SHADERS = 3


def main():
    args = game_script.arguments("Material and shader variant collection calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = []
    printed = dict(re.findall(r"^([a-z0-9 ]+): (.*?)\s*$", log, re.M))
    for name, expected in EXPECTED.items():
        got = printed.get(name)
        if got != expected:
            failures.append("%s: got %r, expected %r" % (name, got, expected))
    if not re.search(r"Trying to access pass -1, but material '[^']*' subshader \(0\) has only \d+ valid passes\.", log):
        failures.append("no error for SetPass(-1)")
    if not re.search(r"Trying to access pass 99, but material '[^']*' has only \d+ passes\.", log):
        failures.append("no error for GetPassName(99)")
    if not re.search(r"Maximum number \(256\) of shader keywords exceeded, keyword CHECK_KEYWORD_\d+ will be ignored", log):
        failures.append("no error for the full keyword table")
    if "Trying to copy properties from null material." not in log:
        failures.append("no error for copying from a null material")
    if "Trying to create a material from string - this is no longer supported." not in log:
        failures.append("no error for the material from shader text")
    # The built-in error shader, the shader of the cube's default material
    # (the scene preloads it) and "Hidden/BlitCopy" (the custom render
    # textures' rebuild in the level-load clean-up list, run while the scene
    # is integrated, makes its material) are the ones loaded; the null device
    # makes no draws, but every pass is applied and counted.
    warmup = re.search(r"^Shader warmup: (\d+) shaders (\d+) combinations \d+\.\d{3}s$", log, re.M)
    if not warmup:
        failures.append("no shader warm-up summary")
    elif int(warmup.group(1)) != EXPECTED_WARMED_SHADERS:
        failures.append("warm-up counted %s shaders, expected %d" % (warmup.group(1), EXPECTED_WARMED_SHADERS))
    return game_script.report("Material", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
