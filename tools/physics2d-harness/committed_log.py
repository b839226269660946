"""What the harness's log checks share: a mode of physics2d-harness run, and
its log compared number by number with the committed log of this build's
own run."""

import re
import subprocess


def numbers(text):
    return [float(n) for n in re.findall(r"-?\d+(?:\.\d+)?(?:e[-+]?\d+)?", text)]


def run_and_compare(harness, mode, expected_path, tolerance=1e-5):
    """(the mode's log, failures): every printed number must be the committed
    one within `tolerance` (relative above 1)."""
    out = subprocess.run([harness, mode], capture_output=True, text=True, check=True).stdout
    failures = []
    with open(expected_path) as f:
        expected = f.read()
    got, want = numbers(out), numbers(expected)
    if len(got) != len(want):
        failures.append("the log has %d numbers, the committed one %d" % (len(got), len(want)))
    else:
        for i, (a, b) in enumerate(zip(got, want)):
            if abs(a - b) > tolerance * max(1.0, abs(b)):
                failures.append("number %d: %r, committed %r" % (i, a, b))
                break
    return out, failures
