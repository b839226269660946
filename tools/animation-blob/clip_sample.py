#!/usr/bin/python3
"""Checks `animation-blob sample-clip` from outside: decodes the muscle clip
it wrote (native and byte-swapped, with blob_dump.py's reader of the stored
layout), checks that both rewrites equal the first writing, and evaluates
every curve at the printed clip times on its own in double precision: the
key-frame stream's cubic segments (the latest key at or before the time, per
curve), the sampled table's linear interpolation (clamped frames, the
fraction keeping the sign of the position) and the constants. Each printed
time is recomputed from the normalized time of the same line (looping clip,
cycle offset 0). Every value must agree within 1e-5 (relative above 1).

Usage: clip_sample.py check <animation-blob> <folder>   (the CTest check)
"""
import filecmp
import math
import os
import struct
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import blob_dump  # noqa: E402

NORMALIZED = [0.0, 0.1, 0.35, 0.5, 0.72, 0.9, 1.05, 1.6, 0.3, -0.2]


def as_float(word):
    return struct.unpack("<f", struct.pack("<I", word))[0]


def frames(words):
    """(time, [(curve, c0, c1, c2, c3)]) per frame of the key stream."""
    at = 0
    result = []
    while at + 2 <= len(words):
        time, count = as_float(words[at]), words[at + 1]
        keys = []
        for k in range(count):
            base = at + 2 + 5 * k
            keys.append((words[base], *[as_float(w) for w in words[base + 1:base + 5]]))
        result.append((time, keys))
        at += 2 + 5 * count
    return result


def streamed_values(stream_frames, curve_count, t):
    keys = [None] * curve_count
    for time, frame_keys in stream_frames:
        if time > t:
            break
        for curve, *coefficients in frame_keys:
            keys[curve] = (time, coefficients)
    values = []
    for key in keys:
        if key is None:
            values.append(0.0)
            continue
        d = np.float64(t) - key[0]
        c0, c1, c2, c3 = (np.float64(c) for c in key[1])
        values.append(((c0 * d + c1) * d + c2) * d + c3)
    return values


def dense_values(dense, t):
    frame_count, curves = dense["m_FrameCount"], dense["m_CurveCount"]
    if curves == 0:
        return []
    samples = np.array(dense["m_SampleArray"], dtype=np.float64).reshape(frame_count, curves)
    x = (np.float64(t) - dense["m_BeginTime"]) * dense["m_SampleRate"]
    fraction, whole = math.modf(x)
    i0 = min(max(int(whole), 0), frame_count - 1)
    i1 = min(max(int(whole) + 1, 0), frame_count - 1)
    return list(samples[i0] + (samples[i1] - samples[i0]) * fraction)


def clip_time(clip, t):
    fraction, _ = math.modf(t)
    value = fraction + 1.0 if t < 0 else fraction
    return clip["m_StartTime"] + (clip["m_StopTime"] - clip["m_StartTime"]) * value


def close(a, b):
    return abs(a - b) <= 1e-5 * max(1.0, abs(b))


def check(tool, folder):
    printed = subprocess.run([tool, "sample-clip", folder], capture_output=True, text=True, check=True)
    failures = []
    first = os.path.join(folder, "muscle-clip.native")
    for suffix in (".native.rewrite", ".swapped.rewrite"):
        if not filecmp.cmp(first, os.path.join(folder, "muscle-clip" + suffix), shallow=False):
            failures.append("the rewrite %s differs from the first writing" % suffix)
    clips = []
    for suffix, swapped in ((".native", False), (".swapped", True)):
        with open(os.path.join(folder, "muscle-clip" + suffix), "rb") as f:
            clips.append(blob_dump.read_clip(f.read(), swapped))
    if clips[0] != clips[1]:
        failures.append("the native and the swapped stream decode differently")
    clip = clips[1]
    streamed, dense, constant, _ = clip["m_Clip"]
    stream_frames = frames(streamed["data"])
    times, values = {}, {}
    for text in printed.stdout.splitlines():
        fields = text.split()
        if fields[0] == "time":
            times[int(fields[1])] = float(fields[2])
        else:
            values[(int(fields[1]), int(fields[2]))] = float(fields[3])
    checked = 0
    for k, normalized in enumerate(NORMALIZED):
        t = clip_time(clip, np.float32(normalized))
        if not close(times.get(k, float("nan")), t):
            failures.append("time %d: printed %r, expected %r" % (k, times.get(k), t))
        t = np.float32(times.get(k, t))
        expected = (streamed_values(stream_frames, streamed["curveCount"], t) + dense_values(dense, t) +
                    list(constant["data"]))
        for i, value in enumerate(expected):
            got = values.get((k, i))
            checked += 1
            if got is None or not close(got, float(value)):
                failures.append("time %d curve %d: printed %r, expected %.9g" % (k, i, got, value))
    if len(values) != checked:
        failures.append("%d values printed, %d expected" % (len(values), checked))
    for failure in failures[:20]:
        print(failure)
    print("%d curve values checked at %d times" % (checked, len(NORMALIZED)))
    print("%d passed, %d failed" % (checked - len(failures), len(failures)))
    return 1 if failures else 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "check":
        return check(sys.argv[2], sys.argv[3])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
