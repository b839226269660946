#!/usr/bin/python3
"""A movie texture in a built game, from outside:

  movie_scene_check.py <ogg-writer> <orvex-build-data> <serialized_dump.py> <scratch folder>

Writes a 32 x 32 Ogg movie (ogg-writer) and a description whose "movies"
list names it (looping), builds the game, reads the stored MovieTexture
back from the shared assets with the outside reader of serialized files
and plays the game in batch mode, ended by SIGTERM a second after its scene
is loaded. Passes when the texture holds the name, the loop flag, no clip
and the file's bytes (their count and CRC-32), and the player, which loads
the texture with the preloaded assets, exits 0 with no error line.
"""

import json
import os
import shutil
import subprocess
import sys
import threading
import zlib

writer, tool, dump_path, scratch = (os.path.abspath(a) for a in sys.argv[1:5])


def main():
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    movie = os.path.join(scratch, "intro.ogv")
    subprocess.run([writer, movie, "--size", "32x32", "--frames", "8", "--audio", "1"], check=True)
    with open(movie, "rb") as f:
        data = f.read()
    description = {"name": "Movies", "movies": [{"name": "Intro", "file": movie, "loop": True}],
                   "scenes": [{"name": "Main", "objects": [{"name": "Camera", "components": [{"class": "Camera"}]}]}]}
    path = os.path.join(scratch, "movies.json")
    with open(path, "w") as f:
        json.dump(description, f)
    out = os.path.join(scratch, "out")
    built = subprocess.run([tool, "--type-trees", path, out], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           text=True)
    if built.returncode != 0:
        print(built.stdout)
        print("FAIL: the description did not build")
        return 1
    failures = []

    sys.path.insert(0, os.path.dirname(dump_path))
    import serialized_dump
    info = serialized_dump.parse(os.path.join(out, "Movies_Data", "sharedassets0.assets"))
    stored = None
    for entry in info["objects"]:
        tree, walked = serialized_dump.walk_object(info, entry)
        if tree[0]["type"] == "MovieTexture":
            stored = {name: text for _, name, _, text in walked}
    if stored is None:
        failures.append("the shared assets hold no MovieTexture")
    else:
        expected = {"m_Name": '"Intro"', "m_Loop": "true", "m_AudioClip.m_FileID": "0",
                    "m_AudioClip.m_PathID": "0", "m_ColorSpace": "0"}
        for key, value in expected.items():
            if stored.get(key) != value:
                failures.append("%s is %r, not %r" % (key, stored.get(key), value))
        prefix = "count=%d crc32=%08x " % (len(data), zlib.crc32(data))
        if not str(stored.get("m_MovieData", "")).startswith(prefix):
            failures.append("m_MovieData is %r, not %r..." % (str(stored.get("m_MovieData"))[:60], prefix))

    player = subprocess.Popen([os.path.join(out, "Movies"), "-batchmode", "-nographics", "-logfile", "-"],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, cwd=out)
    lines = []
    for line in player.stdout:
        lines.append(line.rstrip("\n"))
        if line.startswith("UnloadTime"):
            threading.Timer(1.0, player.terminate).start()
    status = player.wait(timeout=60)
    errors = [line for line in lines if "rror" in line or "Failed" in line or "corrupt" in line]
    if status != 0:
        failures.append("the player exited with %d" % status)
    if not any(line.startswith("UnloadTime") for line in lines):
        failures.append("the scene did not load")
    if errors:
        failures.append("the log has error lines: %s" % errors)
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        print("\n".join(lines))
        return 1
    print("the movie texture builds, reads back and loads with no error (%d log lines)" % len(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
