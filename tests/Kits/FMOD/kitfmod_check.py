#!/usr/bin/python3
"""Outside check of the sound kit's WAV output: kitfmod-demo writes a 1 kHz
sine for 2 s; soxi must show 48000 Hz, 2 channels and 2.00 s, `sox stat` an
RMS of 0.707 x the amplitude (within 1%), and every sample must match a sine
computed here (max error below 1e-4). Two offline runs write the same bytes.

Usage: kitfmod_check.py <kitfmod-demo> <scratch folder>
Exit 77 (skipped) when sox is not installed."""

import os
import re
import shutil
import subprocess
import sys
import wave

import numpy as np

AMPLITUDE = 0.5
FREQUENCY = 1000.0
RATE = 48000


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def demo(program, path):
    subprocess.run([program, "--wav", path, "--seconds", "2", "--amplitude", str(AMPLITUDE)], check=True)


def main():
    program, folder = sys.argv[1], sys.argv[2]
    if shutil.which("soxi") is None or shutil.which("sox") is None:
        print("sox is not installed (tools/install-deps)")
        return 77
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    first = os.path.join(folder, "first.wav")
    second = os.path.join(folder, "second.wav")
    demo(program, first)
    demo(program, second)
    if open(first, "rb").read() != open(second, "rb").read():
        fail("two offline runs wrote different files")

    info = subprocess.run(["soxi", first], capture_output=True, text=True, check=True).stdout
    for key, pattern in (("Sample Rate", r"Sample Rate\s*:\s*48000\b"), ("Channels", r"Channels\s*:\s*2\b"),
                         ("Duration", r"Duration\s*:\s*00:00:02\.00\b")):
        if not re.search(pattern, info):
            fail("soxi %s: %s" % (key, info))

    stat = subprocess.run(["sox", first, "-n", "stat"], capture_output=True, text=True, check=True).stderr
    rms = float(re.search(r"RMS\s+amplitude:\s*([0-9.eE+-]+)", stat).group(1))
    expected_rms = AMPLITUDE / np.sqrt(2.0)
    if abs(rms - expected_rms) > 0.01 * expected_rms:
        fail("sox stat RMS %g, expected %g" % (rms, expected_rms))

    with wave.open(first, "rb") as w:
        if w.getsampwidth() != 2 or w.getnchannels() != 2 or w.getframerate() != RATE:
            fail("unexpected WAV layout")
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64) / 32768.0
    samples = data.reshape(-1, 2)
    if samples.shape[0] != 2 * RATE:
        fail("%d frames, expected %d" % (samples.shape[0], 2 * RATE))
    n = np.arange(samples.shape[0], dtype=np.float64)
    reference = AMPLITUDE * np.sin(2.0 * np.pi * FREQUENCY * n / RATE)
    error = np.max(np.abs(samples - reference[:, None]))
    if error >= 1e-4:
        fail("max error %g against the computed sine" % error)
    print("ok: rms %.6f, max error %.2e" % (rms, error))
    return 0


if __name__ == "__main__":
    sys.exit(main())
