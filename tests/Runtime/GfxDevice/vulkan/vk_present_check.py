#!/usr/bin/python3
"""The Vulkan device's frames seen from outside: starts its own Xvfb (a free
display number chosen by Xvfb), runs the present probe under the Khronos
validation layer with a 320 x 240 window, which presents 30 frames of two
alternating clear colours, switches the window to 400 x 300 and presents 10
more; then dumps the window with xwd, converts it to PNG with ImageMagick and
checks with Pillow that the window is 400 x 300 and its centre pixel is the
sRGB encoding of the last clear colour (within 1/255 per channel), and that
the validation layer logged nothing, the device's teardown included.

  vk_present_check.py <probe> <work folder> <icd file> [graphics-jobs]

With "graphics-jobs" the probe runs with graphics jobs (the submission
thread presents), and after the switch to 400 x 300 the X window is resized
from outside to 440 x 330: the window's configure event must reach the swap
chain through the kit and the screen manager, and the window is checked at
that size.

A missing tool fails the check, naming the Debian package that brings it.
"""
import os
import re
import shutil
import subprocess
import sys
import time

LAYER_JSON = "/usr/share/vulkan/explicit_layer.d/VkLayer_khronos_validation.json"
SWITCHED = (400, 300)
OUTSIDE = (440, 330)


def srgb_byte(linear):
    encoded = linear * 12.92 if linear <= 0.0031308 else 1.055 * linear ** (1.0 / 2.4) - 0.055
    return encoded * 255.0


def missing_tools():
    wanted = [("Xvfb", "xvfb"), ("xwd", "x11-apps"), ("xwininfo", "x11-utils"), ("convert", "imagemagick")]
    missing = ["%s (package %s)" % (tool, package) for tool, package in wanted if shutil.which(tool) is None]
    try:
        import PIL  # noqa: F401
    except ImportError:
        missing.append("Pillow (package python3-pil)")
    if not os.path.isfile(LAYER_JSON):
        missing.append("the validation layer (package vulkan-validationlayers)")
    return missing


def ready_to_run(icd, extra_missing=()):
    """True when every tool and the software device are there; else the
    reason is printed as a failure."""
    missing = missing_tools() + list(extra_missing)
    if missing:
        print("FAIL: missing " + ", ".join(missing))
        return False
    if not os.path.isfile(icd):
        print("FAIL: no Vulkan software device (package mesa-vulkan-drivers): " + icd)
        return False
    return True


def start_xvfb(work, screen="640x480x24"):
    read_end, write_end = os.pipe()
    log = open(os.path.join(work, "xvfb.log"), "w")
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp"],
                              pass_fds=(write_end,), stdout=log, stderr=log)
    os.close(write_end)
    number = b""
    deadline = time.time() + 20
    while time.time() < deadline:
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
        if number.endswith(b"\n"):
            break
    os.close(read_end)
    number = number.strip().decode()
    if not number.isdigit():
        server.kill()
        server.wait()
        raise RuntimeError("Xvfb did not start: " + open(os.path.join(work, "xvfb.log")).read())
    return server, ":" + number


def validation_environment(work, display, icd):
    """The probe's environment on `display`: the software device and the
    validation layer logging errors and warnings into the returned log path."""
    log = os.path.join(work, "validation.log")
    with open(os.path.join(work, "vk_layer_settings.txt"), "w") as settings:
        settings.write("khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n")
        settings.write("khronos_validation.log_filename = %s\n" % log)
        settings.write("khronos_validation.report_flags = error,warn\n")
    env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=os.path.join(work, "config"), VK_ICD_FILENAMES=icd,
               VK_INSTANCE_LAYERS="VK_LAYER_KHRONOS_validation", VK_LAYER_SETTINGS_PATH=work)
    return env, log


def dump_window(title, env, work):
    """The window named `title` as a Pillow RGB image (xwd, then ImageMagick),
    or None when there is no such window."""
    info = subprocess.run(["xwininfo", "-name", title], env=env, capture_output=True, text=True)
    window = re.search(r"Window id: (0x[0-9a-fA-F]+)", info.stdout)
    if window is None:
        print(info.stdout + info.stderr)
        return None
    dump = os.path.join(work, "window.xwd")
    with open(dump, "wb") as out:
        subprocess.run(["xwd", "-silent", "-id", window.group(1)], env=env, stdout=out, check=True)
    png = os.path.join(work, "window.png")
    subprocess.run(["convert", "xwd:" + dump, png], check=True)
    from PIL import Image
    return Image.open(png).convert("RGB")


