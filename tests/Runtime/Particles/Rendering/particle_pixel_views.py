"""What the particle pixel checks share: running a probe for each view (the
target's size, the orthographic camera's centre and half-height, the clear
colour), reading its lines and the image it wrote, and reporting. Each
check gives a function (view, lines, pixels) -> (failures, summary) that
judges one view; a probe that reports "skip" skips the check (exit 77)."""

import os
import subprocess
import sys

import numpy

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "RenderLoops"))
import cube_scene  # noqa: E402

SKIPPED = 77
WHITE = (255, 255, 255, 255)


def compare_image(view, pixels, covered, checked):
    """Failures of an image against the coverage: every checked pixel white
    where covered and the clear colour elsewhere, every pixel one of the
    two."""
    width, height = view["size"]
    image = numpy.frombuffer(pixels, numpy.uint8).reshape(height, width, 4)
    background = numpy.array(view["background"] + (255,), numpy.uint8)
    white = numpy.array(WHITE, numpy.uint8)
    want = numpy.where(covered[:, :, None], white, background)
    failures = []
    wrong = checked & numpy.any(image != want, axis=2)
    if wrong.any():
        rows, columns = numpy.nonzero(wrong)
        failures.append("%d checked pixels differ, the first at (%d, %d): %s, expected %s" % (
            int(wrong.sum()), columns[0], rows[0], tuple(image[rows[0], columns[0]]),
            tuple(want[rows[0], columns[0]])))
    mixed = ~numpy.all(image == white, axis=2) & ~numpy.all(image == background, axis=2)
    if mixed.any():
        rows, columns = numpy.nonzero(mixed)
        failures.append("%d pixels are neither white nor the clear colour, the first at (%d, %d): %s" % (
            int(mixed.sum()), columns[0], rows[0], tuple(image[rows[0], columns[0]])))
    return failures


def run_view(probe, folder, data, view, check):
    name = view["name"]
    image = os.path.join(folder, "%s.rgba" % name)
    if os.path.exists(image):
        os.remove(image)
    width, height = view["size"]
    command = [probe, image, os.path.join(folder, "cache"), data, str(width), str(height)]
    command += ["%.6f" % v for v in view["centre"] + (view["half_height"],)]
    command += ["%.9f" % (v / 255.0) for v in view["background"]]
    run = subprocess.run(command, capture_output=True, text=True, timeout=120)
    output = run.stdout + run.stderr
    lines = run.stdout.splitlines()
    for line in lines:
        if line.startswith("skip "):
            return None, line[5:], None
    if run.returncode != 0:
        return ["%s: probe failed (%d):\n%s" % (name, run.returncode, output)], None, None
    failures = []
    if "image %d %d" % (width, height) not in lines:
        failures.append("no image of %dx%d read" % (width, height))
    failures += cube_scene.unexpected_lines(lines)
    summary = None
    pixels = open(image, "rb").read() if os.path.exists(image) else b""
    if len(pixels) != width * height * 4:
        failures.append("%d bytes of image, expected %d" % (len(pixels), width * height * 4))
    else:
        found, summary = check(view, lines, pixels)
        failures += found
    if failures:
        failures = ["%s: %s" % (name, failure) for failure in failures]
        failures.append("--- probe output (%s) ---\n%s" % (name, output))
    return failures, None, summary


def main(doc, views, check, passed):
    """argv: the probe, the work folder, the data folder."""
    if len(sys.argv) != 4:
        print(doc)
        return 2
    probe, folder, data = sys.argv[1:]
    os.makedirs(folder, exist_ok=True)
    failures = []
    for view in views:
        found, skipped, summary = run_view(probe, folder, data, view, check)
        if skipped is not None:
            print("skipped: %s" % skipped)
            return SKIPPED
        failures += found
        if summary is not None:
            print("%s: %s" % (view["name"], summary))
    if failures:
        print("\n".join(failures))
        return 1
    print("%d views: %s" % (len(views), passed))
    return 0
