#!/usr/bin/env python3
"""Checks the scene and resource script classes from outside.

Plays the sample in batch mode with SceneScript on the cube and compares
what it prints ("check: name=value" lines) with the sample's data: one
scene, "Assets/Scenes/Main.orvex" at build index 0, whose name is the
file's; a created scene that takes the moved root; the text asset the
sample stores under the resource path "greeting".
"""
import sys

import game_script

# What sample-data writes (tools/sample/SampleData.cpp).
SCENE_PATH = "Assets/Scenes/Main.orvex"
GREETING = "Hello from the resources"


def main():
    args = game_script.arguments("Scene and resource script classes, from outside")
    status, log = game_script.play(args, until=r"^Done$")
    if not any(line == "Done" for line in log.splitlines()):
        game_script.fail("the script did not finish", log)
    values = {}
    for line in log.splitlines():
        if line.startswith("check: ") and "=" in line:
            name, value = line[len("check: "):].split("=", 1)
            values[name] = value
    expected = {
        "sceneCount": "1",
        "activeName": SCENE_PATH.rsplit("/", 1)[1].rsplit(".", 1)[0],
        "activeBuildIndex": "0",
        "sceneCountAfterCreate": "2",
        "extraName": "extra",
        "activeRootsGained": "0",
        "extraRootCount": "1",
        "extraRoot": "mover",
        "activeValid": "True",
        "activeLoaded": "True",
        "activePath": SCENE_PATH,
        "sceneAt0": "True",
        "byName": "True",
        "byPath": "True",
        "byBuildIndex": "True",
        "buildScenes": "1",
        "pathOfIndex0": SCENE_PATH,
        "pathOfIndex5": "[]",
        "indexOfPath": "0",
        "setActiveExtra": "True",
        "activeIsExtra": "True",
        "renamed": "renamed",
        "mergedRootCount": "2",
        "thirdLoadedAfterMerge": "False",
        "unloadStarted": "True",
        "unloadPriority": "3",
        "unloadAllowsActivation": "True",
        "unloadAllowsActivationAfterSet": "True",
        "loadMissingScene": "True",
        "unloadNow": "True",
        "unloadByName": "True",
        "loadingState": "2",
        "guidLength": "32",
        "greeting": GREETING,
        "greetingAfterUnload": GREETING,
        "missing": "True",
        "loadAllTexts": "1",
        "requestAsset": GREETING,
        "nothingDone": "True 1",
        "findAllHasGreeting": "True",
        "builtinMissing": "True",
        "unloadUnused": "True",
    }
    failures = ["%s: got %r, expected %r" % (name, values.get(name), value)
                for name, value in expected.items() if values.get(name) != value]
    if "Exception" in log:
        failures.append("an exception was logged")
    if failures:
        game_script.fail("; ".join(failures), log)
    print("Scene check passed (status %d)" % status)
    return 0


if __name__ == "__main__":
    sys.exit(main())
