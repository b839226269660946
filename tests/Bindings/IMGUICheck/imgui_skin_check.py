"""The built-in game skin drawing a GUI.Button, seen from outside: plays the
sample with IMGUICheck.IMGUISkinScript on the cube in a 320 x 240 window on
an Xvfb display of its own (Mesa's software device, -force-vulkan), dumps
the window with xwd once the script is ready, and compares it with the
button's background computed here with numpy from the skin's values as the
played data folder stores them (read with serialized_dump.py, nothing of
the engine): the button's rectangle (40, 50, 120, 40) grown by the skin
button style's overflow, filled with its normal background's colour (a
solid texture; the GUI's colours are white, so the colour is drawn as it
is). The button's text "Press" is drawn in the built-in font (DejaVu Sans,
at the style's size or the font's 16) where FreeType places its glyphs for
the style's padding and alignment (gui_text_box.py): a tenth of that box at
least must be ink. At most 1 % of the pixels of the filled rectangle outside
the text's box may differ from the colour (by more than 2 in a channel), and
at most 1 % of the ring of 3 pixels around it may have the button's colour. The script's own lines must name
the skin, its font and the button's background and overflow as stored.

  imgui_skin_check.py <game-script arguments> --dump <serialized_dump.py>
"""

import os
import shutil
import sys

import game_script

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Runtime", "GfxDevice",
                                "vulkan"))
from gui_text_box import text_box  # noqa: E402
from imgui_builtin_check import RESOURCES, face_metrics, read_fields, skin_button  # noqa: E402
from vk_present_check import dump_window, missing_tools, start_xvfb, stop  # noqa: E402

WIDTH, HEIGHT = 320, 240
BUTTON = (40, 50, 120, 40)
TOLERANCE = 2
ALLOWED = 0.01
FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def inside(rect, margin=0):
    import numpy
    py, px = numpy.mgrid[0:HEIGHT, 0:WIDTH] + 0.5
    x, y, w, h = rect
    return (px > x + margin) & (px < x + w - margin) & (py > y + margin) & (py < y + h - margin)


def expected_picture_area(overflow):
    left, right, top, bottom = overflow
    x, y, w, h = BUTTON
    return (x - left, y - top, w + left + right, h + top + bottom)


def button_text_box(style):
    """The box of the button's text for the stored style's padding, alignment
    and font size."""
    size = style["size"] or 16
    with open(FONT_FILE, "rb") as f:
        _, ascent, descent = face_metrics(f.read(), size)
    left, right, top, bottom = style["padding"]
    x, y, w, h = BUTTON
    content = (x + left, y + top, w - left - right, h - top - bottom)
    return text_box(FONT_FILE, "Press", size, content, style["alignment"], ascent, descent)


def compare(picture, rect, colour, text):
    import numpy
    failures = []
    image = picture.astype(numpy.int32)
    want = numpy.array(colour[:3])
    close = numpy.abs(image - want).max(axis=2) <= TOLERANCE
    box = inside(text)
    ink = int((box & ~close).sum())
    if ink < 0.1 * box.sum():
        failures.append("button text: %d ink pixels of %d in %s" % (ink, int(box.sum()), text))
    area = inside(rect) & ~box
    differing = int((area & ~close).sum())
    if differing > ALLOWED * area.sum():
        ys, xs = numpy.nonzero(area & ~close)
        failures.append("button: %d of %d pixels differ from %s, first at (%d, %d): %s" % (
            differing, int(area.sum()), tuple(want), xs[0], ys[0], tuple(image[ys[0], xs[0]])))
    x, y, w, h = rect
    ring = inside((x - 3, y - 3, w + 6, h + 6)) & ~inside(rect)
    spilled = int((ring & close).sum())
    if spilled > ALLOWED * ring.sum():
        failures.append("%d pixels of the button's colour outside %s" % (spilled, rect))
    return failures


def main():
    args = game_script.arguments("The built-in GUI skin's button drawn on the Vulkan device", extra=("dump",))
    missing = missing_tools()
    if missing:
        print("FAIL: missing " + ", ".join(missing))
        return 1
    work = game_script.scratch_folder("imgui-skin-")
    server = None
    windows = []
    stored = {}

    def read_skin(folder):
        path = os.path.join(folder, "Sample_Data", RESOURCES)
        stored["button"] = skin_button(args.dump, path)
        stored["font"] = read_fields(args.dump, path, 10102).get("m_Name")
        skin = read_fields(args.dump, path, 11000)
        stored["style"] = {
            "padding": tuple(int(skin["m_button.m_Padding." + side]) for side in ("m_Left", "m_Right", "m_Top",
                                                                                 "m_Bottom")),
            "alignment": int(skin["m_button.m_Alignment"]),
            "size": int(skin["m_button.m_FontSize"])}

    try:
        server, display = start_xvfb(work, "640x480x24")
        env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=os.path.join(work, "config"))
        _, log = game_script.play(args, until=r"check: ready", windowed=True, env=env, inspect=read_skin,
                                  while_ready=lambda: windows.append(dump_window("Sample", env, work)),
                                  extra=["-force-vulkan", "-screen-width", str(WIDTH), "-screen-height", str(HEIGHT)])
    finally:
        stop(server)
    failures = []
    values = game_script.check_values(log)
    overflow, colour = stored.get("button", (None, None))
    told = {"skin": "GameSkin", "font": (stored.get("font") or "").strip('"'), "background": "GameSkin/button.png",
            "overflow": " ".join(str(v) for v in overflow or ()), "style": "button"}
    for name, value in told.items():
        if values.get(name) != value:
            failures.append("the script says %s=%s, the data %s" % (name, values.get(name), value))
    if colour is None:
        failures.append("the stored button background is not one colour")
    elif not windows or windows[0] is None:
        failures.append("no picture\n" + log[-3000:])
    else:
        import numpy
        picture = numpy.asarray(windows[0])
        if picture.shape != (HEIGHT, WIDTH, 3):
            failures.append("the picture is %s, not %dx%d" % (picture.shape, WIDTH, HEIGHT))
        else:
            failures += compare(picture, expected_picture_area(overflow), colour, button_text_box(stored["style"]))
            if failures:
                windows[0].save(os.path.join(os.environ.get("ORVEX_TEST_TMP", "/tmp"), "imgui-skin-failed.png"))
    shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("\n".join(failures) + "\n" + log[-2000:])
        return 1
    print("GUI skin check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
