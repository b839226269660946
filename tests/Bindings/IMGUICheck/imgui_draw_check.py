"""The GUI's drawing on the Vulkan device, seen from outside: plays the
sample with IMGUICheck.IMGUIDrawScript on the cube in a 320 x 240 window on
an Xvfb display of its own (Mesa's software device, -force-vulkan), dumps
the window with xwd once the script is ready and compares it with the
rectangles computed here from the script's values: the GUI's pixel space
has its origin at the window's top left corner; the blit draws colour A
into (20, 30, 100, 50); the clip material's quad at (180, 90, 100, 80) is
cut by its group to (200, 100, 60, 40). Each colour is the texture's byte
times Graphics.DrawTexture's grey 128/255, doubled by the blit shader; the
clip shader takes the colour as it is and blends it by its alpha (the grey's
128/255) over the camera's background (49, 77, 121), the sample's default.
The box's rectangle (20.4, 120.6, 80.2, 40.5) rounds to (20, 121, 81, 40)
and its background grows by the overflow of 2 to (18, 119, 85, 44), in
colour C as it is (white tint). The label's content rectangle is its rect
less the padding, (134, 176, 52, 38); the 16 x 16 image needs no scaling and
is centred at (152, 187). The window's background fills (230, 160, 70, 60)
in colour E, and the box its function draws lies at the window's origin
plus (10, 12): (240, 172, 20, 16) in colour F. The button's rectangle
(20, 195, 60, 30) is white but for its text "Press" in the built-in font
(DejaVu Sans at its size 16) at the rectangle's upper left, whose glyphs
FreeType places (gui_text_box.py): inside that box a tenth of the pixels at
least must be ink (darker than the white by more than the tolerance).
Every pixel more than one pixel inside a rectangle must have its colour
(within 2); no pixel of the quad's part outside the group, more than one
pixel away from the group, may have colour B.

  imgui_draw_check.py <game-script arguments>
"""

import os
import shutil
import sys

import game_script
from gui_text_box import text_box
from imgui_builtin_check import face_metrics

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Runtime", "GfxDevice",
                                "vulkan"))
from vk_present_check import dump_window, missing_tools, start_xvfb, stop  # noqa: E402

WIDTH, HEIGHT = 320, 240
GREY = 128.0 / 255.0
COLOUR_A = (0.8, 0.4, 0.2)
COLOUR_B = (0.2, 0.6, 1.0)
BLIT = (20, 30, 100, 50)
GROUP = (200, 100, 60, 40)
QUAD = (GROUP[0] - 20, GROUP[1] - 10, 100, 80)


def rounded(x, y, w, h):
    """A style's drawn rectangle: corners rounded to the nearest pixel."""
    import math
    x0, y0 = math.floor(x + 0.5), math.floor(y + 0.5)
    return x0, y0, math.floor(x + w + 0.5) - x0, math.floor(y + h + 0.5) - y0


def grown(rect, by):
    x, y, w, h = rect
    return x - by, y - by, w + 2 * by, h + 2 * by


def centred_image(rect, padding, size):
    """The image of a middle-centre content: the rect less the padding
    (left, right, top, bottom), the image centred and floored."""
    import math
    x, y, w, h = rect
    left, right, top, bottom = padding
    cx, cy, cw, ch = x + left, y + top, w - left - right, h - top - bottom
    return (math.floor((cw - size) * 0.5 + cx + 0.5), math.floor((ch - size) * 0.5 + cy + 0.5), size, size)


BOX = grown(rounded(20.4, 120.6, 80.2, 40.5), 2)
LABEL_IMAGE = centred_image((130, 170, 60, 50), (4, 4, 6, 6), 16)
COLOUR_C = (0.4, 0.8, 0.2)
COLOUR_D = (1.0, 0.2, 0.6)
COLOUR_E = (0.6, 0.6, 0.0)
COLOUR_F = (0.0, 0.4, 0.4)
WINDOW = (230, 160, 70, 60)
WINDOW_BOX = (WINDOW[0] + 10, WINDOW[1] + 12, 20, 16)
BUTTON = (20, 195, 60, 30)
FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
BACKGROUND = (49, 77, 121)
TOLERANCE = 2


def drawn(colour, factor):
    """The blit's bytes for a texture colour: the texture's bytes times the
    grey and the shader's factor, clamped."""
    import numpy
    texture = numpy.round(numpy.array(colour) * 255.0) / 255.0
    return numpy.clip(numpy.round(texture * GREY * factor * 255.0), 0, 255)


def blended(colour):
    """The clip shader's colour blended by the grey's alpha over the background."""
    import numpy
    texture = numpy.round(numpy.array(colour) * 255.0) / 255.0
    return numpy.round(texture * GREY * 255.0 * GREY + numpy.array(BACKGROUND) * (1.0 - GREY))


