"""The "Oculus" runtime from outside, read from the player's log and its
window:

  oculus_check.py <orvex-build-data> <vr folder> <vr-plugins folder> <vr-sign> <icd file> <work folder>

The game of vr/oculus.json (build list ["Oculus", "split"], one camera, an
unlit red cube to its right, the script that reports the VR calls and the
one that quits) with, in its Plugins folder, the stand-in plug-in the build
makes and its detached signature "OVRPlugin.so.sig" (tools/vr-sign, chains
made in the work folder; nothing is committed). The trust store is the
test's own roots (SSL_CERT_FILE, read by OpenSSL itself). Runs:
- the good copy in batch mode on the null device: refused silently, "split";
- the good copy in a 640 x 480 window on an Xvfb of its own with
  -force-glcore, the window dumped with xwd, then the player asked to quit:
  the log has "[VRDevice] Successfully created device Oculus." and, at
  shut-down, the stand-in's count line: as many frames ended as begun, two
  eye ends for every frame begun, three updates a frame (the pre-update,
  the late update and the camera's frame begin) and the start's. The window shows the device view (mode 1): the left eye image
  fitted to the window's aspect (the taller side cut about its centre). The
  reference, computed here from the stand-in's defaults: the left eye is the
  camera moved by its eye pose (-0.032 along x, the head at the identity),
  its projection symmetric with the vertical field of view and the aspect of
  node 0's frustum (90 x 100 degrees), the eye image 640 x 720. The cube's
  silhouette on the row of its centre spans the projected corners of its
  cross-section, and on the column of its front face's centre the face's
  top and bottom edges; all four edges must match within one pixel, the
  colours within 2. The script's report names the device and the eye size;
- a copy signed by another publisher's chain: "Security error. This plugin
  is invalid!" once for each start-up attempt on the name (the device made
  before the graphics device is initialised at the first scene load, then
  the manager's pass over the build list tries it again: two), then the
  device falls through to "split";
- the good copy with -force-vulkan (a renderer the runtime refuses without a
  message): no security error, "split" is created.
Exits 77 (skipped) for the window runs without the X tools or the driver;
the batch run always runs.
"""

import json
import math
import os
import re
import shutil
import subprocess
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "Runtime", "GfxDevice", "vulkan"))
from built_game import build_game  # noqa: E402
import window_check  # noqa: E402

CREATED = "[VRDevice] Successfully created device %s."
SECURITY = "Security error. This plugin is invalid!"
COUNTS = re.compile(r"^ovrp stand-in: begin=(\d+) endframe=(\d+) endeye=(\d+) update=(\d+)$", re.M)
# Start-up attempts on "Oculus" when its signature is refused.
SECURITY_ATTEMPTS = 2
# The stand-in's defaults: the left eye's pose, node 0's frustum (horizontal
# and vertical angles) and the eye texture.
EYE_OFFSET = -0.032
FOV_X, FOV_Y = math.radians(90.0), math.radians(100.0)
EYE_WIDTH, EYE_HEIGHT = 640, 720
COLOUR_SLACK = 2
# Frames the quick runs play before their script quits.
QUICK_FRAMES = 10


def sh(command):
    subprocess.run(command, check=True)


def description_with(folder, plugin_folder, frames=None):
    with open(os.path.join(folder, "oculus.json")) as f:
        description = json.load(f)
    description["plugins"] = [os.path.join(plugin_folder, "OVRPlugin.so"),
                              os.path.join(plugin_folder, "OVRPlugin.so.sig")]
    if frames is not None:
        for item in description["scenes"][0]["objects"]:
            for component in item.get("components", []):
                if component.get("script") == "VRCheck.QuitAfterFrames":
                    component["fields"]["frames"] = frames
    return description


def make_game(tool, folder, work, name, plugin_folder):
    description = description_with(folder, plugin_folder, QUICK_FRAMES)
    source = os.path.join(work, name + "-source")
    os.makedirs(source)
    for script in description["scripts"]:
        shutil.copy(os.path.join(folder, script), source)
    with open(os.path.join(source, "oculus.json"), "w") as out:
        json.dump(description, out)
    game, _ = build_game(tool, os.path.join(source, "oculus.json"), os.path.join(work, name), {})
    return game


