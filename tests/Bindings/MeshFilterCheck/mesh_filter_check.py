"""The mesh filter check from outside: plays the sample with
MeshFilterCheck.MeshFilterScript on the cube and compares each
"name: value" line it prints with the value expected here: the instanced
mesh is named after the shared one, a filter without a mesh gets an empty
one named after its game object.
"""

import re
import sys

import game_script


def main():
    args = game_script.arguments("MeshFilter and MeshRenderer calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    printed = dict(re.findall(r"^([a-z ]+): (.*?)\s*$", log, re.M))
    shared = printed.get("shared name")
    expected = {
        "has filter": "True",
        "has renderer": "True",
        "shared name": "Rock",
        "instance name": "%s Instance" % shared,
        "instance differs": "True",
        "same instance again": "True",
        "shared is instance": "True",
        "instance vertices": "True",
        "streams unset": "True",
        "streams set": "True",
        "streams cleared": "True",
        "cleared": "True",
        "made name": "Cube",
        "made vertices": "0",
        "shared again": "True",
    }
    failures = []
    if not shared:
        failures.append("no shared mesh name printed")
    for name, value in expected.items():
        if printed.get(name) != value:
            failures.append("%s: got %r, expected %r" % (name, printed.get(name), value))
    return game_script.report("MeshFilter", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
