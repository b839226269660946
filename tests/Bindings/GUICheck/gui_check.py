"""The legacy GUI layer and image effects from outside: plays the sample
with GUICheck.GUIScript on the cube, compares each "name: value" line it
prints with the value expected here, and looks for the error of a texture
draw without a texture. A GUI texture at (0.5, 0.5) with scale 1 covers the
camera's viewport whatever the screen size; an inset of (10, 20, -20, -40)
moves it by (10, 20) and shrinks it by (20, 40). The layer lists the element
once it has drawn, so its hit test finds nothing before the first frame and
the element after the camera drew from script. The camera draws into a 64 x 32 texture (batch
mode shows nothing on the screen); each effect reads a copy of it and writes
textures.
"""

import sys

import game_script

EXPECTED = {
    "viewport": "64 32",
    "layer": "True",
    "effects": "True",
    "defaults": "0.5 0.5 0 0 True",
    "whole viewport": "0 0 0 0",
    "inset": "10 20 -20 -40",
    "color": "1 0.25",
    "texture": "True",
    # A copy comes back each time.
    "border": "True",
    "hit": "True False",
    # Without a camera the element is placed over the screen: the hidden
    # batch-mode window's client size.
    "screen rect": "640 480",
    "layer before": "True",
    "null calls": ",".join(["NullReference"] * 10 + ["NullReference: GetRef"]),
    "layer after": "True",
    "layer outside": "True",
    "final effect": "True True",
    "opaque effect": "True True",
}

LOGGED = [r"DrawGUITexture: texture is null"]


def main():
    args = game_script.arguments("GUI layer and image effects of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, LOGGED)
    return game_script.report("GUI", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
