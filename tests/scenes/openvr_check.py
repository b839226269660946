"""The "OpenVR" runtime played over the stand-in client library, its device
view in a window against numpy's own picture of the scene:

  openvr_check.py <orvex-build-data> <vr folder> <stand-in library> <icd file> <work folder>

The builder writes vr/openvr.json (build list ["OpenVR"], the stand-in copied
into the game's Plugins, one camera, an unlit cube to its right, the script
that reports the VR calls and the one that quits); the player runs with
-force-vulkan in a 640 x 480 window on its own Xvfb with the given driver and
the window is dumped with xwd, then the player is asked to quit.

The log must hold "OpenVR initialized!", the device's creation line, the
stand-in's line of counts (two submits for every pose fetch after the first,
every one of the Vulkan texture type with a non-null image) and "OpenVR
Shutdown". The window shows the device view: the left eye image, its centre
(0.15, 0.15, 0.7, 0.7) fitted to the window's aspect (the taller side cut
about its centre). The reference, computed here: the left eye is the camera
moved by the stand-in's eye-to-head offset (-0.032 along x; the stand-in's
head pose is the identity), its projection the stand-in's raw tangents of
eye 0 (left -1.0, right 0.9, and the client's top -1.1 and bottom 1.0, whose
"bottom" is the upper edge), the eye image 640 x 720. On the row of the
cube's centre the silhouette spans the projected corners of the cube's
cross-section; both edges must match within one pixel, the colours within 2.
The script's report must name the device and the stand-in's statistics.

A run with -force-glcore (the OpenGL device) and one with -batchmode
-nographics must create no OpenVR device and leave the stand-in unloaded
(no count line). Exits 77 (skipped) without the
driver or the X tools.
"""

import json
import math
import os
import re
import shutil
import subprocess
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import window_check  # noqa: E402

EYE_OFFSET = -0.032
TANGENTS = {"left": -1.0, "right": 0.9, "top": -1.1, "bottom": 1.0}
EYE_WIDTH, EYE_HEIGHT = 640, 720
VIEW_RECT = (0.15, 0.15, 0.7, 0.7)
COLOUR_SLACK = 2


def fitted_source():
    """The eye image rectangle (u, v, width, height; v up) the window shows."""
    x, y, w, h = VIEW_RECT
    a = (EYE_WIDTH * w / (EYE_HEIGHT * h)) / (window_check.WIDTH / window_check.HEIGHT)
    if a > 1.0:
        x, w = x + (w - w / a) / 2.0, w / a
    else:
        y, h = y + (h - h * a) / 2.0, h * a
    return x, y, w, h


def to_eye_uv(points):
    """Eye image (u, v) of eye-space points (x right, y up, z forward)."""
    p = np.asarray(points, dtype=np.float64)
    tx, ty = p[:, 0] / p[:, 2], p[:, 1] / p[:, 2]
    left, right, top, bottom = TANGENTS["left"], TANGENTS["right"], TANGENTS["top"], TANGENTS["bottom"]
    x_ndc = (2.0 * tx - (right + left)) / (right - left)
    y_ndc = (2.0 * ty - (bottom + top)) / (bottom - top)
    return (x_ndc + 1.0) / 2.0, (y_ndc + 1.0) / 2.0


def expected_span(objects):
    """The cube's first and last covered window column on the row of its
    centre, and that row."""
    eye = np.array(window_check.world_position(objects, "Main Camera"), dtype=np.float64)
    eye[0] += EYE_OFFSET
    centre = np.array(window_check.world_position(objects, "Cube"), dtype=np.float64)
    corners = [centre + [dx, 0.0, dz] - eye for dx in (-0.5, 0.5) for dz in (-0.5, 0.5)]
    u, _ = to_eye_uv(corners)
    _, v = to_eye_uv([centre - eye])
    sx, sy, sw, sh = fitted_source()
    columns = (u - sx) / sw * window_check.WIDTH
    row = int((1.0 - (v[0] - sy) / sh) * window_check.HEIGHT)
    # A column is covered when its centre is inside.
    return math.ceil(columns.min() - 0.5), math.ceil(columns.max() - 0.5) - 1, row


