"""The renderer check from outside: plays the sample with
RendererCheck.RendererScript on the cube, compares each "name: value" line
it prints with the value expected here, and looks for the error a lightmap
index beyond 16 bits logs. A shadow casting mode keeps its 2 bits (6 reads
back as 2); an order is kept in 16 bits (70001 reads back as 4465); a type
number past the last built-in shader reaches the deferred shading record.
Probe usages keep 2 bits; an unknown sorting layer name selects the default
layer; setting one material keeps the list's length, setting an array takes
its length; material reads replace shared entries by the renderer's own
copies; the property block is copied in, not shared.
"""

import sys

import game_script

EXPECTED = {
    "lightmap default": "-1",
    "lightmap set": "12",
    "lightmap refused": "-1",
    "realtime none": "-1",
    "shadow mode": "2",
    "receive": "False",
    "order": "4465",
    "layer": "0",
    "static batch": "False",
    "visible": "False",
    "enabled off": "False",
    "enabled on": "True",
    "light probes": "1",
    "light probes set": "2",
    "reflection probes set": "3",
    "layer name": "Default",
    "unknown layer": "0 Default",
    # The cube (turned 30 degrees about y) moved to x = 10: the matrices
    # and the world box follow at once. The box is the built-in cube mesh's
    # turned: x extent 0.5 (cos 30 + sin 30).
    "bounds": "10 0 0.683",
    "to world": "10 0.866",
    "to local": "-8.66 -5",
    "shared": "1 True True",
    "own": "True True True True",
    "three": "3 True True True",
    "owns": "3 True True True True",
    "one set": "3 True",
    "materials set": "1 True",
    "no block": "True",
    "block": "1,2,3",
    "block cleared": "True",
    "bad arguments": "NullReference: dest property block is null,NullReference: material array is null",
    "scale offsets": "1 0 3 0.25 4 1",
    "motion vectors": "1",
    "motion vectors set": "2",
    "references": "True True True True",
    "references cleared": "True",
    "batched": "True 0",
    "unbatched": "False",
    "depth normals": "0",
    "deferred": "2",
    "linear": "True",
    "temperature": "False",
    # One probe around the cube: a list of capacity 8 keeps its array (an
    # enumeration under way sees the change), an empty one grows to the
    # result; with probe usage off the list is emptied, its array kept.
    "closest probes": "1 8 True True InvalidOperation",
    "closest probes grown": "1 1 True",
    "closest probes off": "0 8",
    "closest probes null": "ArgumentNull",
    "batched scale offset": "0.5 0.25",
    "empty bounds": "0 0 0 0",
    "hostile": "0 5 True True False",
    "calls": ",".join(["NullReference"] * 21),
}

LOGGED = [r"Lightmap index must be less than 65535",
          r"The renderer Cube is a part of a static batch\. Setting the lightmap scale and offset will not affect the "
          r"rendering\. The scale and offset is already burnt into the lightmapping UVs in the static batch\."]


def main():
    args = game_script.arguments("Renderer calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, LOGGED)
    return game_script.report("Renderer", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
