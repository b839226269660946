#!/usr/bin/env python3
"""Outside checks of the Vulkan device on the player.

  vulkan_player_check.py device <sample folder> <icd file>
      Runs the sample game on Vulkan with the given driver and checks the
      extension lines and the device description against
      `vulkaninfo --summary` with the same driver: API version, vendor id,
      device id and device type must be equal; the built-in shaders' Vulkan
      programs must load without a shader or program creation message.
  vulkan_player_check.py window <sample folder> <icd file> <work folder>
      Runs it in a 640 x 480 window on its own Xvfb (without "-batchmode":
      the splash screen is drawn, then the scene) in the default threaded
      graphics mode until its script has updated three times; the hidden
      shaders it draws the splash and its blits with must be found: neither
      "Unable to draw the splash screen" nor "Unable to use Blit" may be
      logged, nor any shader or program creation message. The window is
      dumped with xwd three times: at its first frames, after the updates
      (again until its top corners show the sky, for up to 20 s) and half a
      second later. The first two dumps must differ; the second must show
      the sample's showcase as tools/sample/showcase_reference.py computes
      it from the sample's description (the gradient sky, the lit ground
      with the sun's shadow of the cube and the panel and the point light's
      glow, the sprite, the line, the monitor showing its camera's render
      texture upright, the silhouettes of the panel and of the turning
      cube); from the second to the third only the cube's sweep may change,
      and it must (the cube turns).
  vulkan_player_check.py fallback <sample folder>
      Runs it with a driver list that names no driver: the Vulkan start-up
      fails, the selection goes on to the next renderer, and no Vulkan device
      is described.

The player is started as "./Sample -force-vulkan -force-gfx-without-build
-batchmode -logfile -" (without "-nographics", so a real device is made; the
sample's build settings do not list Vulkan) and ended with SIGTERM once its
script has updated three times, or after a minute.
Exits 0 when every check holds, 77 (skipped) when the driver file is not
installed, else prints what differs and exits 1.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

TYPES = {
    "PHYSICAL_DEVICE_TYPE_OTHER": 0,
    "PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU": 1,
    "PHYSICAL_DEVICE_TYPE_DISCRETE_GPU": 2,
    "PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU": 3,
    "PHYSICAL_DEVICE_TYPE_CPU": 4,
}


HERE = os.path.dirname(os.path.abspath(__file__))
VULKAN_TESTS = os.path.join(HERE, "..", "..", "tests", "Runtime", "GfxDevice", "vulkan")
SAMPLE = os.path.join(HERE, "..", "sample")
# How far (0..255) a decided pixel may be from its computed colour: 8-bit
# rounding and the shaders' single-precision sums.
SHADE_TOLERANCE = 3.0
# The least share of the panel's and the cube's decided silhouettes drawn
# away from what they hide.
MIN_COVER = 0.97
# Seconds between the two pictures of the turning cube.
TURN_WAIT = 0.5

# The messages of the shaders and programs not made.
PROGRAM_MESSAGES = ("Desired shader compiler platform", "Error creating GPU program",
                    "Failed to load GpuProgram from binary shader data",
                    "Failed to find expected binary shader data")
# The messages of hidden shaders the player looks up by name and does not find.
HIDDEN_SHADER_MESSAGES = ("Unable to draw the splash screen", "Unable to use Blit")


def run_player(folder, icd, wait_for, arguments=("-batchmode",), env=None, during=None, after=None):
    """The player's log. `during` (the lines so far) is called while it waits
    for `wait_for`, `after` once the line was seen, before the player is
    ended."""
    env = dict(env if env is not None else os.environ, VK_ICD_FILENAMES=icd)
    env.pop("VK_INSTANCE_LAYERS", None)
    process = subprocess.Popen(["./Sample", "-force-vulkan", "-force-gfx-without-build"] + list(arguments) +
                               ["-logfile", "-"], cwd=folder, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, errors="replace")
    lines = []
    seen = threading.Event()

    def read():
        for line in process.stdout:
            lines.append(line)
            if wait_for and wait_for in line:
                seen.set()

    reader = threading.Thread(target=read)
    reader.start()
    deadline = time.time() + 60
    while process.poll() is None and time.time() < deadline and not seen.is_set():
        if during is not None:
            during(lines)
        time.sleep(0.05)
    if after is not None and seen.is_set() and process.poll() is None:
        after(lines)
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    reader.join()
    return "".join(lines)


def vulkaninfo(icd):
    env = dict(os.environ, VK_ICD_FILENAMES=icd)
    env.pop("VK_INSTANCE_LAYERS", None)
    text = subprocess.run(["vulkaninfo", "--summary"], env=env, capture_output=True, text=True,
                          check=True).stdout
    device = text[text.index("GPU0:"):]

    def field(name):
        return re.search(r"^\s*%s\s*=\s*(\S+)" % name, device, re.M).group(1)

    return {
        "api": field("apiVersion"),
        "vendor": int(field("vendorID"), 16),
        "device": int(field("deviceID"), 16),
        "type": TYPES[field("deviceType")],
    }


def check_device(folder, icd):
    log = run_player(folder, icd, "Spinner: Update 2")
    failures = []
    # One line each for the instance's and the device's extensions: the
    # count and the enabled names.
    counts = re.findall(r"^\[Vulkan init\] extensions: count=\d+, enabled=\d+(?:: (.*))?$", log, re.M)
    if len(counts) != 2:
        failures.append("%d extension count lines, not 2" % len(counts))
    enabled = [name for names in counts for name in names.split(", ") if names]
    for name in ("VK_KHR_surface", "VK_KHR_swapchain"):
        if name not in enabled:
            failures.append("%s not enabled" % name)
    api = re.search(r"^Vulkan API version (\S+)$", log, re.M)
    vendor = re.search(r"^Vulkan vendor=\[(.*)\] id=\[([0-9a-f]+)\]$", log, re.M)
    renderer = re.search(r"^Vulkan renderer=\[(.*)\] id=\[([0-9a-f]+)\]$", log, re.M)
    kind = re.search(r"^Vulkan device type (\d+)$", log, re.M)
    if not (api and vendor and renderer and kind):
        failures.append("the device description is incomplete")
    else:
        info = vulkaninfo(icd)
        got = {"api": api.group(1), "vendor": int(vendor.group(2), 16), "device": int(renderer.group(2), 16),
               "type": int(kind.group(1))}
        for key in info:
            if got[key] != info[key]:
                failures.append("%s: player %r, vulkaninfo %r" % (key, got[key], info[key]))
        if info["vendor"] == 0x10005 and vendor.group(1) != "Unknown (ID=10005)":
            failures.append("vendor text %r" % vendor.group(1))
    if "Spinner: Update 2" not in log:
        failures.append("the game did not run three frames on the device")
    # The built-in shaders carry Vulkan programs: their block is found and
    # their programs are made.
    for text in PROGRAM_MESSAGES:
        if text in log:
            failures.append("the log holds %r" % text)
    return failures, log


def showcase_failures(image):
    """The picture against the showcase computed from the sample's
    description (tools/sample/showcase_reference.py): every decided sky,
    ground, sprite and line pixel, and of the monitor's top band (its render
    texture's background), within SHADE_TOLERANCE of its computed colour,
    and at least MIN_COVER of the decided panel, cube and monitor pixels
    away from what those hide."""
    import numpy
    import showcase_reference as reference
    width, height = image.size
    want, decided, label = reference.picture(width, height)
    got = numpy.asarray(image).astype(numpy.int32)
    difference = numpy.abs(got - want).max(axis=2)
    failures = []
    for surface in (reference.SKY, reference.GROUND, reference.SPRITE, reference.LINE, reference.MONITOR_TOP):
        region = decided & (label == surface)
        wrong = region & (difference > SHADE_TOLERANCE)
        name = reference.LABEL_NAMES[surface]
        if not region.any():
            failures.append("no decided %s pixel in the picture" % name)
        elif wrong.any():
            ys, xs = numpy.nonzero(wrong)
            failures.append("%d of %d %s pixels differ by more than %g, first at (%d, %d): %s, not %s" % (
                len(xs), int(region.sum()), name, SHADE_TOLERANCE, xs[0], ys[0], tuple(got[ys[0], xs[0]]),
                tuple(want[ys[0], xs[0]])))
    for surface in (reference.PANEL, reference.CUBE, reference.MONITOR):
        region = decided & (label == surface)
        cover = (region & (difference > SHADE_TOLERANCE)).sum() / max(1, region.sum())
        if cover < MIN_COVER:
            failures.append("the %s covers %.3f of its silhouette, not %g" % (reference.LABEL_NAMES[surface], cover,
                                                                               MIN_COVER))
    return failures


def turning_failures(first, second):
    """Two pictures a while apart: the cube's sweep changed, nothing else."""
    import numpy
    import showcase_reference as reference
    _, decided, label = reference.picture(*first.size)
    changed = numpy.abs(numpy.asarray(first).astype(int) - numpy.asarray(second).astype(int)).max(axis=2) > 0
    sweep = (label == reference.CUBE) | (label == reference.UNDECIDED)
    failures = []
    if not (changed & sweep).any():
        failures.append("the cube did not turn: its pictures %.1f s apart are the same" % TURN_WAIT)
    still = decided & ((label == reference.SKY) | (label == reference.SPRITE))
    if (changed & still).any():
        failures.append("%d sky and sprite pixels changed while the cube turned" % int((changed & still).sum()))
    return failures


