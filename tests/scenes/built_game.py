"""A game of a builder description, built in a folder of its own with the
fields of its scripts' components changed (the description's copy and its
scripts go into that folder, so the source tree stays as it is)."""

import json
import os
import shutil
import subprocess


def build_game(tool, description_path, folder, script_fields):
    """(game folder, description) of the description built into `folder`
    with `script_fields` set on every MonoBehaviour of its scenes, starting
    on its first scene without the splash screen; exits
    with the builder's output when it fails."""
    os.makedirs(folder)
    source = os.path.dirname(os.path.abspath(description_path))
    description = json.load(open(description_path))
    for script in description.get("scripts", []):
        shutil.copy(os.path.join(source, script), folder)
    for scene in description["scenes"]:
        for o in scene["objects"]:
            for c in o.get("components", []):
                if c["class"] == "MonoBehaviour":
                    c.setdefault("fields", {}).update(script_fields)
    path = os.path.join(folder, os.path.basename(description_path))
    with open(path, "w") as out:
        json.dump(description, out)
    game = os.path.join(folder, "game")
    built = subprocess.run([tool, "--no-splash", path, game], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if built.returncode != 0:
        raise SystemExit("%s did not build:\n%s" % (description_path, built.stdout))
    return game, description
