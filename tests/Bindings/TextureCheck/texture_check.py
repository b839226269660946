"""The texture check from outside: plays the sample with
TextureCheck.TextureScript on the cube. Each "name: value" line it prints
must hold the value expected here; the PNG, JPEG and EXR files it printed
must pass pngcheck, identify and exrheader, and Pillow must read the PNG
back as the script's picture; the image files written here with Pillow and
ImageMagick (16-bit grey, palette with transparency, interlaced, a JPEG)
must load as those programs and djpeg decode them.
"""

import base64
import io
import os
import re
import subprocess
import sys
import tempfile

try:
    from PIL import Image
except ImportError:
    # Pillow is Debian's (python3-pil): run again under Debian's python3.
    if os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])
    raise

import game_script

EXPECTED = {
    "pixel 1 2": "80 160 60 255",
    "pixel wrapped": "240 0 60 255",
    "bilinear": "0 0 60 255",
    "set pixel": "255 255 255 255",
    "set pixels": "2 0 0 255 255 0 255 0 255",
    "block of 32": "9 8 7 6",
    "short array unchanged": "9 8 7 6",
    "exr of bytes": "True",
    "load png": "True",
    "loaded pixel 3 1": "240 80 60 255",
    "load garbage": "False",
    "fallback pixels": "64",
    "read pixels": "0 0 0 0",
    "compressed png": "True",
    "compressed pixels": "16",
    "pack count": "4",
    "pack first": "0 0 0.5 1",
    "pack repeat": "True",
    "pack null": "0 0 0 0",
    "atlas": "True",
    "atlas rect": "1 0 0 128 64",
    "atlas size written back": "128 64",
    "atlas too small": "False",
    "atlas list kept": "1 1 2 3 4",
    # A setter given the stored value changes nothing.
    "sampler": "2 5 1 -0.5",
    "master limit": "1 0",
    "aniso mode": "2 1",
    "texel size": "%r %r" % (1 / 64, 1 / 32),
    "dimension": "2 64 32",
    # 64 x 32 with mips: 64, 32, ..., 1 is 7 levels; format 4 is RGBA32.
    "mips and format": "7 4",
    "native handle": "True",
    "built in": "255 255 255 255, 0 0 0 0",
    "resize": "True",
    # 8 x 2 of RGBA32 is the 64 bytes of the 4 x 4 picture.
    "resized": "8 2 4 64",
    "raw one short": "Orvex",
    "raw resize with format": "True 3 12",
    "unreadable": "Orvex Orvex Orvex Orvex Orvex",
    "unreadable resize": "False",
    "unreadable raw": "0",
    "create 16385": "Orvex",
    "huge block": "True",
    "empty block": "0",
    "bad mip 32": "True",
    # Level 1 of 10 x 6 is 5 x 3, raised to DXT's 4 x 4 minimum: 5 x 4.
    "dxt level 1": "20",
    "jpg quality clamped": "True True",
}

LOGGED = [
    "No texture data provided to LoadRawTextureData",
    "Texture needs to be marked as Read/Write to be able to GetRawTextureData in player",
    "Texture is not readable.",
    # The bound is the mip count itself (4 x 4 with mips: 3).
    "SetPixels32 failed: invalid miplevel, must be between 0 and 3",
    "GetPixels32 failed: invalid miplevel, must be between 0 and 3",
    "SetPixels32 failed: array of size 16 cannot contain 65536x65536 area",
    "SetPixels32 failed: array of size 16 cannot contain 4x5 area",
]


def picture():
    """The script's 4 x 4 picture, rows from the top as image files hold them."""
    return [(x * 80, y * 80, 60, 255) for y in (3, 2, 1, 0) for x in range(4)]


def file_gamma(path):
    """The gamma of a PNG file's gAMA chunk (1 / 2.2 by the standard's default)."""
    with open(path, "rb") as file:
        data = file.read()
    at = data.find(b"gAMA")
    if at < 0:
        sys.exit("no gamma chunk in %s" % path)
    return int.from_bytes(data[at + 4:at + 8], "big") / 100000.0


