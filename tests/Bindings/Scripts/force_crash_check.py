"""A script's Application.ForceCrash(0) ends the player through the crash
handler: the player says why, exits with a failure status, and leaves a crash
report folder with its error.log beside the game."""

import os
import re

import game_script

args = game_script.arguments(__doc__)
reports = []


def find_reports(folder):
    for name in os.listdir(folder):
        if name.startswith("Crash_") and os.path.isdir(os.path.join(folder, name)):
            reports.append(sorted(os.listdir(os.path.join(folder, name))))


status, log = game_script.play(args, timeout=60, inspect=find_reports)
if status == 0:
    game_script.fail("the player exited with 0", log)
if not re.search(r"^Forcing a crash -- Intentionally Dereferencing NULL pointer$", log, re.M):
    game_script.fail("no line saying why the player crashes", log)
if re.search(r"^ForceCrash: still running$", log, re.M):
    game_script.fail("the script ran on after the crash", log)
if len(reports) != 1 or "error.log" not in reports[0]:
    game_script.fail("crash report folders: %r" % reports, log)
print("force crash: exit status %d, report %r" % (status, reports[0]))
