"""Outside check of screen texts and text meshes on the Vulkan device over
Mesa's software device (TextPixelProbe.cpp).

The probe draws the built-in font's texts (the data's "Arial.ttf", a
dynamic font over DejaVu Sans drawn with its material on the built-in
"Font.shader") through an orthographic camera with a GUI layer into a
render texture cleared to an outer colour, the camera's viewport cleared to
its own: text meshes in the scene, then screen texts in their order. Each
fixture is a scene of several texts, in a viewport that is the whole target
or a window inside it.

This script composes the picture on its own: FreeType's glyph bitmaps
(python3-freetype, the font file itself, no hinting, the pixel size of the
text) placed by the layout's rules (advances rounded to whole pixels; the
first baseline the ascent, each further one a line height below; lines
aligned left, centred or right; the block placed by its anchor, for a screen
text in whole pixels at its position in the camera's rectangle plus its
pixel offset, for a text mesh in world units of 0.1 x its character size a
font pixel, the camera showing one world unit per that many pixels), each
bitmap's coverage blending the text's colour over what is there. At most 1 %
of the pixels may differ by more than 2 / 255, and of the pixels a text
covers more than half, at most 5 % (so that every text is seen where it
belongs). Before the probe runs, each text of each fixture moved by one
pixel each way must fail that comparison. Nothing may be logged but the
forced device's notice, and every text must draw with "Orvex/Font".

Usage: text_pixel_check.py <text-pixel-probe> <work folder> <data folder>
Exit 77 (skipped) when the machine has no Vulkan loader or software device.
"""

import math
import os
import struct
import subprocess
import sys

import freetype
import numpy

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "RenderLoops"))
import cube_scene  # noqa: E402

FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
LOAD_NO_HINTING = 0x2
PIXEL_TOLERANCE = 2
SHARE_WRONG = 0.01
SHARE_WRONG_INK = 0.05
# World units of a text mesh's font pixel at character size 1.
PIXEL_SCALE = 0.1

# A screen text: text, position (fractions of the camera's rectangle),
# anchor, alignment, size, pixel offset, colour. A text mesh: text, the
# pixel of the viewport its anchor point lands on, anchor, alignment, size,
# character size, colour (the probe gets the world position for it).
FIXTURES = [
    {"name": "full", "size": (256, 64), "viewport": (0.0, 0.0, 1.0, 1.0), "outer": (10, 20, 30),
     "clear": (40, 40, 90), "camera": (1.5, -2.0),
     "texts": [
         {"kind": "textmesh", "text": "Mesh", "at": (205, 30), "anchor": 4, "alignment": 0, "size": 24,
          "characterSize": 1.0, "colour": (255, 200, 40)},
         {"kind": "guitext", "text": "Hello, world", "position": (0.02, 0.95), "anchor": 0, "alignment": 0,
          "size": 24, "offset": (0, 0), "colour": (255, 255, 255)},
         {"kind": "guitext", "text": "ab\ncdefg", "position": (0.5, 0.3), "anchor": 4, "alignment": 1,
          "size": 12, "offset": (3, -2), "colour": (120, 255, 160)},
     ]},
    {"name": "window", "size": (256, 64), "viewport": (0.125, 0.25, 0.75, 0.5), "outer": (10, 20, 30),
     "clear": (90, 30, 30), "camera": (0.0, 0.0),
     "texts": [
         {"kind": "guitext", "text": "Window", "position": (0.5, 0.5), "anchor": 4, "alignment": 0, "size": 24,
          "offset": (0, 0), "colour": (255, 255, 255)},
         {"kind": "textmesh", "text": "Tm", "at": (6, 3), "anchor": 6, "alignment": 0, "size": 16,
          "characterSize": 2.0, "colour": (80, 160, 255)},
         {"kind": "guitext", "text": "R", "position": (1.0, 0.0), "anchor": 8, "alignment": 2, "size": 16,
          "offset": (-2, 1), "colour": (255, 255, 0)},
     ]},
]


