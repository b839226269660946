"""The Animator check from outside: plays the sample with
AnimatorCheck.AnimatorScript, which adds an Animator without controller, and
compares what it prints with the values worked out here.

The name hashes are the CRC-32 of the names' UTF-8 bytes as signed 32-bit
integers (zlib's crc32). An Animator without a controller answers every
parameter, layer and state query with its default (0, false, -1 for the layer
weight and index, an empty name, zeroed records) and stores a negative speed
as 0 while the recorder is off. Recording (20000 frames asked, 10000 kept)
excludes playback and playback excludes recording; a negative speed stays in
either mode, and stopping playback turns it to 0. A generic Animator ignores the IK and body setters; the root pose follows
what the script set.
"""

import re
import struct
import sys
import zlib

import game_script


def signed_crc(text):
    value = zlib.crc32(text.encode("utf-8"))
    return struct.unpack("i", struct.pack("I", value))[0]


EMPTY_STATS = ("Clip Count: 0|Curves Pos: 0 Quat: 0 Euler: 0 Scale: 0 Muscles: 0 Generic: 0 PPtr: 0|"
               "Curves Count: 0 Constant: 0 (0.0%) Dense: 0 (0.0%) Stream: 0 (0.0%)|")


def main():
    args = game_script.arguments("Animator calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = []
    names = ["abc", "Speed", "Base Layer.Idle", "Gr\u00f6\u00dfe", ""]
    for name in names:
        expected = signed_crc(name) if name else 0
        match = re.search(r"^Hash \[%s\] (-?\d+)$" % re.escape(name), log, re.M)
        if match is None:
            failures.append("no hash line for %r" % name)
        elif int(match.group(1)) != expected:
            failures.append("hash of %r: %s, expected %d" % (name, match.group(1), expected))
    expected_lines = [
        "Parameters float 0 bool False int 0 curve False count 0 0",
        "Layers count 0 weight -1 index -1 name [] transition False",
        "State hash 0 length 0 transition 0 clips 0 0 0 has False",
        "Speed 0",
        "Recording mode 2 speed -1 playback -1 start -1 stop -1",
        "Playback mode 1 speed -1 time 0",
        "Stopped mode 0 speed 0 time -1",
        "Generic ik 0 0 0 weight 0 rotation 0 0 0 1 body 0 0 0 gravity 0 matching False",
        "Root 7 8 9 delta 0 0 0 turn 0 0 0 1",
        "Settings root True events False warnings True",
        "Stats [%s]" % EMPTY_STATS,
        "Destroyed raises null reference",
    ]
    if "Could not allocate requested frameCount for Animator Recording. 10000 frames where allocated." not in log:
        failures.append("no frame-count warning")
    for line in expected_lines:
        if not re.search(r"^%s$" % re.escape(line), log, re.M):
            failures.append("no line %r" % line)
    return game_script.report("Animator", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
