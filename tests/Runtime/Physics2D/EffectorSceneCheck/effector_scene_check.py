"""The 2D effectors built into a data folder and played, checked from outside:

  effector_scene_check.py <orvex-build-data> <this folder> <scratch folder>

effectors.json puts a leaf (a circle body without gravity) in a trigger box
with an area effector pushing along +x, and a buoy (a circle of density 1
with the auto mass) above a trigger pool with a buoyancy effector of density
2. The builder must make the data folder; the game, played in batch mode,
must report the effectors' values as the description gives them, and from
its log alone: the leaf's velocity (the change of its position per fixed
step) must grow by magnitude / mass × step each step, and the buoy must come
to rest where the buoyancy of its submerged part equals its weight:
density 1 against 2, so half of it under water, its centre at the surface
(within 5 % of its radius).
"""

import math
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from data_folder_check import build_and_play, number  # noqa: E402

tool, folder, scratch = (os.path.abspath(a) for a in sys.argv[1:4])

DT = 0.02
STEPS = 400


def submerged_fraction(depth, radius):
    """The share of a circle's area below a line `depth` above its centre."""
    l = max(-radius, min(radius, depth))
    area = radius * radius * (math.asin(l / radius) + math.pi / 2) + l * math.sqrt(radius * radius - l * l)
    return area / (math.pi * radius * radius)


def main():
    description, log, failures = build_and_play(tool, folder, "effectors.json", scratch)
    if log is None:
        print("FAIL: " + failures[0])
        return 1

    objects = {o["name"]: o for o in description["scenes"][0]["objects"]}
    fields = lambda name, cls: next(c.get("fields", {}) for c in objects[name]["components"] if c["class"] == cls)
    wind, pool = fields("Wind", "AreaEffector2D"), fields("Pool", "BuoyancyEffector2D")
    leaf_body = fields("Leaf", "Rigidbody2D")
    buoy_circle = fields("Buoy", "CircleCollider2D")
    pool_at = fields("Pool", "Transform")["m_LocalPosition"]
    expected = [
        "EffectorReporter: wind magnitude %s angle %s global %s trigger True" % (
            number(wind["m_ForceMagnitude"]), number(wind["m_ForceAngle"]), wind["m_UseGlobalAngle"]),
        "EffectorReporter: pool surface %s density %s" % (number(pool["m_SurfaceLevel"]), number(pool["m_Density"])),
    ]
    lines = log.splitlines()
    for line in expected:
        if line not in lines:
            failures.append("the game's log has no line %r" % line)
    steps = [(int(n), float(x), float(y), float(b)) for n, x, y, b in
             re.findall(r"^EffectorReporter: step (\d+) leaf (\S+) (\S+) buoy (\S+)$", log, re.M)]
    if [s[0] for s in steps] != list(range(STEPS)):
        failures.append("expected steps 0 to %d, got %d" % (STEPS - 1, len(steps)))
    else:
        # The leaf: a constant force, so its per-step velocity grows evenly.
        xs = [s[1] for s in steps[:100]]
        velocities = [(b - a) / DT for a, b in zip(xs, xs[1:])]
        gain = wind["m_ForceMagnitude"] / leaf_body["m_Mass"] * DT
        moving = [i for i, v in enumerate(velocities) if v > 0]
        if not moving:
            failures.append("the leaf never moved")
        else:
            for i in range(moving[0] + 1, len(velocities)):
                if abs(velocities[i] - velocities[i - 1] - gain) > 1e-3:
                    failures.append("step %d: the leaf's velocity grew by %r, expected %r" % (
                        i, velocities[i] - velocities[i - 1], gain))
                    break
            if any(abs(s[2] - 10.0) > 1e-4 for s in steps[:100]):
                failures.append("the leaf left its line")
        # The buoy: at rest with half its area below the surface.
        radius = buoy_circle["m_Radius"]
        surface = pool_at[1] + pool["m_SurfaceLevel"]
        wanted = buoy_circle["m_Density"] / pool["m_Density"]
        rest = steps[-1][3]
        fraction = submerged_fraction(surface - rest, radius)
        if abs(rest - steps[-20][3]) > 0.01 * radius:
            failures.append("the buoy is still moving: %r then %r" % (steps[-20][3], rest))
        depth_error = abs(rest - surface) if wanted == 0.5 else None
        if abs(fraction - wanted) > 0.05 or (depth_error is not None and depth_error > 0.05 * radius):
            failures.append("the buoy rests at %r: %r of it under water, expected %r" % (rest, fraction, wanted))
    if failures:
        print(log)
        print("\n".join("FAIL: " + f for f in failures[:30]))
        return 1
    print("effectors.json builds and plays: the leaf gains %r per step, the buoy rests at %r" % (
        wind["m_ForceMagnitude"] / leaf_body["m_Mass"] * DT, steps[-1][3]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