def face_metrics(size):
    """(line height, ascent, descent) of the face at the pixel size, from
    its "hhea" and "head" tables."""
    with open(FONT_FILE, "rb") as file:
        face = file.read()
    tables = {}
    for i in range(struct.unpack(">H", face[4:6])[0]):
        tag, _, offset, _ = struct.unpack(">4sIII", face[12 + 16 * i:28 + 16 * i])
        tables[tag] = offset
    units = struct.unpack(">H", face[tables[b"head"] + 18:tables[b"head"] + 20])[0]
    ascender, descender, gap = struct.unpack(">hhh", face[tables[b"hhea"] + 4:tables[b"hhea"] + 10])
    scale = size / units
    return (ascender - descender + gap) * scale, ascender * scale, descender * scale


class Glyphs:
    def __init__(self):
        self.face = freetype.Face(FONT_FILE)
        self.cache = {}

    def glyph(self, c, size):
        """(advance, left, top, coverage rows) of the character at the size."""
        key = (c, size)
        if key not in self.cache:
            self.face.set_char_size(0, size * 64, 72, 72)
            self.face.load_char(c, LOAD_NO_HINTING)
            slot = self.face.glyph
            advance = math.floor(slot.metrics.horiAdvance / 64.0 + 0.5)
            slot.render(freetype.FT_RENDER_MODE_NORMAL)
            bitmap = slot.bitmap
            rows = numpy.zeros((bitmap.rows, bitmap.width), numpy.float64)
            for r in range(bitmap.rows):
                rows[r] = bitmap.buffer[r * bitmap.pitch:r * bitmap.pitch + bitmap.width]
            self.cache[key] = (advance, slot.bitmap_left, slot.bitmap_top, rows / 255.0)
        return self.cache[key]


def layout(glyphs, text, size, pixel_correct):
    """The text's glyphs in its y-down layout space as (x, y, coverage),
    their top left corners, and the block's width and height."""
    spacing, ascent, descent = face_metrics(size)
    snap = (lambda v: math.floor(v + 0.5)) if pixel_correct else (lambda v: v)
    lines = text.split("\n")
    widths = [sum(glyphs.glyph(c, size)[0] for c in line) for line in lines]
    baselines = [snap(ascent) + k * snap(spacing) for k in range(len(lines))]
    width = snap(max(widths))
    height = snap(baselines[-1] - descent) - snap(snap(ascent) - ascent)
    return lines, widths, baselines, width, height


def anchor_offset(anchor, width, height, pixel_correct):
    """Where the block's top left corner lies from the anchor point (x
    right, y up)."""
    snap = (lambda v: math.floor(v + 0.5)) if pixel_correct else (lambda v: v)
    column, row = anchor % 3, anchor // 3
    x = (0.0, snap(-width * 0.5), -width)[column]
    y = (0.0, snap(height * 0.5), height)[row]
    return x, y


def placement(glyphs, item):
    """The layout of the text and its block's offset from the anchor point
    with the alignment's correction (x right, y up)."""
    pixel_correct = item["kind"] == "guitext"
    lines, widths, baselines, width, height = layout(glyphs, item["text"], item["size"], pixel_correct)
    ox, oy = anchor_offset(item["anchor"], width, height, pixel_correct)
    half = math.floor(width * 0.5 + 0.5) if pixel_correct else width * 0.5
    ox += (0.0, half, width)[item["alignment"]]
    return lines, widths, baselines, ox, oy


def line_shift(item, line_width):
    """The alignment's shift of a line's characters."""
    shift = (0.0, line_width * 0.5, line_width)[item["alignment"]]
    return -math.floor(shift + 0.5) if item["kind"] == "guitext" else -shift


