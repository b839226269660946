#!/usr/bin/env python3
"""The GI game played by the player, from outside.

The sample's check scene with realtime GI (gi_game.py: two systems in one
atlas, a probe set over the scene's light probes, the tiers' CPU usage at
25 %), played with -batchmode -nographics until the spinner's third update,
then quit. Per variant:
  game         one "Setting up N worker threads for Enlighten." line, N the
               count the tier's usage gives for this process's processors,
               no "Failed" or "Error adding" line;
  missing-rsc  the second system's "rsc" left out: exactly the three lines
               of a system whose core is missing, with its 32-digit hash,
               and no missing-output warning (it is not its atlas's first
               system);
and either way the game quits by itself with status 0 and no error at quit.
Then gi-scene-print, beside the player in the game's folder, starts the
engine over the same data as the player does: the lighting settings hold
one realtime lightmap triple with all three textures, every system that
loaded is registered under its own hash as GUID with its irradiance region
at bytes per texel x offset x + row bytes x offset y of its atlas texture,
the probe buffer has the light probes' four probes and they use it, and
after the quit no manager, kit allocator or GI module is left.
"""
import os
import re
import shutil
import subprocess
import sys

import game_script

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gi_game  # noqa: E402


def expected_missing(system):
    name = "%s/%s.rsc.sse" % (system[:2], system)
    return [
        "Failed opening GI file: '%s'." % name,
        "Failed loading Enlighten system data for hash: 0x%s" % system,
        "Error adding Enlighten system data: %s. RadiosityData is missing." % system,
    ]


def expected_print(workers, variant):
    rows = gi_game.ATLAS_SIZE * 4
    lines = ["workers %d" % workers, "atlas 0: irradiance 1 directionality 1 copy 1"]
    for n, system in enumerate(gi_game.SYSTEMS):
        if variant == "missing-rsc" and n == 1:
            continue
        x, y = gi_game.OFFSETS[n]
        lines.append("system %s guid %s atlas-offset %d row %d" % (system, system, 4 * x + rows * y, rows))
    probes = len(gi_game.PROBES)
    lines.append("probes buffer %d asset %d used 1" % (probes, probes))
    lines.append("quit manager 0 allocator 0 slot 0")
    return lines


def scene_print(program, folder):
    """gi-scene-print's lines, run beside the player (it loads the scripting
    runtime's extension from its own folder)."""
    local = os.path.join(folder, "gi-scene-print")
    shutil.copy(program, local)
    run = subprocess.run([local, os.path.join(folder, "Sample_Data")], cwd=folder, capture_output=True,
                         text=True, timeout=300)
    printed = [line for line in run.stdout.splitlines()
               if re.match(r"^(workers|atlas \d|system |probes |quit )", line)]
    return run.returncode, printed, run.stdout + run.stderr


def main():
    args = game_script.arguments(__doc__, extra=("gi-data", "scene-print"))
    gi_data = os.path.abspath(getattr(args, "gi_data"))
    printer = os.path.abspath(getattr(args, "scene_print"))
    folder = game_script.scratch_folder("gi-game-")
    failures = []
    workers = gi_game.worker_threads(len(os.sched_getaffinity(0)))
    try:
        scene = gi_game.write_description(folder)
        for variant in ("game", "missing-rsc"):
            printed = {}

            def inspect(game):
                printed["result"] = scene_print(printer, game)

            status, log = game_script.play(
                args, until=r"Spinner: Update 2", scene=scene, inspect=inspect,
                prepare=lambda game: gi_game.write_gi_files(gi_data, os.path.join(game, "Sample_Data"),
                                                            variant))
            lines = log.splitlines()
            mine = []
            setup = re.findall(r"^Setting up (\d+) worker threads for Enlighten\.$", log, re.M)
            if setup != [str(workers)]:
                mine.append("worker lines %s, expected one of %d" % (setup, workers))
            problems = [line for line in lines if line.startswith("Failed") or "Error adding" in line
                        or "is missing." in line]
            wanted = expected_missing(gi_game.SYSTEMS[1]) if variant == "missing-rsc" else []
            if problems != wanted:
                mine.append("GI lines %s, expected %s" % (problems, wanted))
            if status != 0 or "Spinner: OnDestroy" not in lines:
                mine.append("the game did not quit cleanly (status %d)" % status)
            if re.search(r"leak|Exception|Assertion", log, re.I):
                mine.append("an error was logged")
            code, lines_printed, output = printed.get("result", (-1, [], "gi-scene-print did not run"))
            wanted_print = expected_print(workers, variant)
            if code != 0 or lines_printed != wanted_print:
                mine.append("gi-scene-print (exit %d) printed %s, expected %s" % (code, lines_printed, wanted_print))
                log += "\n--- gi-scene-print ---\n" + output
            print("%s: exit %d, %s worker lines, %d GI lines, %d scene lines" %
                  (variant, status, setup, len(problems), len(lines_printed)))
            if mine:
                print(log)
                failures += ["%s: %s" % (variant, m) for m in mine]
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    for failure in failures:
        print("FAILED: " + failure)
    if not failures:
        print("GI game check passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
