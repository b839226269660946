"""The navigation check from outside: plays the sample with
NavMeshCheck.NavMeshScript on the cube and compares each "name: value" line
it prints with navmesh.expected beside this file, then looks for the errors
of the out-of-range area indices and of removing the default agent type.
"""

import os
import re
import sys

import game_script

HERE = os.path.dirname(os.path.abspath(__file__))


LOGGED = [
    r"Default Agent type cannot be removed",
    r"The area name 'Default' is obsolete, please use 'Walkable' instead\.",
]


def main():
    args = game_script.arguments("Navigation calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    expected = game_script.expected_values(os.path.join(HERE, "navmesh.expected"))
    failures = game_script.printed_and_logged(log, expected, LOGGED, names=r"[a-z0-9 \-]+")
    bounds = len(re.findall(r"Index out of bounds", log))
    if bounds != 3:
        failures.append("%d index errors, expected 3 (areas 32 twice and -1)" % bounds)
    return game_script.report("NavMesh", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