def png_signature_size(path):
    """(width, height) of the IHDR chunk that must follow a PNG file's
    eight-byte signature, or None when the file does not start that way."""
    with open(path, "rb") as file:
        head = file.read(24)
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def write_fixtures(folder):
    """The files the script loads, and the RGBA pixels each must give (rows
    from the top); a JPEG is compared within 1 of djpeg."""
    os.makedirs(folder)
    expected = {}
    grey = Image.new("I;16", (2, 2))
    grey.putdata([0x1234, 0xABCD, 0xFF00, 0x0000])
    grey.save(os.path.join(folder, "grey16.png"))
    expected["grey16.png"] = [(v, v, v, 255) for v in (0x12, 0xAB, 0xFF, 0x00)]

    palette = Image.new("P", (3, 1))
    palette.putpalette([255, 0, 0, 0, 0, 255, 0, 255, 0])
    palette.putdata([0, 1, 2])
    palette.save(os.path.join(folder, "palette.png"), transparency=bytes([255, 0, 128]))
    expected["palette.png"] = [(255, 0, 0, 255), (0, 0, 255, 0), (0, 255, 0, 128)]

    rgb = Image.new("RGB", (9, 7))
    rgb.putdata([((x * 29) % 256, (y * 37) % 256, (x * y * 11) % 256) for y in range(7) for x in range(9)])
    plain = os.path.join(folder, "plain.png")
    rgb.save(plain)
    interlaced = os.path.join(folder, "interlaced.png")
    subprocess.run(["convert", plain, "-interlace", "PNG", interlaced], check=True)
    os.remove(plain)
    # ImageMagick stores a gamma chunk; the loader corrects for a screen
    # gamma of 2.0: out = in ^ (1 / (file gamma x 2.0)).
    exponent = 1.0 / (file_gamma(interlaced) * 2.0)
    expected["interlaced.png"] = [
        tuple(round(255.0 * (v / 255.0) ** exponent) for v in p) + (255,) for p in rgb.getdata()
    ]

    noisy = Image.new("RGB", (16, 16))
    noisy.putdata([((x * 16) % 256, (y * 16) % 256, ((x + y) * 8) % 256) for y in range(16) for x in range(16)])
    jpeg = os.path.join(folder, "photo.jpg")
    noisy.save(jpeg, quality=85)
    ppm = subprocess.run(["djpeg", "-ppm", jpeg], check=True, capture_output=True).stdout
    reference = Image.open(io.BytesIO(ppm)).convert("RGB")
    expected["photo.jpg"] = [p + (255,) for p in reference.getdata()]
    return expected


def check_raw(printed, failures):
    """The raw bytes are the picture bottom row first in RGBA32; the PNG of
    the same texture holds it top row first; the 8 x 2 texture loaded from
    those bytes gives them back as its pixels."""
    raw = printed.get("raw64")
    if raw is None:
        failures.append("no raw bytes printed")
        return
    raw = base64.b64decode(raw)
    bottom_first = bytes(v for y in range(4) for x in range(4) for v in (x * 80, y * 80, 60, 255))
    if raw != bottom_first:
        failures.append("raw bytes %r, expected %r" % (raw[:16], bottom_first[:16]))
    png = printed.get("rawpng64")
    if png is not None:
        image = Image.open(io.BytesIO(base64.b64decode(png)))
        if image.size != (4, 4) or list(image.convert("RGBA").getdata()) != picture():
            failures.append("the raw texture's PNG holds other pixels")
    reloaded = printed.get("reloaded64")
    if reloaded is None or base64.b64decode(reloaded) != bottom_first:
        failures.append("the 8 x 2 texture loaded from the raw bytes gives %r" % reloaded)


