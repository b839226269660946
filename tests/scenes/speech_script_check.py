#!/usr/bin/env python3
"""A game script hears phrases that the stand-in runtime speaks.

  speech_script_check.py <orvex-build-data> <scenes folder> <scratch> <system-module folder>

Builds speech/speech.json (its script SpeechListener.cs) and plays it in
batch mode twice. With ORVEX_SYSTEM_MODULE_PATH naming the stand-in's folder
and ORVEX_WINRT_UTTERANCES a file that speaks "hello" and the grammar's
phrase after the session starts, the script's lines are, in order: support,
status 1 (the keyword recognizer's start starts the system), both
recognizers running, the missing grammar's message with 0x80070002, an
empty keyword list made and an empty path refused with the same code, then
"hello" with confidence 0 and no meanings and the grammar phrase with its
key and value, both on the main thread with half a second's duration; then
the system's status Running and its shutdown (status 0). Without the
runtime, speech is not supported, the creations are refused and the
shutdown of the stopped system still reports status 0. Both
games end with status 0.
"""
import os
import subprocess
import sys

tool, scenes, scratch, modules = (os.path.abspath(a) for a in sys.argv[1:5])

GRAMMAR = """<grammar>
<item>open the door<tag>action=open</tag></item>
</grammar>
"""

WITH_RUNTIME = [
    "speech: supported True",
    "speech: status 1",
    "speech: keywords running True",
    "speech: grammar running True",
    "speech: missing Failed to get storage file from path (hr = 0x80070002)",
    "speech: empty keywords made",
    "speech: empty path Failed to get storage file from path (hr = 0x80070002)",
    "speech: dictation Stopped",
    "speech: heard hello confidence 0 meanings - main True duration 5000000",
    "speech: heard open the door confidence 1 meanings action=open main True duration 5000000",
    "speech: system Running",
    "speech: status 0",
    "speech: done",
]

WITHOUT_RUNTIME = [
    "speech: supported False",
    "speech: keywords refused Speech recognition is not supported on this machine.",
    "speech: grammar refused Speech recognition could not create the recognizer.",
    "speech: missing Speech recognition could not create the recognizer.",
    "speech: empty keywords Speech recognition is not supported on this machine.",
    "speech: empty path Speech recognition could not create the recognizer.",
    "speech: dictation refused Speech recognition is not supported on this machine.",
    "speech: system Stopped",
    "speech: status 0",
    "speech: done",
]


def fail(text):
    print("speech_script_check: " + text)
    sys.exit(1)


def play(player, folder, with_runtime):
    environment = dict(os.environ)
    environment.pop("ORVEX_SYSTEM_MODULE_PATH", None)
    environment.pop("ORVEX_WINRT_UTTERANCES", None)
    environment["SPEECH_CHECK_GRAMMAR"] = os.path.join(folder, "door.grxml")
    if with_runtime:
        environment["ORVEX_SYSTEM_MODULE_PATH"] = modules
        environment["ORVEX_WINRT_UTTERANCES"] = os.path.join(folder, "utterances.txt")
    played = subprocess.run([player, "-batchmode", "-nographics", "-logfile", "-"], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, cwd=folder, env=environment, timeout=180)
    if played.returncode != 0:
        fail("the game exited with %d:\n%s" % (played.returncode, played.stdout))
    return played.stdout


def compare(output, expected, name):
    lines = [line.strip() for line in output.splitlines() if line.startswith("speech: ")]
    if lines != expected:
        fail("%s, the script printed:\n%s\nexpected:\n%s\nwhole output:\n%s"
             % (name, "\n".join(lines), "\n".join(expected), output))


def main():
    output = os.path.join(scratch, "speech-check")
    built = subprocess.run([tool, os.path.join(scenes, "speech", "speech.json"), output], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True, cwd=os.path.join(scenes, "speech"))
    if built.returncode != 0:
        fail("speech.json did not build:\n" + built.stdout)
    player = os.path.join(output, "SpeechCheck")
    if not os.access(player, os.X_OK):
        fail("no player %s in %s" % (player, os.listdir(output)))
    with open(os.path.join(output, "door.grxml"), "w") as grammar:
        grammar.write(GRAMMAR)
    with open(os.path.join(output, "utterances.txt"), "w") as utterances:
        utterances.write("0.5 0 hello\n1.0 1 open the door\n")
    compare(play(player, output, True), WITH_RUNTIME, "with the runtime")
    compare(play(player, output, False), WITHOUT_RUNTIME, "without the runtime")
    print("speech_script_check: both phrases heard on the main thread with the runtime, refusals without")


main()