def inside(rect, margin):
    import numpy
    py, px = numpy.mgrid[0:HEIGHT, 0:WIDTH] + 0.5
    x, y, w, h = rect
    return (px > x + margin) & (px < x + w - margin) & (py > y + margin) & (py < y + h - margin)


def compare(picture):
    import numpy
    failures = []
    image = picture.astype(numpy.int32)
    with open(FONT_FILE, "rb") as f:
        _, ascent, descent = face_metrics(f.read(), 16)
    text = text_box(FONT_FILE, "Press", 16, BUTTON, 0, ascent, descent)
    white = drawn((1.0, 1.0, 1.0), 1.0 / GREY)
    for name, rect, want in (("blit", BLIT, drawn(COLOUR_A, 2.0)), ("clipped quad", GROUP, blended(COLOUR_B)),
                             ("box", BOX, drawn(COLOUR_C, 1.0 / GREY)),
                             ("label image", LABEL_IMAGE, drawn(COLOUR_D, 1.0 / GREY)),
                             ("window box", WINDOW_BOX, drawn(COLOUR_F, 1.0 / GREY)),
                             ("button", BUTTON, white)):
        area = inside(rect, 1)
        if name == "button":
            area &= ~inside(text, 0)
        wrong = area & (numpy.abs(image - want).max(axis=2) > TOLERANCE)
        if wrong.any():
            ys, xs = numpy.nonzero(wrong)
            failures.append("%s: %d of %d pixels differ, first at (%d, %d): %s where %s is expected" % (
                name, len(xs), int(area.sum()), xs[0], ys[0], tuple(image[ys[0], xs[0]]), tuple(want)))
    # The button's text is drawn inside its box.
    box = inside(text, 0)
    ink = box & ((white - image).min(axis=2) > TOLERANCE)
    if ink.sum() < 0.1 * box.sum():
        failures.append("button text: %d ink pixels of %d in %s" % (int(ink.sum()), int(box.sum()), text))
    # The window's background around the box drawn in it.
    want = drawn(COLOUR_E, 1.0 / GREY)
    area = inside(WINDOW, 1) & ~inside(WINDOW_BOX, -1)
    wrong = area & (numpy.abs(image - want).max(axis=2) > TOLERANCE)
    if wrong.any():
        ys, xs = numpy.nonzero(wrong)
        failures.append("window: %d pixels differ, first at (%d, %d): %s where %s is expected" % (
            len(xs), xs[0], ys[0], tuple(image[ys[0], xs[0]]), tuple(want)))
    # The quad's part that the group cuts away (the window lies above part).
    cut = inside(QUAD, 1) & ~inside(GROUP, -1) & ~inside(WINDOW, -1)
    leaked = cut & (numpy.abs(image - blended(COLOUR_B)).max(axis=2) <= TOLERANCE)
    if leaked.any():
        ys, xs = numpy.nonzero(leaked)
        failures.append("the group's clip lets %d pixels through, first at (%d, %d)" % (len(xs), xs[0], ys[0]))
    # Around the box and the image: nothing of their colours a pixel beyond.
    for name, rect, colour in (("box", BOX, COLOUR_C), ("label image", LABEL_IMAGE, COLOUR_D)):
        ring = inside(grown(rect, 3), 0) & ~inside(grown(rect, 1), 0)
        spilled = ring & (numpy.abs(image - drawn(colour, 1.0 / GREY)).max(axis=2) <= TOLERANCE)
        if spilled.any():
            ys, xs = numpy.nonzero(spilled)
            failures.append("%s: %d pixels of its colour outside it, first at (%d, %d)" % (name, len(xs), xs[0], ys[0]))
    return failures


def main():
    args = game_script.arguments("GUI drawing on the Vulkan device")
    missing = missing_tools()
    if missing:
        print("FAIL: missing " + ", ".join(missing))
        return 1
    work = game_script.scratch_folder("imgui-draw-")
    server = None
    windows = []
    try:
        server, display = start_xvfb(work, "640x480x24")
        env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=os.path.join(work, "config"))
        _, log = game_script.play(args, until=r"check: ready", windowed=True, env=env,
                                  while_ready=lambda: windows.append(dump_window("Sample", env, work)),
                                  extra=["-force-vulkan", "-screen-width", str(WIDTH), "-screen-height", str(HEIGHT)])
    finally:
        stop(server)
    failures = []
    if not windows or windows[0] is None:
        failures.append("no picture\n" + log[-3000:])
    else:
        import numpy
        picture = numpy.asarray(windows[0])
        if picture.shape != (HEIGHT, WIDTH, 3):
            failures.append("the picture is %s, not %dx%d" % (picture.shape, WIDTH, HEIGHT))
        else:
            failures += compare(picture)
            if failures:
                windows[0].save(os.path.join(os.environ.get("ORVEX_TEST_TMP", "/tmp"), "imgui-draw-failed.png"))
    shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("\n".join(failures))
        return 1
    print("GUI draw check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
