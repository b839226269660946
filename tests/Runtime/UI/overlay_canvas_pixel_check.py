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

The camera-plane fixture draws with the canvases' default material (the
data's "UI/Default"): its rectangles are projected here through the
camera's own perspective from the fitted canvas (centred at the plane
distance, one unit the view's height there over the pixel height) and
filled, and at most 1 % of the pixels may differ.

Usage: overlay_canvas_pixel_check.py <overlay-canvas-pixel-probe> <work folder> <data folder>
Exit 77 (skipped) when the machine has no Vulkan loader or software device.
"""

import math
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
    # A camera-plane canvas of a perspective camera at the origin looking
    # along +z (field of view 60, plane distance 100), its two rectangles in
    # the canvas's units from its lower left corner, and an overlay canvas's
    # rectangle drawn over the camera's picture, all with the canvases'
    # default material (the data's "UI/Default").
    {"name": "camera plane", "size": (256, 256), "scale": 1.0, "mode": 1, "display": 0, "fov": 60.0,
     "plane": 100.0, "ui": 1, "overlay": (150, 20, 60, 40, 240, 200, 20),
     "rects": [(20, 30, 100, 80, 200, 40, 40), (60, 90, 120, 100, 40, 60, 220)]},
]
# The share of pixels a projected fixture may get wrong (its edges).
PROJECTED_TOLERANCE = 0.01


def projected(fixture, rect):
    """The pixel rectangle a camera-plane rectangle covers: its corners on
    the canvas (centred in front of the camera at the plane distance, one
    canvas unit the view's height there over the pixel height) projected
    through the camera's own perspective."""
    width, height = fixture["size"]
    distance = fixture["plane"]
    half = math.tan(math.radians(fixture["fov"]) / 2.0)
    unit = 2.0 * distance * half / height
    aspect = width / height
    corners = []
    for cx, cy in ((rect[0], rect[1]), (rect[0] + rect[2], rect[1] + rect[3])):
        world = ((cx - width / 2.0) * unit, (cy - height / 2.0) * unit, distance)
        ndc = (world[0] / (world[2] * half * aspect), world[1] / (world[2] * half))
        corners.append(((ndc[0] + 1.0) * 0.5 * width, (ndc[1] + 1.0) * 0.5 * height))
    (x0, y0), (x1, y1) = corners
    return x0, y0, x1 - x0, y1 - y0


def fill(image, x, y, w, h, colour):
    """The pixels whose centres lie inside the rectangle."""
    height, width = image.shape[:2]
    columns = numpy.arange(width) + 0.5
    rows = numpy.arange(height) + 0.5
    inside = numpy.outer((rows > y) & (rows < y + h), (columns > x) & (columns < x + w))
    image[inside, :3] = colour


def expected(fixture):
    width, height = fixture["size"]
    image = numpy.zeros((height, width, 4), numpy.uint8)
    image[:, :, 3] = 255
    if fixture["display"] != 0:
        return image
    for rect in fixture["rects"]:
        place = projected(fixture, rect) if fixture["mode"] == 1 else rect[:4]
        fill(image, *place, rect[4:])
    if "overlay" in fixture:
        over = fixture["overlay"]
        fill(image, *over[:4], over[4:])
    return image


def differing(got, want):
    """The mask of the pixels of `got` that are not exactly `want`."""
    return numpy.any(got.astype(int) != want.astype(int), axis=2)


def missed_shifts():
    """The one-pixel moves of a fixture's rectangle that the comparison
    would not see, as texts."""
    missed = []
    for fixture in FIXTURES:
        if fixture["display"] != 0 or fixture["mode"] == 1:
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
               "display=%d" % fixture["display"], "fov=%g" % fixture.get("fov", 60.0),
               "plane=%g" % fixture.get("plane", 100.0), "ui=%d" % fixture.get("ui", 0),
               "overlay=%s" % ",".join(str(v) for v in fixture.get("overlay", (0,) * 7))]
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
    if fixture["mode"] != 0 and "renderers 1" not in lines:
        failures.append("the camera was not handed one canvas renderer")
    if fixture.get("ui") and "shader UI/Default" not in lines:
        failures.append("the canvases' default material is not drawn with UI/Default")
    pixels = cube_scene.read_image(image_path, width, height, failures)
    if pixels is None:
        return failures, None, [], output
    got = numpy.frombuffer(pixels, numpy.uint8).reshape(height, width, 4).astype(int)
    want = expected(fixture)
    wrong = differing(got, want)
    allowed = int(PROJECTED_TOLERANCE * width * height) if fixture["mode"] == 1 else 0
    if wrong.sum() > allowed:
        rows, columns = numpy.nonzero(wrong)
        failures.append("%d pixels differ, the first at (%d, %d): %s, expected %s" % (
            int(wrong.sum()), columns[0], rows[0], tuple(got[rows[0], columns[0]]),
            tuple(want[rows[0], columns[0]])))
    shown_rects = list(fixture["rects"]) + ([fixture["overlay"]] if "overlay" in fixture else [])
    for x, y, w, h, r, g, b in shown_rects if fixture["display"] == 0 else []:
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
