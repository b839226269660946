"""The 2D components' determinism checked from outside: runs
physics2d-harness --pyramid (a 10-box pyramid on an edge collider with a
trigger box, 500 fixed steps, twice from a fresh world) and requires both
runs to give the same hash of the final poses and message log, equal to the
constant this build committed.
"""

import re
import subprocess
import sys

# This build's own result (poses after 500 steps and 950 messages).
EXPECTED_HASH = "38186f7390e5742e"
EXPECTED_MESSAGES = 950


def main():
    out = subprocess.run([sys.argv[1], "--pyramid"], capture_output=True, text=True, check=True).stdout
    runs = re.findall(r"^run (\d) hash ([0-9a-f]{16}) messages (\d+)$", out, re.M)
    failures = []
    if len(runs) != 2:
        failures.append("expected two runs, got %d" % len(runs))
    for run, digest, messages in runs:
        if digest != EXPECTED_HASH or int(messages) != EXPECTED_MESSAGES:
            failures.append("run %s: hash %s with %s messages, committed %s with %d" % (
                run, digest, messages, EXPECTED_HASH, EXPECTED_MESSAGES))
    if failures:
        print(out)
        print("\n".join(failures))
        return 1
    print("both pyramid runs give %s" % EXPECTED_HASH)
    return 0


if __name__ == "__main__":
    sys.exit(main())