def play(game, arguments, env):
    run = subprocess.run([os.path.join(game, "OculusCheck")] + arguments + ["-logfile", "-"], cwd=game, env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
    return run.returncode, run.stdout


# --- The picture ---

def eye_uv(points):
    """Left-eye image (u, v; v up) of eye-space points (x right, y up, z
    forward): a symmetric projection of node 0's frustum."""
    p = np.asarray(points, dtype=np.float64)
    half_y = math.tan(FOV_Y / 2.0)
    aspect = math.tan(FOV_X / 2.0) / half_y
    half_x = half_y * aspect
    return 0.5 + 0.5 * p[:, 0] / p[:, 2] / half_x, 0.5 + 0.5 * p[:, 1] / p[:, 2] / half_y


def fitted_source():
    """The eye image rectangle (u, v, width, height) the window shows: the
    whole image (the stand-in's preview rectangle) cut to the window's aspect."""
    a = (EYE_WIDTH / EYE_HEIGHT) / (window_check.WIDTH / window_check.HEIGHT)
    if a > 1.0:
        return (1.0 - 1.0 / a) / 2.0, 0.0, 1.0 / a, 1.0
    return 0.0, (1.0 - a) / 2.0, 1.0, a


def to_window(u, v):
    sx, sy, sw, sh = fitted_source()
    return (np.asarray(u) - sx) / sw * window_check.WIDTH, (1.0 - (np.asarray(v) - sy) / sh) * window_check.HEIGHT


def covered_range(low, high):
    """The first and last pixel whose centre lies inside (low, high)."""
    return math.ceil(low - 0.5), math.ceil(high - 0.5) - 1


def expected_edges(objects):
    """The cube's covered columns on the row of its centre, its covered rows
    on the column of its front face's centre, that row and that column."""
    eye = np.array(window_check.world_position(objects, "Main Camera"), dtype=np.float64)
    eye[0] += EYE_OFFSET
    centre = np.array(window_check.world_position(objects, "Cube"), dtype=np.float64) - eye
    corners = [centre + [dx, 0.0, dz] for dx in (-0.5, 0.5) for dz in (-0.5, 0.5)]
    u, _ = eye_uv(corners)
    columns, _ = to_window(u, [0.5] * len(u))
    # The front face's top and bottom edges, its centre, the cube's centre.
    u, v = eye_uv([centre + [0.0, -0.5, -0.5], centre + [0.0, 0.5, -0.5], centre + [0.0, 0.0, -0.5], centre])
    x, y = to_window(u, v)
    return (covered_range(columns.min(), columns.max()), covered_range(y[:2].min(), y[:2].max()), int(y[3]),
            int(x[2]))


def picture_failures(objects, image):
    failures = []
    red = (255.0, 0.0, 0.0)

    def close(got, want):
        return all(abs(got[i] - want[i]) <= COLOUR_SLACK for i in range(3))

    (first, last), (top, bottom), row, column = expected_edges(objects)
    spans = (("columns", [x for x in range(window_check.WIDTH) if close(image.getpixel((x, row)), red)],
              first, last, "row %d" % row),
             ("rows", [y for y in range(window_check.HEIGHT) if close(image.getpixel((column, y)), red)],
              top, bottom, "column %d" % column))
    for what, covered, low, high, where in spans:
        if not covered:
            failures.append("no cube on %s (expected %s %d..%d)" % (where, what, low, high))
            continue
        print("oculus check: cube %s %d..%d on %s (expected %d..%d)" % (what, covered[0], covered[-1], where,
                                                                        low, high))
        if abs(covered[0] - low) > 1 or abs(covered[-1] - high) > 1 or len(covered) != covered[-1] - covered[0] + 1:
            failures.append("cube %s %d..%d (%d covered) on %s, expected %d..%d" % (
                what, covered[0], covered[-1], len(covered), where, low, high))
    background = window_check.background(objects, "Main Camera")
    for corner in ((4, 4), (window_check.WIDTH - 5, window_check.HEIGHT - 5)):
        if not close(image.getpixel(corner), background):
            failures.append("background at %s is %s, expected %s" % (corner, image.getpixel(corner), background))
    return failures


def count_failures(log):
    counts = COUNTS.findall(log)
    if len(counts) != 1:
        return ["%d stand-in count lines at shut-down, expected 1" % len(counts)]
    begun, ended, eyes, updates = (int(v) for v in counts[0])
    print("oculus check: %d frames begun, %d ended, %d eye ends, %d updates" % (begun, ended, eyes, updates))
    # Every frame begins, renders both eyes and ends; three updates a frame
    # (the pre-update, the late update and the camera's frame begin) and the
    # start's.
    if begun == 0 or ended != begun or eyes != 2 * begun or updates != 3 * begun + 1:
        return ["%d frames begun, %d ended, %d eye ends, %d updates" % (begun, ended, eyes, updates)]
    return []


def report_failures(log):
    reported = {}
    for line in log.splitlines():
        if line.startswith("vr split: ") and "=" in line:
            name, value = line[len("vr split: "):].split("=", 1)
            reported[name] = value
    expected = {"loadedDeviceName": "Oculus", "isDeviceActive": "True", "eyeTextureWidth": str(EYE_WIDTH),
                "eyeTextureHeight": str(EYE_HEIGHT)}
    return ["script: %s is %r, expected %r" % (name, reported.get(name), value)
            for name, value in expected.items() if reported.get(name) != value]


def window_run(tool, folder, signed, icd, work, env):
    """The good copy on OpenGL core in a window: the picture, the counts and
    the script's report."""
    window_check.tool, window_check.scenes, window_check.icd = tool, folder, icd
    window_check.work = os.path.join(work, "window")
    os.makedirs(window_check.work)
    own = "oculus-%d.json" % os.getpid()
    with open(os.path.join(folder, own), "w") as f:
        json.dump(description_with(folder, signed), f)
    saved = dict(os.environ)
    os.environ.update(env)
    try:
        _, objects, image, log = window_check.play(own, apis=["OpenGLCore"], arguments=("-force-glcore",),
                                                   run_name="glcore")
    finally:
        os.remove(os.path.join(folder, own))
        os.environ.clear()
        os.environ.update(saved)
    failures = []
    for line, present in ((CREATED % "Oculus", True), (SECURITY, False), ("OPENGL LOG: Creating OpenGL", True)):
        if (line in log) != present:
            failures.append("opengl core: %r %s the log" % (line, "missing from" if present else "in"))
    failures += count_failures(log) + report_failures(log) + picture_failures(objects, image)
    if failures:
        image.save(os.path.join(work, "oculus-failed.png"))
        print(log[-4000:])
    return failures


def main():
    tool, folder, plugins, sign, icd, work = (os.path.abspath(a) for a in sys.argv[1:7])
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    trust = os.path.join(work, "trust.pem")
    with open(trust, "w") as out:
        for kind in ("good", "other"):
            sh([sign, "chain", os.path.join(work, "chains", kind), kind])
            out.write(open(os.path.join(work, "chains", kind, "root.pem")).read())
    games, signed = {}, {}
    for kind in ("good", "other"):
        signed[kind] = os.path.join(work, "signed-" + kind)
        os.makedirs(signed[kind])
        shutil.copy(os.path.join(plugins, "standard", "OVRPlugin.so"), signed[kind])
        sh([sign, "sign", os.path.join(work, "chains", kind), os.path.join(signed[kind], "OVRPlugin.so")])
        # The signature verifies on its own, as the command-line tool reads it.
        sh(["openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in",
            os.path.join(signed[kind], "OVRPlugin.so.sig"), "-content", os.path.join(signed[kind], "OVRPlugin.so"),
            "-CAfile", os.path.join(work, "chains", kind, "root.pem"), "-purpose", "any", "-out", os.devnull])
        games[kind] = make_game(tool, folder, work, kind, signed[kind])
    os.makedirs(os.path.join(work, "no-dir"))
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"), SSL_CERT_FILE=trust,
               SSL_CERT_DIR=os.path.join(work, "no-dir"))
    failures = []

    def run(what, game, arguments, run_env, expect, errors=None):
        code, log = play(game, arguments, run_env)
        if code != 0:
            failures.append("%s: the player exited with %d" % (what, code))
        for line, present in expect:
            if (line in log) != present:
                failures.append("%s: %r %s the log" % (what, line, "missing from" if present else "in"))
        if errors is not None and log.count(SECURITY) != errors:
            failures.append("%s: %d security errors, expected %d" % (what, log.count(SECURITY), errors))
        print("oculus check: %s ran" % what)
        if failures:
            print(log[-3000:])
        return log

    batch = ["-batchmode", "-nographics"]
    run("null device", games["good"], batch, env, [(CREATED % "split", True), (CREATED % "Oculus", False)], 0)
    missing = [t for t in ("Xvfb", "xwd", "xwininfo", "convert") if shutil.which(t) is None]
    if missing or not os.path.exists(icd):
        print("oculus check: window runs skipped (missing %s)" % ", ".join(missing + [icd] * (not os.path.exists(icd))))
        for failure in failures:
            print("FAIL: " + failure)
        return 1 if failures else 77
    from vk_present_check import start_xvfb  # noqa: E402
    failures += window_run(tool, folder, signed["good"], icd, work, env)
    window = ["-screen-width", "320", "-screen-height", "240", "-screen-fullscreen", "0"]
    for what, game, arguments, expect, errors in (
            ("another publisher", games["other"], ["-force-glcore"],
             [(CREATED % "split", True), (CREATED % "Oculus", False)], SECURITY_ATTEMPTS),
            ("vulkan", games["good"], ["-force-vulkan"], [(CREATED % "split", True), (CREATED % "Oculus", False)], 0)):
        server, display = start_xvfb(work, "800x600x24")
        try:
            window_env = dict(env, DISPLAY=display, VK_ICD_FILENAMES=icd)
            window_env.pop("VK_INSTANCE_LAYERS", None)
            log = run(what, game, arguments + window, window_env, expect, errors)
        finally:
            server.terminate()
            server.wait()
        if "ovrp stand-in: initialized" in log:
            failures.append("%s: the stand-in was initialised" % what)
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
