"""The sparse texture check from outside: plays the sample with
SparseTextureCheck.SparseTextureScript on the cube, compares each
"name: value" line it prints with the value expected here, and looks for
the error the refused creation logs.
"""

import sys

import game_script

REFUSED = "Orvex: Failed to create sparse texture because of invalid parameters."
EXPECTED = {
    "create": REFUSED,
    "create linear": REFUSED,
    "calls": ",".join(["NullReference"] * 6),
}

LOGGED = [r"Sparse textures are not supported"]


def main():
    args = game_script.arguments("Sparse texture calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, LOGGED)
    return game_script.report("Sparse texture", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
