"""The billboard check from outside: plays the sample with
BillboardCheck.BillboardScript on the cube and compares each "name: value"
line it prints with the value expected here. A new asset is empty and has
no material; sizes read back as set; arrays copy in and out; the material
properties of eight images carry the eight rectangles; a linked renderer's
box follows the asset's width at once (extents width / 2, height / 2);
lists are filled keeping a long enough array and read up to their size;
null arrays and lists name their parameter, a missing block or camera
raises "GetRef".
"""

import sys

import game_script

EXPECTED = {
    "empty": "0 0 0 0 0 0 True",
    "size": "2 3 0.5",
    "arrays": "8 4 6 0.375 1 3",
    "properties": "8 0.875",
    "renderer": "True",
    "linked": "True 2 1.5",
    "lists": "4 16 1 6 2 8 0.875",
    "lists set": "3 2 3 0",
    "hostile": "3 65535 True True",
    "nulls": "ArgumentNull vertices,ArgumentNull indices,ArgumentNull imageTexCoords,"
             "NullReference: GetRef,NullReference: GetRef",
}


def main():
    args = game_script.arguments("Billboard calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, [])
    return game_script.report("Billboard", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
