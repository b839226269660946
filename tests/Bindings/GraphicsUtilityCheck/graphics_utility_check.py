"""The graphics utility check from outside: plays the sample with
GraphicsUtilityCheck.HalfScript on the cube and compares each printed half
with one computed here by cutting the float's mantissa (never rounding)."""

import re
import struct
import sys

import game_script


def truncated_half(value):
    bits = struct.unpack("<I", struct.pack("<f", value))[0]
    sign = (bits >> 16) & 0x8000
    exponent = ((bits >> 23) & 0xFF) - 127
    mantissa = bits & 0x7FFFFF
    if exponent < -24:
        return sign
    if exponent < -14:
        return sign | (((mantissa | 0x800000) >> (-exponent - 1)) & 0xFFFF)
    if exponent < 16:
        return sign | ((exponent + 15) << 10) | (mantissa >> 13)
    return sign | 0x7C00


VALUES = {"65520": 65520.0, "1": 1.0, "-0": -0.0, "2^-24": 2.0 ** -24, "2^-25": 2.0 ** -25, "0.1": 0.1}


def main():
    args = game_script.arguments("Graphics utility calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    printed = dict(re.findall(r"^half (\S+): ([0-9A-F]{4})\s*$", log, re.M))
    failures = []
    for name, value in VALUES.items():
        expected = "%04X" % truncated_half(value)
        if printed.get(name) != expected:
            failures.append("%s: got %r, expected %r" % (name, printed.get(name), expected))
    if printed.get("65520") != "7BFF":
        failures.append("65520 does not stay finite")
    return game_script.report("Graphics utility", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