def placed_glyphs(glyphs, item, viewport_px):
    """(column, row from the bottom of the target, coverage) of each glyph
    of the text: the target's pixel of its bitmap's top left texel."""
    lines, widths, baselines, ox, oy = placement(glyphs, item)
    vx, vy, vw, vh = viewport_px
    out = []
    for line, line_width, baseline in zip(lines, widths, baselines):
        pen = line_shift(item, line_width)
        first = pen
        for c in line:
            advance, left, top, coverage = glyphs.glyph(c, item["size"])
            if item["kind"] == "guitext":
                # Whole pixels from the camera rectangle's corner.
                px = math.floor(vw * item["position"][0] + item["offset"][0] + 0.5)
                py = math.floor(vh * item["position"][1] + item["offset"][1] + 0.5)
                column = vx + px + ox + pen + left
                row = vy + py + oy - (baseline - top) - 1
            else:
                # The world position puts the block's whole part on `at`
                # (text_mesh_position).
                ax, ay = item["at"]
                column = vx + ax + math.floor(ox + first) + (pen - first) + left
                row = vy + ay + math.floor(oy - baseline) + top - 1
            out.append((int(column), int(row), coverage))
            pen += advance
    return out


def text_mesh_position(glyphs, item, viewport_px, camera):
    """The world position that puts a one-line text mesh's glyphs on whole
    pixels, the block's whole part at the viewport's pixel `at`."""
    lines, widths, baselines, ox, oy = placement(glyphs, item)
    assert len(lines) == 1, "a text mesh of one line: its baselines are not whole"
    unit = PIXEL_SCALE * item["characterSize"]
    x0 = ox + line_shift(item, widths[0])
    y0 = oy - baselines[0]
    _, _, vw, vh = viewport_px
    x = camera[0] + unit * (item["at"][0] - vw * 0.5 - (x0 - math.floor(x0)))
    y = camera[1] + unit * (item["at"][1] - vh * 0.5 - (y0 - math.floor(y0)))
    return x, y


def viewport_pixels(fixture):
    width, height = fixture["size"]
    x, y, w, h = fixture["viewport"]
    return int(round(x * width)), int(round(y * height)), int(round(w * width)), int(round(h * height))


def compose(fixture, glyphs, shifts=None):
    """The expected image (rows from the bottom) and each text's ink mask;
    `shifts` moves text i by (dx, dy) pixels."""
    width, height = fixture["size"]
    image = numpy.zeros((height, width, 3), numpy.float64)
    image[:, :] = fixture["outer"]
    vx, vy, vw, vh = viewport_pixels(fixture)
    image[vy:vy + vh, vx:vx + vw] = fixture["clear"]
    masks = []
    # The scene's text meshes first, then the GUI layer's screen texts.
    order = [i for i, t in enumerate(fixture["texts"]) if t["kind"] == "textmesh"] + \
            [i for i, t in enumerate(fixture["texts"]) if t["kind"] == "guitext"]
    for i in order:
        item = fixture["texts"][i]
        dx, dy = (shifts or {}).get(i, (0, 0))
        colour = numpy.array(item["colour"], numpy.float64)
        ink = numpy.zeros((height, width), bool)
        for column, row, coverage in placed_glyphs(glyphs, item, (vx, vy, vw, vh)):
            column, row = column + dx, row + dy
            for r in range(coverage.shape[0]):
                y = row - r
                if y < vy or y >= vy + vh:
                    continue
                for c in range(coverage.shape[1]):
                    x = column + c
                    a = coverage[r, c]
                    if x < vx or x >= vx + vw or a == 0.0:
                        continue
                    image[y, x] = colour * a + image[y, x] * (1.0 - a)
                    if a > 0.5:
                        ink[y, x] = True
        masks.append(ink)
    return numpy.floor(image + 0.5), masks


def wrong_pixels(got, want, masks):
    """Failures of the comparison, as texts (none: it holds)."""
    wrong = numpy.any(numpy.abs(got - want) > PIXEL_TOLERANCE, axis=2)
    failures = []
    if wrong.sum() > SHARE_WRONG * wrong.size:
        rows, columns = numpy.nonzero(wrong)
        failures.append("%d of %d pixels differ, the first at (%d, %d): %s, expected %s" % (
            int(wrong.sum()), wrong.size, columns[0], rows[0], tuple(got[rows[0], columns[0]]),
            tuple(want[rows[0], columns[0]])))
    for i, ink in enumerate(masks):
        if ink.sum() == 0:
            failures.append("text %d has no ink in the expected image" % i)
        elif (wrong & ink).sum() > SHARE_WRONG_INK * ink.sum():
            failures.append("text %d: %d of its %d ink pixels differ" % (i, int((wrong & ink).sum()), int(ink.sum())))
    return failures


