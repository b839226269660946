"""The renderer check from outside: plays the sample with
RendererCheck.RendererScript on the cube, compares each "name: value" line
it prints with the value expected here, and looks for the error a lightmap
index beyond 16 bits logs. A shadow casting mode keeps its 2 bits (6 reads
back as 2); an order is kept in 16 bits (70001 reads back as 4465); a type
number past the last built-in shader reaches the deferred shading record.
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
    "depth normals": "0",
    "deferred": "2",
    "linear": "True",
    "temperature": "False",
    "calls": ",".join(["NullReference"] * 7),
}

LOGGED = [r"Lightmap index must be less than 65535"]


def main():
    args = game_script.arguments("Renderer calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, LOGGED)
    return game_script.report("Renderer", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
