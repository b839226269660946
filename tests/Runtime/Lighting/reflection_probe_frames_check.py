#!/usr/bin/env python3
"""Outside check of realtime reflection probe updates run through the
player's frames (ReflectionProbeFramesProbe.cpp).

From the started updates the probe reports ("queued <probe> <slicing> <id>
<frame count>") this script builds the queues itself by the time-slicing
rules: slicing 1 queues six one-face render steps (masks 1, 2, 4, 8, 16, 32),
a first-mip filter step and a filter-and-publish step behind all earlier
steps; slicing 0 one all-faces render step and the same two; slicing 2 an
update that runs whole in the next frame, outside the queue. Each frame runs
every waiting whole update and exactly one queued step for all probes
together; an update is published in the frame its last step runs. The
probe's per-frame log must show the same steps, the same publishes and idle
frames once the work is done; the probe of resolution 8 must be warned about
and made at 16, and nothing else may be logged as an error but the null
device's missing cube render textures.

Usage: reflection_probe_frames_check.py <reflection-probe-frames>
"""

import subprocess
import sys

FRAMES = 20
MIN_RESOLUTION = 16
MIN_WARNING = ("The minimum cubemap resolution is %d. The reflection probe '%s' will use this resolution "
               "instead when baking the cubemap.")
MAX_WARNING_START = "The maximum cubemap resolution is"
LOG_ERROR, LOG_WARNING = 0, 2
# The null device has no cube render textures: the realtime textures are
# reported and stay uncreated (their mip filter steps are skipped; the update
# still publishes).
NULL_DEVICE_ERRORS = {"RenderTexture.Create failed: cubemap not supported."}


def expected_frames(started, first_frame, frames):
    """The per-frame lines and each probe's publish frame."""
    queue = []
    whole = []
    for name, slicing, _ in started:
        if slicing == 2:
            whole.append(name)
            continue
        masks = [1 << face for face in range(6)] if slicing == 1 else [63]
        queue += [(name, 0, mask) for mask in masks]
        queue += [(name, 1, 63), (name, 2, 63)]
    lines = []
    published = {}
    for frame in range(first_frame, first_frame + frames):
        ran = False
        if queue:
            name, kind, mask = queue.pop(0)
            lines.append("frame %d step %s %d %d" % (frame, name, kind, mask))
            ran = True
            if kind == 2:
                published[name] = frame
        for name in whole:
            lines.append("frame %d immediate %s" % (frame, name))
            published[name] = frame
            ran = True
        whole = []
        for name, _, _ in started:
            if published.get(name) == frame:
                lines.append("frame %d finished %s %d" % (frame, name, frame))
        if not ran:
            lines.append("frame %d idle" % frame)
    return lines, published


def parse_probe_line(line):
    """'queued Probe A 1 0 0' -> ('Probe A', 1, 0, 0)."""
    words = line.split()
    return " ".join(words[1:-3]), int(words[-3]), int(words[-2]), int(words[-1])


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    run = subprocess.run([sys.argv[1], str(FRAMES)], capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        print("probe failed (%d):\n%s\n%s" % (run.returncode, run.stdout, run.stderr))
        return 1
    failures = []
    started = []
    frame_lines = []
    logs = []
    done = []
    for line in run.stdout.splitlines():
        if line.startswith("queued "):
            name, slicing, render_id, frame_count = parse_probe_line(line)
            started.append((name, slicing, frame_count))
            if render_id != frame_count:
                failures.append("%s: render id %d is not the frame count %d" % (name, render_id, frame_count))
        elif line.startswith("frame "):
            frame_lines.append(line)
        elif line.startswith("log "):
            kind, _, text = line[4:].partition(" ")
            logs.append((int(kind), text))
        elif line.startswith("done "):
            done.append(line)
        elif line.startswith("error"):
            failures.append(line)

    names = [name for name, _, _ in started]
    if names != ["Probe A", "Probe B", "Probe C"] or [s for _, s, _ in started] != [1, 1, 2]:
        failures.append("unexpected started updates: %s" % started)
    elif len({frame for _, _, frame in started}) != 1:
        failures.append("the updates were not started in one frame: %s" % started)
    else:
        first_frame = started[0][2] + 1
        expected, published = expected_frames(started, first_frame, FRAMES)
        for i in range(max(len(expected), len(frame_lines))):
            want = expected[i] if i < len(expected) else "(nothing)"
            got = frame_lines[i] if i < len(frame_lines) else "(nothing)"
            if want != got:
                failures.append("frame log line %d: expected '%s', got '%s'" % (i + 1, want, got))
                break
        # The two one-face-per-frame probes take 16 frames in all.
        sliced = [published.get(name, 0) - started[0][2] for name in ("Probe A", "Probe B")]
        if sliced != [8, 16]:
            failures.append("the time-sliced updates end after %s frames, not [8, 16]" % sliced)

    warning = MIN_WARNING % (MIN_RESOLUTION, "Probe C")
    warnings = [text for kind, text in logs if kind == LOG_WARNING]
    if warning not in warnings:
        failures.append("missing warning: %s" % warning)
    for text in warnings:
        if text.startswith("The minimum cubemap resolution") and text != warning:
            failures.append("warning for another probe: %s" % text)
        if text.startswith(MAX_WARNING_START):
            failures.append("unexpected warning: %s" % text)
    for kind, text in logs:
        if kind == LOG_ERROR and text not in NULL_DEVICE_ERRORS:
            failures.append("error logged: %s" % text)
    for name in ("Probe A", "Probe B", "Probe C"):
        if "done %s 0 1" % name not in done:
            failures.append("%s: not published at the end (%s)" % (name, done))

    if failures:
        print("\n".join(failures))
        print("--- probe output ---\n%s%s" % (run.stdout, run.stderr))
        return 1
    print("%d frame lines agree; the two time-sliced probes end in frames %d and %d after the start"
          % (len(frame_lines), 8, 16))
    return 0


if __name__ == "__main__":
    sys.exit(main())
