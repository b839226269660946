"""The sorting group check from outside: plays the sample with
SortingGroupCheck.SortingGroupScript on the cube, compares each
"name: value" line it prints with the value expected here, and looks for
the error an unknown layer id logs. An order is kept in 16 bits (70000
reads back as 4464); the cube's renderer joins the group at the frame's
rebuild and takes rank 1 there.
"""

import sys

import game_script

EXPECTED = {
    "added": "True",
    "order": "4464",
    "layer name": "Default",
    "layer id": "0",
    "index": "0",
    "group root": "1048575",
    "renderer before": "1048575",
    "renderer group": "0",
    "renderer rank": "1",
    "group rank": "0",
    "order kept": "4464",
    "calls": ",".join(["NullReference"] * 9),
}

LOGGED = [r"Invalid layer id\. Please use the unique id of the layer \(which is not the same as its index in the "
          r"list\)\."]


def main():
    args = game_script.arguments("SortingGroup calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, LOGGED)
    return game_script.report("Sorting group", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
