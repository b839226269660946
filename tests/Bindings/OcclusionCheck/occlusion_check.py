"""The occlusion check from outside: plays the sample with
OcclusionCheck.OcclusionScript on the cube and compares each "name: value"
line it prints with the value expected here. An area starts as a unit box
at the origin; a portal starts open, and "open" reads the stored state even
while the game object is inactive.
"""

import sys

import game_script

EXPECTED = {
    "area center": "0,0,0",
    "area size": "1,1,1",
    "area center set": "1.5,-2,3",
    "area size set": "4,5,0.25",
    "portal open": "True",
    "portal closed": "False",
    "inactive stored": "False",
    "calls": ",".join(["NullReference"] * 6),
}


def main():
    args = game_script.arguments("Occlusion calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, [])
    return game_script.report("Occlusion", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
