"""The joint check from outside: plays the sample with JointCheck's
PendulumScript on the cube. The script hangs the default sphere (radius
0.5, mass 1) on a hinge 1 m below its pivot with limits of +-45 degrees,
starts it at 40 degrees and prints the hinge angle every fixed step for 3 s;
a second body of 1 kg on a fixed joint with break force 5 breaks. Checked
here, against the pendulum's own formulas (numpy):
- every angle lies within +-45 degrees plus the solver's 0.5;
- the swing's period (from its zero crossings) matches the physical
  pendulum's: T = 4 sqrt(I_pivot / (m g L)) K(sin(theta0 / 2)), with
  I_pivot = m L^2 + 2/5 m r^2 and the complete elliptic integral K of the
  40-degree amplitude, within 3 %;
- one break line, in the first fixed step, with a force above 5 and near
  m g;
- the joint calls' answers (clamped records, booleans, null joints).
"""

import re
import sys

import numpy as np

import game_script

EXPECTED = {
    "limits": "-30 60 0 0",
    "spring": "2 1 180",
    "motor": "90 0 True",
    "switches": "True True False",
    "spring joint": "1E-20 2 1",
    "configurable": "0 1 Limited PositionOnly",
    "character": "3 3 -20 70",
    "self": "ok True",
    "calls": ",".join(["NullReference"] * 5),
}
LOGGED = [r"A joint can't connect the body to itself\."]

MASS = 1.0
RADIUS = 0.5
START_DEGREES = 40.0
LIMIT_DEGREES = 45.0
SOLVER_TOLERANCE = 0.5


def elliptic_k(k):
    """The complete elliptic integral of the first kind by the
    arithmetic-geometric mean."""
    a, b = 1.0, np.sqrt(1.0 - k * k)
    for _ in range(30):
        a, b = (a + b) / 2.0, np.sqrt(a * b)
    return np.pi / (2.0 * a)


def zero_crossings(t, angle):
    """The times the angle passes zero, linearly interpolated."""
    s = np.sign(angle)
    idx = np.nonzero(s[:-1] * s[1:] < 0)[0]
    return t[idx] - angle[idx] * (t[idx + 1] - t[idx]) / (angle[idx + 1] - angle[idx])


def check_swing(log):
    failures = []
    setup = re.search(r"^setup: (\S+) (\S+) (\S+) (\S+)\s*$", log, re.M)
    if setup is None:
        return ["no setup line"]
    arm, dt, gravity, first = (float(v) for v in setup.groups())
    if abs(first - START_DEGREES) > 0.01:
        failures.append("the hinge starts at %g degrees, expected %g" % (first, START_DEGREES))
    rows = np.array([(int(s), float(a)) for s, a in re.findall(r"^angle: (\d+) (\S+)\s*$", log, re.M)])
    if len(rows) < int(round(3.0 / dt)):
        return failures + ["only %d angles logged" % len(rows)]
    t = rows[:, 0] * dt
    angle = rows[:, 1]
    worst = np.max(np.abs(angle))
    if worst > LIMIT_DEGREES + SOLVER_TOLERANCE:
        failures.append("an angle of %g degrees passes the limits" % worst)
    g = -gravity
    inertia = MASS * arm * arm + 0.4 * MASS * RADIUS * RADIUS
    theta0 = np.radians(START_DEGREES)
    expected = 4.0 * np.sqrt(inertia / (MASS * g * arm)) * elliptic_k(np.sin(theta0 / 2.0))
    crossings = zero_crossings(t, angle)
    if len(crossings) < 2:
        return failures + ["the bob crossed the bottom %d times" % len(crossings)]
    period = 2.0 * np.mean(np.diff(crossings))
    print("period %.4f s (the pendulum's %.4f s), largest angle %.3f degrees" % (period, expected, worst))
    if abs(period - expected) > 0.03 * expected:
        failures.append("period %.4f s, the pendulum's %.4f s" % (period, expected))
    breaks = re.findall(r"^break: (\d+) (\S+)\s*$", log, re.M)
    if len(breaks) != 1:
        failures.append("%d break lines, expected one" % len(breaks))
    else:
        step, force = int(breaks[0][0]), float(breaks[0][1])
        print("broken in step %d with %g N" % (step, force))
        if step != 1:
            failures.append("the joint broke in step %d, expected the first" % step)
        if not force > 5.0 or abs(force - MASS * g) > 0.05 * MASS * g:
            failures.append("break force %g, expected about m g = %g" % (force, MASS * g))
    return failures


def main():
    args = game_script.arguments("joint calls and dynamics of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, LOGGED) + check_swing(log)
    return game_script.report("Joint", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
