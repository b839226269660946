#!/usr/bin/python3
"""The sound layer from outside: runs audio-harness, reads the WAV it mixed
offline (wave module) and compares it with a 440 Hz sine computed here.

The clip is a 1 s Ogg Vorbis encoding of 0.5 sin(2 pi 440 t) at 44.1 kHz;
the kit plays it at the output rate, so the output holds the same sine at
the output rate. Passes when the normalised correlation of one second of
the output's first channel with the computed sine, at the best lag within
two blocks of the play request's DSP clock, exceeds 0.99, and that lag is
at most one block after the clock the harness printed.

Usage: audio_harness_check.py <audio-harness> <work folder>. Exit 77 when
this libsndfile cannot write Ogg Vorbis (the harness says so)."""

import os
import shutil
import subprocess
import sys
import wave

import numpy as np


def main():
    harness, folder = sys.argv[1], sys.argv[2]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    run = subprocess.run([harness, folder], capture_output=True, text=True, timeout=120)
    if "cannot write the clip" in run.stderr:
        print("skipped: no Ogg Vorbis writer")
        return 77
    if run.returncode != 0:
        print(run.stdout, run.stderr)
        print("audio-harness failed with", run.returncode)
        return 1
    values = dict(line.split(" ", 1) for line in run.stdout.splitlines() if " " in line)
    rate, block, play = int(values["rate"]), int(values["block"]), int(values["play"])
    with wave.open(values["output"], "rb") as wav:
        assert wav.getframerate() == rate, (wav.getframerate(), rate)
        width, channels = wav.getsampwidth(), wav.getnchannels()
        assert width == 2, "16-bit PCM expected"
        frames = np.frombuffer(wav.readframes(wav.getnframes()), dtype="<i2").reshape(-1, channels)
    left = frames[:, 0].astype(np.float64) / 32768.0

    length = rate  # one second of output
    t = np.arange(length) / rate
    reference = 0.5 * np.sin(2.0 * np.pi * 440.0 * t)
    best_lag, best = None, -1.0
    for lag in range(0, 2 * block + 1):
        start = play + lag
        if start + length > len(left):
            break
        segment = left[start:start + length]
        denominator = np.linalg.norm(segment) * np.linalg.norm(reference)
        if denominator == 0.0:
            continue
        correlation = float(np.dot(segment, reference) / denominator)
        if correlation > best:
            best, best_lag = correlation, lag
    silent_before = float(np.max(np.abs(left[:play]))) if play > 0 else 0.0
    print(f"rate {rate} block {block} play {play}: best lag {best_lag}, correlation {best:.5f}, "
          f"peak before the play {silent_before:.5f}")
    failures = []
    if best_lag is None or best <= 0.99:
        failures.append("the output does not match the sine")
    if best_lag is None or best_lag > block:
        failures.append("the first sound is more than one block after the play request")
    if silent_before > 1e-3:
        failures.append("sound before the play request")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
