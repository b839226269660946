"""The text calls of a game script from outside: plays the sample with
TextCheck.TextScript on the cube in batch mode and recomputes what it
prints with FreeType's Python binding over the built-in font's file (DejaVu
Sans, the data builder's "Arial.ttf"): advances at the pixel size 16 as the
atlas renders them (no hinting, rounded to whole pixels), every cursor x as
the sum of the advances before it, the paragraph's lines broken greedily at
the word that overflows 120 pixels (spaces never break a line), each line's
top one rounded line spacing below the last, the character records'
advances and widened placements, the screen text's rectangle (its width and
its rounded ascent to descent) and the text mesh's proportions (its width
to its ascent to descent, unrounded); one atlas
rebuild is heard for the request that overflows the atlas. The script then
makes every other call of the four text classes; what they answer is
compared with what the script set (colours as bytes), a font by name with
its character records, a font from the system's fonts (its material on the
built-in font shader) and the generator's lists and arrays. Values compare
within 1e-4.

  text_check.py <game-script arguments>
"""

import math
import os
import sys

import freetype

import game_script

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "IMGUICheck"))
from imgui_builtin_check import face_metrics  # noqa: E402

FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
SIZE = 16
PADDING = 1
LOAD_NO_HINTING = 0x2
TOLERANCE = 1e-4


class Glyphs:
    def __init__(self):
        self.face = freetype.Face(FONT_FILE)
        self.face.set_char_size(0, SIZE * 64, 72, 72)
        with open(FONT_FILE, "rb") as f:
            self.spacing, self.ascent, self.descent = face_metrics(f.read(), float(SIZE))

    def advance(self, c):
        self.face.load_char(c, LOAD_NO_HINTING)
        return math.floor(self.face.glyph.metrics.horiAdvance / 64.0 + 0.5)

    def width(self, c):
        self.face.load_char(c, LOAD_NO_HINTING)
        self.face.glyph.render(freetype.FT_RENDER_MODE_NORMAL)
        return self.face.glyph.bitmap.width


def layout(glyphs, text, wrap):
    """Cursor x of every character (and the closing line feed) and the line
    starts, by the greedy rule."""
    pen, line_start, word_start, word_start_x, run = 0.0, 0, 0, 0.0, 0
    xs, starts = [], [0]
    for i, c in enumerate(text):
        a = glyphs.advance(c)
        if c == " ":
            xs.append(pen)
            run += 1
            pen += a
            continue
        if run:
            word_start_x, run, word_start = pen, 0, i
        xs.append(pen)
        if wrap is not None and pen + a > wrap:
            if word_start == line_start:
                word_start_x, word_start = pen, i
            for k in range(word_start, i + 1):
                xs[k] -= word_start_x
            pen -= word_start_x
            line_start = word_start
            starts.append(word_start)
            word_start_x = 0.0
        pen += a
    xs.append(pen)
    return xs, starts


def byte_colour(values):
    """A colour as the engine keeps it: each channel a byte."""
    return [math.floor(v * 255.0 + 0.5) / 255.0 for v in values]


def matches(got, want):
    """Words equal, numbers within the tolerance."""
    if len(got) != len(want):
        return False
    for g, w in zip(got, want):
        if isinstance(w, float):
            try:
                if abs(float(g) - w) > TOLERANCE:
                    return False
            except ValueError:
                return False
        elif g != str(w):
            return False
    return True


def other_calls(lines):
    """The rest of the four classes' calls: the values the script set read
    back as the engine stores them, fonts by name and from the system's
    fonts, the generator's lists and arrays."""
    failures = []

    def line(prefix):
        found = [l[len(prefix):] for l in lines if l.startswith(prefix)]
        return found[0].split(" ") if found else None

    blank = line("blank ")
    if blank is None or blank[:4] != ["Blank", "False", blank[2], "2"] or \
            not matches(blank[4:], ["0", blank[2], 7.0, "66", "12", 9.0]):
        failures.append("blank font %s: records expected at their positions, size 0 as the font's" % blank)
    expected = {
        "installed ": ["True"],
        "system ": ["DejaVu", "Sans", "True", "20", "DejaVu", "Sans", "Orvex/Font"],
        "system set ": ["DejaVu", "Sans,Arial", "Arial.ttf", "True"],
        "guitext props ": ["Props", 2.5, -1.0, "DejaVu", "Sans", "2", "5", 1.5, 3.0, "20", "1", "False"] +
                          byte_colour([0.5, 0.25, 1.0, 0.75]),
        "textmesh props ": ["Other", "DejaVu", "Sans", "20", "2", 0.25, "1", "8", 0.75, 1.25, 2.0, "False"] +
                           byte_colour([0.2, 0.4, 0.6, 0.8]),
        # "Two\nlines": ten characters with the closing one, two lines; the
        # extents as the generator wraps at them (each + 0.0001).
        "outputs ": ["40", "40", "40", "10", "10", "2", "2", 300.0001, 50.0001, "16"],
    }
    for prefix, want in expected.items():
        got = line(prefix)
        if got is None or not matches(got, want):
            failures.append("%s%s, expected %s" % (prefix, got, want))
    # The built-in font keeps the data's name among its names.
    builtin = line("builtin ")
    if builtin is None or "Arial" not in " ".join(builtin[:-2]).split(",") or builtin[-2:] != ["True", "Arial.ttf"]:
        failures.append("builtin %s, expected the names with Arial, the character, its material" % builtin)
    # The screen text's material: the built-in font's (or its instance).
    for prefix in ("guitext material ", "guitext material set "):
        got = line(prefix)
        if got is None or not got[0].startswith("Arial.ttf"):
            failures.append("%s%s, expected the built-in font's material" % (prefix, got))
    return failures


