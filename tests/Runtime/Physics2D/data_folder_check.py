"""What the 2D data-folder checks share: a description built into a data
folder by orvex-build-data and its game played in batch mode, and floats
printed as C#'s round-trip format prints them."""

import json
import os
import shutil
import subprocess


def number(value):
    """A float as C#'s round-trip format prints it."""
    value = float(value)
    return str(int(value)) if value.is_integer() else repr(value)


def build_and_play(tool, folder, name, scratch):
    """The description `name` of `folder` built into `scratch` and played:
    (description, log, failures), or (description, None, [why]) when it did
    not build."""
    description_path = os.path.join(folder, name)
    with open(description_path) as f:
        description = json.load(f)
    shutil.rmtree(scratch, ignore_errors=True)
    built = subprocess.run([tool, description_path, scratch], capture_output=True, text=True, cwd=folder)
    if built.returncode != 0:
        print(built.stdout + built.stderr)
        return description, None, ["%s did not build" % name]
    player = os.path.join(scratch, description["name"])
    played = subprocess.run([player, "-batchmode", "-nographics", "-logfile", "-"], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, cwd=scratch)
    failures = []
    if played.returncode != 0:
        failures.append("the game exited with %d" % played.returncode)
    return description, played.stdout, failures