def count_failures(log):
    failures = []
    for line in ("OpenVR initialized!", "[VRDevice] Successfully created device OpenVR.", "OpenVR Shutdown"):
        if line not in log:
            failures.append("the log lacks %r" % line)
    counts = re.findall(r"^openvr stand-in: init (\d+), poses (\d+), submits (\d+) \(type 0: (\d+), type 1: (\d+), "
                        r"type 2: (\d+), null images: (\d+)\)$", log, re.M)
    if len(counts) != 1:
        return failures + ["%d stand-in count lines, expected 1" % len(counts)]
    init, poses, submits, dx, gl, vulkan, null = (int(n) for n in counts[0])
    print("openvr check: init %d, poses %d, submits %d, vulkan %d, null %d" % (init, poses, submits, vulkan, null))
    if init != 1:
        failures.append("the client started %d times" % init)
    if submits == 0 or submits % 2 != 0 or abs(submits // 2 - (poses - 1)) > 1:
        failures.append("%d submits for %d pose fetches (two per frame after the start's)" % (submits, poses))
    if vulkan != submits or dx or gl or null:
        failures.append("submits: %d Vulkan of %d, %d null images" % (vulkan, submits, null))
    return failures


def main():
    window_check.configure(sys.argv[1:3] + sys.argv[4:6], "openvr check")
    stand_in = sys.argv[3]
    work = window_check.work
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(os.path.join(window_check.scenes, "openvr.json")) as f:
        description = json.load(f)
    description["plugins"] = [stand_in]
    own = "openvr-%d.json" % os.getpid()
    with open(os.path.join(window_check.scenes, own), "w") as f:
        json.dump(description, f)
    try:
        description, objects, image, log = window_check.play(own, arguments=("-force-vulkan",), run_name="window")
        # The OpenGL device: the runtime refuses it before loading the client.
        _, _, _, gl_log = window_check.play(own, apis=["OpenGLCore"], arguments=("-force-glcore",),
                                            run_name="glcore")
    finally:
        os.remove(os.path.join(window_check.scenes, own))
    failures = count_failures(log)
    if "OPENGL LOG: Creating OpenGL" not in gl_log:
        failures.append("-force-glcore made no OpenGL device")
    if "Successfully created device OpenVR" in gl_log or "openvr stand-in:" in gl_log:
        failures.append("-force-glcore made the OpenVR device or loaded the client")

    def close(got, want):
        return all(abs(got[i] - want[i]) <= COLOUR_SLACK for i in range(3))

    red = (255.0, 0.0, 0.0)
    first, last, row = expected_span(objects)
    covered = [x for x in range(window_check.WIDTH) if close(image.getpixel((x, row)), red)]
    if not covered:
        failures.append("no cube on row %d (expected columns %d..%d)" % (row, first, last))
    else:
        print("openvr check: cube columns %d..%d on row %d (expected %d..%d)" % (covered[0], covered[-1], row,
                                                                                first, last))
        if abs(covered[0] - first) > 1 or abs(covered[-1] - last) > 1:
            failures.append("cube columns %d..%d on row %d, expected %d..%d" % (covered[0], covered[-1], row, first,
                                                                                 last))
    background = window_check.background(objects, "Main Camera")
    for corner in ((4, 4), (window_check.WIDTH - 5, window_check.HEIGHT - 5)):
        if not close(image.getpixel(corner), background):
            failures.append("background at %s is %s, expected %s" % (corner, image.getpixel(corner), background))
    reported = {}
    for line in log.splitlines():
        if line.startswith("vr split: ") and "=" in line:
            name, value = line[len("vr split: "):].split("=", 1)
            reported[name] = value
    expected = {"loadedDeviceName": "OpenVR", "isDeviceActive": "True", "eyeTextureWidth": str(EYE_WIDTH),
                "eyeTextureHeight": str(EYE_HEIGHT), "droppedFrames": "True 2"}
    for name, value in expected.items():
        if reported.get(name) != value:
            failures.append("script: %s is %r, expected %r" % (name, reported.get(name), value))

    # Without graphics nothing of the runtime runs.
    game = os.path.join(work, "window", "game")
    batch = subprocess.run([os.path.join(game, description["name"]), "-batchmode", "-nographics", "-logfile", "-"],
                           cwd=game, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
    if "Successfully created device OpenVR" in batch.stdout or "openvr stand-in:" in batch.stdout:
        failures.append("-batchmode -nographics made the OpenVR device or loaded the client")

    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        image.save(os.path.join(work, "openvr-failed.png"))
        print(log[-4000:])
    else:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
