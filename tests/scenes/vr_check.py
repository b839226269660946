"""The VR device layer from outside, read from the player's log alone:

  vr_check.py <orvex-build-data> <vr folder> <VRRecorder.so> <icd file> <work folder>

The builder writes the game of vr/vr.json: its build settings list the
devices ["recorder", "stereo"] and the preloaded plug-in "VRRecorder" (the
runtime plug-in the tests build, which the description's "plugins" copies
into the data folder's Plugins), its
script quits after ten frames and its splash screen is off. The plug-in
prints "vr main <code> <data>" for each main-thread event and "vr render
<code> <data> <1 when on the main thread>" for each render-thread event.
Runs:
- batch mode without graphics (the null device);
- in a window on an Xvfb of its own with -force-vulkan, threaded (the
  client's worker) and direct (-force-gfx-direct), each with fence modes 1
  and 2 (ORVEX_VR_RECORDER_FENCE_MODE);
- batch mode with -vrmode stereo (the built-in device, no recorder events);
- a copy whose build lists no device, with -vrmode stereo (no device);
- a copy with the splash option on, in batch mode: the VR splash holds
  the first scene, whose script's first frame reports a real time since
  start-up of at least 4.5 s, and the log has no error;
- batch mode with ORVEX_VR_RECORDER_NODES: the recorder reports a left hand
  and a controller, and the scene's script prints the hand's position and
  the controller's button as the VR joystick holds it, the joystick's name
  and the raw "Horizontal" axis (the default joystick axis 0 of every
  joystick past its dead zone).
Per frame (PreUpdate to PostPresent) the events come in the device layer's
order: PreUpdate, the fixed steps, the late update on both threads, the end
of frame on both threads and the post-present on both (with the scene's
stereo camera between the late update and the end of frame when the device
draws: its begin and each eye's end), with RenderThreadIdle
before the main end of frame in fence mode 1 and before the late update in
mode 2; the frame index is one value within a frame and one higher in the
next; render events run off the main thread exactly in the threaded runs;
the shut-down events end the log. The window runs exit 77 (skipped) without
the driver or Xvfb; the batch runs always run.
"""

import json
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "Runtime", "GfxDevice", "vulkan"))
from built_game import build_game  # noqa: E402

EVENT = re.compile(r"^vr (main|render) (\d+) (-?\d+)(?: ([01]))?$")
MAIN = {"PreUpdate": 0, "FixedUpdate": 1, "RenderThreadIdle": 2, "LateUpdate": 3, "FrameViewportScale": 4,
        "FrameRenderBegin": 5, "LateUpdateDone": 6, "BeginCameraRender": 7, "EndOfFrame": 8, "PostPresent": 9,
        "Activated": 10, "Shutdown": 15}
RENDER = {"LateUpdate": 0, "EndEyeRender": 1, "EndOfFrame": 2, "PostPresent": 3, "Activated": 4,
          "FrameViewportScale": 7, "FrameRenderBegin": 8, "Shutdown": 9}
# One stereo camera rendering both eyes: the camera's begin, the frame's
# first eye on both threads, each eye's end.
FIRST_FRAME = re.compile(r"^vr first frame: realtime=([0-9.]+)$", re.M)
ERROR_LINE = re.compile(r"\b(Error|Exception)\b")
# The default VR splash's duration.
VR_SPLASH_SECONDS = 4.5
# What the recorder reports with ORVEX_VR_RECORDER_NODES: its controller's
# name and its axis 0.
RECORDER_CONTROLLER = "Recorder Controller"
RECORDER_AXIS_0 = 0.75
# The default "Horizontal" joystick axis: dead zone 0.19, sensitivity 1; its
# raw value is the axis past the dead zone, rescaled to 0..1.
HORIZONTAL_DEAD = 0.19
HORIZONTAL_RAW = (RECORDER_AXIS_0 - HORIZONTAL_DEAD) / (1.0 - HORIZONTAL_DEAD)


def script_number(value):
    """A number as the scripts print it ("0.###")."""
    return ("%.3f" % value).rstrip("0").rstrip(".")
