#!/usr/bin/python3
"""The camera-rendering scene seen on a real screen: starts its own Xvfb,
runs camera-pixel-probe (the Vulkan device on Mesa's software device, under
the validation layer) with an 800 x 600 window in the linear colour space,
dumps the window with xwd and checks it against what the written scene asks,
read back from the file with serialized_dump.py (nothing shared with the C++
reader). The probe clears the window black each frame, then the screen
cameras render in depth order: a camera with solid-colour clear flags (2)
fills its viewport (the normalized rectangle times the window, rounded to
whole pixels, from the bottom) with its background turned linear by the sRGB
formula, which the sRGB swap chain encodes back; clear flags 3 leave the
colour. Every pixel further than one pixel from a viewport edge must be the
computed colour within 1/255, and the validation layer must log nothing.

  camera_pixel_check.py <camera-pixel-probe> <serialized_dump.py> <sample data folder> <work folder> <icd file>

A missing tool fails the check, naming the Debian package that brings it.
"""
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "GfxDevice", "vulkan"))
from camera_render_check import SCREEN, load_dumper, read_scene, round_rect, srgb_to_linear  # noqa: E402
from vk_present_check import (dump_window, ready_to_run, srgb_byte, start_xvfb, stop, stopped_cleanly,  # noqa: E402
                              validation_environment, wait_for_line)

TITLE = "Camera Pixel Probe"


def expected_image(cameras, width, height):
    """Rows from the top of (r, g, b) bytes, and the viewport rectangles
    (left, top, right, bottom) in window pixels."""
    image = [[(0.0, 0.0, 0.0)] * width for _ in range(height)]
    rects = []
    onscreen = sorted((c for c in cameras if not c["target"]), key=lambda c: (c["depth"], c["order"]))
    for camera in onscreen:
        x, y, w, h = camera["rect"]
        left, bottom, w, h = round_rect(x * width, y * height, w * width, h * height)
        left, right = max(left, 0), min(left + w, width)
        top, bottom = max(height - (bottom + h), 0), min(height - bottom, height)
        rects.append((left, top, right, bottom))
        if camera["clear"] == 2:
            color = tuple(srgb_byte(srgb_to_linear(c)) for c in camera["color"][:3])
            for row in range(top, bottom):
                image[row][left:right] = [color] * (right - left)
        elif camera["clear"] != 3:
            raise SystemExit("check failed: the scene uses clear flags %d, which this check does not model"
                             % camera["clear"])
    return image, rects


def near_an_edge(px, py, rects):
    for left, top, right, bottom in rects:
        if top - 1 <= py <= bottom and (abs(px - left) <= 1 or abs(px - right) <= 1):
            return True
        if left - 1 <= px <= right and (abs(py - top) <= 1 or abs(py - bottom) <= 1):
            return True
    return False


def main():
    if len(sys.argv) != 6:
        print(__doc__)
        return 2
    probe, dump_script, data, work, icd = sys.argv[1:6]
    if not ready_to_run(icd):
        return 1
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    folder = os.path.join(work, "data")
    server, display = start_xvfb(work, "1024x768x24")
    runner = None
    try:
        env, log = validation_environment(work, display, icd)
        output_path = os.path.join(work, "probe.log")
        output = open(output_path, "w")
        runner = subprocess.Popen([probe, "-force-vulkan", "-force-gfx-without-build", "-force-gfx-direct",
                                   "-screen-width", str(SCREEN[0]), "-screen-height", str(SCREEN[1]),
                                   "-probe-folder", folder, "-probe-resources", os.path.abspath(data)],
                                  env=env, stdout=output, stderr=subprocess.STDOUT)
        if wait_for_line(runner, output_path, r"^rendered (\d+)x(\d+)$") is None:
            print("FAIL: the probe did not render its frames (exit %s)" % runner.poll())
            return 1
        window = dump_window(TITLE, env, work)
        if window is None:
            print("FAIL: no window named " + TITLE)
            return 1
        if window.size != SCREEN:
            print("FAIL: the window is %dx%d, not %dx%d" % (window.size + SCREEN))
            return 1
        cameras = read_scene(load_dumper(dump_script), os.path.join(folder, "level0"))
        want, rects = expected_image(cameras, *SCREEN)
        wrong = []
        for py in range(SCREEN[1]):
            for px in range(SCREEN[0]):
                got = window.getpixel((px, py))
                expected = want[py][px]
                if any(abs(got[i] - expected[i]) > 1.0 for i in range(3)) and not near_an_edge(px, py, rects):
                    wrong.append((px, py, got, tuple(round(v, 2) for v in expected)))
        failed = False
        if wrong:
            print("FAIL: %d pixels away from the viewport edges differ, the first: %s" % (len(wrong), wrong[:5]))
            failed = True
        if not stopped_cleanly(runner, output_path, log):
            failed = True
        if failed:
            return 1
        print("ok: the screen cameras' viewports %s hold their clear colours on Vulkan, no validation messages"
              % rects)
        return 0
    finally:
        stop(runner)
        stop(server)


if __name__ == "__main__":
    sys.exit(main())