def main():
    args = game_script.arguments("Text calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    glyphs = Glyphs()
    failures = []
    lines = log.splitlines()

    def find(prefix):
        return [line[len(prefix):].split() for line in lines if line.startswith(prefix)]

    font = find("font ")
    if not font or font[0][1:3] != ["True", "16"]:
        failures.append("font line %s" % font)
    else:
        if int(font[0][3]) != int(glyphs.ascent) or int(font[0][4]) != int(glyphs.spacing):
            failures.append("font ascent/line height %s, expected %d %d" % (font[0][3:5], int(glyphs.ascent),
                                                                             int(glyphs.spacing)))
    line_height = math.floor(glyphs.spacing + 0.5)
    for name, text, wrap in (("line", "Hello, world!", None), ("paragraph",
                                                                "The quick brown fox jumps over the lazy dog", 120.0001)):
        xs, starts = layout(glyphs, text, wrap)
        counts = find(name + " counts ")
        want = ["True", str(4 * (len(text) + 1)), str(len(text) + 1), str(len(starts))]
        if not counts or counts[0] != want:
            failures.append("%s counts %s, expected %s" % (name, counts, want))
        chars = find(name + " char ")
        if len(chars) != len(text) + 1:
            failures.append("%s: %d characters printed" % (name, len(chars)))
        for index, x, width in chars:
            i = int(index)
            expected_width = glyphs.advance(text[i]) if i < len(text) else 0.0
            if abs(float(x) - xs[i]) > TOLERANCE or abs(float(width) - expected_width) > TOLERANCE:
                failures.append("%s char %d: x %s width %s, expected %g %g" % (name, i, x, width, xs[i],
                                                                              expected_width))
        printed = find(name + " line ")
        got = [(int(start), float(top)) for _, start, top, _ in printed]
        want_lines = [(start, -float(k * line_height)) for k, start in enumerate(starts)]
        if [g[0] for g in got] != [w[0] for w in want_lines] or any(
                abs(g[1] - w[1]) > TOLERANCE for g, w in zip(got, want_lines)):
            failures.append("%s lines %s, expected %s" % (name, got, want_lines))
    for code, found, index, advance, width, size in find("info "):
        c = chr(int(code))
        if found != "True" or int(index) != ord(c) or int(size) != SIZE or \
                abs(float(advance) - glyphs.advance(c)) > TOLERANCE or \
                abs(float(width) - (glyphs.width(c) + 2 * PADDING)) > TOLERANCE:
            failures.append("info of %r: %s" % (c, [found, index, advance, width, size]))
    text_height = math.floor(glyphs.ascent + 0.5) - math.floor(glyphs.descent + 0.5)
    screen = find("guitext ")
    screen_width = sum(glyphs.advance(c) for c in "Screen")
    if not screen or abs(float(screen[0][0]) - screen_width) > TOLERANCE or \
            abs(float(screen[0][1]) - text_height) > TOLERANCE:
        failures.append("guitext %s, expected %g %g" % (screen, screen_width, text_height))
    mesh = find("mesh ")
    mesh_width = sum(glyphs.advance(c) for c in "Mesh")
    # A text mesh is laid out without pixel rounding: ascent to descent as
    # they are.
    mesh_height = glyphs.ascent - glyphs.descent
    if not mesh or mesh[0][0] != "Mesh" or mesh[0][3] != "True" or float(mesh[0][2]) <= 0.0 or \
            abs(float(mesh[0][1]) / float(mesh[0][2]) - mesh_width / mesh_height) > 1e-3:
        failures.append("mesh bounds %s, expected the proportions %g / %g" % (mesh, mesh_width, mesh_height))
    failures += other_calls(lines)
    rebuilt = find("rebuilt ")
    if not rebuilt or not font or rebuilt[0] != ["1", font[0][0]]:
        failures.append("rebuilt %s, expected one rebuild of the built-in font" % rebuilt)
    return game_script.report("Text", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
