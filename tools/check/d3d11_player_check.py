#!/usr/bin/env python3
"""Outside check of the Direct3D 11 back end on the player.

  d3d11_player_check.py <sample folder>
      Runs the sample game as "./Sample -batchmode -force-d3d11
      -force-gfx-without-build -logfile -". In a real run the Direct3D
      modules are never registered, so the back end prints its two start-up
      lines, the device selection goes on to its next renderer and the game
      runs on it. The player is ended with SIGTERM once its script has
      updated three times, or after a minute.
Exits 0 when the check holds, else prints the log and what differs and exits 1.
"""
import os
import re
import signal
import subprocess
import sys
import threading
import time

FIRST = "d3d11: could not load dd3d11.dll, probably D3D11 is not installed."
SECOND = "d3d11: failed to load directx dlls (80029c4a)."


def run_player(folder, force="-force-d3d11"):
    process = subprocess.Popen(["./Sample", "-batchmode", force, "-force-gfx-without-build", "-logfile",
                                "-"], cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                               errors="replace")
    lines = []
    seen = threading.Event()

    def read():
        for line in process.stdout:
            lines.append(line)
            if "Spinner: Update 2" in line:
                seen.set()

    reader = threading.Thread(target=read)
    reader.start()
    deadline = time.time() + 60
    while process.poll() is None and time.time() < deadline and not seen.is_set():
        time.sleep(0.05)
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    reader.join()
    return "".join(lines)


def report(log, failures):
    """Adds the check that the game ran on, prints the outcome; the exit code."""
    if "Spinner: Update 2" not in log:
        failures.append("the game did not run three frames after the fallback")
    if failures:
        print(log)
        for failure in failures:
            print("FAIL: " + failure)
        return 1
    print("ok")
    return 0


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if not os.path.isfile(os.path.join(sys.argv[1], "Sample")):
        print("no sample player in %r: build the `sample` target first" % sys.argv[1])
        return 1
    log = run_player(sys.argv[1])
    failures = []
    first = log.find(FIRST + "\n")
    second = log.find(SECOND + "\n")
    if first < 0 or second < 0:
        failures.append("the two d3d11 start-up lines are missing")
    elif second < first:
        failures.append("the d3d11 lines are out of order")
    elif not re.search(r"^GfxDevice: creating device client", log[second:], re.M):
        failures.append("no renderer was tried after Direct3D 11 failed")
    if log.count("d3d11: ") != 2:
        failures.append("%d d3d11 lines, not 2" % log.count("d3d11: "))
    return report(log, failures)


if __name__ == "__main__":
    sys.exit(main())
