#!/usr/bin/python3
"""Checks the texture code from outside.

  texture_check.py decoders --probe <texture-probe>
      random DXT1, DXT3, DXT5, ATI1 and ATI2 blocks as DDS files: Pillow's
      decoder and ours must agree on every channel the format holds
  texture_check.py compression --probe <texture-probe> --min-psnr <dB>
      a photo-like picture compressed to DXT5 by CompressImageDXT, decoded by
      Pillow: colour and alpha PSNR against the picture, in both quality modes
  texture_check.py crunch --probe <texture-probe> --crunch-pack <crunch-pack>
      random blocks packed by crunch-pack and decrunched by the engine must be
      the same bytes (cmp)

Runs with Debian's /usr/bin/python3, which sees python3-pil. Temporary files
go under $ORVEX_TEST_TMP.
"""

import argparse
import math
import os
import subprocess
import sys
import tempfile

from PIL import Image

# The channels each format holds, as indexes into our RGBA pixels, and the
# Pillow band each is read from.
HELD = {
    "dxt1": [(0, 0), (1, 1), (2, 2), (3, 3)],
    "dxt3": [(0, 0), (1, 1), (2, 2), (3, 3)],
    "dxt5": [(0, 0), (1, 1), (2, 2), (3, 3)],
    "ati1": [(0, 0)],
    "ati2": [(0, 0), (1, 1)],
}
SIZES = [(64, 64), (37, 21), (4, 4), (1, 1)]


def workdir():
    root = os.environ.get("ORVEX_TEST_TMP", tempfile.gettempdir())
    os.makedirs(root, exist_ok=True)
    return tempfile.mkdtemp(prefix="texture_check_", dir=root)


def run(*command):
    subprocess.run([str(c) for c in command], check=True)


def bands(path):
    image = Image.open(path)
    image.load()
    return image.split()


def check_decoders(args):
    folder = workdir()
    failures = 0
    for kind, held in HELD.items():
        mismatches = 0
        values = 0
        for width, height in SIZES:
            for seed in (1, 2, 3):
                dds = os.path.join(folder, f"{kind}_{width}x{height}_{seed}.dds")
                ours = dds[:-4] + ".rgba"
                run(args.probe, "dds", kind, width, height, seed, dds, ours)
                theirs = bands(dds)
                if theirs[0].size != (width, height):
                    print(f"{kind} {width}x{height}: Pillow reads size {theirs[0].size}")
                    failures += 1
                    continue
                data = open(ours, "rb").read()
                for ours_channel, band in held:
                    their_values = theirs[band].tobytes()
                    for i in range(width * height):
                        values += 1
                        if data[i * 4 + ours_channel] != their_values[i]:
                            mismatches += 1
        print(f"{kind}: {values} channel values compared, {mismatches} mismatches")
        failures += mismatches != 0
    return 1 if failures else 0


def psnr(a, b):
    error = sum((x - y) ** 2 for x, y in zip(a, b)) / len(a)
    return float("inf") if error == 0 else 10 * math.log10(255 * 255 / error)


def check_compression(args):
    folder = workdir()
    width, height = 256, 256
    failures = 0
    for mode in ("normal", "high"):
        dds = os.path.join(folder, f"photo_{mode}.dds")
        original = dds[:-4] + ".rgba"
        run(args.probe, "photo", width, height, mode, dds, original)
        picture = open(original, "rb").read()
        decoded = bands(dds)
        if decoded[0].size != (width, height) or len(decoded) != 4:
            print(f"{mode}: Pillow reads {len(decoded)} bands of size {decoded[0].size}")
            failures += 1
            continue
        colour_ours = [picture[i * 4 + c] for c in range(3) for i in range(width * height)]
        colour_theirs = b"".join(decoded[c].tobytes() for c in range(3))
        alpha_ours = picture[3::4]
        colour = psnr(colour_ours, colour_theirs)
        alpha = psnr(alpha_ours, decoded[3].tobytes())
        print(f"DXT5 {mode} quality: colour PSNR {colour:.2f} dB, alpha PSNR {alpha:.2f} dB "
              f"(at least {args.min_psnr} dB)")
        failures += colour < args.min_psnr or alpha < args.min_psnr
    return 1 if failures else 0


CRUNCH_CASES = [
    # kind, width, height, levels, faces, codec flag
    ("dxt1", 4, 4, 3, 1, []),
    ("dxt3", 13, 7, 4, 1, ["--lz4"]),
    ("dxt5", 64, 32, 7, 6, []),
    ("dxt5", 256, 256, 9, 1, ["--lz4"]),
]


def check_crunch(args):
    folder = workdir()
    failures = 0
    for number, (kind, width, height, levels, faces, codec) in enumerate(CRUNCH_CASES):
        blocks = os.path.join(folder, f"case{number}.blocks")
        packed = os.path.join(folder, f"case{number}.crunched")
        back = os.path.join(folder, f"case{number}.decrunched")
        run(args.probe, "blocks", kind, width, height, levels, faces, 100 + number, blocks)
        run(args.crunch_pack, *codec, kind, width, height, levels, faces, blocks, packed)
        run(args.probe, "decrunch", packed, width, height, levels, faces, back)
        same = subprocess.run(["cmp", blocks, back]).returncode == 0
        print(f"{kind} {width}x{height}, {levels} levels, {faces} faces {codec}: "
              f"{os.path.getsize(blocks)} bytes of blocks, {os.path.getsize(packed)} packed, "
              f"{'equal' if same else 'DIFFERENT'}")
        failures += not same
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("check", choices=["decoders", "compression", "crunch"])
    parser.add_argument("--probe", required=True)
    parser.add_argument("--crunch-pack")
    parser.add_argument("--min-psnr", type=float, default=0.0)
    args = parser.parse_args()
    checks = {"decoders": check_decoders, "compression": check_compression, "crunch": check_crunch}
    return checks[args.check](args)


if __name__ == "__main__":
    sys.exit(main())
