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
    "instanced above maximum": "ArgumentOutOfRange",
    "short actions": "Argument: colorLoadActions holds fewer actions than there are color buffers.",
    # GL.LINES 1, LINE_STRIP 2, TRIANGLES 4, TRIANGLE_STRIP 5, QUADS 7.
    "begin modes": ",".join("ok" if mode in (1, 2, 4, 5, 7) else "Orvex: Invalid mode for GL.Begin"
                            for mode in range(8)),
    "immediate quad": "ok",
    "invert culling": "True False",
    "device calls": "ok",
    "null callback": "Argument: Null callback specified.",
    "random write below": "IndexOutOfRange: index must be positive",
    # An index equal to the batch-mode device's count (8).
    "random write above": "IndexOutOfRange: index (8) must be less than the number of random write targets (8)",
    # The index is checked before the buffer.
    "random write null buffer": "IndexOutOfRange: index must be positive",
    "texture then screen": "True True",
    # The back buffer.
    "active color buffer": "0",
    # Null textures are refused (logged) by the copy and the conversion.
    "copy texture": "False ok",
    # The hidden batch-mode window's client size.
    "screen size": "640x480",
    "dpi": "True",
    # Setting the current state asks for no switch.
    "full screen": "False False",
    "resolutions": "True",
    "sleep and rotation": "-2 True False",
}

LOGGED = [
    r"DrawMesh requires material.SetPass before!",
    r"Graphics.DrawProceduralIndirect with null buffer",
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