def check_window(folder, icd, work):
    sys.path.insert(0, VULKAN_TESTS)
    from vk_present_check import dump_window, start_xvfb, stop  # noqa: E402
    missing = [tool for tool in ("Xvfb", "xwd", "xwininfo", "convert") if shutil.which(tool) is None]
    try:
        import PIL  # noqa: F401
    except ImportError:
        missing.append("Pillow")
    if missing:
        return ["missing %s (packages xvfb, x11-apps, x11-utils, imagemagick, python3-pil)" % ", ".join(missing)], ""
    sys.path.insert(0, SAMPLE)
    import showcase_reference as reference
    want, _, _ = reference.picture(640, 480)
    # The top corners show the sky once the scene draws.
    sky = [tuple(want[4, 4]), tuple(want[4, 635])]

    def shows_scene(image):
        return all(all(abs(image.getpixel(at)[i] - colour[i]) <= 1.5 for i in range(3))
                   for at, colour in zip(((4, 4), (635, 4)), sky))

    os.makedirs(work, exist_ok=True)
    # A screen larger than the window: the whole window is on it.
    server, display = start_xvfb(work, "800x600x24")
    env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=os.path.join(work, "config"))
    dumps = {}

    # The first frames (the splash screen): dumped once the swap chain is made
    # and the window is there.
    def early(lines):
        if "early" not in dumps and any("InitializeOrResetSwapChain" in line for line in lines):
            image = dump_window("Sample", env, work)
            if image is not None:
                dumps["early"] = image

    # The scene: its camera background must reach the window within a while
    # of the script's third update.
    def late(lines):
        deadline = time.time() + 20
        while time.time() < deadline:
            image = dump_window("Sample", env, work)
            if image is not None:
                dumps["late"] = image
                if shows_scene(image):
                    break
            time.sleep(0.25)
        time.sleep(TURN_WAIT)
        dumps["turned"] = dump_window("Sample", env, work)

    try:
        log = run_player(folder, icd, "Spinner: Update 2",
                         ("-screen-width", "640", "-screen-height", "480", "-screen-fullscreen", "0"), env,
                         during=early, after=late)
    finally:
        stop(server)
    failures = []
    if "GfxDevice: creating device client; threaded=1" not in log:
        failures.append("the player did not render through the threaded client")
    if "early" not in dumps or "late" not in dumps:
        failures.append("the window was not dumped twice (early: %s, late: %s)" %
                        ("early" in dumps, "late" in dumps))
    else:
        if not shows_scene(dumps["late"]):
            failures.append("the window's top corners are not the sky %r after the scene ran" % sky)
        if list(dumps["early"].getdata()) == list(dumps["late"].getdata()):
            failures.append("the window did not change from its first frames to the scene")
        failures += showcase_failures(dumps["late"])
        if dumps.get("turned") is None:
            failures.append("the window was not dumped a third time")
        else:
            failures += turning_failures(dumps["late"], dumps["turned"])
    if "InitializeOrResetSwapChain 640x480" not in log:
        failures.append("no 640 x 480 swap chain was made for the window")
    if "Spinner: Update 2" not in log:
        failures.append("the game did not run three frames after the splash screen")
    for text in PROGRAM_MESSAGES + HIDDEN_SHADER_MESSAGES:
        count = log.count(text)
        if count:
            failures.append("the log holds %r %d times" % (text, count))
    return failures, log


