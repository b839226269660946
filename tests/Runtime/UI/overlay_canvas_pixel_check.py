"""Outside check of an overlay canvas's pixels on the Vulkan device over
Mesa's software device (OverlayCanvasPixelProbe.cpp).

The probe fits a root overlay canvas to a screen of the fixture's size at
the fixture's scale factor, puts one canvas renderer per rectangle under it
(a white unit quad placed and scaled to the rectangle in pixels, coloured by
the renderer's colour), rebuilds the batches through the frame's hook and
draws the canvas with the overlay hook into an 8-bit render texture cleared
to black, then writes the texture as the device reads it (the first row the
bottom of the screen). The world fixture makes the canvas a world canvas at
the origin, handed by the frame's order-93 hooks to an orthographic camera
that shows the same pixels, and renders the camera once; a canvas of
display 1 must leave display 0's pass black.

This script fills the rectangles in their order over black on its own
(later rectangles over earlier ones, a pixel covered when its centre lies
inside the rectangle; the corners are on whole pixels, so no centre lies on
an edge and no edge pixel is partly covered) and compares exactly: every
pixel must equal the fill (the colours are exact bytes), and every
rectangle must show in at least MIN_SHOWN pixels. Before any probe runs,
the comparison is tried on the fill with one rectangle moved by one pixel
each way: it must see every such move. The overlapping
rectangles share their material, so the batch is one draw call whatever the
order, and the order must still be kept. Nothing may be logged but the
forced device's notice.

Usage: overlay_canvas_pixel_check.py <overlay-canvas-pixel-probe> <work folder> <data folder>
Exit 77 (skipped) when the machine has no Vulkan loader or software device.
"""

import os
import subprocess
import sys

import numpy

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "RenderLoops"))
import cube_scene  # noqa: E402

MIN_SHOWN = 100

FIXTURES = [
    # Three rectangles, the second over the first, the third apart.
    {"name": "three", "size": (96, 64), "scale": 1.0, "mode": 0, "display": 0,
     "rects": [(8, 6, 40, 30, 230, 40, 30), (28, 20, 40, 30, 30, 200, 60), (70, 40, 20, 16, 40, 60, 220)]},
    # The same at scale factor 2: the canvas's units are two pixels, the
    # rectangles still given in pixels.
    {"name": "scaled", "size": (80, 80), "scale": 2.0, "mode": 0, "display": 0,
     "rects": [(10, 10, 50, 20, 250, 250, 20), (20, 4, 20, 60, 200, 30, 200), (60, 50, 14, 24, 20, 220, 220)]},
    # A world canvas seen by an orthographic camera showing world (0..w,
    # 0..h): the same fill, drawn through the camera's one-frame renderers.
    {"name": "world", "size": (96, 64), "scale": 1.0, "mode": 2, "display": 0,
     "rects": [(8, 6, 40, 30, 230, 40, 30), (28, 20, 40, 30, 30, 200, 60), (70, 40, 20, 16, 40, 60, 220)]},
    # An overlay canvas of display 1 is not drawn in display 0's pass.
    {"name": "other display", "size": (64, 48), "scale": 1.0, "mode": 0, "display": 1,
     "rects": [(8, 6, 40, 30, 230, 40, 30)]},
]


def expected(fixture):
    width, height = fixture["size"]
    image = numpy.zeros((height, width, 4), numpy.uint8)
    image[:, :, 3] = 255
    if fixture["display"] != 0:
        return image
    for x, y, w, h, r, g, b in fixture["rects"]:
        image[y:y + h, x:x + w, :3] = (r, g, b)
    return image


def differing(got, want):
    """The mask of the pixels of `got` that are not exactly `want`."""
    return numpy.any(got.astype(int) != want.astype(int), axis=2)


def missed_shifts():
    """The one-pixel moves of a fixture's rectangle that the comparison
    would not see, as texts."""
    missed = []
    for fixture in FIXTURES:
        if fixture["display"] != 0:
            continue
        want = expected(fixture)
        for i, rect in enumerate(fixture["rects"]):
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                moved = list(fixture["rects"])
                moved[i] = (rect[0] + dx, rect[1] + dy) + tuple(rect[2:])
                if not differing(expected(dict(fixture, rects=moved)), want).any():
                    missed.append("%s: rectangle %d moved by (%d, %d)" % (fixture["name"], i, dx, dy))
    return missed


def run_one(probe, folder, data, fixture):
    name = fixture["name"]
    image_path = os.path.join(folder, "%s.rgba" % name.replace(" ", "-"))
    if os.path.exists(image_path):
        os.remove(image_path)
    width, height = fixture["size"]
    command = [probe, image_path, os.path.join(folder, "cache"), data, "size=%d,%d" % (width, height),
               "scale=%g" % fixture["scale"], "mode=%d" % fixture["mode"],
               "display=%d" % fixture["display"]]
    command += ["rect=%s" % ",".join(str(v) for v in rect) for rect in fixture["rects"]]
    run = subprocess.run(command, capture_output=True, text=True, timeout=120)
    output = run.stdout + run.stderr
    lines = run.stdout.splitlines()
    for line in lines:
        if line.startswith("skip "):
            return None, line[5:], [], output
    if run.returncode != 0:
        return ["probe failed (%d)" % run.returncode], None, [], output
    failures = cube_scene.unexpected_lines(lines)
    if "drawcalls 1" not in lines:
        failures.append("the canvas was not one draw call")
    if fixture["mode"] == 2 and "renderers 1" not in lines:
        failures.append("the camera was not handed one canvas renderer")
    pixels = cube_scene.read_image(image_path, width, height, failures)
    if pixels is None:
        return failures, None, [], output
    got = numpy.frombuffer(pixels, numpy.uint8).reshape(height, width, 4).astype(int)
    want = expected(fixture)
    wrong = differing(got, want)
    if wrong.any():
        rows, columns = numpy.nonzero(wrong)
        failures.append("%d pixels differ, the first at (%d, %d): %s, expected %s" % (
            int(wrong.sum()), columns[0], rows[0], tuple(got[rows[0], columns[0]]),
            tuple(want[rows[0], columns[0]])))
    for x, y, w, h, r, g, b in fixture["rects"] if fixture["display"] == 0 else []:
        shown = int(numpy.all(got[:, :, :3] == numpy.array((r, g, b)), axis=2).sum())
        if shown < MIN_SHOWN:
            failures.append("the rectangle coloured (%d, %d, %d) shows in only %d pixels" % (r, g, b, shown))
    return failures, None, ["%d pixels, %d differing" % (width * height, int(wrong.sum()))], output


if __name__ == "__main__":
    blind = missed_shifts()
    if blind:
        print("FAIL: the comparison does not see %d one-pixel moves: %s" % (len(blind), "; ".join(blind)))
        sys.exit(1)
    sys.exit(cube_scene.run_checks(FIXTURES, run_one, "the overlay canvas draws its rectangles in order"))
