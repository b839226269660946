#!/usr/bin/python3
"""Outside check of the sound kit's decoders: 1 s clips of a 440 Hz stereo
sine (WAV, AIFF, FLAC and Ogg Vorbis written by sox, MP3 by kitfmod-demo
--write through libsndfile, and a MOD module written here) sit at offset
1000 inside a resource file whose name says nothing of their format;
`kitfmod-demo --play` decodes each span and plays it to the kit's WAV output
at 48 kHz. soxi must report 48000 Hz and 2 channels; the spectral peak of
each channel must lie at 440 Hz (within 2 Hz), and the correlation with a
440 Hz sine computed here (aligned by a least-squares phase fit) must be
above 0.99.

Usage: kitfmod_play_check.py <kitfmod-demo> <scratch folder>
Exit 77 (skipped) when sox is not installed."""

import os
import re
import shutil
import subprocess
import sys
import wave

import numpy as np

RATE = 48000
FREQUENCY = 440.0


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def write_mod(path):
    """One looping 62-sample cycle at period 130 with finetune -3 (440.0 Hz),
    on channels 0 and 1, speed 5, a pattern break after row 9: one second."""
    cycle, period, finetune = 62, 130, 13
    head = bytearray(20 + 31 * 30 + 2 + 128 + 4)
    head[0:10] = b"orvex test"
    sample = 20
    head[sample + 23] = cycle // 2
    head[sample + 24] = finetune
    head[sample + 25] = 64
    head[sample + 29] = cycle // 2
    head[20 + 31 * 30] = 1
    head[20 + 31 * 30 + 1] = 127
    head[1080:1084] = b"M.K."
    pattern = bytearray(64 * 4 * 4)
    for channel in (0, 1):
        at = channel * 4
        pattern[at:at + 3] = bytes([(period >> 8) & 0x0F, period & 0xFF, 0x10])
    pattern[2 * 4 + 2:2 * 4 + 4] = bytes([0x0F, 5])
    at = (9 * 4 + 3) * 4
    pattern[at + 2] = 0x0D
    data = np.round(100.0 * np.sin(2.0 * np.pi * np.arange(cycle) / cycle)).astype(np.int8).tobytes()
    with open(path, "wb") as out:
        out.write(bytes(head) + bytes(pattern) + data)


def make_clip(program, folder, name):
    path = os.path.join(folder, "clip." + name)
    if name == "mod":
        write_mod(path)
    elif name == "mp3":
        subprocess.run([program, "--write", path, "--seconds", "1", "--frequency", "440", "--amplitude", "0.5"],
                       check=True)
    else:
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", path, "synth", "1", "sine", "440", "vol", "0.5"],
                       check=True)
    return open(path, "rb").read()


def check_channel(samples, label):
    segment = samples[int(0.1 * RATE):int(0.9 * RATE)]
    if np.max(np.abs(segment)) < 0.05:
        fail("%s: silent" % label)
    spectrum = np.abs(np.fft.rfft(segment * np.hanning(len(segment)), n=1 << 21))
    peak = np.argmax(spectrum) * RATE / float(1 << 21)
    if abs(peak - FREQUENCY) > 2.0:
        fail("%s: spectral peak at %.2f Hz" % (label, peak))
    t = np.arange(len(segment)) / float(RATE)
    basis = np.stack([np.sin(2 * np.pi * FREQUENCY * t), np.cos(2 * np.pi * FREQUENCY * t)], axis=1)
    weights = np.linalg.lstsq(basis, segment, rcond=None)[0]
    reference = basis @ weights
    correlation = np.corrcoef(segment, reference)[0, 1]
    if correlation <= 0.99:
        fail("%s: correlation %.4f with the 440 Hz sine" % (label, correlation))
    return peak, correlation


def main():
    program, folder = sys.argv[1], sys.argv[2]
    if shutil.which("soxi") is None or shutil.which("sox") is None:
        print("sox is not installed (tools/install-deps)")
        return 77
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    modes = {"wav": "sample", "aiff": "stream", "flac": "compressed", "ogg": "stream", "mp3": "compressed",
             "mod": "sample"}
    for name, mode in modes.items():
        clip = make_clip(program, folder, name)
        resource = os.path.join(folder, "sharedassets0.resource")
        with open(resource, "wb") as out:
            out.write(b"\x5a" * 1000 + clip + b"\xa5" * 500)
        output = os.path.join(folder, "out-%s.wav" % name)
        subprocess.run([program, "--wav", output, "--play", resource, "--offset", "1000", "--length",
                        str(len(clip)), "--mode", mode], check=True)
        info = subprocess.run(["soxi", output], capture_output=True, text=True, check=True).stdout
        for key, pattern in (("Sample Rate", r"Sample Rate\s*:\s*48000\b"), ("Channels", r"Channels\s*:\s*2\b")):
            if not re.search(pattern, info):
                fail("%s: soxi %s: %s" % (name, key, info))
        with wave.open(output, "rb") as w:
            data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64) / 32768.0
        samples = data.reshape(-1, 2)
        if samples.shape[0] < int(0.95 * RATE):
            fail("%s: only %d frames" % (name, samples.shape[0]))
        for channel in (0, 1):
            peak, correlation = check_channel(samples[:, channel], "%s channel %d" % (name, channel))
        print("ok: %s (%s): peak %.2f Hz, correlation %.5f" % (name, mode, peak, correlation))
    return 0


if __name__ == "__main__":
    sys.exit(main())
