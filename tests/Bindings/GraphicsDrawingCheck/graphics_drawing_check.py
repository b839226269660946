"""The drawing calls from outside: plays the sample with
GraphicsDrawingCheck.GraphicsDrawingScript on the cube, compares each
"name: value" line it prints with the value expected here, and looks for
the errors of the immediate draws without a pass and of the matrix stack's
limits.
"""

import sys

import game_script

EXPECTED = {
    "max instances": "1023",
    "draw mesh": "ok",
    "draw mesh without material": "ArgumentNull",
    "instanced": "ok",
    "instanced beyond": "ArgumentOutOfRange",
    "indirect": "ok",
    "draw now": "ok",
    "draw now trs": "ok",
    "empty targets": "Argument: Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array.",
    "bad depth": "Argument: Graphics.SetRenderTarget called with bad depth RenderBuffer.",
    "texture target": "ok",
    "texture targets": "ok",
    "full setup": "ok",
    "matrix stack": "ok",
}

LOGGED = [
    r"DrawMesh requires material.SetPass before!",
    r"Matrix stack full depth reached",
    r"Matrix stack empty",
]


def main():
    args = game_script.arguments("Drawing calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, LOGGED)
    return game_script.report("Graphics drawing", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
