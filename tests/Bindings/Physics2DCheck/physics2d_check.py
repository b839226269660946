"""The 2D physics script surface from outside: plays the sample with
Physics2DCheck.Physics2DScript on the cube and checks what it prints
against the scene the script builds. The ray from (0, 50) along +x meets
the unit boxes at x = 2, 4, 6 on their left faces, at distances x - 0.5 and
fractions distance / 10; a two-element NonAlloc array keeps the nearest two;
a ray upwards finds nothing. The box dropped from y = 3 follows
semi-implicit Euler under -9.81 at the printed fixed delta until it nears
the edge along y = 0, enters one collision whose two contacts have the
normal (0, 1) from the ground toward the box and a relative velocity of
about the impact speed, passes the trigger zone once and rests with its
centre half its size (plus the shapes' skins) above the edge. The hinge
whose break force the hanging body exceeds is heard breaking once, and the
bad arguments raise the texts of their checks.
"""

import re
import sys

import numpy as np

import game_script

G = 9.81
START = 3.0
HALF = 0.5
ROW = [2.0, 4.0, 6.0]


def hits(line, names):
    parts = line.split()
    count = int(parts[0])
    found = [(parts[1 + 4 * i], *map(float, parts[2 + 4 * i:5 + 4 * i])) for i in range(count)]
    expected = [(name, x - HALF, (x - HALF) / 10.0, x - HALF) for name, x in names]
    if len(found) != len(expected):
        return ["%d hits, expected %d: %r" % (len(found), len(expected), line)]
    failures = []
    for got, want in zip(found, expected):
        if got[0] != want[0] or not np.allclose(got[1:], want[1:], atol=1e-5):
            failures.append("hit %r, expected %r" % (got, want))
    return failures


def check_fall(log, dt):
    failures = []
    heights = np.array([float(y) for y in re.findall(r"^fall \d+ (\S+)$", log, re.M)])
    if len(heights) != 121:
        return ["%d fall lines, expected 121" % len(heights)]
    n = np.arange(len(heights), dtype=np.float64)
    euler = START - G * dt * dt * n * (n + 1) / 2
    falling = euler - HALF > 0.05
    worst = np.abs(heights[falling] - euler[falling]).max()
    if falling.sum() < 20 or worst > 1e-4:
        failures.append("the fall is off semi-implicit Euler by %g over %d steps" % (worst, falling.sum()))
    if not HALF <= heights[-1] <= HALF + 0.03:
        failures.append("the box rests at %g, expected %g plus the skins" % (heights[-1], HALF))
    enters = re.findall(r"^enter (\d+) (\S+) (\S+) (\S+) (\S+) (\S+) (\S+)$", log, re.M)
    if len(enters) != 1:
        return failures + ["collision messages %r, expected one" % enters]
    count, nx, ny, vy, other, own, no_body = enters[0]
    impact = G * dt * (int(falling.sum()) + 1)
    if count != "2" or abs(float(nx)) > 1e-5 or abs(float(ny) - 1.0) > 1e-5:
        failures.append("the collision carries %s contacts with normal (%s, %s)" % (count, nx, ny))
    if not 0.5 * impact < float(vy) < 1.5 * impact:
        failures.append("relative velocity %s, the impact speed is about %g" % (vy, impact))
    if (other, own, no_body) != ("Ground", "Box", "True"):
        failures.append("the collision names %s and %s (other body missing: %s)" % (other, own, no_body))
    return failures


def main():
    args = game_script.arguments("2D physics calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = []
    fixed = re.search(r"^fixed (\S+)$", log, re.M)
    if fixed is None:
        return game_script.report("Physics2D", status, log, ["no fixed delta printed"])
    dt = float(fixed.group(1))
    for tag, names in (("all", list(zip(("Row2", "Row4", "Row6"), ROW))), ("some", list(zip(("Row2", "Row4"), ROW)))):
        line = re.search(r"^%s (.*)$" % tag, log, re.M)
        failures += hits(line.group(1), names) if line else ["no %s line" % tag]
    if not re.search(r"^none 0$", log, re.M):
        failures.append("a ray that meets nothing should find no hits")
    failures += check_fall(log, dt)
    if re.findall(r"^trigger (\S+)$", log, re.M) != ["Zone"]:
        failures.append("expected one trigger message from Zone")
    if re.findall(r"^broke (\S+) (\S+)$", log, re.M) != [("HingeJoint2D", "Hanger")]:
        failures.append("expected one break of the Hanger's HingeJoint2D")
    texts = {
        "distance": r"^distance: ArgumentNull: .*(\n.*)?The colliderA cannot be null\.",
        "path": r"^path: Argument: Path -1 does not exist; negative path index is invalid\.$",
        "own": r"^own: Argument: The collider cannot be attached to the Rigidbody2D being searched\.$",
        "contacts": r"^contacts: ArgumentNull: .*(\n.*)?results",
    }
    for name, pattern in texts.items():
        if not re.search(pattern, log, re.M):
            failures.append("the %s call did not raise its text" % name)
    return game_script.report("Physics2D", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