def missed_shifts(glyphs):
    missed = []
    for fixture in FIXTURES:
        want, masks = compose(fixture, glyphs)
        for i in range(len(fixture["texts"])):
            for shift in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                moved, _ = compose(fixture, glyphs, {i: shift})
                if not wrong_pixels(moved, want, masks):
                    missed.append("%s: text %d moved by %s" % (fixture["name"], i, shift))
    return missed


def arguments(fixture, glyphs):
    vp = viewport_pixels(fixture)
    camera = fixture["camera"]
    # The camera's unit: the first text mesh's (any, when there is none).
    meshes = [t for t in fixture["texts"] if t["kind"] == "textmesh"]
    unit = PIXEL_SCALE * (meshes[0]["characterSize"] if meshes else 1.0)
    args = ["size=%d,%d" % fixture["size"], "viewport=%s" % ",".join("%g" % v for v in fixture["viewport"]),
            "outer=%d,%d,%d" % fixture["outer"], "clear=%d,%d,%d" % fixture["clear"],
            "camera=%r,%r,%r" % (camera[0], camera[1], unit)]
    for item in fixture["texts"]:
        if item["kind"] == "guitext":
            values = list(item["position"]) + [item["anchor"], item["alignment"], item["size"]] + \
                list(item["offset"]) + list(item["colour"])
        else:
            assert PIXEL_SCALE * item["characterSize"] == unit, "one text mesh unit per fixture"
            x, y = text_mesh_position(glyphs, item, vp, camera)
            values = [x, y, item["anchor"], item["alignment"], item["size"], item["characterSize"]] + \
                list(item["colour"])
        args.append("%s:%s=%s" % (item["kind"], item["text"], ",".join(repr(float(v)) for v in values)))
    return args


GLYPHS = None


def run_one(probe, folder, data, fixture):
    name = fixture["name"]
    image_path = os.path.join(folder, "%s.rgba" % name)
    if os.path.exists(image_path):
        os.remove(image_path)
    command = [probe, image_path, os.path.join(folder, "cache"), data] + arguments(fixture, GLYPHS)
    run = subprocess.run(command, capture_output=True, text=True, timeout=120)
    output = run.stdout + run.stderr
    lines = run.stdout.splitlines()
    for line in lines:
        if line.startswith("skip "):
            return None, line[5:], [], output
    if run.returncode != 0:
        return ["probe failed (%d)" % run.returncode], None, [], output
    failures = cube_scene.unexpected_lines(lines)
    shaders = [line for line in lines if line.startswith("shader ")]
    if shaders != ["shader Orvex/Font"] * len(fixture["texts"]):
        failures.append("the texts draw with %s, not the built-in font shader" % shaders)
    width, height = fixture["size"]
    pixels = cube_scene.read_image(image_path, width, height, failures)
    if pixels is None:
        return failures, None, [], output
    got = numpy.frombuffer(pixels, numpy.uint8).reshape(height, width, 4)[:, :, :3].astype(numpy.float64)
    want, masks = compose(fixture, GLYPHS)
    failures += wrong_pixels(got, want, masks)
    wrong = numpy.any(numpy.abs(got - want) > PIXEL_TOLERANCE, axis=2)
    return failures, None, ["%d pixels, %d differing, %d ink" % (
        width * height, int(wrong.sum()), int(sum(m.sum() for m in masks)))], output


if __name__ == "__main__":
    GLYPHS = Glyphs()
    blind = missed_shifts(GLYPHS)
    if blind:
        print("FAIL: the comparison does not see %d one-pixel moves: %s" % (len(blind), "; ".join(blind)))
        sys.exit(1)
    sys.exit(cube_scene.run_checks(FIXTURES, run_one, "screen texts and text meshes draw their glyphs"))
