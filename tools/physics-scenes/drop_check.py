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
import shutil
import subprocess
import sys

import numpy as np

tool, scenes, scratch = (os.path.abspath(a) for a in sys.argv[1:4])
shutil.rmtree(scratch, ignore_errors=True)
os.makedirs(scratch)
output = os.path.join(scratch, "Drop")
built = subprocess.run([tool, os.path.join(scenes, "drop.json"), output], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, text=True, cwd=scenes)
if built.returncode != 0:
    sys.exit("drop.json did not build:\n" + built.stdout)
played = subprocess.run([os.path.join(output, "Drop"), "-batchmode", "-nographics", "-logfile", "-"],
                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, cwd=output, timeout=120)
log = played.stdout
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
    n = np.arange(len(heights) - start, dtype=np.float64)
    euler = 5.0 + g * dt * dt * n * (n + 1) / 2
    free = euler - 0.5 > 0.02  # clear of the box and its contact offset
    worst = np.abs(heights[start:][free] - euler[free]).max()
    if heights[start] != 5.0 or free.sum() < 40 or worst > 1e-4:
        failures.append("the fall is off semi-implicit Euler by %g over %d steps" % (worst, free.sum()))
    if abs(heights[-1] - 0.5) > 0.01:
        failures.append("the ball ends at y = %g" % heights[-1])
if "Exception" in log:
    failures.append("an exception was logged")
if failures:
    print(log)
    print("\n".join(failures))
    sys.exit(1)
print("drop check passed: %d heights, one collision" % len(heights))
