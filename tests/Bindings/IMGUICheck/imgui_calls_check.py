"""The GUI's Event, GUIStyle, GUIStyleState, GUIUtility and GUI calls from
a game script: plays the sample in batch mode with IMGUICheck.IMGUICallsScript
on the cube and compares the "name: value" lines it prints with
imgui_calls.expected, line for line; the null content's warning must be in
the log, and no exception may escape.

  imgui_calls_check.py <game-script arguments>
"""

import os
import re
import sys

import game_script

EXPECTED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "imgui_calls.expected")
LINE = re.compile(r"^[a-z][a-z0-9 ]*: .*$")


def main():
    args = game_script.arguments("GUI calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    got = [line.rstrip() for line in log.splitlines() if LINE.match(line)]
    with open(EXPECTED) as text:
        want = [line.rstrip("\n") for line in text if line.strip()]
    failures = []
    if got != want:
        failures.append("the printed lines differ from imgui_calls.expected:\n" + "\n".join(got))
    if "GUIContent is null. Use GUIContent.none." not in log:
        failures.append("the null content's warning is not logged")
    if "Done" not in log:
        failures.append("the script did not finish")
    return game_script.report("GUI calls", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
