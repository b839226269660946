"""What the particle rendering checks share: failing with a message,
comparing arrays within a tolerance, and running one probe case of the
suite into a fresh scratch folder."""

import os
import shutil
import subprocess
import sys

import numpy as np

TOLERANCE = 1e-5


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def near(name, got, want):
    if not np.allclose(got, want, rtol=TOLERANCE, atol=TOLERANCE):
        fail("%s: got %s, want %s" % (name, np.array2string(np.asarray(got)), np.array2string(np.asarray(want))))


def run_probe(usage, case, file_name):
    """Runs the suite's probe `case` (argv: the suite, the scratch folder)
    and returns the path of the file it wrote."""
    if len(sys.argv) != 3:
        fail(usage)
    program, folder = sys.argv[1], sys.argv[2]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    env = dict(os.environ, ORVEX_TEST_TMP=folder)
    subprocess.run([program, "--gtest_filter=" + case], check=True, env=env, stdout=subprocess.DEVNULL)
    return os.path.join(folder, file_name)
