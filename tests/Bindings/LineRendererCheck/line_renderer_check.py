"""The line and trail renderer check from outside: plays the sample with
LineRendererCheck.LineRendererScript on the cube, compares each
"name: value" line it prints with the value expected here, and looks for
the errors the refused calls log. A new line holds (0,0,0)-(0,0,1) in world
space; a negative count leaves 0 points and new ones start at the origin;
arrays copy what fits; widths are stored divided by the multiplier (2 with
multiplier 4 stores 0.5, the end width adds a key at 1); colours come back
quantised to bytes; corner and cap counts are kept as given until a
consistency check; a new trail lives 5 seconds with a 0.1 distance. The
curve and gradient getters hand out copies (two reads are two objects), a
changed copy counts only once assigned back, another line keeps its own
colours; numPositions is positionCount; null position arrays raise
ArgumentException "positions is null".
"""

import sys

import game_script

EXPECTED = {
    "reset": "2 0 0 0 0 0 1 True False 1",
    "negative": "0",
    "points": "4 1 2 3 0 0 0",
    "arrays": "2 6 0 0 4 8 0 0",
    "flags": "False True",
    "widths": "2 6 2 0.5 1",
    "curve": "3 12",
    "colors": "0.502 1 0.251",
    "gradient": "2 2",
    "gradient set": "1",
    "shape": "200 -1 Local Tile",
    "trail reset": "5 0.1 False 0",
    "trail": "2 0.5 True 1.5 1 4 0 0 0 0 0",
    "trail shape": "View Stretch 1 2 3 0",
    "copies": "4 3 1 True",
    "assigned": "4 1 0 1",
    "aliases": "7 7 0 0",
    "hostile": "0 1 0 1 0 0 0 0 0 -2147483648 True",
    "nulls": "NullReference: Setting a NULL widthCurve is not valid,"
             "NullReference: Setting a NULL colorGradient is not valid,"
             "Argument: positions is null,Argument: positions is null,Argument: positions is null",
}

LOGGED = [
    r"LineRenderer\.SetVertexCount: Vertex count can't be set to negative value!",
    r"LineRenderer\.SetPosition index out of bounds!",
    r"LineRenderer\.GetPositions array is too small!",
    r"TrailRenderer\.GetPosition index out of bounds!",
]


def main():
    args = game_script.arguments("Line and trail renderer calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, LOGGED)
    return game_script.report("Line renderer", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
