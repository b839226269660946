"""The sprite check from outside: plays the sample with SpriteCheck.SpriteScript
on the cube, compares each "name: value" line it prints with the value
worked out here from the sprite's definition (a 64 x 32 rectangle of a
64 x 64 texture at 32 pixels per unit, pivot (0.25, 0.5), border
(8, 16, 16, 8)), and looks for the errors the refused geometry overrides log.
"""

import sys

import game_script

ORVEX = "Orvex: Sprite is not packed."
EXPECTED = {
    "rect": "0,0,64,32",
    "pixels per unit": "32",
    "pivot": "16,16",
    "border": "8,16,16,8",
    # The pivot sits 16 pixels right of the left edge: the centre is half a
    # unit right of it.
    "bounds centre": "0.5,0,0",
    "bounds extents": "1,0.5,0.1",
    "texture": "True",
    "alpha texture": "True",
    "packed": "False",
    "packing mode": ORVEX,
    "packing rotation": ORVEX,
    "texture rect": "0,0,64,32",
    "texture rect offset": "0,0",
    # Top-left first; the bottom-right corner samples (1, 0).
    "vertices": "4 -0.5,0.5",
    "uv": "4 1,0",
    "triangles": "0,1,2,2,1,3",
    "outer uv": "0,0,1,0.5",
    "inner uv": "0.125,0.25,0.75,0.375",
    "padding": "0,0,0,0",
    "min size": "24,24",
    "utility null": "NullReference",
    "plain vertices": "4",
    "override": "3 1,0",
    "override kept": "3",
    "create outside": "Argument: Could not create sprite (32.000000, 0.000000, 40.000000, 8.000000) from a 64x64 "
                      "texture.",
    "create scale": "Argument: PixelToUnits must be set to a positive non-zero value.",
    "create without texture": "True",
    "renderer sprite": "True",
    "renderer color": "1,0.5,0.25,1",
    "renderer flips": "True,False",
    "renderer draw mode": "Tiled",
    "renderer size": "3,2",
    "renderer threshold": "0.75",
    "renderer tile mode": "Adaptive",
    # Tiled at (3, 2), mirrored in x about the pivot (0.25, 0.5).
    "renderer bounds": "-0.75,0,0 1.5,1,0.1",
    "renderer tiling": "True",
    "renderer cleared": "True",
    "calls": ";".join(["NullReference"] * 8),
}

LOGGED = [
    r"Not allowed to override geometry on sprite 'Plain'",
    r"Invalid triangle index array\. Some indices are referencing out of bounds vertices\. IndexCount: 3, "
    r"VertexCount: 1\.",
]


def main():
    args = game_script.arguments("Sprite, SpriteRenderer and DataUtility calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, LOGGED)
    return game_script.report("Sprite", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
