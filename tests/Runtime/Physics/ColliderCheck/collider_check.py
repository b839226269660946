"""The collider check from outside: plays the sample with
ColliderCheck.ColliderScript on the cube and compares each "name: value"
line it prints with the value expected here: written-back sizes, bounds and
the closest points on the box and its bounds (worked out from the box's own
position and size; a point inside answers itself), the box's own ray test,
a refused contact offset, the collider's own material copy, the attached
body, a physic material's clamps and combine numbering, and a
NullReferenceException for every call on a collider without a component.
"""

import sys

import game_script

EXPECTED = {
    "box": "2 2 2 0 0 0 False True",
    "bounds": "1 2 3 1 1 1",
    "closest": "2 2 3 1 2 4 1.5 2 3",
    "raycast": "True 7 0 0 -1 True False",
    "trigger": "True 0.01",
    "shared before": "True",
    "own material": "Default (Instance) True True",
    "sphere": "0.25 True",
    "capsule": "0.5 3 2 0 1 0",
    "rubber": "Rubber 1 0.25 0 Minimum Multiply",
    "assigned": "True False",
    "calls": ",".join(["NullReference"] * 6),
}
LOGGED = [
    r"Contact offset must be greater than zero",
    r"Physics material Rubber cannot have bounciness = 1\.500000",
]


def main():
    args = game_script.arguments("Collider calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, LOGGED, names=r"[a-z0-9 ]+")
    return game_script.report("Collider", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
