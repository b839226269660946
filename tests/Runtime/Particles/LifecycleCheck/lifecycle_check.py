"""The lifecycle check from outside: plays a scene whose particle systems
are stored with out-of-range main settings, and compares what the script
prints with the scene description's own values put through the rule a read
applies (duration clamped to [0.1, 100000], speed to [0, 100], no prewarm
without looping, no start delay with prewarm), the state queries of play,
pause, play and stop, the playOnAwake of a parent after its child's was
set, and a duration set from the script, which is stored as given, a seed set from the script
(the automatic seed goes off) and the error of a module made without a
system.
"""

import json
import os
import sys

import game_script

SCENE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lifecycle_scene.json")


def read_rule(fields):
    """The main settings a read leaves from the stored fields."""
    length = min(max(float(fields.get("lengthInSec", 5.0)), 0.1), 100000.0)
    speed = min(max(float(fields.get("simulationSpeed", 1.0)), 0.0), 100.0)
    looping = bool(fields.get("looping", True))
    prewarm = bool(fields.get("prewarm", False)) and looping
    delay = max(float(fields.get("startDelay", {}).get("scalar", 0.0)), 0.0)
    if looping and prewarm:
        delay = 0.0
    return length, speed, looping, prewarm, delay, bool(fields.get("playOnAwake", True))


def text(value):
    if isinstance(value, bool):
        return "True" if value else "False"
    return repr(float(value)).rstrip("0").rstrip(".") if float(value) != int(value) else str(int(value))


def main():
    args = game_script.arguments(__doc__)
    with open(SCENE) as description:
        scene = json.load(description)
    systems = {}
    for item in scene["scenes"][0]["objects"]:
        for component in item["components"]:
            if component["class"] == "ParticleSystem":
                systems[item["name"]] = component["fields"]
    expected = {}
    for name in ("Clamped", "Long"):
        expected["settings " + name] = " ".join(text(v) for v in read_rule(systems[name]))
    expected.update({
        "state play": "True True False False True",
        "state pause": "False False False True True",
        "state play again": "True True False False True",
        "state stop": "False False True False False",
        "parent playOnAwake": "False",
        "set duration": "0",
        "seed": "%d False" % systems["Clamped"]["randomSeed"],
        # Setting a seed turns the automatic seed off.
        "set seed": "True 5 False",
        "orphan module": "NullReference Do not create your own module instances, get them from a "
                         "ParticleSystem instance",
    })
    status, log = game_script.play(args, scene=SCENE)
    failures = game_script.printed_and_logged(log, expected, [], names=r"[A-Za-z ]+")
    if status != 0:
        failures.append("exit status %d" % status)
    return game_script.report("lifecycle", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
