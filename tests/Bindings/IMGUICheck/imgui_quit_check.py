"""The GUI module's part of the quit sequence, seen from outside: plays the
sample with IMGUICheck.IMGUIQuitScript on the cube and a particle system
emitting (imgui_quit_scene.json), in a 320 x 240 window on an Xvfb display
of its own (Mesa's software device), WINDOWED times, then BATCH times in
batch mode. The script draws through every GUI material and quits the game
itself, so each run goes through the whole quit sequence, where the engine
destroys every object before the GUI module's clean-up. Every run must end
with 0, print its "check: quitting" line, log no crash, and the windowed
runs must have repainted the GUI.

  imgui_quit_check.py <game-script arguments>
"""

import os
import re
import shutil
import sys

import game_script

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Runtime", "GfxDevice",
                                "vulkan"))
from vk_present_check import start_xvfb, stop  # noqa: E402

SCENE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "imgui_quit_scene.json")
WINDOWED = 8
BATCH = 2
WIDTH, HEIGHT = 320, 240


def check_run(name, status, log, windowed):
    """The failures of one run."""
    failures = []
    if status != 0:
        failures.append("%s: exit status %d, expected 0" % (name, status))
    found = re.findall(r"^check: quitting repaints=(\d+)$", log, re.M)
    if len(found) != 1:
        failures.append("%s: %d \"check: quitting\" lines, expected 1" % (name, len(found)))
    elif windowed and int(found[0]) == 0:
        failures.append("%s: the GUI never repainted" % name)
    if "Crash!!!" in log or "Exception" in log:
        failures.append("%s: a crash or an exception was logged" % name)
    return failures


def main():
    args = game_script.arguments("The GUI module's quit from outside")
    if shutil.which("Xvfb") is None:
        print("FAIL: missing Xvfb (package xvfb)")
        return 1
    work = game_script.scratch_folder("imgui-quit-")
    server = None
    failures = []
    try:
        server, display = start_xvfb(work, "640x480x24")
        env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=os.path.join(work, "config"))
        for run in range(WINDOWED):
            status, log = game_script.play(args, windowed=True, env=env, scene=SCENE,
                                           extra=["-force-vulkan", "-screen-width", str(WIDTH),
                                                  "-screen-height", str(HEIGHT)])
            found = check_run("window run %d" % (run + 1), status, log, True)
            if found:
                print(log[-4000:])
            failures += found
    finally:
        stop(server)
        shutil.rmtree(work, ignore_errors=True)
    for run in range(BATCH):
        status, log = game_script.play(args, scene=SCENE)
        found = check_run("batch run %d" % (run + 1), status, log, False)
        if found:
            print(log[-4000:])
        failures += found
    if failures:
        print("\n".join(failures))
        return 1
    print("GUI quit check passed: %d window and %d batch runs ended cleanly" % (WINDOWED, BATCH))
    return 0


if __name__ == "__main__":
    sys.exit(main())
