#!/usr/bin/env python3
"""Blit mode 3 shrinking against ImageMagick's Mitchell resize.

texture-resize-probe writes a photo-like picture and our resize of it;
ImageMagick's `convert -filter Mitchell -resize WxH!` resizes the same
picture; every channel of every pixel must agree within TOLERANCE (the two
differ in rounding and in how the outermost pixels weigh the outside: we
repeat the edge pixel, ImageMagick renormalises over the inside), and the
mean difference must stay small: about half the channels come out one
higher here, where the 8-bit results round and ImageMagick's 8-bit output
does not.

Usage: resize_probe_check.py <probe> <convert>
"""
import os
import subprocess
import sys
import tempfile

TOLERANCE = 3
MEAN_TOLERANCE = 0.75
CASES = [(97, 61, 40, 25), (64, 64, 32, 32), (120, 40, 37, 13)]


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(f"{path}: not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos:pos + width * height * 3]
    if len(pixels) != width * height * 3:
        raise ValueError(f"{path}: truncated")
    return width, height, pixels


def main():
    probe, convert = sys.argv[1], sys.argv[2]
    root = os.environ.get("ORVEX_TEST_TMP", tempfile.gettempdir())
    os.makedirs(root, exist_ok=True)
    failed = False
    with tempfile.TemporaryDirectory(dir=root) as folder:
        for w, h, nw, nh in CASES:
            subprocess.run([probe, folder, str(w), str(h), str(nw), str(nh)], check=True)
            magick = os.path.join(folder, "magick.ppm")
            subprocess.run([convert, os.path.join(folder, "source.ppm"), "-filter", "Mitchell", "-resize",
                            f"{nw}x{nh}!", "-depth", "8", magick], check=True)
            ow, oh, ours = read_ppm(os.path.join(folder, "resized.ppm"))
            mw, mh, theirs = read_ppm(magick)
            if (ow, oh) != (nw, nh) or (mw, mh) != (nw, nh):
                print(f"{w}x{h} -> {nw}x{nh}: sizes {ow}x{oh} and {mw}x{mh}")
                failed = True
                continue
            diffs = [abs(a - b) for a, b in zip(ours, theirs)]
            worst = max(diffs)
            mean = sum(diffs) / len(diffs)
            at = diffs.index(worst) // 3
            print(f"{w}x{h} -> {nw}x{nh}: largest difference {worst} at pixel ({at % nw}, {at // nw}), "
                  f"mean {mean:.3f}")
            if worst > TOLERANCE or mean > MEAN_TOLERANCE:
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
