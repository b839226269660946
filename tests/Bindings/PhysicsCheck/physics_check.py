"""The 3D physics script surface from outside: plays the sample with
PhysicsCheck.PhysicsScript on the cube and checks what it prints against
the scene the script builds: ray and cast distances from the boxes' faces,
the hits of a row of boxes (the ignore-raycast one only with every layer),
the overlap of a sphere between two boxes, the penetration of two unit
boxes 0.7 apart; then the lifted body's heights and velocities against
semi-implicit Euler with the net acceleration 19.62 - 9.81 at the printed
fixed delta, the launched body's steps of 3 m/s x the delta, and the
drop of a ball onto a floor: its heights before the contact against
semi-implicit Euler, one collision message and its rest height.
"""

import re
import sys

import numpy as np

import game_script

ORIGIN = np.array([0.0, 100.0, 0.0])
BOX_Z, HALF = 4.5, 0.5
ROW_Z = np.array([2.0, 4.0, 6.0, 8.0, 10.0])
HIDDEN_Z = 13.0


def fmt(*values):
    return " ".join(("%.3f" % v).rstrip("0").rstrip(".") for v in values)


def check_drop(log, dt):
    """The ball from y = 100 onto the floor's top at 98.0 (radius 0.5): the
    heights before the first contact follow semi-implicit Euler from rest
    under -9.81, exactly one collision starts, and it rests at 98.5."""
    failures = []
    heights = np.array([float(v) for v in re.findall(r"^drop \d+ (\S+)$", log, re.M)])
    enters = re.findall(r"^enter (\S+)$", log, re.M)
    if enters != ["Floor"]:
        failures.append("collision messages %s, expected one from Floor" % enters)
    if len(heights) < 50:
        return failures + ["fewer than 50 drop heights"]
    rest = int(np.argmax(heights == 100.0))
    n = np.arange(len(heights) - rest, dtype=np.float64)
    euler = 100.0 - 9.81 * dt * dt * n * (n + 1) / 2
    falling = euler - 0.5 > 98.0 + 0.02  # clear of the floor and the contact offset
    worst = np.abs(heights[rest:][falling] - euler[falling]).max()
    if heights[rest] != 100.0 or falling.sum() < 20 or worst > 1e-4:
        failures.append("drop off semi-implicit Euler by %g over %d steps" % (worst, falling.sum()))
    if abs(heights[-1] - 98.5) > 0.01:
        failures.append("the ball rests at %g, not 98.5" % heights[-1])
    return failures


def main():
    args = game_script.arguments("3D physics calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    front = BOX_Z - HALF
    row = np.sort(ROW_Z - HALF)
    expected = {
        "hit": "True Box " + fmt(front),
        "hit point": fmt(ORIGIN[0], ORIGIN[1], front, -1.0) + " -1",
        "miss": "False True",
        "degenerate": "False",
        "all": "%d %s" % (len(row), fmt(*row)),
        "all layers": str(len(row) + 1),
        "non alloc": "2 True True",
        "null array": "ArgumentNull",
        # The sphere at z = 5 (radius 1.6) reaches the faces at 4.5 and 5.5 only.
        "overlap": "Row2,Row3",
        "overlap non alloc": "2 True True",
        # An array of a derived collider class could not hold the boxes.
        "derived array": "Argument",
        "check": "True False",
        "penetration": "True " + fmt(1.0, 2 * HALF - 0.7),
        "penetration null": "colliderA",
        "fixed delta": "0.02",
        # The ball lands on the static floor: no body on the other side, the
        # normal up from the floor to the ball, the floor approaching it.
        "collision": "Floor Floor True True",
        "contact": "1 Ball Floor True",
    }
    failures = game_script.printed_and_logged(log, expected, [])
    swept = re.search(r"^sphere cast: True (\S+)$", log, re.M)
    if not swept or abs(float(swept.group(1)) - (front - 0.25)) > 2e-3:
        failures.append("sphere cast: %r, expected a hit at %g" % (swept and swept.group(0), front - 0.25))

    dt = 0.02
    lift = np.array([[float(v) for v in m] for m in re.findall(r"^lift \d+ (\S+) (\S+)$", log, re.M)])
    launch = np.array([float(v) for v in re.findall(r"^launch \d+ (\S+)$", log, re.M)])
    if len(lift) < 50 or len(launch) < 50:
        failures.append("fewer than 50 fixed steps logged")
    else:
        # From rest at y = 100 the n-th step reaches 100 + a dt^2 n (n + 1) / 2.
        accel = 19.62 - 9.81
        rest = int(np.argmax(lift[:, 1] == 0.0))
        n = np.arange(len(lift) - rest, dtype=np.float64)
        heights = 100.0 + accel * dt * dt * n * (n + 1) / 2
        speeds = accel * dt * n
        worst = max(np.abs(lift[rest:, 0] - heights).max(), np.abs(lift[rest:, 1] - speeds).max())
        if lift[rest, 0] != 100.0 or len(n) < 49 or worst > 1e-4:
            failures.append("lifted body off semi-implicit Euler by %g (rest at line %d)" % (worst, rest))
        steps = np.diff(launch)
        moving = steps[steps > 0]
        if len(moving) < 48 or np.abs(moving - 3 * dt).max() > 1e-4:
            failures.append("launched body steps %s" % steps[:5])
    failures += check_drop(log, dt)
    return game_script.report("Physics", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
