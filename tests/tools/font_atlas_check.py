#!/usr/bin/python3
"""Checks the dynamic font atlas from outside.

Runs tools/font-atlas-dump on a font file and renders every glyph it lists
again with FreeType's Python binding (the same library, driven independently):
the same character size, load flags and, for styles the face lacks, the same
synthesis transform. Each slot, one padding in and turned back when stored
rotated, must hold exactly FreeType's coverage bytes; the placement is
FreeType's widened by the padding; the advance is floor(advance / 64 + 0.5);
no two slots overlap; every slot lies inside the PNG. The same request
through the texture's image gives the same PNG. A second run asks for more
glyphs at size 100 than 4096 x 4096 texels hold: the texture grows by
doubling its smaller side, and the request fails with the exact message.

Usage: font_atlas_check.py <font-atlas-dump> <font.ttf> <scratch dir>
"""

import math
import os
import subprocess
import sys

import freetype
from PIL import Image

PADDING = 1
TEXT = "Sphinx of black quartz, judge my vow! 0123456789 ÅÉÎõü @#%&{}"
LOAD_NO_HINTING = 0x2
LOAD_TARGET_MONO = 0x20000
LOAD_FLAGS = {0: LOAD_NO_HINTING, 2: LOAD_TARGET_MONO}
FAILED = ("Failed to update dynamic font (Dump) texture; all the needed characters do not fit onto a single "
          "texture (max size 4096). Try using less text or a smaller font size.")


def run_dump(tool, font, size, mode, style, text, out, image=False):
    args = [tool, "--font", font, "--size", str(size), "--mode", str(mode), "--style", str(style), "--text", text,
            "--padding", str(PADDING)]
    if image:
        args.append("--image-updates")
    args.append(out)
    done = subprocess.run(args, capture_output=True, text=True, timeout=600)
    if done.returncode != 0:
        raise SystemExit("font-atlas-dump failed (%d): %s" % (done.returncode, done.stderr))
    return done.stdout, done.stdout + done.stderr


def parse(output):
    records, grows, texture, ok = [], [], None, None
    for line in output.splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == "request":
            ok = words[1] == "ok"
        elif words[0] == "texture":
            texture = (int(words[1]), int(words[2]))
        elif words[0] == "grow":
            grows.append((int(words[1]), int(words[2])))
        elif words[0] == "char":
            values = dict()
            values["code"] = int(words[1])
            values["size"] = int(words[3])
            values["style"] = int(words[5])
            values["vert"] = [float(v) for v in words[12:16]]
            values["advance"] = float(words[17])
            values["flipped"] = words[19] == "1"
            values["slot"] = [int(v) for v in words[21:25]]
            records.append(values)
    return ok, texture, grows, records


def freetype_glyph(face, code, size, mode, style):
    """(coverage rows, width, rows, left, top, advance) as the atlas renders it."""
    xx = 0x14000 if (style & 1) and not (face.style_flags & freetype.FT_STYLE_FLAG_BOLD) else 0x10000
    xy = 0x4000 if (style & 2) and not (face.style_flags & freetype.FT_STYLE_FLAG_ITALIC) else 0
    matrix = freetype.Matrix(xx, xy, 0, 0x10000)
    face.set_transform(matrix, freetype.Vector(0, 0))
    face.set_char_size(0, size * 64, 72, 72)
    index = face.get_char_index(code)
    flags = LOAD_FLAGS[mode]
    face.load_glyph(index, flags)
    slot = face.glyph
    if slot.format != freetype.FT_GLYPH_FORMAT_BITMAP:
        slot.render((flags >> 16) & 15)
    bitmap = slot.bitmap
    width, rows, pitch = bitmap.width, bitmap.rows, abs(bitmap.pitch)
    buffer = bytes(bitmap.buffer)
    coverage = []
    for y in range(rows):
        row = buffer[y * pitch:(y + 1) * pitch]
        if bitmap.pixel_mode == freetype.FT_PIXEL_MODE_MONO:
            coverage.append(bytes(255 if (row[x >> 3] >> (7 - (x & 7))) & 1 else 0 for x in range(width)))
        else:
            coverage.append(bytes(row[:width]))
    advance = math.floor(slot.metrics.horiAdvance / 64.0 + 0.5)
    return coverage, width, rows, slot.bitmap_left, slot.bitmap_top, advance


