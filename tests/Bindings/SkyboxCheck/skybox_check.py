"""The skybox check from outside: plays the sample with
SkyboxCheck.SkyboxScript on the camera and compares each "name: value" line
it prints with the value expected here: no material by default, the written
material read back, a camera drawn once with its own skybox, the material
cleared again, and a NullReferenceException for every call on a wrapper
without a component.
"""

import sys

import game_script

EXPECTED = {
    "default": "True",
    "written": "True",
    "rendered": "True",
    "cleared": "True",
    "calls": ",".join(["NullReference"] * 2),
}


def main():
    args = game_script.arguments("Skybox calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, [])
    return game_script.report("Skybox", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
