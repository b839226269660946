#!/usr/bin/python3
"""Recomputes the controller trace the probe printed from the controller's
own numbers: the state hashes are the CRC-32 of "Idle" and "Run"; each
state's normalized time grows by step / clip length every frame (the first
frame included); the trigger set before frame `go` starts the transition on
that frame at progress 0 with the next state at time 0; the progress then
grows by step / duration per frame (summed in single precision, as the
engine does) and the transition ends on the first frame it reaches 1, when
Run becomes the current state; the float slot is the cross-fade
(1 - w) idle + w run of the two linear clips, each clamped to its length."""

import subprocess
import sys
import zlib

import numpy as np

TOLERANCE = 1e-5


def main():
    run = subprocess.run([sys.argv[1]], capture_output=True, text=True, check=True)
    header, clips, frames = None, {}, []
    for line in run.stdout.splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == "length":
            header = dict(zip(words[0::2], (float(w) for w in words[1::2])))
        elif words[0] == "clip":
            clips[words[1]] = (int(words[2]), float(words[3]), float(words[4]))
        elif words[0] == "frame":
            frames.append([int(words[1]), int(words[2]), int(words[3])] + [float(w) for w in words[4:]])
    length, duration = header["length"], header["duration"]
    step, go = np.float32(header["step"]), int(header["go"])
    idle_id = zlib.crc32(b"Idle")
    run_id = zlib.crc32(b"Run")

    def value(name, t):
        _, start, stop = clips[name]
        return start + (stop - start) * min(max(t, 0.0), length) / length

    failures = 0

    def check(frame, label, got, expected):
        nonlocal failures
        if abs(got - expected) > TOLERANCE:
            print(f"frame {frame} {label}: {got} != {expected}")
            failures += 1

    if clips["Idle"][0] != idle_id or clips["Run"][0] != run_id:
        print("state hashes are not the CRC-32 of the names")
        failures += 1
    current, current_time = idle_id, 0.0
    next_time, progress, transition = 0.0, np.float32(0.0), False
    for frame, cur, nxt, cur_t, nxt_t, w, slot in frames:
        current_time += float(step) / length
        if transition:
            next_time += float(step) / length
            progress = np.float32(progress + np.float32(step / np.float32(duration)))
            if progress >= 1.0:
                current, current_time, transition = run_id, next_time, False
        if frame == go and current == idle_id:
            transition, next_time, progress = True, 0.0, np.float32(0.0)
        expected_next = run_id if transition else 0
        if cur != current or nxt != expected_next:
            print(f"frame {frame}: states {cur} {nxt}, expected {current} {expected_next}")
            failures += 1
            continue
        check(frame, "current time", cur_t, current_time)
        check(frame, "next time", nxt_t, next_time if transition else 0.0)
        check(frame, "progress", w, float(progress) if transition else 0.0)
        if transition:
            expected = (1.0 - float(progress)) * value("Idle", current_time) + float(progress) * value("Run", next_time)
        else:
            expected = value("Idle" if current == idle_id else "Run", current_time)
        check(frame, "float slot", slot, expected)
    if len(frames) != int(header["frames"]):
        print(f"{len(frames)} frames printed, {int(header['frames'])} expected")
        failures += 1
    print(f"{len(frames) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
