"""The skinned mesh check from outside: plays the sample with
SkinnedMeshCheck.SkinnedMeshScript and compares each "name: value" line it
prints with the value expected here (the baked vertices computed from the
script's bones and weights: bone 1 lifts its vertices by 2, the shared
vertex by half of that), and looks for the out-of-bounds error of a blend
shape weight on a mesh without blend shapes.
"""

import sys

import game_script

EXPECTED = {
    "mesh": "True",
    "bones": "2 True True",
    "bones null": "0 2 True",
    "root unset": "True",
    "root": "True",
    "root cleared": "True",
    "quality": "Auto",
    "quality set": "Bone2",
    "offscreen": "False",
    "offscreen set": "True",
    "motion vectors": "True",
    "motion vectors set": "False",
    "local bounds": "1,2,3 1,2,3",
    "weight": "0",
    "baked": "3 0,0,0 1,2,0 0,2,0",
    "bake null": "NullReference",
    "calls": ";".join(["NullReference"] * 4),
}

LOGGED = [r"Array index \(0\) is out of bounds \(size=0\)"]


def main():
    args = game_script.arguments("SkinnedMeshRenderer calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, LOGGED)
    return game_script.report("SkinnedMeshRenderer", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
