#!/usr/bin/python3
"""Checks a webcam texture on the Vulkan device over Mesa's software device.

webcam-device-probe opens a virtual camera of the capture kit (one
WIDTH x HEIGHT capability, pattern seed SEED) in a webcam texture, has its
frame 0 copied and uploaded, blits the device texture into a render texture
and reads it back (rows from the bottom). Every pixel must equal the kit's
documented pattern computed here in numpy: pixel x of row y (row 0 at the
bottom, as delivered) of frame n has B = (x + n) mod 256,
G = (y + 16 SEED) mod 256, R = (n + SEED) mod 256, and is opaque.

usage: webcam_device_check.py PROBE WORK_FOLDER DATA_FOLDER
"""
import os
import shutil
import subprocess
import sys

import numpy as np

WIDTH, HEIGHT, SEED, FRAME = 96, 40, 9, 0
# An 8-bit copy through the device: exact, one level for rounding.
TOLERANCE = 1


def fail(text):
    print("webcam_device_check: " + text)
    sys.exit(1)


def main():
    probe, folder, data = sys.argv[1:4]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    image = os.path.join(folder, "frame.rgba")
    run = subprocess.run([probe, image, os.path.join(folder, "cache"), data, "width=%d" % WIDTH,
                          "height=%d" % HEIGHT, "seed=%d" % SEED], capture_output=True, text=True, timeout=300)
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
    if "size %d %d" % (WIDTH, HEIGHT) not in lines or "updated 1" not in lines:
        fail("the texture is not %d x %d or was not updated: %r" % (WIDTH, HEIGHT, lines))
    pixels = np.fromfile(image, dtype=np.uint8)
    if pixels.size != WIDTH * HEIGHT * 4:
        fail("the image has %d bytes" % pixels.size)
    got = pixels.reshape(HEIGHT, WIDTH, 4).astype(np.int64)
    y, x = np.mgrid[0:HEIGHT, 0:WIDTH]
    want = np.stack([np.full_like(x, (FRAME + SEED) % 256), (y + 16 * SEED) % 256, (x + FRAME) % 256,
                     np.full_like(x, 255)], axis=-1)
    error = np.abs(got - want).max()
    if error > TOLERANCE:
        where = np.argwhere(np.abs(got - want).max(axis=-1) > TOLERANCE)[0]
        fail("the device image differs from the pattern by %d levels (at row %d, column %d: %s, not %s)" %
             (error, where[0], where[1], got[where[0], where[1]].tolist(), want[where[0], where[1]].tolist()))
    print("webcam_device_check: %d x %d within %d level(s) of the pattern" % (WIDTH, HEIGHT, error))


if __name__ == "__main__":
    main()
