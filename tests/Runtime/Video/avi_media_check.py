#!/usr/bin/python3
"""Checks the platform video back end against this script's own reading of
the AVI files, with the standard library alone (struct and zlib).

avi-writer writes a 160 x 120, 25 fps, 30-frame file of 32-bit BI_RGB
frames (stored bottom-up) and one of YV12 frames; avi-media-probe opens
each through the media factory and decodes frames 0 .. 10: the first as
RGBA (frame 10 written as PNG), the second as planes (frame 10 written as
raw Y, Cb and Cr images, their rows as they lie in memory). This script
walks the RIFF chunks itself, finds frame 10 through the "idx1" index and
requires the probe's output to equal its own reading exactly: for RGB32,
the picture upright in the PNG (the decoded image is bottom-up, the PNG
writer puts the last row first) with R, G, B from bytes 2, 1, 0 and opaque
alpha; for YV12 the Y plane, the Cb plane (stored second) and the Cr plane
(stored first), each bottom-up.

usage: avi_media_check.py AVI_WRITER PROBE
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

WIDTH, HEIGHT, FRAMES, RATE, FRAME = 160, 120, 30, 25, 10


def fail(text):
    print("avi_media_check: " + text)
    sys.exit(1)


def chunks(data, start, end):
    """(id, list type or None, payload start, payload end) of each chunk."""
    at = start
    while at + 8 <= end:
        ident, size = struct.unpack_from("<4sI", data, at)
        body = at + 8
        if body + size > end:
            fail("chunk %r at %d runs past its parent" % (ident, at))
        if ident in (b"RIFF", b"LIST"):
            yield ident, data[body:body + 4], body + 4, body + size
        else:
            yield ident, None, body, body + size
        at = body + size + (size & 1)


def read_avi(path):
    """The video format and the bytes of frame FRAME."""
    data = open(path, "rb").read()
    riff = list(chunks(data, 0, len(data)))
    if len(riff) != 1 or riff[0][0] != b"RIFF" or riff[0][1] != b"AVI ":
        fail("%s is not a RIFF AVI file" % path)
    _, _, start, end = riff[0]
    fmt, movi, index = None, None, None
    for ident, kind, body, stop in chunks(data, start, end):
        if kind == b"hdrl":
            for sub, subkind, sbody, sstop in chunks(data, body, stop):
                if subkind != b"strl":
                    continue
                parts = {i: (b, s) for i, _, b, s in chunks(data, sbody, sstop)}
                if data[parts[b"strh"][0]:parts[b"strh"][0] + 4] == b"vids":
                    b = parts[b"strf"][0]
                    _, width, height, _, bits, compression = struct.unpack_from("<IiiHHI", data, b)
                    fmt = (width, height, bits, compression)
        elif kind == b"movi":
            movi = body - 4
        elif ident == b"idx1":
            index = [struct.unpack_from("<4sIII", data, at) for at in range(body, stop, 16)]
    if fmt is None or movi is None or index is None:
        fail("%s lacks a video format, movi or idx1" % path)
    video = [entry for entry in index if entry[0][2:] in (b"db", b"dc")]
    if len(video) != FRAMES:
        fail("%s indexes %d frames" % (path, len(video)))
    _, _, offset, size = video[FRAME]
    at = movi + offset
    ident, stored = struct.unpack_from("<4sI", data, at)
    if ident != video[FRAME][0] or stored != size:
        fail("index entry of frame %d does not point at its chunk" % FRAME)
    return fmt, data[at + 8:at + 8 + size]


def read_png(path):
    """Rows (top first) of an 8-bit RGBA PNG as bytes."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("%s is not a PNG" % path)
    at, idat, width, height = 8, b"", 0, 0
    while at < len(data):
        size, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 8:at + 8 + size]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour != 6 or interlace != 0:
                fail("%s is not 8-bit RGBA without interlace" % path)
        elif kind == b"IDAT":
            idat += body
        at += 12 + size
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for r in range(height):
        line = raw[r * (stride + 1):(r + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for i in range(stride):
            a = row[i - 4] if i >= 4 else 0
            b = previous[i]
            c = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(row))
        previous = row
    return width, height, rows


def probe(tool, clip, folder, what):
    lines = subprocess.run([tool, clip, folder, what], check=True, capture_output=True, text=True).stdout.splitlines()
    expected = ["size %d %d" % (WIDTH, HEIGHT), "rate %.4f" % RATE, "frames %d" % FRAMES]
    expected += ["frame %d %.6f" % (n, n / RATE) for n in range(FRAME + 1)]
    if lines != expected:
        fail("%s probe printed %r, expected %r" % (what, lines, expected))


def check_rgb(tool, writer, folder):
    clip = os.path.join(folder, "rgb.avi")
    subprocess.run([writer, clip, "--size", "%dx%d" % (WIDTH, HEIGHT), "--rate", str(RATE), "--frames",
                    str(FRAMES)], check=True)
    (width, height, bits, compression), frame = read_avi(clip)
    if (width, abs(height), bits, compression) != (WIDTH, HEIGHT, 32, 0):
        fail("rgb file format %r" % ((width, height, bits, compression),))
    stored = [frame[r * WIDTH * 4:(r + 1) * WIDTH * 4] for r in range(HEIGHT)]
    picture = stored[::-1] if height > 0 else stored
    reference = []
    for row in picture:
        out = bytearray()
        for x in range(WIDTH):
            b, g, r = row[4 * x], row[4 * x + 1], row[4 * x + 2]
            out += bytes((r, g, b, 255))
        reference.append(bytes(out))
    probe(tool, clip, folder, "rgba")
    png_width, png_height, rows = read_png(os.path.join(folder, "frame10.png"))
    if (png_width, png_height) != (WIDTH, HEIGHT):
        fail("frame 10 is %d x %d" % (png_width, png_height))
    for y in range(HEIGHT):
        if rows[y] != reference[y]:
            x = next(i for i in range(WIDTH * 4) if rows[y][i] != reference[y][i]) // 4
            fail("RGBA frame 10 differs at %d,%d: %r, expected %r"
                 % (x, y, rows[y][4 * x:4 * x + 4], reference[y][4 * x:4 * x + 4]))
    # The pattern's blue byte spells the frame index.
    if rows[0][2] != FRAME:
        fail("RGBA frame 10 spells %d" % rows[0][2])


def check_yv12(tool, writer, folder):
    clip = os.path.join(folder, "yv12.avi")
    subprocess.run([writer, clip, "--yv12", "--size", "%dx%d" % (WIDTH, HEIGHT), "--rate", str(RATE),
                    "--frames", str(FRAMES)], check=True)
    (width, height, bits, compression), frame = read_avi(clip)
    if (width, height, bits, struct.pack("<I", compression)) != (WIDTH, HEIGHT, 12, b"YV12"):
        fail("yv12 file format %r" % ((width, height, bits, compression),))
    luma = WIDTH * HEIGHT
    chroma = (WIDTH // 2) * (HEIGHT // 2)
    if len(frame) != luma + 2 * chroma:
        fail("yv12 frame of %d bytes" % len(frame))
    planes = {
        "y": (frame[:luma], WIDTH, HEIGHT),
        "cr": (frame[luma:luma + chroma], WIDTH // 2, HEIGHT // 2),
        "cb": (frame[luma + chroma:], WIDTH // 2, HEIGHT // 2),
    }
    probe(tool, clip, folder, "planes")
    for name, (plane, w, h) in planes.items():
        got = open(os.path.join(folder, "frame10." + name), "rb").read()
        rows = [plane[r * w:(r + 1) * w] for r in range(h)]
        reference = b"".join(rows[::-1])
        if got != reference:
            at = next((i for i in range(min(len(got), len(reference))) if got[i] != reference[i]), None)
            fail("plane %s of frame 10 differs (%d bytes against %d, first at %r)"
                 % (name, len(got), len(reference), at))


def main():
    writer, tool = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(dir=os.environ.get("ORVEX_TEST_TMP")) as folder:
        check_rgb(tool, writer, folder)
        check_yv12(tool, writer, folder)
    print("avi_media_check: RGB32 and YV12 frame 10 match")


if __name__ == "__main__":
    main()
