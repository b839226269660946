"""A GUI button clicked from outside: plays the sample with
IMGUICheck.IMGUIButtonScript on the cube in a 320 x 240 window on an Xvfb
display of its own; once the script is ready, xdotool clicks inside the
button at (50, 60, 120, 40), then outside it, then inside again after a
press inside that is released outside (which must not count). The log must
hold exactly two "clicked" lines: one for each complete click inside.

  imgui_button_check.py <game-script arguments>
"""

import os
import shutil
import subprocess
import sys
import time

import game_script

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Runtime", "GfxDevice",
                                "vulkan"))
from vk_present_check import start_xvfb, stop  # noqa: E402

WIDTH, HEIGHT = 320, 240
STEPS = [
    ["mousemove", "--window", "{w}", "100", "80"], ["click", "1"],
    ["mousemove", "--window", "{w}", "250", "200"], ["click", "1"],
    ["mousemove", "--window", "{w}", "100", "80"], ["mousedown", "1"],
    ["mousemove", "--window", "{w}", "250", "80"], ["mouseup", "1"],
    ["mousemove", "--window", "{w}", "60", "90"], ["click", "1"],
]


def send_input(env):
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "Sample"], env=env,
                           capture_output=True, text=True, timeout=20)
    window = found.stdout.split()[0] if found.stdout.split() else None
    if window is None:
        print("no window: " + found.stderr)
        return
    for command in STEPS:
        subprocess.run(["xdotool"] + [part.replace("{w}", window) for part in command], env=env, check=True,
                       timeout=20)
        # A frame or more for the event to reach OnGUI.
        time.sleep(0.3)
    time.sleep(0.5)


def main():
    args = game_script.arguments("A GUI button clicked through the window system")
    missing = [tool for tool in ("Xvfb", "xdotool") if shutil.which(tool) is None]
    if missing:
        print("FAIL: missing " + ", ".join(missing))
        return 1
    work = game_script.scratch_folder("imgui-button-")
    server = None
    try:
        server, display = start_xvfb(work, "640x480x24")
        env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=os.path.join(work, "config"))
        _, log = game_script.play(args, until=r"check: ready", windowed=True, env=env,
                                  while_ready=lambda: send_input(env),
                                  extra=["-screen-width", str(WIDTH), "-screen-height", str(HEIGHT)])
    finally:
        stop(server)
        shutil.rmtree(work, ignore_errors=True)
    clicks = [line for line in log.splitlines() if line.strip() == "clicked"]
    if "check: ready" not in log or len(clicks) != 2:
        print("%d \"clicked\" lines, not 2 (ready: %s)\n%s" % (len(clicks), "check: ready" in log, log[-3000:]))
        return 1
    print("GUI button check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
