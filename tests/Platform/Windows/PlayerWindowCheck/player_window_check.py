"""The player's window seen from outside: plays the sample with
PlayerWindowCheck.PlayerWindowScript on the cube, each case on its own Xvfb
of a given screen size with its own preference store (XDG_CONFIG_HOME), and
checks the window with xwininfo against the sizes the script logs (the main
camera's pixel size and Display.main's rendering and system sizes):

  window-fits   640 x 480 screen, -screen-fullscreen 0 and no stored
                preferences (the game's default 1024 x 768): the framed
                window lies on the screen and the game renders at its client
                size
  display-focus 1024 x 768 screen, a 640 x 480 window: Display.main renders
                640 x 480 on a 1024 x 768 system; with the pointer moved off
                the window (no window manager), a key sent by xdotool reaches
                Input.GetKeyDown
  stored        640 x 480 screen, a run with a 400 x 300 window, then a run
                without options: the stored choice holds (a 400 x 300
                window) and the log names it and where it is stored
  full-screen   640 x 480 screen, -screen-width 320 -screen-height 240 and
                full screen: the window covers the screen, the game renders
                at its size and the log says why the asked size is not used;
                then the window is resized to 400 x 300 from outside and the
                game follows
  validation    a 320 x 240 window under the Khronos validation layer: the
                splash, the first scene, steady frames, a resize from outside
                and the quit give no validation message at all

  player_window_check.py <game-script arguments> --case <case>

A missing tool fails the check, naming the Debian package that brings it.
"""

import os
import re
import shutil
import subprocess
import sys
import time

import game_script

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "Runtime", "GfxDevice",
                                "vulkan"))
from vk_present_check import LAYER_JSON, start_xvfb, stop  # noqa: E402

SIZE_LINE = re.compile(r"^check: size camera=(\d+)x(\d+) display=(\d+)x(\d+) system=(\d+)x(\d+)", re.M)


