#!/usr/bin/python3
# Checks the Direct3D 12 kit harness against the Vulkan driver directly (the
# same VK_ICD_FILENAMES):
# - `vulkaninfo --summary` must name the same first device, vendor id and
#   device id as the harness's adapter;
# - every texel of the cleared target must be (0.25, 0.5, 1, 1) in bytes:
#   64 128 255 255;
# - without a window system the tearing answer is 0; under an Xvfb of its
#   own (when Xvfb is installed) it is 1 exactly when vulkaninfo lists the
#   IMMEDIATE present mode for that display's surfaces.
#   compare_vulkaninfo.py <harness> <folder> <width> <height>
import os
import re
import shutil
import subprocess
import sys

harness, folder, width, height = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "Runtime", "GfxDevice", "vulkan"))


def field(text, name):
    found = re.search(r"^\s*" + re.escape(name) + r"\s*[:=]\s*(.*?)\s*$", text, re.MULTILINE)
    if not found:
        sys.exit("no %s in:\n%s" % (name, text))
    return found.group(1)


def run_harness(env):
    done = subprocess.run([harness, folder], capture_output=True, text=True, env=env)
    if done.returncode != 0:
        sys.exit("the harness failed (%d):\n%s%s" % (done.returncode, done.stdout, done.stderr))
    return done.stdout


headless = dict(os.environ)
headless.pop("DISPLAY", None)
output = run_harness(headless)
print(output, end="")
if field(output, "live objects") != "none":
    sys.exit("the harness left objects alive")

summary = subprocess.run(["vulkaninfo", "--summary"], capture_output=True, text=True, check=True,
                         env=headless).stdout
if "GPU0:" not in summary:
    sys.exit("vulkaninfo lists no device")
first = summary[summary.index("GPU0:"):]
expected = {"adapter": field(first, "deviceName"), "vendor": int(field(first, "vendorID"), 16),
            "device": int(field(first, "deviceID"), 16)}
seen = {"adapter": field(output, "adapter"), "vendor": int(field(output, "vendor"), 16),
        "device": int(field(output, "device"), 16)}
for key in expected:
    if expected[key] != seen[key]:
        sys.exit("%s: the harness says %r, vulkaninfo %r" % (key, seen[key], expected[key]))

with open(os.path.join(folder, "texels.rgba"), "rb") as handle:
    texels = handle.read()
if len(texels) != width * height * 4:
    sys.exit("texels.rgba holds %d bytes, not %d" % (len(texels), width * height * 4))
wrong = sum(1 for at in range(0, len(texels), 4) if tuple(texels[at:at + 4]) != (64, 128, 255, 255))
if wrong:
    sys.exit("%d texels are not 64 128 255 255" % wrong)
if field(output, "allow tearing") != "0":
    sys.exit("tearing allowed without a window system")

tearing = "not checked (no Xvfb)"
if shutil.which("Xvfb"):
    from vk_present_check import start_xvfb  # noqa: E402

    server, display = start_xvfb(folder)
    try:
        windowed = dict(headless, DISPLAY=display)
        answer = field(run_harness(windowed), "allow tearing")
        # vulkaninfo lists a surface's present modes only when it could make
        # a window on the display; on a busy machine that can fail once, so a
        # listing without any present mode is asked for again.
        for attempt in range(3):
            listing = subprocess.run(["vulkaninfo"], capture_output=True, text=True, env=windowed)
            info = listing.stdout
            if "PRESENT_MODE_" in info:
                break
        else:
            sys.exit("vulkaninfo listed no present mode for the Xvfb display (exit %d):\n%s" %
                     (listing.returncode, listing.stderr[-2000:]))
        immediate = "PRESENT_MODE_IMMEDIATE_KHR" in info
        if answer != ("1" if immediate else "0"):
            sys.exit("under Xvfb the harness allows tearing %s, vulkaninfo %s IMMEDIATE" %
                     (answer, "lists" if immediate else "does not list"))
        tearing = "tearing %s as vulkaninfo" % answer
    finally:
        server.terminate()
        server.wait()
print("adapter %s matches vulkaninfo; %s; %dx%d texels 64 128 255 255" % (seen["adapter"], tearing, width, height))
