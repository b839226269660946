"""The lens-flare check from outside: plays the sample with
LensFlareCheck.LensFlareScript on the cube and compares each "name: value"
line it prints with the value expected here: the component's reset values,
the values written back, a camera with a flare layer drawn once, and a
NullReferenceException for every call on a wrapper without a component.
"""

import sys

import game_script

EXPECTED = {
    "defaults": "1 3 1 1 1 0 True",
    "written": "2.5 0.5 1 0.5 0.25 1 True",
    "layer": "True",
    "rendered": "True",
    "calls": ",".join(["NullReference"] * 8),
}


def main():
    args = game_script.arguments("LensFlare calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, [])
    return game_script.report("LensFlare", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
