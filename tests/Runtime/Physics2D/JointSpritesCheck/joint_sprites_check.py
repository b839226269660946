"""Jointed sprites on the Vulkan device, seen from outside: plays the sample
with JointSpritesCheck.JointSpritesScript on the (hidden) cube in a 320 x 240
window on its own Xvfb (Mesa's software device), dumps the window with xwd
once the script has run 100 fixed steps, and compares it with the picture
computed here from the scene's own values: the sample's camera (position
(0, 1, -10), looking along +z, vertical field of view 60 degrees, the
default background colour) and three 1 x 1 sprites at the rest poses their
joints give them under gravity 9.81:
- the spring's sprite hangs with its top edge 2 + g / (2 pi f)^2 below
  (-3, 4) (a spring of frequency f on a body stretches by m g / (m w^2));
- the rope's sprite, dropped on a slack rope, hangs 1.5 below (0, 4.5);
- the slider's sprite rests at its lower limit, 1.2 below (3, 3).
Each sprite's colour is its texture's doubled by the GUI texture shader. A
pixel more than 1.5 pixels inside a sprite must have its colour, one more
than 1.5 pixels outside every sprite the background (within 2 a channel).
A joint that does not hold, holds elsewhere or lets its body turn fails.

  joint_sprites_check.py <game-script arguments>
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
EYE = (0.0, 1.0, -10.0)
FIELD_OF_VIEW = 60.0
MARGIN = 1.5
GRAVITY = 9.81
SPRING_FREQUENCY = 5.0
SAG = GRAVITY / (2.0 * math.pi * SPRING_FREQUENCY) ** 2
# Centres at rest and colours (texture colour doubled, 0..255).
SPRITES = [
    ((-3.0, 4.0 - 2.0 - SAG - 0.5), (204, 51, 51)),
    ((0.0, 4.5 - 1.5), (51, 204, 51)),
    ((3.0, 3.0 - 1.2), (51, 51, 204)),
]


def project(point):
    """Window pixel coordinates (x right, y down) of a world point."""
    f = 1.0 / math.tan(math.radians(FIELD_OF_VIEW) / 2.0)
    x, y, z = (point[i] - EYE[i] for i in range(3))
    return (f / (WIDTH / HEIGHT) * x / z + 1.0) * 0.5 * WIDTH, (1.0 - f * y / z) * 0.5 * HEIGHT


def expected():
    import numpy
    py, px = numpy.mgrid[0:HEIGHT, 0:WIDTH] + 0.5
    image = numpy.zeros((HEIGHT, WIDTH, 3), numpy.int32)
    image[:, :] = BACKGROUND
    decided = numpy.ones((HEIGHT, WIDTH), bool)
    for (cx, cy), colour in SPRITES:
        corners = [project((cx + dx, cy + dy, 0.0)) for dx in (-0.5, 0.5) for dy in (-0.5, 0.5)]
        polygon = hull(corners)
        distance = numpy.full(px.shape, numpy.inf)
        for i in range(len(polygon)):
            (ax, ay), (bx, by) = polygon[i], polygon[(i + 1) % len(polygon)]
            edge = ((bx - ax) * (py - ay) - (by - ay) * (px - ax)) / math.hypot(bx - ax, by - ay)
            distance = numpy.minimum(distance, edge)
        image[distance > 0] = colour
        decided[numpy.abs(distance) <= MARGIN] = False
    return image, decided


def main():
    import numpy
    args = game_script.arguments("Sprites held by 2D joints drawn by the Vulkan device")
    missing = missing_tools()
    if missing:
        print("FAIL: missing " + ", ".join(missing))
        return 1
    work = game_script.scratch_folder("joint-sprites-x-")
    server = None
    failures = []
    try:
        server, display = start_xvfb(work, "640x480x24")
        env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=os.path.join(work, "config"))
        windows = []
        _, log = game_script.play(args, until=r"check: ready", windowed=True, env=env,
                                  while_ready=lambda: windows.append(dump_window("Sample", env, work)),
                                  extra=["-screen-width", str(WIDTH), "-screen-height", str(HEIGHT)])
        found = re.search(r"check: at (\S+) (\S+) (\S+)", log)
        print(found.group(0) if found else "no pose line")
        if not windows or windows[0] is None:
            failures.append("no picture\n" + log[-3000:])
        else:
            picture = numpy.asarray(windows[0])
            if picture.shape != (HEIGHT, WIDTH, 3):
                failures.append("the picture is %s, not %dx%d" % (picture.shape, WIDTH, HEIGHT))
            else:
                want, decided = expected()
                wrong = decided & (numpy.abs(picture.astype(numpy.int32) - want).max(axis=2) > 2)
                if wrong.any():
                    ys, xs = numpy.nonzero(wrong)
                    failures.append("%d decided pixels differ, first at (%d, %d): %s where %s is expected" % (
                        len(xs), xs[0], ys[0], tuple(picture[ys[0], xs[0]]), tuple(want[ys[0], xs[0]])))
    finally:
        stop(server)
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("\n".join(failures))
        return 1
    print("joint sprites check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