CAMERA_STEPS = [("main", MAIN["BeginCameraRender"]), ("main", MAIN["FrameViewportScale"]),
                ("main", MAIN["FrameRenderBegin"]), ("render", RENDER["FrameViewportScale"]),
                ("render", RENDER["FrameRenderBegin"]), ("render", RENDER["EndEyeRender"]),
                ("render", RENDER["EndEyeRender"])]


def make_game(tool, folder, work, name, build_devices, plugin, splash=False):
    """The game of vr.json with the build's device list and the plug-in the
    tests built (its "plugins" entry, by its path in the build); `splash`
    turns the splash option on."""
    description = json.load(open(os.path.join(folder, "vr.json")))
    description["managers"]["BuildSettings"]["enabledVRDevices"] = build_devices
    description["managers"]["PlayerSettings"]["m_ShowOrvexSplashScreen"] = splash
    description["plugins"] = [plugin]
    os.makedirs(os.path.join(work, name + "-source"))
    for script in description["scripts"]:
        shutil.copy(os.path.join(folder, script), os.path.join(work, name + "-source"))
    with open(os.path.join(work, name + "-source", "vr.json"), "w") as out:
        json.dump(description, out)
    game, _ = build_game(tool, os.path.join(work, name + "-source", "vr.json"), os.path.join(work, name), {})
    return game, description["name"]


