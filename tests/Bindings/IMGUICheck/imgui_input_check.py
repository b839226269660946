"""The GUI's input path seen from outside: plays the sample with
IMGUICheck.IMGUIInputScript on the cube in a 320 x 240 window on an Xvfb
display of its own, and once the script is ready sends a fixed list of
input with xdotool into that window (a press at (40, 30), a drag to
(60, 50), a release there, then Tab four times: the keyboard focus walks
the three controls and wraps to the first). The events travel the
window messages into the GUI event queue and from there into OnGUI. The
transcript the script writes (one line per event other than Layout and
Repaint) must equal imgui_input.expected, and it is checked against the
transcript grammar (imgui_transcript.py) on its own. The player's log must
hold the exception the throwing behaviour raises on the first drag exactly
once, nothing of its ExitGUI, and no unbalanced-clip message (the clip
stack is restored after the exception).

  imgui_input_check.py <game-script arguments>
"""

import os
import shutil
import subprocess
import sys
import time

import game_script

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Runtime", "GfxDevice",
                                "vulkan"))
from imgui_transcript import grammar_failures  # noqa: E402
from vk_present_check import start_xvfb, stop  # noqa: E402

WIDTH, HEIGHT = 320, 240
EXPECTED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "imgui_input.expected")
# The input, in order; each step waits for the events it makes to reach the
# transcript (a count of its lines) before the next one goes.
STEPS = [
    (["mousemove", "--window", "{w}", "40", "30"], 0),
    (["mousedown", "1"], 1),
    (["mousemove", "--window", "{w}", "60", "50"], 2),
    (["mouseup", "1"], 3),
    # A key press makes a key-down, its character and a key-up.
    (["key", "Tab"], 6),
    (["key", "Tab"], 9),
    (["key", "Tab"], 12),
    (["key", "Tab"], 15),
]


def lines(path):
    if not os.path.exists(path):
        return []
    with open(path) as text:
        return [line.rstrip("\n") for line in text if line.strip()]


def wait_for(path, count):
    """Until the transcript has `count` lines, however long the frames take,
    or the player has ended."""
    while len(lines(path)) < count and game_script.running():
        time.sleep(0.05)


def send_input(env, transcript):
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "Sample"], env=env,
                           capture_output=True, text=True)
    window = found.stdout.split()[0] if found.stdout.split() else None
    if window is None:
        print("no window: " + found.stderr)
        return
    for command, count in STEPS:
        subprocess.run(["xdotool"] + [part.replace("{w}", window) for part in command], env=env, check=True)
        wait_for(transcript, count)
    # Room for events that should not come.
    time.sleep(0.5)


def main():
    args = game_script.arguments("GUI events from the window system")
    missing = [tool for tool in ("Xvfb", "xdotool") if shutil.which(tool) is None]
    if missing:
        print("FAIL: missing " + ", ".join(missing))
        return 1
    work = game_script.scratch_folder("imgui-input-")
    server = None
    try:
        server, display = start_xvfb(work, "640x480x24")
        transcript = os.path.join(work, "transcript.txt")
        env = dict(os.environ, DISPLAY=display, ORVEX_IMGUI_TRANSCRIPT=transcript,
                   XDG_CONFIG_HOME=os.path.join(work, "config"))
        status, log = game_script.play(args, until=r"check: ready", windowed=True, env=env,
                                       while_ready=lambda: send_input(env, transcript),
                                       extra=["-screen-width", str(WIDTH), "-screen-height", str(HEIGHT)])
        got = lines(transcript)
    finally:
        stop(server)
    failures = grammar_failures(got)
    with open(EXPECTED) as text:
        want = [line.rstrip("\n") for line in text if line.strip()]
    if got != want:
        failures.append("the transcript differs from imgui_input.expected:\n" + "\n".join(got))
    shutil.rmtree(work, ignore_errors=True)
    thrown = log.count("InvalidOperationException: thrown by OnGUI")
    if thrown != 1:
        failures.append("the OnGUI exception is logged %d times, not once" % thrown)
    for unwanted in ("ExitGUIException", "GUIClips than you are"):
        if unwanted in log:
            failures.append("the log holds " + unwanted)
    if "check: ready" not in log:
        failures.append("the script never got ready:\n" + log[-3000:])
    if failures:
        print("\n".join(failures))
        return 1
    print("GUI input check passed (%d events)" % len(got))
    return 0


if __name__ == "__main__":
    sys.exit(main())