def check_atlas(font, output, png, size, mode, style):
    ok, texture, _, records = parse(output)
    problems = []
    if not ok:
        problems.append("the request failed")
    image = Image.open(png)
    if image.size != texture:
        problems.append("PNG %s, texture %s" % (image.size, texture))
    alpha = image.getchannel("A") if image.mode == "RGBA" else image.convert("L")
    tw, th = image.size
    pixels = alpha.load()
    face = freetype.Face(font)
    slots = []
    for r in records:
        code, (sx, sy, sw, sh) = r["code"], r["slot"]
        what = "U+%04X" % code
        if sx < 0 or sy < 0 or sx + sw > tw or sy + sh > th:
            problems.append("%s: slot %s outside the %dx%d PNG" % (what, r["slot"], tw, th))
            continue
        slots.append((sx, sy, sw, sh, what))
        if r["size"] != size or r["style"] != style:
            problems.append("%s: size/style %d/%d" % (what, r["size"], r["style"]))
        coverage, width, rows, left, top, advance = freetype_glyph(face, code, size, mode, style)
        if r["advance"] != advance:
            problems.append("%s: advance %g, FreeType %d" % (what, r["advance"], advance))
        if width == 0 or rows == 0:
            if sw != 2 * PADDING or sh != 2 * PADDING:
                problems.append("%s: a blank glyph's slot is %dx%d" % (what, sw, sh))
            continue
        expected_vert = [left - PADDING, top + PADDING, width + 2 * PADDING, -(rows + 2 * PADDING)]
        if r["vert"] != [float(v) for v in expected_vert]:
            problems.append("%s: vert %s, FreeType %s" % (what, r["vert"], expected_vert))
        stored_w, stored_h = (rows, width) if r["flipped"] else (width, rows)
        if r["flipped"] != (width > rows):
            problems.append("%s: flipped %s for %dx%d" % (what, r["flipped"], width, rows))
        if sw != stored_w + 2 * PADDING or sh != stored_h + 2 * PADDING:
            problems.append("%s: slot %dx%d for a %dx%d bitmap" % (what, sw, sh, stored_w, stored_h))
            continue
        bad = 0
        for j in range(rows):
            for i in range(width):
                if r["flipped"]:
                    x, y = sx + PADDING + (rows - 1 - j), sy + PADDING + (width - 1 - i)
                else:
                    x, y = sx + PADDING + i, sy + PADDING + j
                if pixels[x, y] != coverage[j][i]:
                    bad += 1
        if bad:
            problems.append("%s: %d of %d coverage bytes differ" % (what, bad, width * rows))
    for a in range(len(slots)):
        for b in range(a + 1, len(slots)):
            ax, ay, aw, ah, an = slots[a]
            bx, by, bw, bh, bn = slots[b]
            if ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah:
                problems.append("slots of %s and %s overlap" % (an, bn))
    return problems, len(records)


def main():
    tool, font, scratch = sys.argv[1], sys.argv[2], sys.argv[3]
    os.makedirs(scratch, exist_ok=True)
    failures = []
    cases = [(32, 0, 0), (32, 2, 0), (32, 0, 1), (32, 0, 2), (32, 2, 3)]
    for size, mode, style in cases:
        png = os.path.join(scratch, "atlas-%d-%d-%d.png" % (size, mode, style))
        output, _ = run_dump(tool, font, size, mode, style, TEXT, png)
        problems, count = check_atlas(font, output, png, size, mode, style)
        print("size %d mode %d style %d: %d records, %d problems" % (size, mode, style, count, len(problems)))
        failures += ["size %d mode %d style %d: %s" % (size, mode, style, p) for p in problems]
    # The image path writes the same texture.
    plain = os.path.join(scratch, "atlas-32-0-0.png")
    imaged = os.path.join(scratch, "atlas-32-0-0-image.png")
    run_dump(tool, font, 32, 0, 0, TEXT, imaged, image=True)
    if Image.open(plain).tobytes() != Image.open(imaged).tobytes():
        failures.append("the image update path wrote another texture")

    # Past the largest texture: every glyph the face maps from U+0021 on.
    face = freetype.Face(font)
    codes = []
    code, index = face.get_first_char()
    while index != 0 and len(codes) < 6000:
        if 0x21 <= code < 0xD800:
            codes.append(code)
        code, index = face.get_next_char(code, index)
    text = "".join(chr(c) for c in codes)
    output, everything = run_dump(tool, font, 100, 0, 0, text, os.path.join(scratch, "atlas-overflow.png"))
    ok, texture, grows, records = parse(output)
    if ok:
        failures.append("the overflowing request succeeded")
    if everything.count(FAILED) != 1:
        failures.append("the overflow message appeared %d times" % everything.count(FAILED))
    steps = [(256, 256)]
    while steps[-1] != (4096, 4096):
        w, h = steps[-1]
        steps.append((w * 2, h) if w < h else (w, h * 2))
    seen = [(256, 256)] + grows
    if any(size not in steps for size in seen) or seen != sorted(seen, key=steps.index) or not grows:
        failures.append("growth %s is not a rising run of %s" % (grows, steps))
    if texture != (4096, 4096):
        failures.append("the texture ends at %s" % (texture,))
    for r in records:
        sx, sy, sw, sh = r["slot"]
        if sx < 0 or sy < 0 or sx + sw > 4096 or sy + sh > 4096:
            failures.append("U+%04X: slot %s outside the texture" % (r["code"], r["slot"]))
    print("overflow: %d codes, growth %s, %d records" % (len(codes), grows, len(records)))
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
