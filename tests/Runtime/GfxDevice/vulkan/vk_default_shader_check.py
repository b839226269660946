#!/usr/bin/python3
"""The sample's default material drawn by the Vulkan device, seen from
outside: starts its own Xvfb, runs the default-shader probe under the Khronos
validation layer with a 320 x 240 window (the probe loads "Default-Material"
and its lit shader from the sample's data folder through the object store,
sets no light and a white ambient, so every face shows the material's white,
and draws a unit cube with a fixed camera, then in dark blue the same cube far
behind it: the depth test must keep the white one whole), dumps the window
with xwd, converts
it to PNG with ImageMagick and compares its white silhouette with the cube
projected here with numpy (the same matrices written out again, the
silhouette the convex hull of the eight projected corners, pixel centres
tested against its edges, +y of the projection up on screen):

- every pixel whose centre lies more than 1 pixel from each hull edge is lit
  exactly when it is inside;
- the lit-pixel count differs from the covered-pixel count by at most the
  hull's perimeter in pixels;
- the validation layer logged nothing, the device's teardown included.

An upside-down or mirrored image fails (the cube is off-centre).

The back end (default "vulkan") may be "glcore" or "gles": the OpenGL
probe (tests/Runtime/GfxDevice/opengles/GLDefaultShaderProbe.cpp) started
with -force-glcore or -force-gles draws the same scene, checked alike,
without the Vulkan validation layer (and its icd file argument unused), on
an empty cache folder of its own; then the program binary cache it filled is
checked from outside (tests/Runtime/GfxDevice/opengles/
gl_program_cache_check.py).

  vk_default_shader_check.py <probe> <data folder> <work folder> <icd file> [back end]
"""
import math
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "opengles"))
from vk_present_check import (dump_window, missing_tools, ready_to_run, start_xvfb, stop,  # noqa: E402
                              stopped_cleanly, validation_environment, wait_for_line)

SIZE = (320, 240)
# Per back end: the probe's window title and its command-line switch.
BACK_ENDS = {"vulkan": ("Vulkan Default Shader Probe", "-force-vulkan"),
             "glcore": ("OpenGL Default Shader Probe", "-force-glcore"),
             "gles": ("OpenGL Default Shader Probe", "-force-gles")}


def perspective(fov_y, aspect, near, far):
    import numpy
    f = 1.0 / math.tan(math.radians(fov_y) / 2.0)
    return numpy.array([[f / aspect, 0, 0, 0], [0, f, 0, 0],
                        [0, 0, (far + near) / (near - far), 2 * far * near / (near - far)], [0, 0, -1, 0]])


def rotation(axis, degrees):
    import numpy
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    m = numpy.identity(4)
    u, v = (axis + 1) % 3, (axis + 2) % 3
    m[u, u], m[v, u], m[u, v], m[v, v] = c, s, -s, c
    return m


def translation(x, y, z):
    import numpy
    m = numpy.identity(4)
    m[:3, 3] = (x, y, z)
    return m


def hull(points):
    """Counter-clockwise convex hull (monotone chain) of 2D points."""
    points = sorted(set(points))

    def cross(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])

    lower, upper = [], []
    for p in points:
        while len(lower) >= 2 and cross(lower[-2], lower[-1], p) <= 0:
            lower.pop()
        lower.append(p)
    for p in reversed(points):
        while len(upper) >= 2 and cross(upper[-2], upper[-1], p) <= 0:
            upper.pop()
        upper.append(p)
    return lower[:-1] + upper[:-1]


def expected_silhouette(width, height):
    """Inside mask, distance of each pixel centre to the nearest hull edge,
    and the hull's perimeter, in window pixels (rows from the top)."""
    import numpy
    projection = perspective(60.0, width / height, 0.3, 100.0)
    view = translation(0.0, 0.0, -4.0)
    world = translation(-0.6, 0.35, 0.0) @ rotation(1, 40.0) @ rotation(0, 30.0)
    corners = [(x, y, z, 1.0) for x in (-0.5, 0.5) for y in (-0.5, 0.5) for z in (-0.5, 0.5)]
    screen = []
    for corner in corners:
        clip = projection @ view @ world @ numpy.array(corner)
        ndc = clip[:3] / clip[3]
        screen.append(((ndc[0] + 1.0) * 0.5 * width, (1.0 - ndc[1]) * 0.5 * height))
    polygon = hull(screen)
    xs, ys = numpy.meshgrid(numpy.arange(width) + 0.5, numpy.arange(height) + 0.5)
    inside = numpy.ones((height, width), dtype=bool)
    distance = numpy.full((height, width), numpy.inf)
    perimeter = 0.0
    # The hull turns left in (x, row) coordinates: inside is where every
    # edge function is >= 0.
    for i in range(len(polygon)):
        (x0, y0), (x1, y1) = polygon[i], polygon[(i + 1) % len(polygon)]
        ex, ey = x1 - x0, y1 - y0
        length = math.hypot(ex, ey)
        perimeter += length
        inside &= (ex * (ys - y0) - ey * (xs - x0)) >= 0
        t = numpy.clip(((xs - x0) * ex + (ys - y0) * ey) / (length * length), 0.0, 1.0)
        distance = numpy.minimum(distance, numpy.hypot(xs - (x0 + t * ex), ys - (y0 + t * ey)))
    return inside, distance, perimeter


