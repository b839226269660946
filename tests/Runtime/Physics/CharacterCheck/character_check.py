"""The character check from outside: plays the sample with
CharacterCheck.CharacterScript on the cube and compares each "name: value"
line it prints with the value expected here: the mesh collider's calls (a
concave collider stays a non-trigger, the skin width keeps above 0), the
character's size fitted without a renderer (radius 0.5, height 2) and its
defaults, the step offset's clamps (0 and the height 2), the move onto the
floor mesh (grounded, the centre at half the height plus the skin width
0.08 above it), its hit (this controller, the floor's up normal), and the
hit handler that disables the character: one hit, the flags still returned.
"""

import sys

import game_script

EXPECTED = {
    "mesh collider": "True False False False True",
    "fitted": "0.5 2 45 0.08",
    "step offset": "0 2",
    "trigger": "False",
    "move": "4 True 1.081 True",
    "hit": "True True Floor 0 1 0",
    "stopped": "1 5 False Crate",
}
LOGGED = [
    r"Triggers on concave MeshColliders are not supported",
    r"Step offset can't be negative",
    r"Step offset can't be greater than the height of the character controller",
    r"A Character Controller cannot be a trigger\.",
]


def main():
    args = game_script.arguments("Character controller calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, LOGGED, names=r"[a-z0-9 ]+")
    return game_script.report("Character", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
