"""GL immediate quads on the Vulkan device, seen from outside: plays the
sample with GraphicsDrawingCheck.GLQuadsScript on the cube in a window on its
own Xvfb (Mesa's software device), reads the PNG the script wrote from its
64 x 64 render texture and compares every pixel with the two quads
rasterised here from the script's own values: pixel coordinates with y up
(LoadPixelMatrix over the whole texture), a pixel covered when its centre
lies inside the quad, the later quad over the earlier one, the vertex colour
doubled by the GUI texture shader over a white texture, black elsewhere. The
PNG's first row is the texture's top row. Pixels with their centre within
one pixel of a quad's edge are left out; every other pixel must be within
1/255 of the expected colour.

  gl_quads_check.py <game-script arguments>
"""

import os
import shutil
import sys

import numpy

import game_script

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Runtime", "GfxDevice",
                                "vulkan"))
from vk_present_check import missing_tools, start_xvfb, stop  # noqa: E402

SIZE = 64
# (x0, y0, x1, y1) in pixels, y up, and the vertex colour (r, g, b) as given.
QUADS = [((8, 8, 40, 40), (0.5, 0.0, 0.0)), ((24, 16, 56, 48), (0.0, 0.25, 0.5))]
EDGE = 1.0


def expected():
    """(image rows top first, mask of the pixels compared)."""
    ys, xs = numpy.mgrid[0:SIZE, 0:SIZE] + 0.5
    up = SIZE - ys  # the pixel centre's y from the bottom
    image = numpy.zeros((SIZE, SIZE, 3), numpy.float64)
    compared = numpy.ones((SIZE, SIZE), bool)
    for (x0, y0, x1, y1), colour in QUADS:
        inside = (xs > x0) & (xs < x1) & (up > y0) & (up < y1)
        image[inside] = numpy.minimum(numpy.array(colour) * 2.0, 1.0) * 255.0
        near_x = (numpy.abs(xs - x0) < EDGE) | (numpy.abs(xs - x1) < EDGE)
        near_y = (numpy.abs(up - y0) < EDGE) | (numpy.abs(up - y1) < EDGE)
        within_x = (xs > x0 - EDGE) & (xs < x1 + EDGE)
        within_y = (up > y0 - EDGE) & (up < y1 + EDGE)
        compared &= ~((near_x & within_y) | (near_y & within_x))
    return image, compared


def main():
    args = game_script.arguments("GL immediate quads drawn by the Vulkan device")
    missing = missing_tools()
    if missing:
        print("FAIL: missing " + ", ".join(missing))
        return 1
    work = game_script.scratch_folder("gl-quads-")
    server = None
    try:
        server, display = start_xvfb(work, "320x240x24")
        png = os.path.join(work, "quads.png")
        env = dict(os.environ, DISPLAY=display, ORVEX_GL_PNG=png, XDG_CONFIG_HOME=os.path.join(work, "config"))
        status, log = game_script.play(args, until=r"check: ready", windowed=True, env=env, timeout=180,
                                       extra=["-screen-width", "160", "-screen-height", "120"])
        if not os.path.exists(png):
            print(log[-4000:])
            print("FAIL: no picture was written (status %d)" % status)
            return 1
        from PIL import Image
        picture = numpy.asarray(Image.open(png).convert("RGB")).astype(numpy.float64)
    finally:
        stop(server)
        shutil.rmtree(work, ignore_errors=True)
    if picture.shape != (SIZE, SIZE, 3):
        print("FAIL: the picture is %s, not %d x %d" % (picture.shape, SIZE, SIZE))
        return 1
    want, compared = expected()
    wrong = compared & (numpy.abs(picture - want).max(axis=2) > 1.0)
    if wrong.any():
        ys, xs = numpy.nonzero(wrong)
        print("FAIL: %d pixels differ, first at (%d, %d) from the top left: %s where %s is expected" % (
            len(xs), xs[0], ys[0], tuple(picture[ys[0], xs[0]]), tuple(want[ys[0], xs[0]])))
        return 1
    print("GL quads check passed (%d pixels compared)" % int(compared.sum()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
