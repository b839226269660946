"""Several renderers on the Vulkan device, seen from outside: plays the sample
with SeveralRenderersCheck.SeveralRenderersScript on the cube in a 320 x 240
window on its own Xvfb (Mesa's software device), once per scene the script
knows, dumps the window with xwd (or, for the render-texture scene, reads the
PNG the script wrote from ReadPixels) and compares it with the picture
computed here from the scene's own values: the sample's camera (position
(0, 1, -10), no rotation, vertical field of view 60 degrees, the default
background colour), the cube (a unit cube turned 30 degrees about y, the
white material of the unlit default shader the script gives it) and the
script's ten places.

Each cube's silhouette is the convex hull of its eight projected corners
(+y up on screen). A pixel whose centre lies more than 1.5 pixels inside a
hull must be white; one more than 1.5 pixels outside every hull must be the
background exactly (the band between is left to anti-aliasing). A picture
turned upside down, a cube drawn with another camera's matrices, a cube not
drawn, or a clear that covers another camera's part of the window fails.
The line scene adds a two-point line renderer between the rows, the sprite
scene a sprite whose texture colour must come through its shader; every scene
runs at the default quality level 5 but the one given -screen-quality 2.

  several_renderers_check.py <game-script arguments>

ORVEX_CHECK_PLAYER_ARGS (blank-separated) goes to the player too (the OpenGL
twin passes -force-glcore), and ORVEX_CHECK_SCENES (blank-separated) plays
only those scenes.
"""

import math
import os
import re
import shutil
import sys

import game_script

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "GfxDevice", "vulkan"))
from vk_default_shader_check import hull  # noqa: E402
from vk_present_check import dump_window, missing_tools, start_xvfb, stop  # noqa: E402

WIDTH, HEIGHT = 320, 240
BACKGROUND = (49, 77, 121)
SECOND_BACKGROUND = (204, 51, 51)
PLACES = [(-4.0, -1.5), (-2.0, -1.5), (0.0, -1.5), (2.0, -1.5), (4.0, -1.5),
          (-4.0, 1.2), (-2.0, 1.2), (0.0, 1.2), (2.0, 1.2), (4.0, 3.2)]
CUBE_TURN = 30.0
FIELD_OF_VIEW = 60.0
MARGIN = 1.5
SCENES = ("own", "own-aa0", "shared", "second-camera", "second-camera-aa0", "line", "render-texture", "own-quality2",
          "sprite")
# Scenes played with more options: -screen-quality picks the level the
# script reads (the stored preference is written before the settings apply).
EXTRA = {"own-quality2": ["-screen-quality", "2"]}
QUALITY = {"own-quality2": "2"}
# The line scene's ribbon: two points at z -1, half a unit wide, facing the
# camera (in view alignment the ribbon's side lies in the image plane, here
# straight up and down).
LINE = [(-5.0, -0.25, -1.0), (-5.0, 0.25, -1.0), (5.0, -0.25, -1.0), (5.0, 0.25, -1.0)]
# The sprite scene's quad: 4 texels at 2 per unit around (0, 3.4, 0), its
# texture (0.25, 0.125, 0) doubled by the GUI texture shader.
SPRITE = [(-1.0, 2.4, 0.0), (-1.0, 4.4, 0.0), (1.0, 2.4, 0.0), (1.0, 4.4, 0.0)]
SPRITE_COLOUR = (128, 64, 0)


def corners(x, y):
    """The eight corners of the turned unit cube at (x, y, 0)."""
    c, s = math.cos(math.radians(CUBE_TURN)), math.sin(math.radians(CUBE_TURN))
    points = []
    for dx in (-0.5, 0.5):
        for dy in (-0.5, 0.5):
            for dz in (-0.5, 0.5):
                # A turn about +y of a left-handed frame: +z goes towards +x.
                points.append((x + c * dx + s * dz, y + dy, -s * dx + c * dz))
    return points


def project(point, eye, viewport):
    """Window pixel coordinates (x right, y down) of a world point seen by a
    camera at `eye` looking along +z through `viewport` (x, y, w, h in
    pixels, y from the top)."""
    vx, vy, vw, vh = viewport
    f = 1.0 / math.tan(math.radians(FIELD_OF_VIEW) / 2.0)
    x, y, z = (point[i] - eye[i] for i in range(3))
    ndc_x = f / (vw / vh) * x / z
    ndc_y = f * y / z
    return vx + (ndc_x + 1.0) * 0.5 * vw, vy + (1.0 - ndc_y) * 0.5 * vh


def signed_distance(polygon, px, py):
    """Per pixel centre: the distance inside the convex polygon (negative
    outside), over numpy grids px, py."""
    import numpy
    distance = numpy.full(px.shape, numpy.inf)
    for i in range(len(polygon)):
        (ax, ay), (bx, by) = polygon[i], polygon[(i + 1) % len(polygon)]
        length = math.hypot(bx - ax, by - ay)
        # The hull runs counter-clockwise in (x, y-down) sorted order: the
        # inside is where the cross product is positive.
        edge = ((bx - ax) * (py - ay) - (by - ay) * (px - ax)) / length
        distance = numpy.minimum(distance, edge)
    return distance