def play(game, name, arguments, env):
    run = subprocess.run([os.path.join(game, name)] + arguments + ["-logfile", "-"], cwd=game, env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
    return run.returncode, run.stdout


def events(log):
    out = []
    for line in log.splitlines():
        m = EVENT.match(line.strip())
        if m:
            out.append((m.group(1), int(m.group(2)), int(m.group(3)), m.group(4)))
    return out


def frame_failures(found, fence_mode, threaded, cameras=False):
    """The per-frame order of the device layer's steps, from the formulas;
    `cameras`: the scene's camera renders (a drawing device)."""
    failures = []
    frames = []
    current = None
    for event in found:
        side, code, data, _ = event
        if side == "main" and code == MAIN["PreUpdate"]:
            current = []
            frames.append(current)
        if current is not None:
            current.append(event)
        if side == "main" and code == MAIN["PostPresent"]:
            current = None
    if len(frames) < 5:
        return ["only %d frames reached the runtime" % len(frames)]
    for number, frame in enumerate(frames[:-1]):
        index = frame[0][2]
        if number > 0 and index != frames[number - 1][0][2] + 1:
            failures.append("frame %d has index %d after %d" % (number, index, frames[number - 1][0][2]))
        steps = [(s, c) for s, c, _, _ in frame if not (s == "main" and c == MAIN["FixedUpdate"])]
        want = [("main", MAIN["PreUpdate"])]
        if fence_mode == 2:
            want.append(("main", MAIN["RenderThreadIdle"]))
        want += [("render", RENDER["LateUpdate"]), ("main", MAIN["LateUpdate"]), ("main", MAIN["LateUpdateDone"])]
        if cameras:
            want += CAMERA_STEPS
        want.append(("render", RENDER["EndOfFrame"]))
        if fence_mode == 1:
            want.append(("main", MAIN["RenderThreadIdle"]))
        want += [("main", MAIN["EndOfFrame"]), ("render", RENDER["PostPresent"]), ("main", MAIN["PostPresent"])]
        if steps != want:
            failures.append("frame %d's events are %s, not %s" % (number, steps, want))
        for side, code, data, _ in frame:
            if code in (MAIN["PreUpdate"], MAIN["LateUpdate"], MAIN["EndOfFrame"], MAIN["PostPresent"]) or \
                    (side == "render" and code in (RENDER["LateUpdate"], RENDER["EndOfFrame"], RENDER["PostPresent"])):
                if data != index:
                    failures.append("frame %d: event %s %d carries index %d" % (number, side, code, data))
    for side, code, _, same in found:
        if side == "render" and (same == "0") != threaded:
            failures.append("render event %d ran %s the main thread" % (code, "off" if same == "0" else "on"))
            break
    tail = [(s, c) for s, c, _, _ in found[-4:]]
    if tail[-1] != ("main", MAIN["Shutdown"]) or ("render", RENDER["Shutdown"]) not in tail:
        failures.append("the log does not end with the shut-down events: %s" % tail)
    return failures


def main():
    tool, folder, plugin, icd, work = (os.path.abspath(a) for a in sys.argv[1:6])
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    game, name = make_game(tool, folder, work, "listed", ["recorder", "stereo"], plugin)
    empty, _ = make_game(tool, folder, work, "empty", [], plugin)
    splashed, _ = make_game(tool, folder, work, "splash", ["recorder"], plugin, splash=True)
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"))
    env.pop("ORVEX_VR_RECORDER_FENCE_MODE", None)
    failures = []

    def run(what, game_folder, arguments, run_env, expect):
        code, log = play(game_folder, name, arguments, run_env)
        if code != 0:
            failures.append("%s: the player exited with %d" % (what, code))
        for line, present in expect:
            if (line in log) != present:
                failures.append("%s: %r %s the log" % (what, line, "missing from" if present else "in"))
        print("vr check: %s ran (%d events)" % (what, len(events(log))))
        return log

    created = "[VRDevice] Successfully created device %s."
    batch = ["-batchmode", "-nographics"]
    log = run("null device", game, batch, env, [(created % "recorder", True)])
    failures += ["null device: " + f for f in frame_failures(events(log), 0, False)]
    log = run("-vrmode stereo", game, batch + ["-vrmode", "stereo"], env, [(created % "stereo", True)])
    if events(log):
        failures.append("-vrmode stereo: the recorder heard events")
    run("empty build list", empty, batch + ["-vrmode", "stereo"], env, [("Successfully created", False)])
    # The recorder reporting tracked nodes and a controller: the script reads
    # the hand where the runtime put it and the controller's button on the
    # first VR joystick.
    tracked = run("tracked nodes", game, batch, dict(env, ORVEX_VR_RECORDER_NODES="1"), [
        (created % "recorder", True), ("vr tracked: hand=0.25 1 0.5", True),
        ("vr tracked: button=True", True), ("vr tracked: joystick=%s" % RECORDER_CONTROLLER, True),
        ("vr tracked: axis=%s" % script_number(HORIZONTAL_RAW), True)])
    failures += ["tracked nodes: " + f for f in frame_failures(events(tracked), 0, False)]
    # The splash option on: the device's splash holds the first scene for
    # its 4.5 seconds, so the scene's first frame comes after them.
    log = run("vr splash", splashed, batch, env, [(created % "recorder", True)])
    first = FIRST_FRAME.search(log)
    if first is None or float(first.group(1)) < VR_SPLASH_SECONDS:
        failures.append("vr splash: the first scene's first frame came at %s, before %g s" %
                        (first.group(1) if first else "no time", VR_SPLASH_SECONDS))
    errors = [line for line in log.splitlines() if ERROR_LINE.search(line)]
    if errors:
        failures.append("vr splash: the log has errors: %s" % errors[:3])

    if shutil.which("Xvfb") is None or not os.path.exists(icd):
        print("vr check: window runs skipped (no Xvfb or no %s)" % icd)
    else:
        from vk_present_check import start_xvfb  # noqa: E402
        for threaded in (True, False):
            for mode in (1, 2):
                what = "vulkan %s fence mode %d" % ("threaded" if threaded else "direct", mode)
                server, display = start_xvfb(work, "800x600x24")
                try:
                    window_env = dict(env, DISPLAY=display, VK_ICD_FILENAMES=icd,
                                      ORVEX_VR_RECORDER_FENCE_MODE=str(mode))
                    window_env.pop("VK_INSTANCE_LAYERS", None)
                    arguments = ["-force-vulkan", "-screen-width", "320", "-screen-height", "240",
                                 "-screen-fullscreen", "0"] + ([] if threaded else ["-force-gfx-direct"])
                    log = run(what, game, arguments, window_env, [(created % "recorder", True)])
                    failures += ["%s: %s" % (what, f) for f in frame_failures(events(log), mode, threaded, True)]
                finally:
                    server.terminate()
                    server.wait()
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
