"""Frames reach the screen on time in every window mode, and quitting is
quick:

  frames_check.py <orvex-build-data> <frames folder> <icd file> <work folder>

The builder writes the game of frames/frames.json (it runs in the
background), whose script (ClearSwitcher.cs) switches the camera's clear
colour at frame 121 and says so in the log. Each case plays it on an Xvfb of its own with the given
Vulkan driver and a fresh settings folder (no window settings stored yet,
so a game without -screen-fullscreen opens full screen):
- windowed, 320 x 240;
- full screen (the mode the game opens in);
- full screen with 2x anti-aliasing and vSync off (set by the script);
- full screen with the device called directly (-force-gfx-direct);
- full screen on a larger screen with 2x anti-aliasing, losing the focus
  to another X client after the switch: the window is minimised and its
  frames are no longer presented, for UNPRESENTED_SECONDS.
In each case the root window, read with xwd, shows the new colour at the
game window's centre after the log line (a frame that never reaches the
screen still shows the old colour NEVER_SECONDS later: the fault this check
was made for), the swap chain is not made again once the colour switched,
and SIGTERM ends the player (it is killed after QUIT_LIMIT_SECONDS) with
exit code 0 and the script's OnApplicationQuit line in the log. How long
the switch took to show and the player to quit is printed, not judged: on
a loaded machine the driver, the X server and this script take their time.
Exits 77 (skipped) without the driver or the X tools.
"""

import ctypes
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "Runtime", "GfxDevice", "vulkan"))
from vk_present_check import start_xvfb, stop  # noqa: E402

from built_game import build_game  # noqa: E402

SCREEN = (800, 600)
# The screen of the case that loses the focus: frames that cost the
# software driver more, and more time to show.
LARGE_SCREEN = (1600, 1200)
WINDOW = (320, 240)
# A frame that reaches the screen shows well within this on any machine
# that runs the suite; one that never does never shows.
NEVER_SECONDS = 30.0
# A player that has not ended this long after SIGTERM hangs.
QUIT_LIMIT_SECONDS = 120
# Seconds the game runs without presenting after losing the focus.
UNPRESENTED_SECONDS = 8.0
START_SECONDS = 90
# A drawn colour against the description's: 8-bit rounding either way.
SLACK = 3


def read_xwd(path):
    """An xwd dump as (width, height, pixel function (x, y) -> (r, g, b))."""
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    masks, colours = fields[14:17], fields[19]
    if bits_per_pixel != 32:
        raise RuntimeError("xwd: %d bits per pixel" % bits_per_pixel)
    start = header_size + 12 * colours
    order = "<" if byte_order == 0 else ">"

    def channel(value, mask):
        shift = (mask & -mask).bit_length() - 1
        return (value & mask) >> shift

    def pixel(x, y):
        (value,) = struct.unpack_from(order + "I", data, start + y * bytes_per_line + 4 * x)
        return tuple(channel(value, mask) for mask in masks)

    return width, height, pixel


