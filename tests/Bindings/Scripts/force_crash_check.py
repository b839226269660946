"""A script's Application.ForceCrash ends the player. Mode 0 (a write through
a null pointer, which the player names first) goes through the crash
handler: a failure status and a crash report folder with its error.log beside
the game. Mode 2 aborts: the scripting runtime's abort handler (installed over
the crash handler's with the root domain) says so, and the process ends by
the abort signal, without a report."""

import os
import re
import signal

import game_script

args = game_script.arguments(__doc__)
reports = []


def find_reports(folder):
    for name in os.listdir(folder):
        if name.startswith("Crash_") and os.path.isdir(os.path.join(folder, name)):
            reports.append(sorted(os.listdir(os.path.join(folder, name))))


kCases = (
    ("0", r"^Forcing a crash -- Intentionally Dereferencing NULL pointer$", -signal.SIGSEGV, True),
    ("2", r"^Received abort signal from the operating system$", -signal.SIGABRT, False),
)
for mode, reason, expected_status, report in kCases:
    del reports[:]
    status, log = game_script.play(args, timeout=60, inspect=find_reports, env=dict(os.environ, FORCE_CRASH_MODE=mode))
    if status != expected_status:
        game_script.fail("mode %s: the player exited with %d, not %d" % (mode, status, expected_status), log)
    if not re.search(reason, log, re.M):
        game_script.fail("mode %s: no line %r" % (mode, reason), log)
    if re.search(r"^ForceCrash: still running$", log, re.M):
        game_script.fail("mode %s: the script ran on after the crash" % mode, log)
    found = len(reports) == 1 and "error.log" in reports[0]
    if found != report or (not report and reports):
        game_script.fail("mode %s: crash report folders: %r" % (mode, reports), log)
    print("force crash mode %s: exit status %d, reports %r" % (mode, status, reports))
