#!/usr/bin/env python3
"""Plays the sample with the playables check's script on the cube and checks
what its script playable heard: one "start" before any prepare, one prepare
per played frame in the update phase with increasing frame ids and a delta
equal to that frame's Time.deltaTime, one "stop" after them, and the
destroyed graph's handle answering invalid and raising the deleted-graph
text."""

import re

import game_script


def main():
    args = game_script.arguments("Checks the playable graph from a game script")
    status, log = game_script.play(args, until=r"^Done$")
    lines = [line[len("playables: "):] for line in log.splitlines() if line.startswith("playables: ")]
    failures = []
    updates = [float(line.split()[1]) for line in lines if line.startswith("update ")]
    prepares = [(int(line.split()[1]), float(line.split()[2])) for line in lines if line.startswith("prepare ")]
    if "Done" not in log.splitlines():
        failures.append("the script did not finish (status %d)" % status)
    if lines.count("start") != 1 or lines.count("stop") != 1:
        failures.append("start %d times, stop %d times" % (lines.count("start"), lines.count("stop")))
    elif not (lines.index("start") < lines.index(next(l for l in lines if l.startswith("prepare "))) and
              lines.index("stop") > max(i for i, l in enumerate(lines) if l.startswith("prepare "))):
        failures.append("start and stop are not around the prepares")
    if len(updates) != 30 or len(prepares) != 30:
        failures.append("%d updates and %d prepares, expected 30 each" % (len(updates), len(prepares)))
    else:
        for frame, ((identifier, delta), expected) in enumerate(zip(prepares, updates)):
            if delta != expected:
                failures.append("frame %d: prepare delta %r, Time.deltaTime %r" % (frame, delta, expected))
        ids = [identifier for identifier, _ in prepares]
        if any(b <= a for a, b in zip(ids, ids[1:])):
            failures.append("frame ids do not increase: %s" % ids)
    expected_after = ("after valid=False error=InvalidOperation: "
                      "This PlayableGraph is invalid. It may have been deleted.")
    if expected_after not in lines:
        failures.append("after the destroy: %s" % [l for l in lines if l.startswith("after")])
    return game_script.report("playables", status, log, failures)


if __name__ == "__main__":
    raise SystemExit(main())
