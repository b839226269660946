#!/usr/bin/python3
"""Reverb zones from outside: runs audio-harness twice, "reverb 11" (the
1 s sine with a reverb send of 0 mB through a preset-11 zone around the
listener) and "reverb none" (the same send, no zone), and reads both WAVs
(wave module). The clip ends one second after the printed play clock;
passes when the 0.5 s that follow the end (after one block of margin) hold
sound with the zone (RMS above 1e-4) and are silent without it (RMS below
1e-6), while both runs played the sine before its end.

Usage: audio_reverb_check.py <audio-harness> <work folder>. Exit 77 when
this libsndfile cannot write Ogg Vorbis (the harness says so)."""

import os
import shutil
import subprocess
import sys
import wave

import numpy as np


def run(harness, folder, preset):
    os.makedirs(folder)
    done = subprocess.run([harness, folder, "reverb", preset], capture_output=True, text=True, timeout=120)
    if "cannot write the clip" in done.stderr:
        return None
    if done.returncode != 0:
        print(done.stdout, done.stderr)
        raise SystemExit(f"audio-harness failed with {done.returncode}")
    values = dict(line.split(" ", 1) for line in done.stdout.splitlines() if " " in line)
    with wave.open(values["output"], "rb") as wav:
        assert wav.getsampwidth() == 2, "16-bit PCM expected"
        frames = np.frombuffer(wav.readframes(wav.getnframes()), dtype="<i2").reshape(-1, wav.getnchannels())
    left = frames[:, 0].astype(np.float64) / 32768.0
    rate, block, play = int(values["rate"]), int(values["block"]), int(values["play"])
    end = play + rate
    during = left[play + block:end - block]
    after = left[end + block:end + block + rate // 2]
    rms = lambda x: float(np.sqrt(np.mean(x * x))) if len(x) else 0.0
    return rms(during), rms(after), len(after) == rate // 2


def main():
    harness, folder = sys.argv[1], sys.argv[2]
    shutil.rmtree(folder, ignore_errors=True)
    with_zone = run(harness, os.path.join(folder, "zone"), "11")
    without = run(harness, os.path.join(folder, "none"), "none")
    if with_zone is None or without is None:
        print("skipped: no Ogg Vorbis writer")
        return 77
    print(f"with a zone: RMS {with_zone[0]:.4f} while playing, {with_zone[1]:.6f} after the end; "
          f"without: {without[0]:.4f}, {without[1]:.6f}")
    failures = []
    if not (with_zone[2] and without[2]):
        failures.append("the output does not run 0.5 s past the end")
    if with_zone[0] < 0.1 or without[0] < 0.1:
        failures.append("the sine is missing while the clip plays")
    if with_zone[1] <= 1e-4:
        failures.append("no reverb tail after the end with the zone")
    if without[1] >= 1e-6:
        failures.append("sound after the end without a zone")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
