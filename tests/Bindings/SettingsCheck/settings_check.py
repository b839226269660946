"""The settings check from outside: plays the sample with
SettingsCheck.SettingsScript on the cube and compares each "name: value"
line it prints with settings.expected beside this file, then looks for the
warnings of the clamped indirect scale (7 and the largest float are
clamped to 5 and -1 to 0 with a warning each; 2.5 is kept silently).
"""

import os
import re
import sys

import game_script

HERE = os.path.dirname(os.path.abspath(__file__))


def expected():
    values = {}
    with open(os.path.join(HERE, "settings.expected"), encoding="utf-8") as fixture:
        for line in fixture:
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                name, value = line.split(": ", 1)
                values[name] = value
    return values


LOGGED = [
    r"Clamping DynamicGI\.indirectScale to 0-5 range, was set to 7\.000000\.",
    r"Clamping DynamicGI\.indirectScale to 0-5 range, was set to -1\.000000\.",
    r"Clamping DynamicGI\.indirectScale to 0-5 range, was set to 340282346638528859811704183484516925440\.000000\.",
]


def main():
    args = game_script.arguments("Settings calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, expected(), LOGGED)
    warnings = len(re.findall(r"Clamping DynamicGI\.indirectScale", log))
    if warnings != 3:
        failures.append("%d indirect scale warnings, expected 3 (none for 2.5)" % warnings)
    return game_script.report("Settings", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
