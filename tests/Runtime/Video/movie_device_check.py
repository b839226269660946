#!/usr/bin/python3
"""Checks a movie texture on the Vulkan device over Mesa's software device.

ogg-writer writes a 96 x 64 Ogg Theora movie of flat frames and prints
their source colours; movie-device-probe plays it through a movie texture
until frame FRAME is uploaded, blits the device texture into a render
texture and reads it back. Every pixel must be within TOLERANCE of the
frame's source colour converted by the integer table formulas in numpy
(BT.601 studio range with the bias folded in, arithmetic shifts, saturation
to 0..255), and opaque: the device reads the image's A, R, G, B bytes as
the texture's channels.

usage: movie_device_check.py OGG_WRITER PROBE WORK_FOLDER DATA_FOLDER
"""
import os
import shutil
import subprocess
import sys

import numpy as np

WIDTH, HEIGHT, FRAMES, FRAME = 96, 64, 12, 5
# Theora is lossy at its highest quality; flat fields come back within this.
TOLERANCE = 6


def fail(text):
    print("movie_device_check: " + text)
    sys.exit(1)


def to_rgb(y, cb, cr):
    luma = (298 * y - 4768) >> 8
    rgb = np.array([luma + ((409 * cr - 52224) >> 8),
                    luma - (((100 * cb - 12672) >> 8) + ((208 * cr - 26496) >> 8)),
                    luma + ((516 * cb - 65920) >> 8)])
    return np.clip(rgb, 0, 255)


def main():
    writer, probe, folder, data = sys.argv[1:5]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    movie = os.path.join(folder, "movie.ogv")
    written = subprocess.run([writer, movie, "--size", "%dx%d" % (WIDTH, HEIGHT), "--frames", str(FRAMES),
                              "--print-colours"], check=True, capture_output=True, text=True).stdout
    colours = {int(f[1]): tuple(int(v) for v in f[2:]) for f in (line.split() for line in written.splitlines())
               if f and f[0] == "colour"}
    image = os.path.join(folder, "frame.rgba")
    run = subprocess.run([probe, image, os.path.join(folder, "cache"), data, "movie=" + movie, "frame=%d" % FRAME],
                         capture_output=True, text=True, timeout=300)
    lines = run.stdout.splitlines()
    for line in lines:
        if line.startswith("skip "):
            print("skipped: " + line[5:])
            sys.exit(77)
    if run.returncode != 0:
        fail("the probe failed (%d):\n%s%s" % (run.returncode, run.stdout, run.stderr))
    errors = [line for line in lines if line.startswith("log ") and "error" in line.lower()]
    if errors:
        fail("the probe logged %r" % errors)
    if "size %d %d" % (WIDTH, HEIGHT) not in lines:
        fail("the texture is not %d x %d: %r" % (WIDTH, HEIGHT, lines))
    pixels = np.fromfile(image, dtype=np.uint8)
    if pixels.size != WIDTH * HEIGHT * 4:
        fail("the image has %d bytes" % pixels.size)
    got = pixels.reshape(HEIGHT, WIDTH, 4).astype(np.int64)
    want = to_rgb(*colours[FRAME])
    error = np.abs(got[:, :, :3] - want).max()
    if error > TOLERANCE:
        fail("frame %d on the device differs from %s by %d levels (first pixel %s)" %
             (FRAME, want.tolist(), error, got[0, 0].tolist()))
    if (got[:, :, 3] != 255).any():
        fail("the device image is not opaque")
    print("movie_device_check: frame %d within %d levels of %s" % (FRAME, error, want.tolist()))


if __name__ == "__main__":
    main()
