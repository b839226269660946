"""The shader property array check from outside: plays the sample with
ShaderArrayCheck.ShaderArrayScript on the cube and compares each
"name: value" line it prints with the value expected here, and looks for
the warning of the capped array.
"""

import re
import sys

import game_script

EXPECTED = {
    "shader found": "True",
    "capped length": "1023",
    "last kept": "1022",
    "never set": "True",
    "never set list": "0",
    "matrix list count": "4",
    "matrix list capacity": "10",
    "matrix value": "5",
    "matrix array length": "4",
    "colour count": "2",
    "colour value": "0.5 1",
    "colour as vector": "0.75",
    "vector list count": "2",
    "vector value": "4",
    "colour list count": "2",
    "empty array": "refused",
    "global length": "3",
    "global never set": "True",
    "global list": "3",
    "global vectors": "2 2",
    "global matrices": "4 4",
    "block capped length": "1023",
    "block never set": "True",
    "block never set list": "0",
    "block matrix list": "4 10 5",
    "block vector": "6",
    "block float list": "1023",
    "block matrix array": "4",
    "block texture": "True",
    "global texture": "True",
}


def main():
    args = game_script.arguments("Shader property arrays of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = []
    printed = dict(re.findall(r"^([a-z ]+): (.*?)\s*$", log, re.M))
    for name, expected in EXPECTED.items():
        if printed.get(name) != expected:
            failures.append("%s: got %r, expected %r" % (name, printed.get(name), expected))
    for name in ("_Weights", "_BlockWeights"):
        if not re.search(r"Property \(%s\) exceeds maximum allowed array size \(1500\)\. Cap to \(1023\)\." % name, log):
            failures.append("no warning for the capped array %s" % name)
    return game_script.report("ShaderArray", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