def engine_rows(raw, count):
    """GetPixels32 bytes (bottom row first) as RGBA tuples, rows from the top."""
    pixels = [tuple(raw[i * 4:i * 4 + 4]) for i in range(len(raw) // 4)]
    width = count
    rows = [pixels[i:i + width] for i in range(0, len(pixels), width)]
    return [p for row in reversed(rows) for p in row]


def check_files(printed, failures, work):
    files = {}
    for kind in ("png", "jpg", "exr"):
        data = printed.get(kind + "64")
        if data is None:
            failures.append("no %s file printed" % kind)
            continue
        path = os.path.join(work, "picture." + kind)
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))
        files[kind] = path
    if "png" in files:
        result = subprocess.run(["pngcheck", files["png"]], capture_output=True, text=True)
        if result.returncode != 0:
            failures.append("pngcheck: " + result.stdout + result.stderr)
        if list(Image.open(files["png"]).convert("RGBA").getdata()) != picture():
            failures.append("Pillow reads other pixels from the PNG")
    for kind, name in (("png", "PNG 4x4"), ("jpg", "JPEG 4x4")):
        if kind in files:
            text = subprocess.run(["identify", files[kind]], capture_output=True, text=True).stdout
            if name not in text:
                failures.append("identify: %r has no %r" % (text, name))
    if "exr" in files:
        text = subprocess.run(["exrheader", files["exr"]], capture_output=True, text=True).stdout
        channels = re.findall(r"^\s+([ABGR]), 16-bit floating-point", text, re.M)
        if channels != ["A", "B", "G", "R"]:
            failures.append("exrheader channels %r in %r" % (channels, text))
        if "zip, multi-scanline blocks" not in text:
            failures.append("exrheader compression in %r" % text)


def main():
    args = game_script.arguments("Texture2D calls of a game script")
    expected_fixtures = {}

    def prepare(folder):
        expected_fixtures.update(write_fixtures(os.path.join(folder, "texture-fixtures")))

    status, log = game_script.play(args, until=r"^Done$", prepare=prepare)
    failures = []
    printed = dict(re.findall(r"^([a-z0-9 ]+): (.*?)\s*$", log, re.M))
    for name, expected in EXPECTED.items():
        got = printed.get(name)
        if got != expected:
            failures.append("%s: got %r, expected %r" % (name, got, expected))
    if "Unsupported texture format - Texture2D::EncodeTo functions do not support compressed texture formats." not in log:
        failures.append("no error for EncodeToPNG of a compressed texture")
    for text in LOGGED:
        if text not in log:
            failures.append("not logged: %s" % text)
    check_raw(printed, failures)
    with tempfile.TemporaryDirectory(dir=os.environ.get("ORVEX_TEST_TMP")) as work:
        check_files(printed, failures, work)
        png = printed.get("rawpng64")
        if png is not None:
            path = os.path.join(work, "raw.png")
            with open(path, "wb") as out:
                out.write(base64.b64decode(png))
            size = png_signature_size(path)
            if size != (4, 4):
                failures.append("the raw texture's PNG: signature and header size %r, expected (4, 4)" % (size,))

    widths = {"grey16.png": 2, "palette.png": 3, "interlaced.png": 9, "photo.jpg": 16}
    for name, want in expected_fixtures.items():
        line = re.search(r"^fixture %s: (\w+) (\S+)\s*$" % re.escape(name), log, re.M)
        if not line:
            failures.append("fixture %s not loaded" % name)
            continue
        if line.group(1) != "True":
            failures.append("fixture %s: LoadImage failed" % name)
            continue
        got = engine_rows(base64.b64decode(line.group(2)), widths[name])
        # The JPEG against djpeg, and libpng's gamma tables, within 1.
        tolerance = 1 if name in ("photo.jpg", "interlaced.png") else 0
        if len(got) != len(want) or any(abs(a - b) > tolerance for p, q in zip(got, want) for a, b in zip(p, q)):
            failures.append("fixture %s: pixels %r, expected %r" % (name, got[:6], want[:6]))
    return game_script.report("Texture", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
