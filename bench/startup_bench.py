"""Start-up of the sample in batch mode: runs `Sample -batchmode -nographics
-logfile -` a number of times and prints, per run and as medians, the time
from exec to the log line of the script's third Update ("Spinner: Update 2")
and the assembly reload's own figure ("- Completed reload, in <s> seconds").
Pin it to two cores yourself (taskset -c <a>,<b>).

  startup_bench.py --sample <folder with Sample and Sample_Data> [--runs 10]
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "Runtime", "GfxDevice",
                                "vulkan"))
from vk_present_check import stop  # noqa: E402

RELOAD = re.compile(r"- Completed reload, in\s+([0-9.]+) seconds")
THIRD_UPDATE = "Spinner: Update 2"


def run_once(player, folder):
    """(ms from exec to the third Update, reload ms), or None."""
    start = time.monotonic()
    process = subprocess.Popen([player, "-batchmode", "-nographics", "-logfile", "-"], cwd=folder,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    third = None
    reload_ms = None
    try:
        for line in process.stdout:
            found = RELOAD.search(line)
            if found:
                reload_ms = float(found.group(1)) * 1000.0
            if THIRD_UPDATE in line:
                third = (time.monotonic() - start) * 1000.0
                break
    finally:
        stop(process)
    if third is None or reload_ms is None:
        return None
    return third, reload_ms


def main():
    parser = argparse.ArgumentParser(description="Start-up of the sample in batch mode")
    parser.add_argument("--sample", required=True)
    parser.add_argument("--runs", type=int, default=10)
    args = parser.parse_args()
    folder = os.path.abspath(args.sample)
    player = os.path.join(folder, "Sample")
    results = []
    for run in range(args.runs):
        result = run_once(player, folder)
        if result is None:
            print("run %d: no third Update or no reload line" % run)
            return 1
        print("run %d: exec to third Update %.1f ms, reload %.1f ms" % (run, result[0], result[1]))
        results.append(result)
    print("median: exec to third Update %.1f ms, reload %.1f ms" % (
        statistics.median(r[0] for r in results), statistics.median(r[1] for r in results)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