def check_fallback(folder):
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as empty:
        empty.write("{}\n")
    try:
        # The batch-mode sample never quits by itself: the game's third frame
        # on the renderer that was tried after Vulkan ends the run.
        log = run_player(folder, empty.name, "Spinner: Update 2")
    finally:
        os.unlink(empty.name)
    failures = []
    if "Vulkan API version" in log:
        failures.append("a Vulkan device was described without a driver")
    attempts = [m.start() for m in re.finditer(r"^GfxDevice: creating device client", log, re.M)]
    vulkan_error = log.find("Vulkan error ")
    if vulkan_error < 0:
        failures.append("the failed Vulkan start-up was not logged")
    elif not any(a > vulkan_error for a in attempts):
        failures.append("no renderer was tried after Vulkan failed")
    if "Spinner: Update 2" not in log:
        failures.append("the game did not run on the renderer tried after Vulkan")
    return failures, log


def main():
    if len(sys.argv) >= 4 and sys.argv[1] in ("device", "window") and not os.path.isfile(sys.argv[3]):
        print("no Vulkan device: the driver file %r is not installed" % sys.argv[3])
        return 77
    if len(sys.argv) >= 4 and sys.argv[1] == "device":
        failures, log = check_device(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 5 and sys.argv[1] == "window":
        failures, log = check_window(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) >= 3 and sys.argv[1] == "fallback":
        failures, log = check_fallback(sys.argv[2])
    else:
        print(__doc__)
        return 2
    if failures:
        print(log)
        for failure in failures:
            print("FAIL: " + failure)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
