"""The "split" VR display drawn in a window, against the eyes' pinhole
projections computed from the description's values:

  split_check.py <orvex-build-data> <vr folder> <icd file> <work folder>

The builder writes vr/split.json (build list ["split"], one camera, an unlit
cube to the camera's right); the player runs it in a 640 x 480 window on its
own Xvfb with the given Vulkan driver and the window is dumped with xwd. The
split display renders each eye into its own texture of half the window's
width and shows the left eye in the left half, the right eye in the right
half. From the description alone: each eye is the camera moved by -0.032
(left) or +0.032 (right) along x, with the camera's field of view and the
aspect of half the window; the cube's silhouette on the row of its centre
spans the smallest to the largest projected x of its eight corners. The
check compares both edges in both halves within one pixel, the cube's
colour and the background within 2 per channel, and that the two eyes see
the cube at different places. The scene's script prints what the VR script
calls answer (device name, enabled, active, the eye size of half the
window, the supported devices, the viewport scale asked as 1.5 and clamped
to 1, the head's position, the dropped-frame statistic), checked against
the same numbers. Exits 77 (skipped) without the driver or the
X tools.
"""

import math
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import window_check  # noqa: E402

SEPARATION = 0.064
COLOUR_SLACK = 2


def eye_span(objects, camera, cube, eye):
    """The cube's first and last covered pixel column on the row of its
    centre inside the half of `eye` (0 left, 1 right), and that row."""
    width, height = window_check.WIDTH // 2, window_check.HEIGHT
    settings = window_check.fields_of(objects, camera, "Camera")
    half = math.tan(math.radians(settings["field of view"]) / 2.0)
    aspect = width / height
    position = window_check.world_position(objects, camera)
    position[0] += -SEPARATION / 2 if eye == 0 else SEPARATION / 2
    centre = window_check.world_position(objects, cube)
    xs = []
    for dx in (-0.5, 0.5):
        for dz in (-0.5, 0.5):
            x, z = centre[0] + dx - position[0], centre[2] + dz - position[2]
            xs.append(eye * width + width * (0.5 + 0.5 * x / z / (half * aspect)))
    row = int(height * (0.5 - 0.5 * (centre[1] - position[1]) / (centre[2] - 0.5 - position[2]) / half))
    # A column is covered when its centre is inside.
    return math.ceil(min(xs) - 0.5), math.ceil(max(xs) - 0.5) - 1, row


def main():
    window_check.configure(sys.argv[1:5], "split check")
    work = window_check.work
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    description, objects, image, log = window_check.play("split.json")
    camera, cube = "Main Camera", "Cube"
    red = (255.0, 0.0, 0.0)
    background = window_check.background(objects, camera)
    failures = []
    if "[VRDevice] Successfully created device split." not in log:
        failures.append("the split device was not created")

    def close(got, want):
        return all(abs(got[i] - want[i]) <= COLOUR_SLACK for i in range(3))

    spans = []
    for eye in (0, 1):
        first, last, row = eye_span(objects, camera, cube, eye)
        lo, hi = eye * window_check.WIDTH // 2, (eye + 1) * window_check.WIDTH // 2
        # Each eye's image ends at its half.
        first, last = max(first, lo), min(last, hi - 1)
        covered = [x for x in range(lo, hi) if close(image.getpixel((x, row)), red)]
        if not covered:
            failures.append("eye %d: no cube on row %d (expected columns %d..%d)" % (eye, row, first, last))
            continue
        spans.append((covered[0], covered[-1]))
        if abs(covered[0] - first) > 1 or abs(covered[-1] - last) > 1:
            failures.append("eye %d: cube columns %d..%d on row %d, expected %d..%d" %
                            (eye, covered[0], covered[-1], row, first, last))
        corner = image.getpixel((lo + 4, 4))
        if not close(corner, background):
            failures.append("eye %d: background %s, expected %s" % (eye, corner, background))
        print("split check: eye %d cube columns %d..%d on row %d (expected %d..%d)" %
              (eye, covered[0], covered[-1], row, first, last))
    # What the script read through the VR calls: the half-window eye, the
    # viewport scale clamped to 1, no tracked head, no statistics.
    reported = {}
    for line in log.splitlines():
        if line.startswith("vr split: ") and "=" in line:
            name, value = line[len("vr split: "):].split("=", 1)
            reported[name] = value
    expected = {"loadedDeviceName": "split", "enabled": "True", "isDeviceActive": "True",
                "eyeTextureWidth": str(window_check.WIDTH // 2), "eyeTextureHeight": str(window_check.HEIGHT),
                "supportedDevices": "split", "renderViewportScale": "1", "head": "0 0 0", "droppedFrames": "False 0"}
    for name, value in expected.items():
        if reported.get(name) != value:
            failures.append("script: %s is %r, expected %r" % (name, reported.get(name), value))
    if len(spans) == 2 and spans[0][0] - 0 == spans[1][0] - window_check.WIDTH // 2:
        failures.append("both eyes see the cube at the same place")
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        image.save(os.path.join(work, "split-failed.png"))
        print(log[-4000:])
    else:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
