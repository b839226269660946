"""The pendulum check from outside: plays the sample with
PendulumCheck.PendulumScript, which hangs a bob (mass 1, a circle of radius
0.5 and density 1, so its own inertia is m r^2 / 2) on a HingeJoint2D 2 units
from the world origin and releases it from the horizontal. The reference
integrates the rigid pendulum's equation of motion with a fine RK4 step:
(I + m L^2) phi'' = -m g L sin(phi) - c I phi', phi measured from straight
down, c = 0.05 the body's default angular drag, which damps only the body's
own spin. The printed bob must stay 2 from the pivot and the hinge's joint angle must
be the bob's turn (the ground minus the bob's rotation, degrees) read from
its position. Against the reference: the fall to the bottom within 2
degrees; the times the bob passes the bottom within 3 percent; the far-side
swing no higher than the reference's (the solver may lose energy, never
gain it) and above 75 degrees. The breakable hinge on "Breaker" must be
heard breaking once, by its own class, and be gone from the first step on.
"""

import math
import re
import sys

import numpy as np

import game_script

DT = 0.02
G = 9.81
L = 2.0
MASS = 1.0
RADIUS = 0.5
DRAG = 0.05
STEPS = 151


def reference(count):
    """phi (radians from straight down) after 0 .. count - 1 fixed steps."""
    inertia = MASS * RADIUS * RADIUS / 2.0
    pivot_inertia = inertia + MASS * L * L

    def rate(state):
        phi, omega = state
        return np.array([omega, (-MASS * G * L * math.sin(phi) - DRAG * inertia * omega) / pivot_inertia])

    state = np.array([math.pi / 2.0, 0.0])
    sub = 200
    h = DT / sub
    out = [state[0]]
    for _ in range(count - 1):
        for _ in range(sub):
            k1 = rate(state)
            k2 = rate(state + 0.5 * h * k1)
            k3 = rate(state + 0.5 * h * k2)
            k4 = rate(state + h * k3)
            state = state + (h / 6.0) * (k1 + 2 * k2 + 2 * k3 + k4)
        out.append(state[0])
    return out


def crossings(phis):
    """The times (s) at which phi changes sign, linearly interpolated."""
    out = []
    for i in range(1, len(phis)):
        a, b = phis[i - 1], phis[i]
        if (a > 0.0 >= b) or (a < 0.0 <= b):
            out.append((i - 1 + a / (a - b)) * DT)
    return out


def main():
    args = game_script.arguments("a pendulum on a HingeJoint2D")
    status, log = game_script.play(args, until=r"^Done$")
    rows = {int(n): (float(a), float(x), float(y))
            for n, a, x, y in re.findall(r"^step (\d+) (\S+) (\S+) (\S+)\s*$", log, re.M)}
    failures = []
    if sorted(rows) != list(range(STEPS)):
        failures.append("expected steps 0 to %d, got %d lines" % (STEPS - 1, len(rows)))
        return game_script.report("Pendulum", status, log, failures)
    connected = re.search(r"^connected (\S+) (\S+)\s*$", log, re.M)
    if connected is None or abs(float(connected.group(1))) > 1e-5 or abs(float(connected.group(2))) > 1e-5:
        failures.append("the connected anchor is not the world origin: %r" % (connected and connected.group(0)))
    expected = reference(STEPS)
    phis = []
    for n in range(STEPS):
        angle, x, y = rows[n]
        radius = math.hypot(x, y)
        if abs(radius - L) > 0.01:
            failures.append("step %d: the bob is %r from the pivot" % (n, radius))
        phi = math.atan2(x, -y)
        phis.append(phi)
        if abs(angle - (90.0 - math.degrees(phi))) > 0.5:
            failures.append("step %d: joint angle %r, the bob's turn is %r" % (n, angle, 90.0 - math.degrees(phi)))
    got, want = crossings(phis), crossings(expected)
    if len(got) != len(want) or not got:
        failures.append("the bob passed the bottom at %r, the equation at %r" % (got, want))
    else:
        for seen, due in zip(got, want):
            if abs(seen - due) > 0.03 * due:
                failures.append("the bob passed the bottom at %r s, the equation at %r s" % (seen, due))
        for n in range(int(want[0] / DT)):
            if abs(math.degrees(phis[n] - expected[n])) > 2.0:
                failures.append("step %d: phi %r deg, the equation gives %r deg"
                                % (n, math.degrees(phis[n]), math.degrees(expected[n])))
    broke = re.findall(r"^broke (\S+) on (\S+)\s*$", log, re.M)
    if broke != [("HingeJoint2D", "Breaker")]:
        failures.append("expected one break of the Breaker's HingeJoint2D, heard %r" % broke)
    still = re.findall(r"^breaker joint (True|False)\s*$", log, re.M)
    if not still or still[0] != "True" or "True" in still[2:]:
        failures.append("the broken joint should be there before the first step and gone after it: %r" % still[:4])
    far, far_due = -math.degrees(min(phis)), -math.degrees(min(expected))
    if not 75.0 < far <= far_due + 0.5:
        failures.append("the far-side swing reached %r deg, the equation %r deg" % (far, far_due))
    return game_script.report("Pendulum", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
