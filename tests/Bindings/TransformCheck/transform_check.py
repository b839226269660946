"""The Transform check from outside: plays the sample with TransformCheck.Turner
on the cube and compares what it prints with the values worked out here.

The cube is stored turned 30 degrees about y; each of six frames turns it
by 30 more, so frame k shows the angle a = 30 * (k + 2) degrees: local and
world Euler angles (0, a, 0), each read as a script reads angles, in
[0, 360) (240 degrees is not -120), and the local x axis in world space
(cos a, 0, -sin a).
"""

import math
import re
import struct
import sys

import game_script

TOLERANCE = 1e-5
# Degrees: six turns of 30 in float arithmetic drift by a few steps of a
# float near 200.
ANGLE_TOLERANCE = 1e-4


def single(text):
    """The printed value as the 32-bit float the script printed."""
    return struct.unpack("f", struct.pack("f", float(text)))[0]


def close(got, expected):
    return all(abs(g - e) <= TOLERANCE for g, e in zip(got, expected))


def close_angles(got, expected):
    """Each angle in [0, 360) and within the angle tolerance of the expected
    one the same way round the circle (0 and a hair below 360 are close)."""
    return all(0.0 <= g < 360.0 and abs((g - e + 180.0) % 360.0 - 180.0) <= ANGLE_TOLERANCE
               for g, e in zip(got, expected))


def main():
    args = game_script.arguments("Transform calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = []
    turns = re.findall(r"^Turn (\d) euler (\S+) (\S+) (\S+) x-axis (\S+) (\S+) (\S+) world (\S+) (\S+) (\S+)$",
                       log, re.M)
    if len(turns) != 6:
        failures.append("expected 6 turn lines, got %d" % len(turns))
    for frame, *values in turns:
        k = int(frame)
        angle = 30.0 * (k + 2)
        radians = math.radians(angle)
        euler = [single(v) for v in values[:3]]
        axis = [single(v) for v in values[3:6]]
        world = [single(v) for v in values[6:]]
        if not close_angles(euler, (0.0, angle, 0.0)):
            failures.append("turn %d: euler %s, expected (0, %g, 0)" % (k, euler, angle))
        # The cube has no parent: its world angles are its local ones.
        if not close_angles(world, (0.0, angle, 0.0)):
            failures.append("turn %d: world euler %s, expected (0, %g, 0)" % (k, world, angle))
        expected_axis = (math.cos(radians), 0.0, -math.sin(radians))
        if not close(axis, expected_axis):
            failures.append("turn %d: x axis %s, expected %s" % (k, axis, expected_axis))
    if not re.search(r"^Children 1 sibling 0 find Probe$", log, re.M):
        failures.append("no line 'Children 1 sibling 0 find Probe'")
    return game_script.report("Transform", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
