"""What the physics scene checks share: build a description with the
data-folder builder into a fresh scratch folder and play the game in batch
mode; the checks get its log."""

import os
import shutil
import subprocess
import sys


def build_and_play(tool, scenes, scratch, description, name):
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    output = os.path.join(scratch, name)
    built = subprocess.run([tool, os.path.join(scenes, description), output], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True, cwd=scenes)
    if built.returncode != 0:
        sys.exit("%s did not build:\n%s" % (description, built.stdout))
    played = subprocess.run([os.path.join(output, name), "-batchmode", "-nographics", "-logfile", "-"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, cwd=output)
    return played.stdout


def euler_from_rest(start, acceleration, dt, count):
    """Heights of semi-implicit Euler from rest: v += a dt, then y += v dt."""
    import numpy as np
    n = np.arange(count, dtype=np.float64)
    return start + acceleration * dt * dt * n * (n + 1) / 2


def finish(name, log, failures):
    if "Exception" in log:
        failures.append("an exception was logged")
    if failures:
        print(log)
        print("\n".join(failures))
        sys.exit(1)
    print("%s check passed" % name)
