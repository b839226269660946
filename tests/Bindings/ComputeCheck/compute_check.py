"""The compute check from outside: plays the sample with
ComputeCheck.ComputeScript on the cube (batch mode, the null device, which
has no compute support) and compares each "name: value" line it prints with
the value expected here, and looks for the errors the calls log.
"""

import re
import sys

import game_script

EXPECTED = {
    "shader loaded": "True",
    "kernel": "0",
    "has kernel": "True",
    "has absent": "False",
    "find absent": "raised Orvex FindKernel failed",
    "group sizes": "64 1 1",
    "bad group index": "Invalid kernel index passed. 0 0 0",
    "values": "done",
    "null texture": "raised NullReference",
    "absent global texture": "raised Orvex SetTexture failed",
    "count stride": "10 12",
    "set data": "done",
    "get data": "done",
    "set buffer": "done",
    "null buffer": "raised NullReference GetRef",
    "dispatch": "done",
    "dispatch indirect": "done",
    "dispatch indirect null": "raised NullReference GetRef",
    "counter": "done",
    "copy count": "done",
    "copy count null": "done",
    "native pointer zero": "True",
    "released count": "raised NullReference GetRef",
    "released set data": "raised NullReference GetRef",
    "released counter": "raised NullReference GetRef",
    "released pointer": "raised NullReference GetRef",
    "huge count": "raised NullReference GetRef",
    "after dropped": "2",
}

LOGGED = [
    r"Kernel 'Absent' not found",
    r"Platform does not support compute shaders",
    r"ComputeBuffer of 65536 elements of 65537 bytes is too large or negative",
]


def main():
    args = game_script.arguments("Compute shader and compute buffer calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = []
    printed = dict(re.findall(r"^([a-z ]+): (.*?)\s*$", log, re.M))
    for name, expected in EXPECTED.items():
        got = printed.get(name)
        if got != expected:
            failures.append("%s: got %r, expected %r" % (name, got, expected))
    for pattern in LOGGED:
        if not re.search(pattern, log):
            failures.append("not logged: " + pattern)
    if len(re.findall(r"Platform does not support compute shaders", log)) != 2:
        failures.append("both dispatches should be refused once each")
    return game_script.report("Compute", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
