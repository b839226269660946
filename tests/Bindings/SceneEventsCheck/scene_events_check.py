#!/usr/bin/env python3
"""Checks that a game script hears the scene manager's events, in order.

Plays the sample in batch mode with SceneEventsScript on the cube. The
script subscribes in Awake, so the sample's own scene is heard becoming
active and loaded (a single load, as the start-up's first scene counts); then the same scene loaded additively, made active and
unloaded (the first scene becomes active again before the unload is heard),
and a created scene made active. After the script drops its handlers the
last unload is not heard.
"""
import sys

import game_script

EXPECTED = [
    "step: load",
    "event: loaded second Additive Main True",
    "step: activate second",
    "event: active first -> second reads second",
    "activated: True",
    "step: unload second",
    "event: active second -> first reads first",
    "event: unloaded second Main",
    "step: activate extra",
    "event: active first -> extra reads extra",
    "activated: True",
    "step: unsubscribe",
    "unloadedExtra: True",
    "activeAtEnd: first",
    "Done",
]

# The start-up's notifications for the sample's scene, heard by Awake.
STARTUP = [
    "event: active none -> first reads first",
    "event: loaded first Single Main True",
]


def main():
    args = game_script.arguments("The scene manager's script events, from outside")
    status, log = game_script.play(args, until=r"^(Done|Timed out.*)$")
    lines = [line for line in log.splitlines()
             if line.startswith(("event: ", "step: ", "activated: ", "unloadedExtra: ", "activeAtEnd: "))
             or line == "Done" or line.startswith("Timed out")]
    expected = STARTUP + EXPECTED
    if lines != expected:
        game_script.fail("the script heard\n  %s\nexpected\n  %s" % ("\n  ".join(lines), "\n  ".join(expected)), log)
    if "Exception" in log:
        game_script.fail("an exception was logged", log)
    print("Scene events check passed (status %d)" % status)
    return 0


if __name__ == "__main__":
    sys.exit(main())
