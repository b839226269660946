"""The canvas check from outside: plays the sample with
CanvasCheck.CanvasScript on the cube and recomputes, from the screen size
and camera values the script prints, what the canvases' fits must be: an
overlay root of scale factor 2 sized to the screen over 2, centred, scaled
2; a camera-plane canvas scaled to the view height at its plane distance
over the camera's pixel height and placed that far in front of the camera.
The rest (the nested canvas's order, the vertex split, a bad index) is
compared as printed.
"""

import math
import re
import sys

import game_script

EXPECTED = {
    "scratch": "True True True True 640",
    "utility": "True 1.25 2.5 100",
    "root order": "0",
    "nested": "1 3 Root False 2",
    "split": "3 2 3 4 10 2 0.5 0 0 -1 -1 0,1,2",
    "built": "3 2 3 4 0 1 2 0 0",
    "bad index": "IndexOutOfRange 3",
}


def numbers(log, name):
    found = re.search(r"^%s: (.*?)\s*$" % re.escape(name), log, re.M)
    return [float(x) for x in found.group(1).split()] if found else None


def close(failures, name, got, wanted):
    if got is None or len(got) != len(wanted) or any(abs(a - b) > 1e-4 * max(1.0, abs(b)) for a, b in zip(got, wanted)):
        failures.append("%s: got %r, expected %r" % (name, got, wanted))


def main():
    args = game_script.arguments("Canvas calls and fits of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, [])
    screen = numbers(log, "screen")
    camera = numbers(log, "camera")
    if screen is None or camera is None:
        failures.append("no screen or camera line")
        return game_script.report("Canvas", status, log, failures)
    width, height = screen
    # The overlay root: the screen over the scale factor, centred, scaled.
    close(failures, "root size", numbers(log, "root size"), [width / 2.0, height / 2.0])
    close(failures, "root position", numbers(log, "root position"), [width / 2.0, height / 2.0])
    close(failures, "root scale", numbers(log, "root scale"), [2.0, 2.0, 2.0])
    # The camera-plane canvas: the view height at the plane distance over the
    # pixel height, that far in front of the camera.
    fov, pixel_height, orthographic, distance, scale_factor = camera
    view_height = 2.0 * distance * math.tan(math.radians(fov) / 2.0)
    units = view_height / pixel_height if pixel_height > 0 else 1.0
    close(failures, "camera canvas", numbers(log, "camera canvas"), [units * scale_factor, distance, 1.0])
    if orthographic:
        failures.append("the camera is orthographic")
    return game_script.report("Canvas", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
