#!/usr/bin/env python3
"""The GI debug view on the Vulkan device, seen from outside.

Plays the GI game (gi_game.py: two 32 x 32 systems, one quad each) with
GIDebugViewCheck.GIDebugViewScript on the cube in a 640 x 480 window on an
Xvfb display of its own (Mesa's software device, -force-vulkan): the script
shows the albedo of the first quad's system, cycling paused. Once it is
ready the window is dumped with xwd and compared with the layout computed
here from the window and the texture sizes: the texture fills the screen
less a margin of 4 and a border of 1 on each side, its aspect kept and
bounded by the height, so a square texture on 640 x 480 is drawn at (5, 5)
in 470 x 470 pixels over a white rectangle at (4, 4) of 472 x 472 (the same
rows whether the device counts them from the bottom or the top). The
frame's one-pixel border must be white; the inside shows the system's
albedo texels point-filtered, each a block of 470 / 32 pixels: the first
quad's red material drawn by the meta pass over the whole system (the
blocks along the diagonal, where the quad's UV layout is drawn over them,
are left out).

  gi_debug_view_check.py <game-script arguments> --gi-data <gi-data>
"""
import os
import shutil
import sys

import game_script

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "..", "GfxDevice", "vulkan"))
import gi_game  # noqa: E402
import gi_meta_check  # noqa: E402
from vk_present_check import dump_window, missing_tools, start_xvfb, stop  # noqa: E402

WIDTH, HEIGHT = 640, 480
BORDER, MARGIN = 1, 4
ICD = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"
TOLERANCE = 2


def layout(texture_width, texture_height, scale=1.0):
    """The inner and outer rectangles (x, y, width, height) of the overlay."""
    gap = BORDER + MARGIN
    aspect = texture_height / texture_width
    available = int((HEIGHT - 2 * gap + 0.5) * scale)
    height = int(int((WIDTH - 2 * gap + 0.5) * scale) * aspect)
    height = min(height, available)
    width = int(height / aspect)
    return (gap, gap, width, height), (MARGIN, MARGIN, width + 2 * BORDER, height + 2 * BORDER)


def expected_albedo():
    """The first system's albedo texels as the meta pass builds them
    (gi_meta_check.py computes them from the description); the first quad
    fills its system, so no texel lies on an edge."""
    return gi_meta_check.expected_image(0, False)[0][:, :, :3]


def compare(picture):
    import numpy
    image = picture.astype(numpy.int32)
    inner, outer = layout(gi_game.SYSTEM_SIZE, gi_game.SYSTEM_SIZE)
    failures = []
    if inner != (5, 5, 470, 470) or outer != (4, 4, 472, 472):
        failures.append("layout %s %s" % (inner, outer))
    x, y, w, h = outer
    border = numpy.zeros(image.shape[:2], bool)
    border[y, x:x + w] = border[y + h - 1, x:x + w] = True
    border[y:y + h, x] = border[y:y + h, x + w - 1] = True
    wrong = border & (numpy.abs(image - 255).max(axis=2) > TOLERANCE)
    if wrong.any():
        ys, xs = numpy.nonzero(wrong)
        failures.append("frame: %d of %d border pixels not white, first at (%d, %d): %s" % (
            len(xs), int(border.sum()), xs[0], ys[0], tuple(image[ys[0], xs[0]])))
    # Just outside the frame: the game's picture, not the frame's white.
    outside = numpy.zeros(image.shape[:2], bool)
    outside[y + 2:y + h - 2, x + w + 1] = True
    outside[y + h + 1, x + 2:x + w - 2] = True
    white = outside & (numpy.abs(image - 255).max(axis=2) <= TOLERANCE)
    if white.any():
        ys, xs = numpy.nonzero(white)
        failures.append("the frame spills: %d white pixels beyond it, first at (%d, %d)" % (len(xs), xs[0], ys[0]))
    # Each texel's block, one pixel in from its edges (the blocks are not
    # whole pixels wide).
    texels = expected_albedo()
    ix, iy, iw, ih = inner
    step = iw / gi_game.SYSTEM_SIZE
    bad = 0
    first = None
    for row in range(gi_game.SYSTEM_SIZE):
        for column in range(gi_game.SYSTEM_SIZE):
            # The selected renderer's UV layout is drawn over the texture:
            # the quad's diagonal crosses the blocks near row == column.
            if abs(row - column) <= 1:
                continue
            x0, x1 = int(ix + column * step) + 1, int(ix + (column + 1) * step) - 1
            # Rows of the texture run up from the bottom of the rectangle.
            y1 = int(iy + ih - row * step) - 1
            y0 = int(iy + ih - (row + 1) * step) + 1
            block = image[y0:y1, x0:x1]
            want = numpy.round(texels[row, column])
            if block.size == 0 or numpy.abs(block - want).max() > TOLERANCE:
                bad += 1
                if first is None:
                    first = (column, row, tuple(block[0, 0]) if block.size else None, tuple(want))
    if bad:
        failures.append("texture: %d of %d texel blocks differ, first texel %s" % (
            bad, gi_game.SYSTEM_SIZE ** 2, first))
    return failures


def main():
    args = game_script.arguments("the GI debug view on the Vulkan device", extra=("gi-data",))
    missing = missing_tools()
    if missing:
        print("FAIL: missing " + ", ".join(missing))
        return 1
    if not os.path.isfile(ICD):
        print("skipped: no Vulkan software device (package mesa-vulkan-drivers)")
        return 77
    gi_data = os.path.abspath(getattr(args, "gi_data"))
    work = game_script.scratch_folder("gi-debug-view-")
    server = None
    windows = []
    try:
        scene = gi_game.write_description(work)
        server, display = start_xvfb(work, "800x600x24")
        env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=os.path.join(work, "config"))
        _, log = game_script.play(
            args, until=r"check: ready", windowed=True, env=env, scene=scene,
            prepare=lambda game: gi_game.write_gi_files(gi_data, os.path.join(game, "Sample_Data")),
            while_ready=lambda: windows.append(dump_window("Sample", env, work)),
            extra=["-force-vulkan", "-force-gfx-without-build", "-screen-width", str(WIDTH),
                   "-screen-height", str(HEIGHT)])
    finally:
        stop(server)
    failures = []
    if "check: cycle True paused True type 1" not in log:
        failures.append("the getters did not answer True, True, 1")
    if not windows or windows[0] is None:
        failures.append("no picture")
    else:
        import numpy
        picture = numpy.asarray(windows[0])
        if picture.shape != (HEIGHT, WIDTH, 3):
            failures.append("the picture is %s, not %dx%d" % (picture.shape, WIDTH, HEIGHT))
        else:
            failures += compare(picture)
            if failures:
                windows[0].save(os.path.join(os.environ.get("ORVEX_TEST_TMP", "/tmp"), "gi-debug-view-failed.png"))
    shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(log[-4000:])
        print("\n".join(failures))
        return 1
    print("GI debug view check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
