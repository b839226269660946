#!/usr/bin/env python3
"""Plays the sample with the playables check's quit script on the cube: a
graph with a script playable plays until the game quits, and the script
destroys it in OnApplicationQuit. The engine's clean-up must run the
destruction before the scene's objects go: the playable hears its graph
stop and its own destruction once each, after the destroy was asked, with
the behaviour that made it still alive."""

import game_script


def main():
    args = game_script.arguments(__doc__)
    status, log = game_script.play(args)
    lines = [line[len("playables: "):] for line in log.splitlines() if line.startswith("playables: ")]
    failures = []
    if status != 0 or "Done" not in log.splitlines():
        failures.append("the game did not quit by itself (status %d)" % status)
    expected = ["destroy asked", "stop alive", "destroy alive"]
    if lines != expected:
        failures.append("the playable heard %s, not %s" % (lines, expected))
    return game_script.report("playables at quit", status, log, failures)


if __name__ == "__main__":
    raise SystemExit(main())
