"""The culling group check from outside: plays the sample with
CullingGroupCheck.CullingGroupScript on the cube, compares each
"name: value" line it prints with the value expected here, and looks for
the warnings and errors the refused arguments log. Four spheres, the count
then cut to three and the first erased (the third sphere takes its place);
no camera culls in batch mode, so every state byte stays 0.
"""

import sys

import game_script

EXPECTED = {
    "enabled": "True",
    "disabled": "False",
    "camera": "True",
    "count kept": "4",
    "after erase": "2 2",
    "query": "1 0",
    "visible": "False",
    "distance": "0",
    "bad index": "IndexOutOfRange: Sphere index is out of range.",
    "bad distance": "IndexOutOfRange: Sphere index is out of range.",
    "bad first": "IndexOutOfRange: firstIndex must not be negative.",
    "disposed": "NullReference: GetRef",
    "lost": "NullReference: GetRef",
}

LOGGED = [
    r"Bounding sphere count must be less or equal to the bounding sphere array\.",
    r"CullingGroup index is out of bounds",
    r"CullingGroup bounding distances must be sorted in ascending order\.",
    r"CullingGroup only supports a maximum of 127 bounding distances\.",
    r"Culling group was not disposed\. You have to call Dispose explicitly from the main thread\. This will "
    r"likely result in a crash\.",
]


def main():
    args = game_script.arguments("CullingGroup calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, LOGGED)
    return game_script.report("Culling group", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