class Player:
    """One run of the laid-out game in a window on `display`."""

    def __init__(self, player, folder, display, options, extra_env=None):
        stamp = time.monotonic_ns()
        self.log_path = os.path.join(folder, "player-%d.log" % stamp)
        self.output_path = os.path.join(folder, "output-%d.txt" % stamp)
        self.env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=os.path.join(folder, "config"),
                        **(extra_env or {}))
        with open(self.output_path, "w") as output:
            self.process = subprocess.Popen([player, *options, "-logfile", self.log_path], cwd=folder, env=self.env,
                                            stdout=output, stderr=subprocess.STDOUT)

    def output(self):
        """What the player printed besides its log (the validation layer's messages)."""
        return open(self.output_path, errors="replace").read()

    def log(self):
        return open(self.log_path, errors="replace").read() if os.path.exists(self.log_path) else ""

    def wait_for(self, pattern, seconds=120, after=0):
        """The first match of `pattern` in the log past offset `after`, or None."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            found = re.compile(pattern, re.M).search(self.log(), after)
            if found:
                return found
            if self.process.poll() is not None:
                return None
            time.sleep(0.1)
        return None

    def window(self):
        """(x, y, width, height) of the client area of the window "Sample"."""
        info = subprocess.run(["xwininfo", "-name", "Sample"], env=self.env, capture_output=True, text=True).stdout

        def field(name):
            found = re.search(r"^\s*%s:\s*(-?\d+)" % name, info, re.M)
            return int(found.group(1)) if found else None
        window_id = re.search(r"Window id: (0x[0-9a-fA-F]+)", info)
        self.window_id = window_id.group(1) if window_id else None
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))

    def sizes(self, after=0):
        """The last size line past `after`: (camera, display, system) as (w, h) pairs."""
        found = list(SIZE_LINE.finditer(self.log(), after))
        if not found:
            return None
        g = [int(v) for v in found[-1].groups()]
        return (g[0], g[1]), (g[2], g[3]), (g[4], g[5])

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *arguments], env=self.env, check=True, capture_output=True)

    def stop(self):
        stop(self.process)


def started(player, failures):
    if player.wait_for(r"^check: ready") is None:
        failures.append("the game did not get ready:\n" + player.log()[-3000:])
        return False
    return True


def case_window_fits(run, failures):
    player = run("640x480x24", ["-screen-fullscreen", "0"])
    if not started(player, failures):
        return
    x, y, w, h = player.window()
    print("window-fits: client %dx%d at (%d, %d), sizes %s" % (w, h, x, y, player.sizes()))
    # The kit's frame lies left of and above the client area.
    if x < 3 or y < 26 or x + w > 640 - 3 or y + h > 480 - 3:
        failures.append("window-fits: the framed window does not fit the 640x480 screen: client %dx%d at (%d, %d)"
                        % (w, h, x, y))
    camera, display, _ = player.sizes()
    if camera != (w, h) or display != (w, h):
        failures.append("window-fits: the game renders at camera %s, display %s in a %dx%d window" % (
            camera, display, w, h))


def case_display_focus(run, failures):
    player = run("1024x768x24", ["-screen-fullscreen", "0", "-screen-width", "640", "-screen-height", "480"])
    if not started(player, failures):
        return
    x, y, w, h = player.window()
    sizes = player.sizes()
    print("display-focus: client %dx%d at (%d, %d), sizes %s" % (w, h, x, y, sizes))
    if (w, h) != (640, 480):
        failures.append("display-focus: the window is %dx%d, not 640x480" % (w, h))
    if sizes != ((640, 480), (640, 480), (1024, 768)):
        failures.append("display-focus: camera, display and system sizes are %s, not 640x480, 640x480 and "
                        "1024x768" % (sizes,))
    # Without a window manager the keys go to the focus window, or with the
    # server's default focus to whatever lies under the pointer: the root.
    player.xdotool("mousemove", "0", "0")
    mark = len(player.log())
    player.xdotool("key", "a")
    if player.wait_for(r"^check: key=A", seconds=10, after=mark) is None:
        failures.append("display-focus: the A key sent on the bare server did not reach Input.GetKeyDown")


def case_stored(run, failures):
    first = run("640x480x24", ["-screen-fullscreen", "0", "-screen-width", "400", "-screen-height", "300"])
    ready = started(first, failures)
    first.stop()
    if not ready:
        return
    second = run(None, [])
    if not started(second, failures):
        return
    x, y, w, h = second.window()
    print("stored: client %dx%d at (%d, %d)" % (w, h, x, y))
    if (w, h) != (400, 300):
        failures.append("stored: the second run's window is %dx%d, not the stored 400x300" % (w, h))
    said = re.search(r'^Screen: width 400, height 300, windowed, stored by an earlier run in "([^"]+)"',
                     second.log(), re.M)
    if said is None:
        failures.append("stored: no line names the stored screen preferences")
    elif not os.path.isdir(said.group(1)):
        failures.append("stored: the named folder %s does not exist" % said.group(1))


def case_full_screen(run, failures):
    player = run("640x480x24", ["-screen-width", "320", "-screen-height", "240"])
    if not started(player, failures):
        return
    x, y, w, h = player.window()
    print("full-screen: client %dx%d at (%d, %d), sizes %s" % (w, h, x, y, player.sizes()))
    if (x, y, w, h) != (0, 0, 640, 480):
        failures.append("full-screen: the window is %dx%d at (%d, %d), not the whole screen" % (w, h, x, y))
    camera, display, _ = player.sizes()
    if camera != (640, 480) or display != (640, 480):
        failures.append("full-screen: the game renders at camera %s, display %s in a 640x480 window" % (
            camera, display))
    if not re.search(r"^Screen: full screen renders at the monitor's size 640x480, not 320x240", player.log(), re.M):
        failures.append("full-screen: no line says why the asked 320x240 is not used")
    mark = len(player.log())
    player.xdotool("windowsize", player.window_id, "400", "300")
    follows = player.wait_for(r"^check: size camera=400x300 display=400x300 ", seconds=15, after=mark)
    if follows is None:
        failures.append("full-screen: after the window was resized to 400x300 from outside the game renders at %s"
                        % (player.sizes(mark),))


def case_validation(run, failures):
    player = run("640x480x24", ["-screen-fullscreen", "0", "-screen-width", "320", "-screen-height", "240"],
                 validation=True)
    ready = player.wait_for(r"^check: ready", seconds=120)
    if ready is not None:
        # Steady frames, then a new swap chain for a window resized from
        # outside, then the quit with the device's teardown.
        player.window()
        player.xdotool("windowsize", player.window_id, "400", "300")
        resized = player.wait_for(r"^check: size camera=400x300 ", seconds=30, after=ready.end())
        if resized is None:
            failures.append("validation: the game did not follow the window to 400x300")
        else:
            player.wait_for(r"^check: size", seconds=30, after=resized.end())
    player.stop()
    log = player.log()
    if ready is None:
        failures.append("validation: the game did not get ready:\n" + log[-3000:])
    messages = [line for line in (log + player.output()).splitlines() if "Validation" in line or "VUID-" in line]
    if messages:
        failures.append("validation: %d validation messages, the first ones:\n%s" % (
            len(messages), "\n".join(messages[:12])))


CASES = {"window-fits": case_window_fits, "display-focus": case_display_focus, "stored": case_stored,
         "full-screen": case_full_screen, "validation": case_validation}


def main():
    args = game_script.arguments("The player's window from outside", extra=("case",))
    wanted = [("Xvfb", "xvfb"), ("xwininfo", "x11-utils"), ("xdotool", "xdotool")]
    missing = ["%s (package %s)" % (tool, package) for tool, package in wanted if shutil.which(tool) is None]
    if args.case == "validation" and not os.path.isfile(LAYER_JSON):
        missing.append("the validation layer (package vulkan-validationlayers)")
    if missing:
        print("FAIL: missing " + ", ".join(missing))
        return 1
    folder = game_script.scratch_folder("player-window-")
    servers, players, failures = [], [], []
    try:
        game = game_script.lay_out(args, folder)
        display = [None]

        def run(screen, options, validation=False):
            if screen is not None:
                server, display[0] = start_xvfb(folder, screen)
                servers.append(server)
            # The layer prints its messages to standard output.
            extra = {"VK_INSTANCE_LAYERS": "VK_LAYER_KHRONOS_validation"} if validation else {}
            player = Player(game, folder, display[0], options, extra)
            players.append(player)
            return player

        CASES[args.case](run, failures)
    finally:
        for player in players:
            player.stop()
        for server in servers:
            stop(server)
        shutil.rmtree(folder, ignore_errors=True)
    if failures:
        print("\n".join(failures))
        return 1
    print("player window check passed (%s)" % args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
