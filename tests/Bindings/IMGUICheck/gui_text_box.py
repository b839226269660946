"""Where the GUI draws a one-line text, computed from outside: the glyphs of
the text rendered with FreeType's Python binding at the pixel size (as the
font atlas renders them: no hinting, advances rounded to whole pixels), the
line's baseline at the font's ascent rounded to a pixel, the text rectangle
(ascent to descent) placed in the content rectangle by the anchor as the GUI
places it (whole pixels), and the line moved by its alignment. The box is
the union of the glyphs' bitmaps, one pixel wider on every side for the
atlas slot's half-texel margin."""

import math

import freetype

LOAD_NO_HINTING = 0x2


def text_box(font_file, text, size, content, anchor, ascent, descent):
    """(x, y, w, h) of the ink of `text` in the content rectangle (x, y, w,
    h), or None for a text that draws nothing."""
    face = freetype.Face(font_file)
    face.set_char_size(0, size * 64, 72, 72)
    baseline = math.floor(ascent + 0.5)
    pen = 0
    left = top = math.inf
    right = bottom = -math.inf
    for ch in text:
        face.load_char(ch, LOAD_NO_HINTING)
        slot = face.glyph
        slot.render(freetype.FT_RENDER_MODE_NORMAL)
        if slot.bitmap.width and slot.bitmap.rows:
            left = min(left, pen + slot.bitmap_left)
            right = max(right, pen + slot.bitmap_left + slot.bitmap.width)
            top = min(top, baseline - slot.bitmap_top)
            bottom = max(bottom, baseline - slot.bitmap_top + slot.bitmap.rows)
        pen += math.floor(slot.metrics.horiAdvance / 64.0 + 0.5)
    if left == math.inf:
        return None
    height = math.floor(baseline - descent + 0.5) - math.floor(baseline - ascent + 0.5)
    x, y, w, h = content
    column, row = anchor % 3, anchor // 3
    ox = (x, x + w * 0.5, x + w)[column]
    oy = (y, (y + h + y - height) * 0.5, y + h - height)[row]
    shift = (0, math.floor(pen * 0.5 + 0.5), pen)[column]
    ox, oy = math.floor(ox + 0.5) - shift, math.floor(oy + 0.5)
    return (ox + left - 1, oy + top - 1, right - left + 2, bottom - top + 2)
