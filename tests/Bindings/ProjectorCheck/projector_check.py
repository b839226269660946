"""The projector check from outside: plays the sample with
ProjectorCheck.ProjectorScript on the cube and compares each "name: value"
line it prints with the value expected here: the component's reset values,
the planes kept 0.01 apart (perspective near at least 0.01; orthographic far
moved away from near on the side it lies), a field of view and size of 0
kept just above 0, the stored layers and material, a camera drawn once with
the projector enabled, and a NullReferenceException for every call on a
wrapper without a component.
"""

import sys

import game_script

EXPECTED = {
    "defaults": "0.1 100 60 1 10 False 0 True",
    "perspective": "0.01 0.02",
    "orthographic": "5.01 4.99",
    "shape": "True True",
    "stored": "48 True True",
    "rendered": "True",
    "calls": ",".join(["NullReference"] * 16),
}


def main():
    args = game_script.arguments("Projector calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, [])
    return game_script.report("Projector", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
