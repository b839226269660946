#!/usr/bin/python3
"""Checks the legacy movie texture from outside.

ogg-writer writes a 160 x 120, 25 fps, 100-frame Ogg movie with a stereo
Vorbis track at 44.1 kHz and a "DURATION=4.0" tag, and prints the flat
source colour (Y, Cb, Cr) of every frame. movie-texture-probe loads it into a movie
texture as its stored bytes, plays it with a clock stepped by 1/25 s and
writes the image after every upload. The source colours are converted here
by the integer table formulas in numpy (BT.601 studio range with the bias
folded in, arithmetic shifts, saturation to 0..255); every pixel of each
upload must be within TOLERANCE of one frame's colour (Theora is lossy even
at its highest quality), the uploads must show frames in increasing order,
each once (one upload per decoded frame; a frame the clock has passed is
dropped), frame 5 among them, and most of the frames must be shown; the
duration must be the tag's. A second run plays the same movie through a download of a
slow loopback route: isReadyToPlay is false while fewer than 16384 bytes
have arrived and true before the download ends.

usage: movie_texture_check.py OGG_WRITER PROBE
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

WIDTH, HEIGHT, FRAMES, DURATION = 160, 120, 100, 4.0
FRAME = 5
STEPS = 120
TOLERANCE = 6
MINIMUM_STREAM_BYTES = 16384


def fail(text):
    print("movie_texture_check: " + text)
    sys.exit(1)


def tables():
    i = np.arange(256, dtype=np.int64)
    return {
        "y": (298 * i - 4768) >> 8,
        "red_cr": (409 * i - 52224) >> 8,
        "green_cr": (208 * i - 26496) >> 8,
        "green_cb": (100 * i - 12672) >> 8,
        "blue_cb": (516 * i - 65920) >> 8,
    }


def to_rgb(y, cb, cr):
    t = tables()
    luma = t["y"][y]
    rgb = np.array([luma + t["red_cr"][cr], luma - (t["green_cb"][cb] + t["green_cr"][cr]), luma + t["blue_cb"][cb]])
    return np.clip(rgb, 0, 255)


def run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        fail("%s failed (%d): %s%s" % (" ".join(command), result.returncode, result.stdout, result.stderr))
    return result.stdout.splitlines()


def fields(lines, key):
    return [line.split()[1:] for line in lines if line.startswith(key + " ")]


def main():
    writer, probe = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(dir=os.environ.get("ORVEX_TEST_TMP")) as folder:
        movie = os.path.join(folder, "movie.ogv")
        written = run([writer, movie, "--size", "%dx%d" % (WIDTH, HEIGHT), "--frames", str(FRAMES), "--fps", "25",
                       "--audio", "2", "--rate", "44100", "--vorbis-comment", "DURATION=%.1f" % DURATION,
                       "--print-colours"])
        colours = {int(f[0]): tuple(int(v) for v in f[1:]) for f in fields(written, "colour")}
        if len(colours) != FRAMES:
            fail("the writer printed %d colours" % len(colours))
        prefix = os.path.join(folder, "upload-")
        lines = run([probe, "bytes", movie, prefix, str(STEPS)])
        duration = float(fields(lines, "duration")[0][0])
        if abs(duration - DURATION) > 1e-4:
            fail("duration %s, the tag says %s" % (duration, DURATION))
        if fields(lines, "size") != [[str(WIDTH), str(HEIGHT)]]:
            fail("size %s" % fields(lines, "size"))
        pattern = fields(lines, "pattern")[0][0]
        uploads = int(fields(lines, "uploads")[0][0])
        if pattern.count("1") != uploads:
            fail("the pattern %s does not hold %d uploads" % (pattern, uploads))
        expected = {frame: to_rgb(*colour) for frame, colour in colours.items()}
        shown, worst = [], 0
        for upload in range(uploads):
            got = np.asarray(Image.open("%s%d.png" % (prefix, upload)).convert("RGBA")).astype(np.int64)
            if (got[:, :, 3] != 255).any():
                fail("upload %d is not opaque" % upload)
            errors = {frame: np.abs(got[:, :, :3] - want).max() for frame, want in expected.items()}
            frame = min(errors, key=errors.get)
            if errors[frame] > TOLERANCE:
                fail("upload %d is %d levels from its nearest frame %d" % (upload, errors[frame], frame))
            shown.append(frame)
            worst = max(worst, errors[frame])
        if any(b <= a for a, b in zip(shown, shown[1:])):
            fail("the uploads show frames %s" % shown)
        if FRAME not in shown:
            fail("frame %d was never shown: %s" % (FRAME, shown))
        if len(shown) < FRAMES * 3 // 4:
            fail("only %d of %d frames were shown: %s" % (len(shown), FRAMES, shown))
        # Neighbouring frames' colours are far apart: each upload is told apart.
        for other in (FRAME - 1, FRAME + 1):
            if np.abs(expected[other] - expected[FRAME]).max() <= 2 * TOLERANCE:
                fail("frames %d and %d are not told apart" % (FRAME, other))

        queries = [tuple(int(v) for v in f) for f in fields(run([probe, "download", movie]), "ready")]
        early = [q for q in queries if q[0] < MINIMUM_STREAM_BYTES]
        if not early or any(q[2] for q in early):
            fail("ready below %d bytes: %s" % (MINIMUM_STREAM_BYTES, early[:5]))
        if not any(q[2] and not q[1] for q in queries):
            fail("never ready before the end of the download (%d queries)" % len(queries))
        print("movie_texture_check: %d uploads of %d frames within %d levels, %d readiness queries" %
              (uploads, FRAMES, worst, len(queries)))


if __name__ == "__main__":
    main()
