#!/usr/bin/env python3
"""Checks a game script's movie texture calls from outside.

Writes a 64 x 48 Ogg movie with a stereo Vorbis track and a "DURATION=1.6"
tag (ogg-writer) into the laid-out sample's StreamingAssets, plays the
sample in batch mode with MovieScript on the cube and compares what the
script prints ("check: name=value" lines): a texture made from the
download, ready to play once the download is done, the tag's duration, the
picture's size, a clip for the sound, the loop flag as set, and isPlaying
after Play, Pause and Stop.
"""
import os
import subprocess
import sys

import game_script


def main():
    args = game_script.arguments("The movie texture calls of a game script", extra=("ogg-writer",))

    def write_movie(folder):
        assets = os.path.join(folder, "Sample_Data", "StreamingAssets")
        os.makedirs(assets, exist_ok=True)
        subprocess.run([args.ogg_writer, os.path.join(assets, "movie.ogv"), "--size", "64x48", "--frames", "40",
                        "--audio", "2", "--rate", "44100", "--vorbis-comment", "DURATION=1.6"], check=True)

    status, log = game_script.play(args, until=r"^Done$", prepare=write_movie)
    if not any(line == "Done" for line in log.splitlines()):
        game_script.fail("the script did not finish", log)
    values = game_script.check_values(log)
    expected = {
        "movie": "True",
        "ready": "True",
        "duration": "1.60",
        "size": "64x48",
        "clip": "True",
        "loop": "True",
        "playingBefore": "False",
        "playing": "True",
        "stillPlaying": "True",
        "paused": "False",
        "stopped": "False",
        "loopOff": "False",
    }
    wrong = [f"{name}: expected {want!r}, got {values.get(name)!r}"
             for name, want in expected.items() if values.get(name) != want]
    if wrong:
        game_script.fail("; ".join(wrong), log)
    print("movie check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
