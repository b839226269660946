#!/usr/bin/env python3
"""Outside check of the Direct3D 9 back end on the player.

  d3d9_player_check.py <sample folder>
      Runs the sample game as "./Sample -batchmode -force-d3d9
      -force-gfx-without-build -logfile -". In a real run "d3d9.dll" is never
      registered, so the back end prints its loader line once, the device
      selection goes on to its next renderer and the game runs on it.
Exits 0 when the check holds, else prints the log and what differs and exits 1.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from d3d11_player_check import report, run_player  # noqa: E402

LINE = "d3d: no D3D9 installed"


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if not os.path.isfile(os.path.join(sys.argv[1], "Sample")):
        print("no sample player in %r: build the `sample` target first" % sys.argv[1])
        return 1
    log = run_player(sys.argv[1], "-force-d3d9")
    failures = []
    forced = log.find("Forcing GfxDevice: Direct3D 9\n")
    line = log.find(LINE + "\n")
    if forced < 0 or line < forced:
        failures.append("the forced Direct3D 9 start-up and its loader line are missing or out of order")
    elif not re.search(r"^GfxDevice: creating device client", log[line:], re.M):
        failures.append("no renderer was tried after Direct3D 9 failed")
    if log.count(LINE) != 1:
        failures.append("%d loader lines, not 1" % log.count(LINE))
    return report(log, failures)


if __name__ == "__main__":
    sys.exit(main())