def wait_for_line(runner, output_path, pattern):
    """The first match of `pattern` (a whole line) in the probe's output while
    it runs, however long it takes on a loaded machine (the test's time-out
    bounds a probe that never gets there), or None once it ends; prints the
    output's tail."""
    found = None
    while runner.poll() is None:
        found = re.search(pattern, open(output_path, errors="replace").read(), re.M)
        if found:
            break
        time.sleep(0.1)
    print(open(output_path, errors="replace").read()[-3000:])
    return found


def stopped_cleanly(runner, output_path, log, asked=False):
    """Stops the probe (SIGTERM, unless it was `asked` to end another way
    already) and waits for it to end; False, saying why, when it
    did not print "device destroyed" on its way out, did not exit with 0 (a
    sanitizer's report ends it with another code) or the validation layer
    logged anything."""
    clean = True
    status = runner.wait() if asked else stop_and_wait(runner)
    text = open(output_path, errors="replace").read()
    if "device destroyed" not in text:
        print(text[-2000:])
        print("FAIL: the probe did not destroy its device when told to stop")
        clean = False
    elif status != 0:
        print(text[-4000:])
        print("FAIL: the probe exited with %s after destroying its device" % status)
        clean = False
    messages = open(log, errors="replace").read() if os.path.exists(log) else ""
    if messages.strip():
        print(messages[:8000])
        print("FAIL: the validation layer reported messages")
        clean = False
    return clean


def stop_and_wait(process):
    """Asks the process to end (SIGTERM) and waits for it, however long its
    teardown takes on a loaded machine (the test's own time-out bounds it);
    its exit status."""
    if process.poll() is None:
        process.terminate()
    return process.wait()


def stop(process):
    """Ends a helper or a process whose run already failed: SIGTERM, then
    SIGKILL if it is still there after a while."""
    if process is not None and process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def main():
    if len(sys.argv) not in (4, 5):
        print(__doc__)
        return 2
    probe, work, icd = sys.argv[1:4]
    jobs = len(sys.argv) == 5 and sys.argv[4] == "graphics-jobs"
    width, height = OUTSIDE if jobs else SWITCHED
    if not ready_to_run(icd):
        return 1
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    server, display = start_xvfb(work)
    runner = None
    try:
        env, log = validation_environment(work, display, icd)
        output_path = os.path.join(work, "probe.log")
        output = open(output_path, "w")
        runner = subprocess.Popen([probe, "-screen-width", "320", "-screen-height", "240", "-probe-resize-width",
                                   str(SWITCHED[0]), "-probe-resize-height", str(SWITCHED[1])] + (
                                      ["-probe-graphics-jobs", "-probe-outside-width", str(OUTSIDE[0]),
                                       "-probe-outside-height", str(OUTSIDE[1])] if jobs else []),
                                  env=env, stdout=output, stderr=subprocess.STDOUT)
        line = wait_for_line(runner, output_path, r"^presented (\d+)x(\d+) last (\S+) (\S+) (\S+)$")
        text = open(output_path).read()
        if line is None:
            print("FAIL: the probe did not present its frames (exit %s)" % runner.poll())
            return 1
        failed = False
        mode = "executor mode 2" if jobs else "executor mode 0"
        if mode not in text:
            print("FAIL: the probe did not run with " + mode)
            failed = True
        if (int(line.group(1)), int(line.group(2))) != (width, height):
            print("FAIL: the swap chain is %sx%s, not %dx%d" % (line.group(1), line.group(2), width, height))
            failed = True
        image = dump_window("Vulkan Present Probe", env, work)
        if image is None:
            print("FAIL: no window named Vulkan Present Probe")
            return 1
        print("window image %dx%d" % image.size)
        if image.size != (width, height):
            print("FAIL: the window is %dx%d, not %dx%d" % (image.size + (width, height)))
            failed = True
        centre = image.getpixel((image.size[0] // 2, image.size[1] // 2))
        expected = [srgb_byte(float(line.group(3 + i))) for i in range(3)]
        print("centre pixel %r, expected %r" % (centre, [round(value, 2) for value in expected]))
        if any(abs(centre[i] - expected[i]) > 1.0 for i in range(3)):
            print("FAIL: the centre pixel is not the sRGB encoding of the last clear colour")
            failed = True
        if not stopped_cleanly(runner, output_path, log):
            failed = True
        if failed:
            return 1
        print("ok: %dx%d window showing the last clear colour, no validation messages" % (width, height))
        return 0
    finally:
        stop(runner)
        stop(server)


if __name__ == "__main__":
    sys.exit(main())
