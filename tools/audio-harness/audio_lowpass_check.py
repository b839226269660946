#!/usr/bin/python3
"""The low-pass filter from outside: runs audio-harness with "lowpass 500",
which plays half a second of white noise (its own noise.wav) through an
AudioLowPassFilter's kit unit, and reads both WAVs (wave module).

The reference is computed here from the filter's formulas: the RBJ
second-order low-pass at the printed cutoff with Q = resonance x 1/sqrt(2)
(resonance 1), at the output rate, run over the noise. Passes when the
output correlates with the reference above 0.99 at the best lag within two
blocks of the play clock, and the output's energy above 2 kHz is more than
20 dB below the noise's own.

Usage: audio_lowpass_check.py <audio-harness> <work folder>."""

import os
import shutil
import subprocess
import sys
import wave

import numpy as np


def read_wav(path):
    with wave.open(path, "rb") as wav:
        assert wav.getsampwidth() == 2, "16-bit PCM expected"
        channels = wav.getnchannels()
        frames = np.frombuffer(wav.readframes(wav.getnframes()), dtype="<i2").reshape(-1, channels)
        return wav.getframerate(), frames[:, 0].astype(np.float64) / 32768.0


def lowpass(x, cutoff, rate, resonance=1.0):
    w0 = 2.0 * np.pi * cutoff / rate
    q = resonance / np.sqrt(2.0)
    alpha = np.sin(w0) / (2.0 * q)
    cosw = np.cos(w0)
    a0 = 1.0 + alpha
    b = np.array([(1.0 - cosw) / 2.0, 1.0 - cosw, (1.0 - cosw) / 2.0]) / a0
    a = np.array([1.0, -2.0 * cosw / a0, (1.0 - alpha) / a0])
    y = np.zeros_like(x)
    x1 = x2 = y1 = y2 = 0.0
    for i, xi in enumerate(x):
        yi = b[0] * xi + b[1] * x1 + b[2] * x2 - a[1] * y1 - a[2] * y2
        x2, x1, y2, y1 = x1, xi, y1, yi
        y[i] = yi
    return y


def band_energy(x, rate, low):
    spectrum = np.abs(np.fft.rfft(x)) ** 2
    frequencies = np.fft.rfftfreq(len(x), 1.0 / rate)
    return float(np.sum(spectrum[frequencies >= low]))


def main():
    harness, folder = sys.argv[1], sys.argv[2]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    run = subprocess.run([harness, folder, "lowpass", "500"], capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        print(run.stdout, run.stderr)
        print("audio-harness failed with", run.returncode)
        return 1
    values = dict(line.split(" ", 1) for line in run.stdout.splitlines() if " " in line)
    rate, block, play = int(values["rate"]), int(values["block"]), int(values["play"])
    cutoff = float(values["cutoff"])
    noise_rate, noise = read_wav(os.path.join(folder, "noise.wav"))
    out_rate, out = read_wav(values["output"])
    assert noise_rate == rate == out_rate, (noise_rate, rate, out_rate)

    reference = lowpass(noise, cutoff, rate)
    best_lag, best = None, -1.0
    for lag in range(0, 2 * block + 1):
        segment = out[play + lag:play + lag + len(noise)]
        if len(segment) < len(noise):
            break
        denominator = np.linalg.norm(segment) * np.linalg.norm(reference)
        if denominator == 0.0:
            continue
        correlation = float(np.dot(segment, reference) / denominator)
        if correlation > best:
            best, best_lag = correlation, lag
    failures = []
    if best_lag is None:
        print("FAIL: no output after the play")
        return 1
    played = out[play + best_lag:play + best_lag + len(noise)]
    drop = 10.0 * np.log10(band_energy(noise, rate, 2000.0) / max(band_energy(played, rate, 2000.0), 1e-30))
    print(f"rate {rate} cutoff {cutoff:.1f}: best lag {best_lag}, correlation {best:.5f}, "
          f"band above 2 kHz {drop:.1f} dB lower")
    if best <= 0.99:
        failures.append("the output is not the noise through the low-pass formula")
    if drop <= 20.0:
        failures.append("the band above 2 kHz is not 20 dB lower")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
