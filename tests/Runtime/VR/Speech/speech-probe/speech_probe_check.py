#!/usr/bin/env python3
"""Checks the speech layer from outside with the speech probe.

  speech_probe_check.py <speech-probe> <system-module folder>

Runs the probe with ORVEX_SYSTEM_MODULE_PATH naming the folder of the
stand-in runtime and without it. With it: speech is supported, the wrappers
answer the runtime's results, the payload posted from the runtime's thread
after frame 1 is handled on the main thread in frame 2, and no string is
left. Without it: unsupported, every wrapper answers 0x8000ffff and the
raw buffer null, and the bridge works the same.
"""
import os
import subprocess
import sys


def fail(text):
    print("speech_probe_check: " + text)
    sys.exit(1)


def run(probe, folder):
    environment = dict(os.environ)
    environment.pop("ORVEX_SYSTEM_MODULE_PATH", None)
    if folder is not None:
        environment["ORVEX_SYSTEM_MODULE_PATH"] = folder
    result = subprocess.run([probe], env=environment, capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        fail("the probe ended with %d:\n%s%s" % (result.returncode, result.stdout, result.stderr))
    return [line.strip() for line in result.stdout.splitlines()]


def expect(lines, wanted, case):
    for line in wanted:
        if line not in lines:
            fail("%s: missing %r in:\n%s" % (case, line, "\n".join(lines)))


def main():
    if len(sys.argv) != 3:
        fail("usage: speech_probe_check.py <speech-probe> <system-module folder>")
    probe, folder = sys.argv[1], sys.argv[2]
    with_runtime = run(probe, folder)
    expect(with_runtime, [
        "supported 1",
        "wrapper WindowsCreateStringReference 0x00000000",
        "wrapper WindowsDuplicateString 0x00000000",
        "wrapper WindowsDeleteString 0x00000000",
        "wrapper RoActivateInstance 0x80040154",
        "wrapper WindowsGetStringRawBuffer text",
        "posted frame 1 kit-thread 1",
        "handled frame 2 main-thread 1",
        "strings live 0",
    ], "with the runtime")
    without = run(probe, None)
    expect(without, [
        "supported 0",
        "wrapper WindowsCreateStringReference 0x8000ffff",
        "wrapper WindowsDuplicateString 0x8000ffff",
        "wrapper WindowsDeleteString 0x8000ffff",
        "wrapper RoActivateInstance 0x8000ffff",
        "wrapper WindowsGetStringRawBuffer null",
        "posted frame 1 kit-thread 0",
        "handled frame 2 main-thread 1",
        "strings live 0",
    ], "without the runtime")
    print("speech_probe_check: both runs as expected")


main()