def cache_checked(output_path, stages):
    """The program binary cache the OpenGL probe filled, against what it
    printed (its folder, OS text and version) and the stage texts it wrote."""
    import gl_program_cache_check
    text = open(output_path, errors="replace").read()
    printed = {key: re.search(r"^%s (.*)$" % key, text, re.M) for key in ("cache", "os", "version")}
    if any(found is None for found in printed.values()):
        print("FAIL: the probe did not print its cache folder, OS text and version")
        return False
    folder = printed["cache"].group(1)
    if folder == "-":
        print("FAIL: the program binary cache is off")
        return False
    failures = gl_program_cache_check.check(folder, stages, printed["os"].group(1), printed["version"].group(1))
    for failure in failures:
        print("FAIL: program binary cache: " + failure)
    if not failures:
        print("the program binary cache holds %d programs under their stage texts' MD5" %
              (len(os.listdir(folder)) - 1))
    return not failures


def main():
    if len(sys.argv) not in (5, 6) or (len(sys.argv) == 6 and sys.argv[5] not in BACK_ENDS):
        print(__doc__)
        return 2
    probe, data, work, icd = sys.argv[1:5]
    back_end = sys.argv[5] if len(sys.argv) == 6 else "vulkan"
    title, switch = BACK_ENDS[back_end]
    vulkan = back_end == "vulkan"
    missing = []
    try:
        import numpy  # noqa: F401
    except ImportError:
        missing.append("numpy (package python3-numpy)")
    if vulkan and not ready_to_run(icd, missing):
        return 1
    missing += missing_tools()
    if missing:
        print("FAIL: missing " + ", ".join(missing))
        return 1
    if not os.path.isfile(os.path.join(data, "Resources", "orvex_builtin_extra")):
        print("FAIL: the sample's data folder has no extra built-in resources: " + data)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    server, display = start_xvfb(work)
    runner = None
    try:
        if vulkan:
            env, log = validation_environment(work, display, icd)
        else:
            env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=os.path.join(work, "config"),
                       XDG_CACHE_HOME=os.path.join(work, "cache"))
            log = os.path.join(work, "no-validation.log")
        stages = os.path.join(work, "stages")
        os.makedirs(stages)
        output_path = os.path.join(work, "probe.log")
        output = open(output_path, "w")
        runner = subprocess.Popen([probe, switch, "-probe-stages", stages, "-force-gfx-without-build", "-force-gfx-direct", "-screen-width", str(SIZE[0]),
                                   "-screen-height", str(SIZE[1]), "-probe-data", os.path.abspath(data)],
                                  env=env, stdout=output, stderr=subprocess.STDOUT)
        drawn = wait_for_line(runner, output_path, r"^drawn (\d+)x(\d+)$")
        if drawn is None:
            print("FAIL: the probe did not draw its frames (exit %s)" % runner.poll())
            return 1
        failed = False
        window = dump_window(title, env, work)
        if window is None:
            print("FAIL: no window named " + title)
            return 1
        image = numpy.asarray(window.convert("L"))
        height, width = image.shape
        if (width, height) != SIZE:
            print("FAIL: the window is %dx%d, not %dx%d" % ((width, height) + SIZE))
            return 1
        lit = image >= 128
        inside, distance, perimeter = expected_silhouette(width, height)
        clear = distance > 1.0
        wrong = numpy.count_nonzero((lit != inside) & clear)
        difference = abs(int(numpy.count_nonzero(lit)) - int(numpy.count_nonzero(inside)))
        print("lit %d, covered %d, perimeter %.1f, wrong away from the edges %d" %
              (numpy.count_nonzero(lit), numpy.count_nonzero(inside), perimeter, wrong))
        if wrong != 0:
            print("FAIL: %d pixels away from the silhouette's edges differ from the projection" % wrong)
            failed = True
        if difference > perimeter:
            print("FAIL: the lit and covered counts differ by %d, more than the perimeter" % difference)
            failed = True
        if not stopped_cleanly(runner, output_path, log):
            failed = True
        if not vulkan:
            failed = not cache_checked(output_path, stages) or failed
        if failed:
            return 1
        print("ok: the default material's cube matches its projection on %s%s" %
              (back_end, ", no validation messages" if vulkan else ""))
        return 0
    finally:
        stop(runner)
        stop(server)


if __name__ == "__main__":
    sys.exit(main())