def window_geometry(title, env):
    """(x, y, width, height) of the named window on the screen, or None."""
    info = subprocess.run(["xwininfo", "-name", title], env=env, capture_output=True, text=True).stdout
    values = [re.search(pattern + r":\s+(-?\d+)", info) for pattern in
              ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
    return tuple(int(v.group(1)) for v in values) if all(values) else None


class FocusThief:
    """Another X client's window that takes the input focus."""

    def __init__(self, display):
        x = ctypes.cdll.LoadLibrary("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XCreateSimpleWindow.restype = ctypes.c_ulong
        x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + \
            [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
        for name in ("XMapWindow", "XSync", "XSetInputFocus", "XCloseDisplay"):
            getattr(x, name).restype = ctypes.c_int
        x.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x = x
        self.display = x.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError("cannot open display " + display)
        window = x.XCreateSimpleWindow(self.display, x.XDefaultRootWindow(self.display), 0, 0, 40, 40, 0, 0, 0)
        x.XMapWindow(self.display, window)
        x.XSync(self.display, 0)
        x.XSetInputFocus(self.display, window, 2, 0)  # RevertToParent, CurrentTime
        x.XSync(self.display, 0)

    def close(self):
        self.x.XCloseDisplay(self.display)


def build(tool, frames, folder, fields):
    """The game of the description with the script's fields changed: (game
    folder, executable name, window title, switched colour in bytes)."""
    game, description = build_game(tool, os.path.join(frames, "frames.json"), folder, fields)
    switch = next(c["fields"]["switchColor"] for o in description["scenes"][0]["objects"] for c in o["components"]
                  if c["class"] == "MonoBehaviour")
    return game, description["name"], description["product"], tuple(255.0 * v for v in switch[:3])


def play(case, game, name, product, colour, icd, work):
    """Plays one case; the failures it saw."""
    label, screen, options, full_screen, steal_focus = case
    folder = os.path.join(work, label)
    os.makedirs(folder)
    server, display = start_xvfb(folder, "%dx%dx24" % screen)
    env = dict(os.environ, DISPLAY=display, VK_ICD_FILENAMES=icd, XDG_CONFIG_HOME=os.path.join(folder, "config"))
    env.pop("VK_INSTANCE_LAYERS", None)
    log_path = os.path.join(folder, "player.log")
    dump = os.path.join(folder, "root.xwd")
    failures = []
    player = None
    thief = None
    try:
        with open(log_path, "w") as log:
            player = subprocess.Popen([os.path.join(game, name), "-logfile", "-"] + options, cwd=game, env=env,
                                      stdout=log, stderr=subprocess.STDOUT)
        logged = seen = None
        deadline = time.time() + START_SECONDS
        while time.time() < deadline and player.poll() is None and seen is None:
            if logged is None and "ClearSwitcher: switched" in open(log_path, errors="replace").read():
                logged = time.time()
            geometry = window_geometry(product, env)
            if geometry is None:
                time.sleep(0.1)
                continue
            with open(dump, "wb") as out:
                subprocess.run(["xwd", "-silent", "-root"], env=env, stdout=out, check=True)
            _, _, pixel = read_xwd(dump)
            got = pixel(geometry[0] + geometry[2] // 2, geometry[1] + geometry[3] // 2)
            if logged is not None and all(abs(got[i] - colour[i]) <= SLACK for i in range(3)):
                seen = time.time()
                break
            if logged is not None and time.time() - logged > NEVER_SECONDS:
                failures.append("%s: the window still shows %s, not %s, %.1f s after the switch" % (
                    label, got, tuple(round(c) for c in colour), time.time() - logged))
                break
            time.sleep(0.02)
        if logged is None:
            failures.append("%s: the script did not switch the colour" % label)
        elif seen is not None:
            print("frames check: %s shows the switch %.2f s after it" % (label, seen - logged))
        geometry = window_geometry(product, env)
        wanted = (0, 0) + screen if full_screen else WINDOW
        if geometry is None or (geometry if full_screen else geometry[2:]) != wanted:
            failures.append("%s: the window is %s, not %s" % (label, geometry, wanted))
        if steal_focus and player.poll() is None:
            thief = FocusThief(display)
            text = open(log_path, errors="replace").read()
            counted = len(re.findall(r"^ClearSwitcher: frame", text, re.M))
            time.sleep(UNPRESENTED_SECONDS)
            if len(re.findall(r"^ClearSwitcher: frame", open(log_path, errors="replace").read(), re.M)) <= counted:
                failures.append("%s: the game stopped running without the focus" % label)
        if player.poll() is not None:
            failures.append("%s: the player ended by itself (exit %s)" % (label, player.returncode))
        else:
            asked = time.time()
            player.send_signal(signal.SIGTERM)
            try:
                player.wait(timeout=QUIT_LIMIT_SECONDS)
            except subprocess.TimeoutExpired:
                failures.append("%s: the player had not ended %d s after SIGTERM" % (label, QUIT_LIMIT_SECONDS))
                player.kill()
                player.wait()
            took = time.time() - asked
            print("frames check: %s quit %.2f s after SIGTERM (exit %s)" % (label, took, player.returncode))
            if player.returncode != 0:
                failures.append("%s: the player exited with %s" % (label, player.returncode))
    finally:
        if player is not None and player.poll() is None:
            player.kill()
            player.wait()
        if thief is not None:
            thief.close()
        stop(server)
    text = open(log_path, errors="replace").read()
    if "ClearSwitcher: quit" not in text:
        failures.append("%s: the log has no OnApplicationQuit line" % label)
    after = text.split("ClearSwitcher: switched", 1)
    if len(after) == 2 and "Using present mode" in after[1]:
        failures.append("%s: the swap chain was made again after the switch" % label)
    if "GfxDevice: creating device client; threaded=1" not in text and "-force-gfx-direct" not in options:
        failures.append("%s: the game did not run on the threaded device" % label)
    if failures:
        print(text[-3000:])
    else:
        shutil.rmtree(folder, ignore_errors=True)
    return failures


def main():
    tool, frames, icd, work = (os.path.abspath(a) for a in sys.argv[1:5])
    missing = [t for t in ("Xvfb", "xwd", "xwininfo") if shutil.which(t) is None]
    if missing or not os.path.exists(icd):
        print("frames check: skipped (missing %s)" % ", ".join(missing + ([] if os.path.exists(icd) else [icd])))
        return 77
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    plain = build(tool, frames, os.path.join(work, "plain"), {})
    multisampled = build(tool, frames, os.path.join(work, "multisampled"), {"antiAliasing": 2, "vSyncCount": 0})
    windowed = ["-screen-fullscreen", "0", "-screen-width", str(WINDOW[0]), "-screen-height", str(WINDOW[1])]
    cases = [
        (("windowed", SCREEN, windowed, False, False), plain),
        (("full-screen", SCREEN, [], True, False), plain),
        (("full-screen-msaa2-vsync0", SCREEN, [], True, False), multisampled),
        (("full-screen-direct", SCREEN, ["-force-gfx-direct"], True, False), plain),
        (("full-screen-focus-lost", LARGE_SCREEN, [], True, True), multisampled),
    ]
    failures = []
    for case, game in cases:
        failures += play(case, *game, icd, work)
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("frames check passed (%d cases)" % len(cases))
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
