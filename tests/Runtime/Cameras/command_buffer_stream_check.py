#!/usr/bin/env python3
"""Checks the command-buffer stream probe against an encoder of its own.

The encoder writes the probe's fixed script from the command record table
alone (every command its 32-bit number at a 4-byte-aligned offset, then its
argument record, then any payload, unpadded); the probe's recorded stream must
be byte-identical (the script holds no pointer fields) and its reported size
the encoder's. The trace of running the buffer at the camera's end event must
show the clear while the 64 x 32 temporary is bound, then the blit drawn into
the camera's target (the back buffer).

usage: command_buffer_stream_check.py <probe> <work folder>
"""

import os
import struct
import subprocess
import sys

GET_TEMPORARY_RT, SET_RENDER_TARGET, CLEAR_RENDER_TARGET, BLIT = 17, 11, 16, 15
SET_GLOBAL_FLOAT, SET_COMPUTE_VALUE_PARAM = 18, 6
# The script's temporary (width, height) and its clear colour (r, g, b, a);
# command_buffer_pixel_check.py reads them too.
TEMPORARY_SIZE = (64, 32)
CLEAR_COLOUR = (0.25, 0.5, 0.75, 1.0)


class Encoder:
    def __init__(self):
        self.data = bytearray()

    def align(self):
        while len(self.data) % 4:
            self.data.append(0)

    def command(self, number, record):
        self.align()
        self.data += struct.pack("<i", number)
        self.align()
        self.data += record

    def payload(self, raw):
        self.data += raw


def target(instance_id, builtin_type, name_id):
    # Stored as instance id, built-in type, name id.
    return struct.pack("<iii", instance_id, builtin_type, name_id)


def encode(temp, value, values):
    enc = Encoder()
    # GetTemporaryRT: name; width, height, antiAliasing, volumeDepth 1,
    # colorFormat, depthFormat (no depth bits: 0), dimension 2,
    # shadowSamplingMode 2, vrUsage 0, flags (AutoGenerateMips |
    # AllowVerticalFlip, sRGB unless linear); filter mode; stereo byte 1
    # (its 32-bit slot padded).
    flags = 0x02 | 0x80 | 0x04
    record = struct.pack("<i", temp) + struct.pack("<iiiiiiiii", *TEMPORARY_SIZE, 1, 1, 0, 0, 2, 2, 0) + struct.pack("<I", flags)
    record += struct.pack("<i", 1) + bytes([1, 0, 0, 0])
    enc.command(GET_TEMPORARY_RT, record)
    # SetRenderTarget: target; mip; cubemap face; depth slice.
    enc.command(SET_RENDER_TARGET, target(0, 0, temp) + struct.pack("<iii", 0, -1, 0))
    # ClearRenderTarget: colour; flags (colour 1); depth; stencil 0.
    enc.command(CLEAR_RENDER_TARGET, struct.pack("<4fIfI", *CLEAR_COLOUR, 1, 1.0, 0))
    # Blit: source; destination (the camera target, type 2); material 0;
    # pass -1.
    enc.command(BLIT, target(0, 0, temp) + target(0, 2, -1) + struct.pack("<ii", 0, -1))
    # SetGlobalFloat: name; value.
    enc.command(SET_GLOBAL_FLOAT, struct.pack("<if", value, 3.5))
    # SetComputeValueParam: shader id; name; byte count; the bytes.
    enc.command(SET_COMPUTE_VALUE_PARAM, struct.pack("<iii", 1234, values, 12))
    enc.payload(struct.pack("<3f", 1.0, 2.0, 3.0))
    return bytes(enc.data)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    probe, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    stream_path = os.path.join(folder, "stream.bin")
    facts_path = os.path.join(folder, "facts.txt")
    trace_path = os.path.join(folder, "trace.txt")
    subprocess.run([probe, stream_path, facts_path, trace_path], check=True)

    facts = {}
    with open(facts_path) as handle:
        for line in handle:
            key, number = line.split()
            facts[key] = int(number)
    with open(stream_path, "rb") as handle:
        recorded = handle.read()
    expected = encode(facts["temp"], facts["value"], facts["values"])
    if recorded != expected:
        for i, (a, b) in enumerate(zip(recorded, expected)):
            if a != b:
                fail("streams differ first at byte %d (recorded %d, expected %d)" % (i, a, b))
        fail("stream lengths differ: recorded %d, expected %d" % (len(recorded), len(expected)))
    if facts["size"] != len(expected):
        fail("sizeInBytes %d, expected %d" % (facts["size"], len(expected)))

    with open(trace_path) as handle:
        trace = [line.split() for line in handle]
    clears = [i for i, words in enumerate(trace) if words[0] == "clear"]
    if len(clears) != 1:
        fail("expected one clear, saw %d" % len(clears))
    clear = clears[0]
    if trace[clear][1:] != ["1"] + ["%g" % c for c in CLEAR_COLOUR] + ["1", "0"]:
        fail("clear: %s" % " ".join(trace[clear]))
    bound = [words for words in trace[:clear] if words[0] == "target"]
    if not bound or bound[-1][1:] != ["%dx%d" % TEMPORARY_SIZE, "texture"]:
        fail("the clear does not go into the %dx%d temporary: %s" % (TEMPORARY_SIZE + (bound[-1:],)))
    after = trace[clear + 1 :]
    back = [i for i, words in enumerate(after) if words[0] == "target" and words[2] == "back"]
    if not back:
        fail("no bind of the camera target after the clear")
    draws = [i for i, words in enumerate(after) if words[0] == "draw"]
    if not draws or draws[0] < back[0]:
        fail("the blit is not drawn into the camera target")
    print("stream of %d bytes identical; clear into the temporary, then the blit to the camera target" % len(expected))
    return 0


if __name__ == "__main__":
    sys.exit(main())
