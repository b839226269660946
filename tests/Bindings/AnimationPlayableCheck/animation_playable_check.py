"""The animation playable check from outside: plays the sample with
AnimationPlayableCheck.PlayableScript on the cube and compares what the
script prints with the values worked out here from the playables' rules.

- a clip playable plays its clip at speed 1 with foot IK on and the start
  offset kept; the speed is stored in double precision (0.5 stays 0.5);
- a mixer made with 3 inputs has three inputs of weight 0 and no source, one
  made with 0 has none; connecting the clip to input 1 and setting its
  weight to 0.75 shows there;
- an offset playable keeps its position and reads its rotation back
  normalized, the identity for a zero rotation;
- the name hash is the CRC-32 of the name's bytes, as a signed int;
- a controller playable without a controller has no layers or parameters;
  each parameter call warns that it is not initialized and answers 0/false;
- an output reads the live target only: null once the Animator is destroyed;
- a destroyed playable raises the invalid-playable message; a destroyed
  output is gone from the count.
"""

import math
import re
import struct
import sys
import zlib

import game_script


def f32(value):
    """The value as the 32-bit float the script printed (round-trip form)."""
    return struct.unpack("f", struct.pack("f", value))[0]


def normalized(q):
    length = math.sqrt(sum(c * c for c in q))
    return [c / length for c in q] if length * length > 1e-30 else [0.0, 0.0, 0.0, 1.0]


def signed(value):
    return value - (1 << 32) if value >= 1 << 31 else value


def main():
    args = game_script.arguments("Director animation playable calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    rotation = normalized([1.0, 2.0, 3.0, 4.0])
    expected = {
        "clip same": "True",
        "clip defaults": "1 True False",
        "clip set": "0.5 False True handle speed 0.5",
        "mixer inputs": "3 [0- 0- 0-]",
        "empty mixer inputs": "0",
        "mixer connected": "[0- 0.75+ 0-]",
        "offset set": "-4 0.5 8 | 0 0 0 1",
        "outputs": "1 valid True target True source True",
        "output lookup": "True False False",
        "target cleared": "True",
        "target destroyed": "True",
        "hash Idle": str(signed(zlib.crc32(b"Idle"))),
        "controller": "0 0 True 0 0 False",
        "playables": "5",
        "destroyed raised": "The playable passed as an argument is invalid. It may have been deleted.",
        "outputs after destroy": "0 False",
    }
    failures = game_script.printed_and_logged(log, expected, [], names=r"[a-zA-Z ]+")
    # The rotation is normalized through the refined reciprocal square root:
    # within 1e-6 of the exact quotient.
    offset = re.search(r"^offset: (\S+) (\S+) (\S+) \| (\S+) (\S+) (\S+) (\S+)$", log, re.M)
    if offset is None:
        failures.append("no offset line")
    else:
        got = [float(v) for v in offset.groups()]
        want = [f32(1.5), f32(-2.0), f32(0.25)] + rotation
        if any(abs(g - w) > 1e-6 for g, w in zip(got, want)):
            failures.append("offset: got %s, expected %s" % (got, want))
    # GetFloat, GetInteger and IsParameterControlledByCurve each report the
    # uninitialised controller.
    warnings = len(re.findall(r"Animator has not been initialized\.", log))
    if warnings < 3:
        failures.append("expected 3 uninitialised-controller warnings, found %d" % warnings)
    if "MissingMethod" in log:
        failures.append("a call was not registered")
    return game_script.report("Animation playable", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
