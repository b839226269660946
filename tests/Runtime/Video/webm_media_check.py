#!/usr/bin/python3
"""Checks the WebM back end against vpxdec, an independent reader of the
container and decoder of its VP8 frames.

webm-writer writes a 640 x 360, 25 fps, 50-frame WebM with cues and a
stereo Vorbis track; webm-media-probe opens it through the media factory,
prints its description, decodes frames 0 .. 12 as RGBA (writing frame 10)
and seeks to frame 40 (writing it). vpxdec --i420 decodes the same file;
frames 10 and 40 are converted by the back end's integer formula in numpy
(one chroma sample per 2 x 2 pixels) and the PNGs must equal them exactly.
The bars of each PNG must spell its frame index.

usage: webm_media_check.py WEBM_WRITER PROBE
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

WIDTH, HEIGHT, FRAMES = 640, 360, 50


def fail(text):
    print("webm_media_check: " + text)
    sys.exit(1)


def to_rgba(y, u, v, alpha=None):
    """The back end's integer formula, one chroma sample per 2 x 2 pixels;
    alpha 255 without an alpha plane."""
    u = np.repeat(np.repeat(u, 2, axis=0), 2, axis=1)[: y.shape[0], : y.shape[1]].astype(np.int32)
    v = np.repeat(np.repeat(v, 2, axis=0), 2, axis=1)[: y.shape[0], : y.shape[1]].astype(np.int32)
    luma = 74 * y.astype(np.int32) - 1184
    r = (luma + 102 * v - 13056) >> 6
    g = (luma - 52 * v - 25 * u + 9856) >> 6
    b = (luma + 127 * u - 16256) >> 6
    a = np.full_like(r, 255) if alpha is None else alpha.astype(np.int32)
    rgba = np.stack([r, g, b, a], axis=-1)
    return np.clip(rgba, 0, 255).astype(np.uint8)


def pattern_index(rgba):
    row = rgba[HEIGHT // 4]
    return sum(1 << bit for bit in range(8) if row[(2 * bit + 1) * WIDTH // 16][0] > 128)


def main():
    writer, probe = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(dir=os.environ.get("ORVEX_TEST_TMP")) as folder:
        clip = os.path.join(folder, "clip.webm")
        subprocess.run([writer, "--size", "%dx%d" % (WIDTH, HEIGHT), "--rate", "25", "--frames", str(FRAMES),
                        "--vorbis", "2", "--vorbis-rate", "48000", "--cluster", "25", clip], check=True)
        lines = subprocess.run([probe, clip, folder], check=True, capture_output=True, text=True).stdout.splitlines()
        expected = ["size 640 360", "rate 25.0000", "frames 50", "alpha 0", "tracks 1", "track 0 2 48000 eng"]
        if lines[: len(expected)] != expected:
            fail("description %r, expected %r" % (lines[: len(expected)], expected))
        frames = [line.split() for line in lines[len(expected):]]
        indices = [int(f[1]) for f in frames]
        if indices != list(range(13)) + [40]:
            fail("decoded frames %r" % indices)
        for f in frames:
            if abs(float(f[2]) - int(f[1]) / 25.0) > 1e-6:
                fail("frame %s at time %s" % (f[1], f[2]))
        yuv = os.path.join(folder, "clip.yuv")
        subprocess.run(["vpxdec", "--i420", "-o", yuv, clip], check=True, capture_output=True)
        data = np.fromfile(yuv, dtype=np.uint8)
        size = WIDTH * HEIGHT * 3 // 2
        if data.size != size * FRAMES:
            fail("vpxdec gave %d bytes for %d frames" % (data.size, FRAMES))
        for n in (10, 40):
            frame = data[n * size : (n + 1) * size]
            y = frame[: WIDTH * HEIGHT].reshape(HEIGHT, WIDTH)
            u = frame[WIDTH * HEIGHT : WIDTH * HEIGHT * 5 // 4].reshape(HEIGHT // 2, WIDTH // 2)
            v = frame[WIDTH * HEIGHT * 5 // 4 :].reshape(HEIGHT // 2, WIDTH // 2)
            reference = to_rgba(y, u, v)
            png = np.asarray(Image.open(os.path.join(folder, "frame%d.png" % n)).convert("RGBA"))
            if png.shape != reference.shape:
                fail("frame %d is %r, expected %r" % (n, png.shape, reference.shape))
            differ = np.argwhere(np.any(png != reference, axis=-1))
            if differ.size:
                row, col = differ[0]
                fail("frame %d differs at %d pixels, first (%d, %d): %r, vpxdec %r"
                     % (n, len(differ), col, row, png[row, col], reference[row, col]))
            if pattern_index(png) != n:
                fail("frame %d spells %d" % (n, pattern_index(png)))
    print("webm_media_check: frames 10 and 40 equal vpxdec's through the formula")


if __name__ == "__main__":
    main()
