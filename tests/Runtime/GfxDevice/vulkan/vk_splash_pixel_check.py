#!/usr/bin/python3
"""The splash screen's pixels on the Vulkan device, seen from outside:
starts its own Xvfb, runs the splash pixel probe under the Khronos
validation layer with a 960 x 540 window (the splash harness's fixture on
an injected clock, the GUI texture shader and the engine logo from the
sample's data folder), and at three clock values dumps the window with xwd
and checks with Pillow, against what the splash harness's outside check
(splash_screen_check.py) computes from the splash rules for renderer 21 at
the window's size:

- at 0 s only the background quad is drawn: every probe point shows its
  colour (not the clear colour below it);
- at 0.45 s the logo is fading in, at 0.99 s fully shown: points 3 pixels
  inside each edge of the logo's rectangle and at its centre show the
  opaque white logo blended over the background by the logo's alpha (in
  linear light, then sRGB-encoded by the back buffer), points 3 pixels
  outside its left, right and top edges show the background;
- the validation layer logged nothing, the device's teardown included.

Colours within 3/255 per channel. The rectangle's y runs up from the
window's bottom row: an upside-down logo fails (it sits above the centre).

  vk_splash_pixel_check.py <probe> <data folder> <work folder> <icd file>
"""
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "PlayerLoop", "SplashHarness"))
import splash_screen_check as rules  # noqa: E402
from vk_present_check import (dump_window, ready_to_run, srgb_byte, start_xvfb, stop, stopped_cleanly,  # noqa: E402
                              validation_environment)

SIZE = (960, 540)
TITLE = "Vulkan Splash Probe"
RENDERER = 21
CHECKED = (0.0, 0.45, 0.99)
TOLERANCE = 3.0


def expected_frames():
    """{time: [(colour, rect, uv)]} of the checked times at the window's size."""
    rules.W, rules.H = float(SIZE[0]), float(SIZE[1])
    frames = dict(zip(rules.TIMES, rules.expected(RENDERER)))
    return {t: frames[t][2] for t in CHECKED}


def blended(background, logo):
    """The window's bytes of the logo's white (alpha logo[3]) over the
    background quad's linear colour."""
    a = logo[3]
    return tuple(srgb_byte(background[i] * (1 - a) + logo[i] * a) for i in range(3))


def probe_points(rect):
    """(inside, outside) window pixels (column, row) of a rectangle given
    with y up from the bottom."""
    x, y, w, h = rect

    def pixel(px, py):
        return int(px), int(SIZE[1] - py)

    inside = [pixel(x + w / 2, y + h / 2), pixel(x + 3, y + h / 2), pixel(x + w - 3, y + h / 2),
              pixel(x + w / 2, y + 3), pixel(x + w / 2, y + h - 3)]
    outside = [pixel(x - 3, y + h / 2), pixel(x + w + 3, y + h / 2), pixel(x + w / 2, y + h + 3)]
    return inside, outside


def check_frame(image, now, quads):
    failures = []
    background = quads[0][0]
    background_bytes = tuple(srgb_byte(c) for c in background[:3])

    def expect(point, want, what):
        got = image.getpixel(point)
        if any(abs(g - w) > TOLERANCE for g, w in zip(got, want)):
            failures.append("%.2f s: %s at %s is %s, expected %s" % (
                now, what, point, got, tuple(round(w, 1) for w in want)))

    for point in ((5, 5), (SIZE[0] - 6, 5), (5, SIZE[1] - 6), (SIZE[0] // 2, 5)):
        expect(point, background_bytes, "the background")
    logos = quads[1:2] if len(quads) == 3 else []
    if now > 0.0 and not logos:
        failures.append("%.2f s: the rules draw no logo" % now)
    for color, rect, _uv in logos:
        inside, outside = probe_points(rect)
        for point in inside:
            expect(point, blended(background, color), "the logo (alpha %.3f)" % color[3])
        for point in outside:
            expect(point, background_bytes, "the background beside the logo")
    return failures


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 2
    probe, data, work, icd = sys.argv[1:]
    if not ready_to_run(icd):
        return 1
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    frames = expected_frames()
    server, display = start_xvfb(work, "1024x768x24")
    runner = None
    failures = []
    try:
        env, log = validation_environment(work, display, icd)
        output_path = os.path.join(work, "probe.out")
        output = open(output_path, "w")
        runner = subprocess.Popen([probe, "-force-vulkan", "-force-gfx-without-build", "-force-gfx-direct",
                                   "-screen-width", str(SIZE[0]), "-screen-height", str(SIZE[1]),
                                   "-screen-fullscreen", "0", "-probe-data", data,
                                   "-probe-times", ",".join(repr(t) for t in CHECKED)],
                                  env=env, stdin=subprocess.PIPE, stdout=output, stderr=subprocess.STDOUT,
                                  text=True)
        for now in CHECKED:
            deadline = time.time() + 120
            shown = None
            while time.time() < deadline and runner.poll() is None:
                text = open(output_path, errors="replace").read()
                shown = [m for m in re.finditer(r"^shown (\S+) (\d+)x(\d+)$", text, re.M)
                         if float(m.group(1)) == now]
                shown = shown[0] if shown else None
                if shown:
                    break
                time.sleep(0.05)
            if shown is None:
                print(open(output_path, errors="replace").read()[-3000:])
                failures.append("the probe did not show the frame at %.2f s" % now)
                break
            if (int(shown.group(2)), int(shown.group(3))) != SIZE:
                failures.append("the window is %sx%s, not %dx%d" % ((shown.group(2), shown.group(3)) + SIZE))
                break
            image = dump_window(TITLE, env, work)
            if image is None:
                failures.append("no window named %r" % TITLE)
                break
            image.save(os.path.join(work, "splash-%.2f.png" % now))
            frame_failures = check_frame(image, now, frames[now])
            failures += frame_failures
            if not frame_failures:
                print("ok: the splash at %.2f s" % now)
            runner.stdin.write("next\n")
            runner.stdin.flush()
        # The last line lets the probe clean up and end by itself.
        runner.stdin.close()
        if not stopped_cleanly(runner, output_path, log, asked=True):
            failures.append("the probe did not stop cleanly")
    finally:
        stop(runner)
        stop(server)
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
