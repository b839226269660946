#!/usr/bin/python3
"""Checks the video frame output on the Vulkan device against vpxdec, an
independent decoder of the clip's VP8 colour and alpha streams.

webm-writer writes a 320 x 240, 25 fps, 40-frame WebM with an alpha stream.
video-output-probe opens it through the playback layer, starts it, runs its
clock to 0.41 s, presents the due frame into a render texture and reads it
back: once with GPU conversion (the planes uploaded and converted by the
built-in "Hidden/VideoDecode"), once with CPU conversion (the RGBA frame
copied). Both must present frame 10. vpxdec --i420 decodes the colour stream;
the alpha stream (the blocks' additions, taken out of the container here into
an IVF file) is decoded by vpxdec too, its luma being the alpha. Frame 10 is
converted by the integer formula in numpy (one chroma sample per 2 x 2
pixels). The GPU conversion computes the formula in the shader's float
arithmetic and must lie within GPU_TOLERANCE levels of it per channel; the
CPU conversion must equal it exactly. The GPU run also draws the presented
frame through the composite pass at opacity 0.5 over (0, 64, 255): source
alpha blending of the converted frame, within COMPOSITE_TOLERANCE levels.

usage: video_output_check.py WEBM_WRITER PROBE WORK_FOLDER DATA_FOLDER
Exit 77 (skipped) when the machine has no Vulkan loader or software device.
"""
import os
import struct
import subprocess
import sys

import numpy as np

from webm_media_check import to_rgba

WIDTH, HEIGHT, RATE, FRAMES = 320, 240, 25, 40
CLOCK, EXPECTED_FRAME = 0.41, 10
# The shader's float arithmetic against the integer formula.
GPU_TOLERANCE = 2
COMPOSITE_ALPHA, COMPOSITE_BACKGROUND = 0.5, (0, 64, 255, 255)
# The blend's float arithmetic and its rounding to 8 bits.
COMPOSITE_TOLERANCE = 2


def fail(text):
    print("video_output_check: FAIL: " + text)
    sys.exit(1)


# ----------------------------------------------------------------- container

def read_vint(data, at, keep_marker):
    first = data[at]
    length = 1
    while length <= 8 and not first & (0x80 >> (length - 1)):
        length += 1
    if length > 8:
        fail("bad EBML number at %d" % at)
    value = first if keep_marker else first & (0xFF >> length)
    for byte in data[at + 1: at + length]:
        value = (value << 8) | byte
    return value, at + length


def elements(data, start, end):
    at = start
    while at < end:
        ident, at = read_vint(data, at, True)
        size, at = read_vint(data, at, False)
        if at + size > end:
            fail("element 0x%X runs past its parent" % ident)
        yield ident, at, at + size
        at += size


def alpha_frames(data):
    """The alpha stream's VP8 frames in block order: each block group's
    addition with id 1 (Segment, Cluster, BlockGroup, BlockAdditions,
    BlockMore)."""
    spans = [(0, len(data))]
    for wanted in (0x18538067, 0x1F43B675, 0xA0, 0x75A1, 0xA6):
        spans = [(s, e) for start, end in spans for ident, s, e in elements(data, start, end) if ident == wanted]
    frames = []
    for start, end in spans:
        fields = {ident: data[s:e] for ident, s, e in elements(data, start, end)}
        if int.from_bytes(fields.get(0xEE, b"\x01"), "big") == 1 and 0xA5 in fields:
            frames.append(fields[0xA5])
    return frames


def write_ivf(path, frames):
    with open(path, "wb") as out:
        out.write(b"DKIF" + struct.pack("<HH4sHHIIII", 0, 32, b"VP80", WIDTH, HEIGHT, RATE, 1, len(frames), 0))
        for index, frame in enumerate(frames):
            out.write(struct.pack("<IQ", len(frame), index) + frame)


def decode_i420(source, target):
    subprocess.run(["vpxdec", "--i420", "-o", target, source], check=True, capture_output=True)
    data = np.fromfile(target, dtype=np.uint8)
    size = WIDTH * HEIGHT * 3 // 2
    if data.size != size * FRAMES:
        fail("vpxdec gave %d bytes for %d frames of %s" % (data.size, FRAMES, source))
    return data, size


