"""The canvas group check from outside: plays the sample with
CanvasGroupCheck.CanvasGroupScript on the cube and compares each
"name: value" line it prints with the value expected here: the defaults
(alpha 1, interactable and blocks-raycasts on, ignore-parent-groups off),
alphas clamped into [0, 1], the flags as set, and NullReferenceException
from every call on a wrapper without a native group.
"""

import sys

import game_script

EXPECTED = {
    "added": "True",
    "defaults": "1,True,True,False",
    "above": "1",
    "below": "0",
    "inside": "0.25",
    "flags": "False,False,True",
    "calls": ",".join(["NullReference"] * 8),
}


def main():
    args = game_script.arguments("CanvasGroup calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, [])
    return game_script.report("Canvas group", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
