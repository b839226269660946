"""Layered textures on the OpenGL device, from outside: plays the sample
with GLTextureLayersCheck.GLTextureLayersScript on the cube with
-force-glcore (batch mode with the graphics device), and compares each layer
the script copied into a render texture and read back with the texels
computed here from the script's formula (red 20 + 30x, green 10 + 25y, blue
40 + 70 layer, alpha 255; rows from the bottom), also as read into float
and half textures.
"""

import sys

import game_script


def layer(size, index):
    return ", ".join("%d %d %d 255" % (20 + 30 * (i % size), 10 + 25 * (i // size), 40 + 70 * index)
                     for i in range(size * size))


EXPECTED = {
    "array layer 2": layer(8, 2),
    "array layer 0": layer(8, 0),
    "array layer 2 as float": layer(8, 2),
    "array layer 2 as half": layer(8, 2),
    "volume slice 3": layer(4, 3),
}


def main():
    args = game_script.arguments("Layered textures of a game script on the OpenGL device")
    status, log = game_script.play(args, until=r"^Done$", device=True,
                                   extra=["-force-glcore", "-force-gfx-without-build"])
    failures = game_script.printed_and_logged(log, EXPECTED, [])
    if "OpenGL" not in log:
        failures.append("the player did not run the OpenGL device")
    return game_script.report("GL texture layers", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
