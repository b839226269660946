"""The noise check from outside: plays a scene with one particle system of
1000 particles (a burst at 0, seed 7) under the noise module (quality 2, 2
octaves, scrolling at 0.5), a force (0, -1, 0) and a speed limit of 3 at 60
captured frames a second. After 60 frames the script prints the count, an
FNV-1a hash over the positions and velocities read with GetParticles, and
the fastest total speed (own plus animated velocity). The count must be
1000, the hash the committed value of this scene (GOLDEN: a run's value,
recorded when the check was written; a change in any module of the pass
changes it), and no particle may be faster than the limit: the noise adds
to the animated velocity before the limit runs, and the limit (dampen 1)
brings the total speed down to 3 in every step.
"""

import math
import os
import re
import sys

import game_script

SCENE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "noise_scene.json")
GOLDEN = "0ad4b8ade0469efe"


def main():
    args = game_script.arguments(__doc__)
    status, log = game_script.play(args, scene=SCENE)
    failures = []
    found = re.findall(r"^noise: (\d+) ([0-9a-f]{16}) (\S+)$", log, re.M)
    if len(found) != 1:
        failures.append("expected one noise line, found %d" % len(found))
    else:
        count, digest, fastest = int(found[0][0]), found[0][1], float(found[0][2])
        print("noise: %d particles, hash %s, fastest %g" % (count, digest, fastest))
        if count != 1000:
            failures.append("%d particles, expected 1000" % count)
        if digest != GOLDEN:
            failures.append("hash %s, expected %s" % (digest, GOLDEN))
        if not math.isfinite(fastest) or fastest <= 0.0 or fastest > 3.0001:
            failures.append("fastest speed %g, expected a positive speed of at most 3" % fastest)
    return game_script.report("noise", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
