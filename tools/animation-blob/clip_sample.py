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

With check-clip it does the same for `animation-blob clip`: the
AnimationClip object's stream (name, flags, compressed rotation curves,
float curves of Hermite keys, settings, the muscle clip, bindings, events)
is decoded on its own, the rewrite must equal the first writing, and the
float curve is evaluated as cubic Hermite segments (clamped outside its
keys) at the printed times.

Usage: clip_sample.py check <animation-blob> <folder>         (CTest checks)
       clip_sample.py check-clip <animation-blob> <folder>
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


def check_samples(clip, lines, failures):
    """The time and value lines of a muscle clip's samples; the count
    checked."""
    streamed, dense, constant, _ = clip["m_Clip"]
    stream_frames = frames(streamed["data"])
    times, values = {}, {}
    for text in lines:
        fields = text.split()
        if fields[0] == "time":
            times[int(fields[1])] = float(fields[2])
        elif fields[0] == "value":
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
    return checked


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
    checked = check_samples(clips[1], printed.stdout.splitlines(), failures)
    return report(checked, failures)


def string(s):
    count = s.i32()
    text = bytes(s.data[s.at:s.at + count]).decode()
    s.at += count
    s.align()
    return text


def pptr(s):
    file_id = s.i32()
    s.at += 8
    return file_id


def byte_array(s):
    count = s.i32()
    s.at += count
    s.align()
    return count


def packed(s, floats):
    items = s.u32()
    if floats:
        s.f32()
        s.f32()
    byte_array(s)
    if floats is not None:
        s.byte()
        s.align()
    return items


def float_curve(s):
    keys = s.array(lambda: (s.f32(), s.f32(), s.f32(), s.f32()))
    pre, post, _ = s.i32(), s.i32(), s.i32()
    return {"keys": keys, "pre": pre, "post": post, "attribute": string(s), "path": string(s), "classID": s.i32(),
            "script": pptr(s)}


def read_clip_object(data):
    """An AnimationClip object's stream (version 6) as a dict."""
    s = blob_dump.Stream(data, False)
    clip = {"m_Name": string(s), "m_Legacy": s.byte(), "m_Compressed": s.byte(), "m_UseHighQualityCurve": s.byte()}
    s.align()
    if s.i32() != 0:
        raise ValueError("a compressed clip stores no plain rotation curves")
    clip["compressed"] = s.array(lambda: {"m_Path": string(s), "times": packed(s, False), "values": packed(s, None),
                                          "slopes": packed(s, True), "pre": s.i32(), "post": s.i32()})
    for name in ("m_EulerCurves", "m_PositionCurves", "m_ScaleCurves"):
        if s.i32() != 0:
            raise ValueError("%s: the tool writes none" % name)
    clip["m_FloatCurves"] = s.array(lambda: float_curve(s))
    if s.i32() != 0:
        raise ValueError("m_PPtrCurves: the tool writes none")
    clip["m_SampleRate"], clip["m_WrapMode"] = s.f32(), s.i32()
    clip["m_Bounds"] = [s.f32() for _ in range(6)]
    clip["m_MuscleClipSize"] = s.u32()
    clip["m_MuscleClip"] = blob_dump.read_clip_fields(s)

    def binding():
        fields = (s.u32(), s.u32(), pptr(s), s.i32(), s.byte(), s.byte())
        s.align()
        return fields

    clip["genericBindings"] = s.array(binding)
    clip["pptrCurveMapping"] = s.array(lambda: pptr(s))
    clip["m_Events"] = s.array(lambda: (s.f32(), string(s), string(s), pptr(s), s.f32(), s.i32(), s.i32()))
    if s.at != len(data):
        raise ValueError("clip object: %d bytes left over" % (len(data) - s.at))
    return clip


def hermite(keys, t):
    """The float curve at t: cubic Hermite between keys, clamped outside."""
    if t <= keys[0][0]:
        return keys[0][1]
    if t >= keys[-1][0]:
        return keys[-1][1]
    for (t0, v0, _, out0), (t1, v1, in1, _) in zip(keys, keys[1:]):
        if t0 <= t <= t1:
            dx = np.float64(t1) - t0
            u = (np.float64(t) - t0) / dx
            return ((2 * u ** 3 - 3 * u ** 2 + 1) * v0 + (u ** 3 - 2 * u ** 2 + u) * out0 * dx +
                    (u ** 3 - u ** 2) * in1 * dx + (3 * u ** 2 - 2 * u ** 3) * v1)
    raise ValueError("time %r outside the keys" % t)


def check_clip(tool, folder):
    printed = subprocess.run([tool, "clip", folder], capture_output=True, text=True, check=True)
    failures = []
    first = os.path.join(folder, "clip.native")
    if not filecmp.cmp(first, os.path.join(folder, "clip.native.rewrite"), shallow=False):
        failures.append("the rewrite of the clip differs from the first writing")
    with open(first, "rb") as f:
        clip = read_clip_object(f.read())
    if clip["m_Name"] != "ToolClip" or not clip["m_Compressed"] or len(clip["compressed"]) != 1:
        failures.append("the clip's name, flag or compressed curve decode wrong: %r" % clip["m_Name"])
    elif clip["compressed"][0]["times"] != 2 or clip["compressed"][0]["slopes"] != 8:
        failures.append("the compressed curve holds %r" % clip["compressed"][0])
    keys = clip["m_FloatCurves"][0]["keys"]
    checked = 0
    lines = printed.stdout.splitlines()
    for text in lines:
        fields = text.split()
        if fields[0] != "legacy":
            continue
        t, got = np.float32(fields[2]), float(fields[3])
        expected = hermite(keys, t)
        checked += 1
        if not close(got, float(expected)):
            failures.append("legacy %s: printed %r, expected %.9g" % (fields[1], got, expected))
    checked += check_samples(clip["m_MuscleClip"], lines, failures)
    return report(checked, failures)


def report(checked, failures):
    for failure in failures[:20]:
        print(failure)
    print("%d curve values checked at %d times" % (checked, len(NORMALIZED)))
    print("%d passed, %d failed" % (checked - len(failures), len(failures)))
    return 1 if failures else 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "check":
        return check(sys.argv[2], sys.argv[3])
    if len(sys.argv) == 4 and sys.argv[1] == "check-clip":
        return check_clip(sys.argv[2], sys.argv[3])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
