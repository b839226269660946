"""Plays the sample game with a check's own game script on the cube.

A check from outside imports this module: it lays out a copy of the sample
in a fresh folder with the check's compiled script as the game assembly
(sample-data --script puts its class on the cube), runs the player in batch
mode and hands back the exit status and the log. The command line every
check takes (given by orvex_add_game_script_check in CMake):

  <check.py> --sample-data <tool> --player <player> --engine <OrvexEngine.dll>
             --monoext <extension library> --script <script.dll>
             --class <[Namespace.]Class>

The game ends by itself (Application.Quit) or, for a script that cannot
quit, with SIGTERM once a line matches `until`.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def arguments(description, extra=()):
    """The command line; `extra` names further required options the check's
    CMake entry passes (ARGS)."""
    parser = argparse.ArgumentParser(description=description)
    for name in ("sample-data", "player", "engine", "monoext", "script", "class", *extra):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    for name in ("sample_data", "player", "engine", "monoext", "script"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    return args


def lay_out(args, folder, scene=None, sample_options=()):
    """Writes the sample with the check's script into folder (the game of the
    description `scene` in place of the sample's check scene when given, and
    the further sample-data options given); returns the player's path."""
    managed = os.path.join(folder, "Sample_Data", "Managed")
    os.makedirs(managed)
    shutil.copy(args.engine, os.path.join(managed, "OrvexEngine.dll"))
    shutil.copy(args.script, os.path.join(managed, "Assembly-CSharp.dll"))
    command = [args.sample_data, *sample_options, "--script", getattr(args, "class")]
    if scene:
        command += ["--scene", scene]
    written = subprocess.run([*command, folder],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if written.returncode != 0:
        sys.exit("sample-data failed:\n" + written.stdout)
    player = os.path.join(folder, "Sample")
    shutil.copy(args.player, player)
    shutil.copy(args.monoext, folder)
    return player


def scratch_folder(prefix):
    """A fresh folder under the tests' scratch root (ORVEX_TEST_TMP, else the
    system's); the caller removes it."""
    parent = os.environ.get("ORVEX_TEST_TMP") or None
    if parent:
        os.makedirs(parent, exist_ok=True)
    return tempfile.mkdtemp(prefix=prefix, dir=parent)


_playing = None


def running():
    """Whether the player of the play under way still runs: for a
    `while_ready` that waits for the player's answers."""
    return _playing is not None and _playing.poll() is None


def play(args, until=None, timeout=None, extra=(), env=None, logfile="-", inspect=None, prepare=None,
         windowed=False, while_ready=None, scene=None, sample_options=(), device=False):
    """Runs the game once; returns (exit status, log text). The player runs
    until it ends by itself (or `until` has it ended), however long that
    takes on a loaded machine; the test's own time-out bounds a player that
    never ends, and `timeout` (seconds) ends it earlier. With `windowed`
    the player opens its window and graphics device (no -batchmode
    -nographics: the caller's `env` names the X display; the game starts
    without the splash screen); with `device` it
    keeps -batchmode and opens its graphics device without a window (no
    -nographics: the caller's `env` names the driver). With `until` (a
    regular expression), the player gets SIGTERM once a log line matches.
    With `logfile` (a path) the player writes its log there instead of to
    standard output, and the text returned is what it printed besides.
    `prepare(folder)`, when given, runs once the sample is laid out in
    folder, before the player starts (to add files of the check's own);
    `inspect`, when given, is called with the game's folder after the run,
    before the folder is removed. `while_ready()`, when given, is called
    once `until` matches, while the player still runs (to read its window),
    before the SIGTERM. `scene`, when given, is a game description
    (tools/sample's format) written in place of the sample's check scene;
    `sample_options` go to sample-data (--navmesh)."""
    folder = scratch_folder("game-script-")
    if windowed:
        sample_options = (*sample_options, "--no-splash")
    try:
        player = lay_out(args, folder, scene, sample_options)
        if prepare:
            prepare(folder)
        log_path = os.path.join(folder, "player.log")
        with open(log_path, "w") as log:
            if windowed:
                mode = ["-screen-fullscreen", "0"]
            elif device:
                mode = ["-batchmode"]
            else:
                mode = ["-batchmode", "-nographics"]
            process = subprocess.Popen([player, *mode, "-logfile", logfile, *extra],
                                       cwd=folder, stdout=log, stderr=subprocess.STDOUT, env=env)
            global _playing
            _playing = process
            pattern = re.compile(until, re.M) if until else None
            deadline = time.monotonic() + timeout if timeout is not None else None
            signalled = False
            while process.poll() is None and (deadline is None or time.monotonic() < deadline):
                if pattern and not signalled:
                    with open(log_path) as text:
                        if pattern.search(text.read()):
                            if while_ready:
                                while_ready()
                            process.send_signal(signal.SIGTERM)
                            signalled = True
                time.sleep(0.05)
            if process.poll() is None:
                process.kill()
            status = process.wait()
            _playing = None
        if inspect:
            inspect(folder)
        with open(log_path, errors="replace") as text:
            return status, text.read()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def check_values(log):
    """The script's "check: name=value" lines as a dictionary by name."""
    values = {}
    for line in log.splitlines():
        if line.startswith("check: ") and "=" in line:
            name, value = line[len("check: "):].split("=", 1)
            values[name] = value
    return values


def fail(message, log):
    sys.stdout.write(log)
    sys.exit("check failed: " + message)


def report(name, status, log, failures):
    """The check's exit status: 1 with the log and the failures (a logged
    exception counts as one), else 0 with a line saying it passed."""
    if "Exception" in log:
        failures = [*failures, "an exception was logged"]
    if failures:
        print(log)
        print("\n".join(failures))
        return 1
    print("%s check passed (status %d)" % (name, status))
    return 0


def printed_and_logged(log, expected, logged, names=r"[a-z0-9 ]+"):
    """The failures of a script that prints "name: value" lines: every
    expected name printed with its value, and every logged pattern found."""
    printed = dict(re.findall(r"^(%s): (.*?)\s*$" % names, log, re.M))
    failures = []
    for name, wanted in expected.items():
        got = printed.get(name)
        if got != wanted:
            failures.append("%s: got %r, expected %r" % (name, got, wanted))
    failures += ["not logged: %s" % pattern for pattern in logged if not re.search(pattern, log)]
    return failures


def expected_values(path):
    """The "name: value" lines of an expected file (blank lines and lines
    starting with "#" left out) as a dictionary."""
    values = {}
    with open(path, encoding="utf-8") as fixture:
        for line in fixture:
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                name, value = line.split(": ", 1)
                values[name] = value
    return values
