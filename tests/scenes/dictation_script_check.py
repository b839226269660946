#!/usr/bin/env python3
"""A game script dictates through the stand-in runtime.

  dictation_script_check.py <orvex-build-data> <scenes folder> <scratch> <system-module folder>

Builds dictation/dictation.json (its script DictationListener.cs) and plays
it in batch mode three times, checking the script's lines one by one:
- with ORVEX_SYSTEM_MODULE_PATH naming the stand-in's folder and
  ORVEX_WINRT_UTTERANCES a file that speaks "this is a test" (confidence 1)
  with the hypotheses "this" and "this is", then ends the session with
  TimeoutExceeded (7): the timeout read back as 1.5, both hypotheses in
  order, the result with its confidence, the cause TimeoutExceeded with
  code 3, all on the main thread, the status Stopped, and the refusal of a
  second dictation while the keyword recognizer runs the phrase system;
- with the runtime failing StartAsync with 0x80045509 (ORVEX_WINRT_INJECT):
  the privacy text on the error event, without the system text, with its
  HRESULT, the status Failed, and no result;
- without the runtime: the creation refused as unsupported.
All three games end with status 0.
"""
import os
import subprocess
import sys

tool, scenes, scratch, modules = (os.path.abspath(a) for a in sys.argv[1:5])

PRIVACY = ("ERROR:  Dictation support is not enabled on this device (see 'Get to know me' in Settings > Privacy > "
           "Speech, inking, & typing)")

DICTATED = [
    "dictation: auto silence 1.5",
    "dictation: started Stopped",
    "dictation: hypothesis this main True",
    "dictation: hypothesis this is main True",
    "dictation: result this is a test confidence 1 main True",
    "dictation: complete TimeoutExceeded code 3 main True",
    "dictation: status Stopped",
    "dictation: second Cannot start dictation recognition session while PhraseRecognitionSystem is running.",
    "dictation: done",
]

PRIVACY_REFUSED = [
    "dictation: auto silence 1.5",
    "dictation: started Stopped",
    "dictation: error " + PRIVACY + " hresult 80045509 main True",
    "dictation: status Failed",
    "dictation: done",
]

WITHOUT_RUNTIME = [
    "dictation: refused Speech recognition is not supported on this machine.",
    "dictation: done",
]


def fail(text):
    print("dictation_script_check: " + text)
    sys.exit(1)


def play(player, folder, runtime, inject=None):
    environment = dict(os.environ)
    for name in ("ORVEX_SYSTEM_MODULE_PATH", "ORVEX_WINRT_UTTERANCES", "ORVEX_WINRT_INJECT"):
        environment.pop(name, None)
    if runtime:
        environment["ORVEX_SYSTEM_MODULE_PATH"] = modules
        environment["ORVEX_WINRT_UTTERANCES"] = os.path.join(folder, "utterances.txt")
    if inject:
        environment["ORVEX_WINRT_INJECT"] = inject
    played = subprocess.run([player, "-batchmode", "-nographics", "-logfile", "-"], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, cwd=folder, env=environment, timeout=180)
    if played.returncode != 0:
        fail("the game exited with %d:\n%s" % (played.returncode, played.stdout))
    return played.stdout


def compare(output, expected, name):
    lines = [line.strip() for line in output.splitlines() if line.startswith("dictation: ")]
    for index, line in enumerate(expected):
        if index >= len(lines) or lines[index] != line:
            fail("%s, line %d: expected\n%s\nthe script printed:\n%s\nwhole output:\n%s"
                 % (name, index + 1, line, "\n".join(lines), output))
    if len(lines) != len(expected):
        fail("%s, more lines than expected:\n%s" % (name, "\n".join(lines[len(expected):])))


def main():
    output = os.path.join(scratch, "dictation-check")
    built = subprocess.run([tool, os.path.join(scenes, "dictation", "dictation.json"), output],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                           cwd=os.path.join(scenes, "dictation"))
    if built.returncode != 0:
        fail("dictation.json did not build:\n" + built.stdout)
    player = os.path.join(output, "DictationCheck")
    if not os.access(player, os.X_OK):
        fail("no player %s in %s" % (player, os.listdir(output)))
    with open(os.path.join(output, "utterances.txt"), "w") as utterances:
        utterances.write("0.5 1 this|this is|this is a test\n1.0 end 7\n")
    compare(play(player, output, True), DICTATED, "with the runtime")
    compare(play(player, output, True, "Session.StartAsync=0x80045509"), PRIVACY_REFUSED, "privacy refusal")
    compare(play(player, output, False), WITHOUT_RUNTIME, "without the runtime")
    print("dictation_script_check: dictated on the main thread, the privacy refusal and the unsupported machine")


main()
