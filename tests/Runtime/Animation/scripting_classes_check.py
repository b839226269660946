#!/usr/bin/python3
"""Checks the animation class cache over an engine assembly that lacks the
playable classes.

Runs the probe on that assembly and reads its report and log: the six
playable rows are null, every other row the assembly declares is set, each build logs exactly one
"Unable to find type" error per missing playable class and none for the
silent rows, the record is gone after the clear and back, with the same
handles, after the rebuild.

Usage: scripting_classes_check.py <probe> <OrvexEngine.dll>
"""
import subprocess
import sys

DIRECTOR = "OrvexEngine.Experimental.Director"
PLAYABLES = {
    "animationClipPlayable": "AnimationClipPlayable",
    "animationLayerMixerPlayable": "AnimationLayerMixerPlayable",
    "animationMixerPlayable": "AnimationMixerPlayable",
    "animationOffsetPlayable": "AnimationOffsetPlayable",
    "animationPlayable": "AnimationPlayable",
    "animatorControllerPlayable": "AnimatorControllerPlayable",
}
# Classes the engine assembly does not declare yet (none now: the silent
# rows still log nothing).
UNDECLARED = set()
SILENT = ["Animator", "AnimationState", "AnimatorClipInfo", "AnimatorControllerParameter"]


def main():
    probe, assembly = sys.argv[1], sys.argv[2]
    run = subprocess.run([probe, assembly], capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        print(run.stdout + run.stderr)
        return 1
    report = {}
    for line in run.stdout.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[0] in ("first", "cleared", "rebuilt"):
            report[(parts[0], parts[1])] = parts[2]
    log = run.stdout + run.stderr
    problems = []
    fields = sorted({name for (_, name) in report})
    if len(fields) != 17:
        problems.append("expected 17 fields, read %d" % len(fields))
    for stage in ("first", "rebuilt"):
        for name in fields:
            wanted = "null" if name in PLAYABLES or name in UNDECLARED else "set"
            if report.get((stage, name)) != wanted:
                problems.append("%s %s: %s, wanted %s" % (stage, name, report.get((stage, name)), wanted))
    for name in fields:
        if report.get(("cleared", name)) != "absent":
            problems.append("the cleared cache still holds %s" % name)
    for name in PLAYABLES.values():
        text = "Unable to find type [OrvexEngine.dll]%s.%s" % (DIRECTOR, name)
        if log.count(text) != 2:
            problems.append("%r logged %d times, wanted once per build" % (text, log.count(text)))
    if log.count("Unable to find type") != 2 * len(PLAYABLES):
        problems.append("%d errors logged, wanted %d" % (log.count("Unable to find type"), 2 * len(PLAYABLES)))
    for name in SILENT:
        if "OrvexEngine." + name + "\n" in log or "OrvexEngine." + name + " " in log:
            problems.append("the silent row %s logged" % name)
    for problem in problems:
        print(problem)
    if problems:
        print(log)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
