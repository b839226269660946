#!/usr/bin/env python3
"""Checks the legacy download object from outside.

Writes Sample_Data/StreamingAssets/hello.txt into the laid-out sample, plays
it in batch mode with DownloadScript on the cube and compares what the
script prints ("check: name=value" lines) with the file it wrote: its
length, its text, the hash text of its last 32 hex digits (lower case), and
the refusals of a disposed object, a header with a line break and a cached
transfer's bytes.
"""
import os
import sys

import game_script

DIGITS = "9F86D081884C7D659A2FEAA0C55AD015"
TEXT = "Hello from the streaming assets, \u00fcber WWW: " + DIGITS


def write_hello(folder):
    assets = os.path.join(folder, "Sample_Data", "StreamingAssets")
    os.makedirs(assets, exist_ok=True)
    with open(os.path.join(assets, "hello.txt"), "wb") as out:
        out.write(TEXT.encode("utf-8"))


def main():
    args = game_script.arguments("The legacy download object, from outside")
    status, log = game_script.play(args, until=r"^Done$", prepare=write_hello)
    if not any(line == "Done" for line in log.splitlines()):
        game_script.fail("the script did not finish", log)
    values = game_script.check_values(log)

    data = TEXT.encode("utf-8")
    escaped = "".join(c if ord(c) < 128 else "\\u%04x" % ord(c) for c in TEXT)
    expected = {
        "isDone": "True",
        "length": str(len(data)),
        "text": escaped,
        "hash": DIGITS.lower(),
        "size": str(len(data)),
        "bytesDownloaded": str(len(data)),
        "progress": "1",
        "uploadProgress": "1",
        "error": "<null>",
        "urlMatches": "True",
        "responseHeaders": "/0",
        "threadPriority": "1",
        "audioClip": "<null>",
        # A movie texture over any download (its load fails below 16384 bytes).
        "movie": " (OrvexEngine.MovieTexture)",
        "afterDispose": "NullReferenceException: WWW class has already been disposed.",
        "getURL": escaped,
        "getURLMissing": "[]",
        "withHeaders": str(len(data)),
        "badHeader": "ArgumentException",
        "cachedBytes": "<null>",
        "cachedBundle": "<null>",
    }
    wrong = [f"{name}: expected {want!r}, got {values.get(name)!r}"
             for name, want in expected.items() if values.get(name) != want]
    if "eventQueueZero" not in values:
        wrong.append("eventQueueZero missing")
    for text in ("which had the following error when downloading.",
                 "WWWCached data can only be accessed using the assetBundle property!"):
        if text not in log:
            wrong.append("not logged: " + text)
    if wrong:
        game_script.fail("; ".join(wrong), log)
    print("download check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
