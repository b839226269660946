"""The drop scene from outside:

  drop_check.py <orvex-build-data> <scenes folder> <scratch folder>

builds drop.json (a ball of radius 0.5 at y = 5 over a static box whose top
is y = 0, fixed delta 0.02), plays it in batch mode and checks the logged
heights: until the ball nears the box they follow semi-implicit Euler from
rest under -9.81 (v += g dt; y += v dt) to 1e-4, exactly one collision
starts (with the ground), and the ball ends within 0.01 of y = 0.5.
"""

import os
import re
import sys

import numpy as np

import physics_scene

tool, scenes, scratch = (os.path.abspath(a) for a in sys.argv[1:4])
log = physics_scene.build_and_play(tool, scenes, scratch, "drop.json", "Drop")
failures = []
heights = np.array([float(v) for v in re.findall(r"^y (\S+)$", log, re.M)])
enters = re.findall(r"^OnCollisionEnter (.+)$", log, re.M)
if enters != ["Ground"]:
    failures.append("collision lines %s, expected one with Ground" % enters)
if len(heights) < 90:
    failures.append("only %d heights logged" % len(heights))
else:
    dt, g = 0.02, -9.81
    start = int(np.argmax(heights == 5.0))
    euler = physics_scene.euler_from_rest(5.0, g, dt, len(heights) - start)
    free = euler - 0.5 > 0.02  # clear of the box and its contact offset
    worst = np.abs(heights[start:][free] - euler[free]).max()
    if heights[start] != 5.0 or free.sum() < 40 or worst > 1e-4:
        failures.append("the fall is off semi-implicit Euler by %g over %d steps" % (worst, free.sum()))
    if abs(heights[-1] - 0.5) > 0.01:
        failures.append("the ball ends at y = %g" % heights[-1])
physics_scene.finish("drop", log, failures)
