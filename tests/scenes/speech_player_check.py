#!/usr/bin/env python3
"""Checks that the player binds the Windows Runtime first thing.

  speech_player_check.py <orvex-build-data> <scenes folder> <scratch> <system-module folder>

Builds three_cubes.json and plays it in batch mode twice with the stand-in
runtime's trace on (ORVEX_WINRT_TRACE): with ORVEX_SYSTEM_MODULE_PATH naming
the folder of the stand-in, the output holds "RoInitialize(0)" exactly once
and as its first line, before the log's first engine line; without it, no
such line. Both games must end with status 0.
"""
import os
import subprocess
import sys

tool, scenes, scratch, modules = (os.path.abspath(a) for a in sys.argv[1:5])


def fail(text):
    print("speech_player_check: " + text)
    sys.exit(1)


def play(player, folder, with_runtime):
    environment = dict(os.environ)
    environment.pop("ORVEX_SYSTEM_MODULE_PATH", None)
    environment["ORVEX_WINRT_TRACE"] = "1"
    if with_runtime:
        environment["ORVEX_SYSTEM_MODULE_PATH"] = modules
    played = subprocess.run([player, "-batchmode", "-nographics", "-logfile", "-"], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, cwd=folder, env=environment, timeout=120)
    if played.returncode != 0:
        fail("the game exited with %d:\n%s" % (played.returncode, played.stdout))
    return played.stdout.splitlines()


def main():
    output = os.path.join(scratch, "three-cubes")
    built = subprocess.run([tool, os.path.join(scenes, "three_cubes.json"), output], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True, cwd=scenes)
    if built.returncode != 0:
        fail("three_cubes.json did not build:\n" + built.stdout)
    player = os.path.join(output, "ThreeCubes")
    if not os.path.exists(player):
        players = [entry for entry in os.listdir(output) if os.access(os.path.join(output, entry), os.X_OK)
                   and os.path.isfile(os.path.join(output, entry))]
        if len(players) != 1:
            fail("no single player in %s: %s" % (output, players))
        player = os.path.join(output, players[0])
    lines = play(player, output, True)
    count = lines.count("RoInitialize(0)")
    if count != 1:
        fail("with the runtime, %d lines RoInitialize(0):\n%s" % (count, "\n".join(lines)))
    if lines[0] != "RoInitialize(0)":
        fail("with the runtime, RoInitialize(0) is not the first line:\n" + "\n".join(lines[:10]))
    lines = play(player, output, False)
    if any(line.startswith("RoInitialize") for line in lines):
        fail("without the runtime, a RoInitialize line:\n" + "\n".join(lines))
    print("speech_player_check: RoInitialize(0) once and first with the runtime, never without")


main()