def expected(scene):
    """(colour image, mask of pixels that are decided) for a scene."""
    import numpy
    py, px = numpy.mgrid[0:HEIGHT, 0:WIDTH] + 0.5
    image = numpy.zeros((HEIGHT, WIDTH, 3), numpy.int32)
    decided = numpy.ones((HEIGHT, WIDTH), bool)
    views = [((0.0, 1.0, -10.0), (0, 0, WIDTH, HEIGHT), BACKGROUND)]
    if scene.startswith("second-camera"):
        # Rectangle (0.5, 0.5, 0.5, 0.5): the upper right quarter.
        views.append(((0.0, 1.0, -20.0), (WIDTH // 2, 0, WIDTH // 2, HEIGHT // 2), SECOND_BACKGROUND))
    for eye, viewport, background in views:
        vx, vy, vw, vh = viewport
        inside_view = (px >= vx) & (px < vx + vw) & (py >= vy) & (py < vy + vh)
        image[inside_view] = background
        decided[inside_view] = True
        shapes = [(corners(x, y), (255, 255, 255)) for x, y in PLACES]
        if scene == "line":
            shapes.append((LINE, (255, 255, 255)))
        if scene == "sprite":
            shapes.append((SPRITE, SPRITE_COLOUR))
        for shape, colour in shapes:
            polygon = hull([project(p, eye, viewport) for p in shape])
            distance = signed_distance(polygon, px, py)
            image[inside_view & (distance > 0)] = colour
            decided[inside_view & (numpy.abs(distance) <= MARGIN)] = False
    return image, decided


def compare(scene, picture):
    """The failures of a picture (numpy HEIGHT x WIDTH x 3) against the scene."""
    import numpy
    want, decided = expected(scene)
    wrong = decided & (numpy.abs(picture.astype(numpy.int32) - want).max(axis=2) > 2)
    failures = []
    if wrong.any():
        ys, xs = numpy.nonzero(wrong)
        failures.append("%s: %d decided pixels differ, first at (%d, %d): %s where %s is expected" % (
            scene, len(xs), xs[0], ys[0], tuple(picture[ys[0], xs[0]]), tuple(want[ys[0], xs[0]])))
    return failures


def play_in_window(args, scene, display, work):
    """Plays one scene in a window; the picture as a numpy array, or a failure text."""
    import numpy
    png = os.path.join(work, "read-back.png")
    if os.path.exists(png):
        os.remove(png)
    env = dict(os.environ, DISPLAY=display, ORVEX_SCENE=scene, ORVEX_SCENE_PNG=png,
               XDG_CONFIG_HOME=os.path.join(work, "config-" + scene))
    windows = []
    # The render-texture scene's picture is the PNG its script writes.
    dump = (lambda: windows.append(dump_window("Sample", env, work))) if scene != "render-texture" else None
    _, log = game_script.play(args, until=r"check: ready", windowed=True, env=env, while_ready=dump,
                              extra=["-screen-width", str(WIDTH), "-screen-height", str(HEIGHT),
                                     *EXTRA.get(scene, []), *os.environ.get("ORVEX_CHECK_PLAYER_ARGS", "").split()])
    ready = "check: ready" in log
    picture = None
    if windows and windows[0] is not None:
        picture = numpy.asarray(windows[0])
    if ready and scene == "render-texture" and os.path.exists(png):
        from PIL import Image
        picture = numpy.asarray(Image.open(png).convert("RGB"))
    if picture is None:
        return None, "%s: no picture (ready %s)\n%s" % (scene, ready, log[-3000:])
    if picture.shape != (HEIGHT, WIDTH, 3):
        return None, "%s: the picture is %s, not %dx%d" % (scene, picture.shape, WIDTH, HEIGHT)
    found = re.search(r"check: scene=(\S+) quality=(\d+) aa=(\d+)", log)
    print("%s: %s" % (scene, found.group(0) if found else "no scene line"))
    if found is None or found.group(2) != QUALITY.get(scene, "5"):
        return None, "%s: the script read quality level %s, not %s" % (
            scene, found.group(2) if found else "none", QUALITY.get(scene, "5"))
    return picture, None


def main():
    args = game_script.arguments("Several renderers drawn by the Vulkan device")
    missing = missing_tools()
    if missing:
        print("FAIL: missing " + ", ".join(missing))
        return 1
    work = game_script.scratch_folder("several-renderers-x-")
    server = None
    failures = []
    try:
        server, display = start_xvfb(work, "640x480x24")
        scenes = os.environ.get("ORVEX_CHECK_SCENES", "").split() or SCENES
        for scene in scenes:
            picture, failure = play_in_window(args, scene, display, work)
            if failure:
                failures.append(failure)
                continue
            failures += compare(scene, picture)
    finally:
        stop(server)
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("\n".join(failures))
        return 1
    print("several renderers check passed (%d scenes)" % len(os.environ.get("ORVEX_CHECK_SCENES", "").split() or SCENES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