def reference_frame(folder, clip, n):
    colour, size = decode_i420(clip, os.path.join(folder, "colour.yuv"))
    with open(clip, "rb") as f:
        stream = alpha_frames(f.read())
    if len(stream) != FRAMES:
        fail("the clip holds %d alpha frames, expected %d" % (len(stream), FRAMES))
    ivf = os.path.join(folder, "alpha.ivf")
    write_ivf(ivf, stream)
    alpha, _ = decode_i420(ivf, os.path.join(folder, "alpha.yuv"))
    frame = colour[n * size: (n + 1) * size]
    y = frame[: WIDTH * HEIGHT].reshape(HEIGHT, WIDTH)
    u = frame[WIDTH * HEIGHT: WIDTH * HEIGHT * 5 // 4].reshape(HEIGHT // 2, WIDTH // 2)
    v = frame[WIDTH * HEIGHT * 5 // 4:].reshape(HEIGHT // 2, WIDTH // 2)
    a = alpha[n * size: n * size + WIDTH * HEIGHT].reshape(HEIGHT, WIDTH)
    return to_rgba(y, u, v, a)


# --------------------------------------------------------------------- probe

def read_rgba(path, what):
    pixels = np.fromfile(path, dtype=np.uint8)
    if pixels.size != WIDTH * HEIGHT * 4:
        fail("the %s image has %d bytes" % (what, pixels.size))
    # The rows come bottom first; the reference's top first.
    return np.flipud(pixels.reshape(HEIGHT, WIDTH, 4))


def composited(frame):
    """The frame blended by its alpha times the opacity over the background
    (colour and alpha alike: source alpha, one minus source alpha)."""
    source = frame.astype(np.float64) / 255.0
    alpha = source[:, :, 3:4] * COMPOSITE_ALPHA
    background = np.array(COMPOSITE_BACKGROUND, dtype=np.float64) / 255.0
    out = np.empty_like(source)
    out[:, :, :3] = source[:, :, :3] * alpha + background[:3] * (1.0 - alpha)
    out[:, :, 3:4] = alpha * alpha + background[3] * (1.0 - alpha)
    return np.clip(np.round(out * 255.0), 0, 255).astype(np.uint8)


def run_probe(probe, folder, data, clip, gpu):
    name = "gpu" if gpu else "cpu"
    image = os.path.join(folder, "%s.rgba" % name)
    if os.path.exists(image):
        os.remove(image)
    command = [probe, image, os.path.join(folder, "cache"), data, "clip=" + clip, "gpu=%d" % gpu,
               "clock=%r" % CLOCK]
    run = subprocess.run(command, capture_output=True, text=True, timeout=300)
    lines = run.stdout.splitlines()
    for line in lines:
        if line.startswith("skip "):
            print("skipped: " + line[5:])
            sys.exit(77)
    if run.returncode != 0:
        fail("the %s probe failed (%d):\n%s%s" % (name, run.returncode, run.stdout, run.stderr))
    # Every pass of the built-in shader is found, and nothing went wrong.
    errors = [line for line in lines if line.startswith("log ") and
              any(word in line.lower() for word in ("error", "exception", "could not", "contains no"))]
    if errors:
        fail("the %s probe logged %r" % (name, errors))
    presented = [int(line.split()[1]) for line in lines if line.startswith("presented ")]
    if presented != [EXPECTED_FRAME]:
        fail("the %s probe presented %r, expected frame %d" % (name, presented, EXPECTED_FRAME))
    got = read_rgba(image, name)
    composite = read_rgba(image + ".composite", "composite") if gpu else None
    try:
        from PIL import Image
        Image.fromarray(got, "RGBA").save(os.path.join(folder, "%s.png" % name))
        if gpu:
            Image.fromarray(composite, "RGBA").save(os.path.join(folder, "composite.png"))
    except ImportError:
        pass
    return got, composite


def compare(name, got, want, tolerance):
    difference = np.abs(got.astype(np.int32) - want.astype(np.int32))
    wrong = np.argwhere(np.any(difference > tolerance, axis=-1))
    if wrong.size:
        row, col = wrong[0]
        fail("%s: %d pixels beyond %d levels, first (%d, %d): %r, formula %r"
             % (name, len(wrong), tolerance, col, row, got[row, col], want[row, col]))
    return int(difference.max())


def main():
    writer, probe, folder, data = sys.argv[1:5]
    os.makedirs(folder, exist_ok=True)
    clip = os.path.join(folder, "clip.webm")
    subprocess.run([writer, "--size", "%dx%d" % (WIDTH, HEIGHT), "--rate", str(RATE), "--frames", str(FRAMES),
                    "--alpha", clip], check=True)
    want = reference_frame(folder, clip, EXPECTED_FRAME)
    if np.all(want[:, :, 3] == want[0, 0, 3]):
        fail("the reference's alpha is flat: the check would not see it")
    got, composite = run_probe(probe, folder, data, clip, 1)
    gpu = compare("GPU conversion", got, want, GPU_TOLERANCE)
    blend = compare("composite draw", composite, composited(want), COMPOSITE_TOLERANCE)
    compare("CPU conversion", run_probe(probe, folder, data, clip, 0)[0], want, 0)
    print("video_output_check: frame %d through the GPU conversion within %d levels (at most %d), its "
          "composite within %d (at most %d), through the CPU conversion equal to vpxdec's through the formula"
          % (EXPECTED_FRAME, GPU_TOLERANCE, gpu, COMPOSITE_TOLERANCE, blend))


if __name__ == "__main__":
    main()
