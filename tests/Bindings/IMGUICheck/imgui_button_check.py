"""A GUI button clicked from outside: plays the sample with
IMGUICheck.IMGUIButtonScript on the cube in a 320 x 240 window on an Xvfb
display of its own; once the script is ready, xdotool clicks inside the
button at (50, 60, 120, 40), then outside it, then inside again after a
press inside that is released outside (which must not count). The log must
hold exactly two "clicked" lines: one for each complete click inside. Each
input goes once the script has seen the one before (its transcript of the
presses and releases), never after a fixed time.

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
# The input, in order, each step with the count of presses and releases the
# script has seen once it arrived; the next step goes only then, however long
# a frame takes. Once the last release is in, every event before it has
# reached the button too.
STEPS = [
    (["mousemove", "--window", "{w}", "100", "80"], 0), (["click", "1"], 2),
    (["mousemove", "--window", "{w}", "250", "200"], 2), (["click", "1"], 4),
    (["mousemove", "--window", "{w}", "100", "80"], 4), (["mousedown", "1"], 5),
    (["mousemove", "--window", "{w}", "250", "80"], 5), (["mouseup", "1"], 6),
    (["mousemove", "--window", "{w}", "60", "90"], 6), (["click", "1"], 8),
]


def seen(path):
    if not os.path.exists(path):
        return 0
    with open(path) as text:
        return sum(1 for line in text if line.strip())


def send_input(env, transcript):
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "Sample"], env=env,
                           capture_output=True, text=True)
    window = found.stdout.split()[0] if found.stdout.split() else None
    if window is None:
        print("no window: " + found.stderr)
        return
    for command, count in STEPS:
        subprocess.run(["xdotool"] + [part.replace("{w}", window) for part in command], env=env, check=True)
        while seen(transcript) < count and game_script.running():
            time.sleep(0.05)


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
        transcript = os.path.join(work, "transcript.txt")
        env = dict(os.environ, DISPLAY=display, ORVEX_IMGUI_TRANSCRIPT=transcript,
                   XDG_CONFIG_HOME=os.path.join(work, "config"))
        _, log = game_script.play(args, until=r"check: ready", windowed=True, env=env,
                                  while_ready=lambda: send_input(env, transcript),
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
