"""The "Oculus" runtime from outside, read from the player's log:

  oculus_check.py <orvex-build-data> <vr folder> <vr-plugins folder> <vr-sign> <icd file> <work folder>

The game of vr/vr.json with the build's devices ["Oculus", "split"] and, in
its Plugins folder, the stand-in plug-in the build makes with its detached
signature "OVRPlugin.so.sig" (tools/vr-sign, chains made in the work
folder; nothing is committed). The trust store is the test's own roots
(SSL_CERT_FILE, read by OpenSSL itself). Runs:
- the good copy under an Xvfb of its own with -force-glcore: the log has
  "[VRDevice] Successfully created device Oculus." and, at shut-down, the
  stand-in's count line: every frame ended, two eye ends for each frame the
  camera began;
- a copy signed by another publisher's chain: "Security error. This plugin
  is invalid!" and the device falls through to "split";
- the good copy with -force-vulkan (a renderer the runtime refuses without a
  message): no security error, "split" is created;
- the good copy in batch mode on the null device: refused silently, "split".
Exits 77 (skipped) for the window runs without Xvfb or the driver; the
batch run always runs.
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

CREATED = "[VRDevice] Successfully created device %s."
SECURITY = "Security error. This plugin is invalid!"
COUNTS = re.compile(r"^ovrp stand-in: begin=(\d+) endframe=(\d+) endeye=(\d+) update=(\d+)$", re.M)


def sh(command):
    subprocess.run(command, check=True)


def make_game(tool, folder, work, name, plugin_folder):
    description = json.load(open(os.path.join(folder, "vr.json")))
    description["name"] = "OculusCheck"
    description["managers"]["BuildSettings"]["enabledVRDevices"] = ["Oculus", "split"]
    description["managers"]["BuildSettings"]["preloadedPlugins"] = []
    description["graphicsAPIs"] = ["Vulkan", "OpenGLCore"]
    description["plugins"] = [os.path.join(plugin_folder, "OVRPlugin.so"),
                              os.path.join(plugin_folder, "OVRPlugin.so.sig")]
    source = os.path.join(work, name + "-source")
    os.makedirs(source)
    for script in description["scripts"]:
        shutil.copy(os.path.join(folder, script), source)
    with open(os.path.join(source, "vr.json"), "w") as out:
        json.dump(description, out)
    game, _ = build_game(tool, os.path.join(source, "vr.json"), os.path.join(work, name), {})
    return game


def play(game, arguments, env):
    run = subprocess.run([os.path.join(game, "OculusCheck")] + arguments + ["-logfile", "-"], cwd=game, env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
    return run.returncode, run.stdout


def main():
    tool, folder, plugins, sign, icd, work = (os.path.abspath(a) for a in sys.argv[1:7])
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    trust = os.path.join(work, "trust.pem")
    with open(trust, "w") as out:
        for kind in ("good", "other"):
            sh([sign, "chain", os.path.join(work, "chains", kind), kind])
            out.write(open(os.path.join(work, "chains", kind, "root.pem")).read())
    games = {}
    for kind in ("good", "other"):
        signed = os.path.join(work, "signed-" + kind)
        os.makedirs(signed)
        shutil.copy(os.path.join(plugins, "standard", "OVRPlugin.so"), signed)
        sh([sign, "sign", os.path.join(work, "chains", kind), os.path.join(signed, "OVRPlugin.so")])
        # The signature verifies on its own, as the command-line tool reads it.
        sh(["openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", os.path.join(signed, "OVRPlugin.so.sig"),
            "-content", os.path.join(signed, "OVRPlugin.so"), "-CAfile",
            os.path.join(work, "chains", kind, "root.pem"), "-purpose", "any", "-out", os.devnull])
        games[kind] = make_game(tool, folder, work, kind, signed)
    os.makedirs(os.path.join(work, "no-dir"))
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"), SSL_CERT_FILE=trust,
               SSL_CERT_DIR=os.path.join(work, "no-dir"))
    failures = []

    def run(what, game, arguments, run_env, expect):
        code, log = play(game, arguments, run_env)
        if code != 0:
            failures.append("%s: the player exited with %d" % (what, code))
        for line, present in expect:
            if (line in log) != present:
                failures.append("%s: %r %s the log" % (what, line, "missing from" if present else "in"))
        print("oculus check: %s ran" % what)
        if failures:
            print(log[-3000:])
        return log

    batch = ["-batchmode", "-nographics"]
    run("null device", games["good"], batch, env, [(CREATED % "split", True), (SECURITY, False),
                                                   (CREATED % "Oculus", False)])
    if shutil.which("Xvfb") is None or not os.path.exists(icd):
        print("oculus check: window runs skipped (no Xvfb or no %s)" % icd)
        for failure in failures:
            print("FAIL: " + failure)
        return 1 if failures else 77
    from vk_present_check import start_xvfb  # noqa: E402
    window = ["-screen-width", "320", "-screen-height", "240", "-screen-fullscreen", "0"]
    for what, game, arguments, expect in (
            ("opengl core", games["good"], ["-force-glcore"], [(CREATED % "Oculus", True), (SECURITY, False)]),
            ("another publisher", games["other"], ["-force-glcore"], [(SECURITY, True), (CREATED % "split", True),
                                                                      (CREATED % "Oculus", False)]),
            ("vulkan", games["good"], ["-force-vulkan"], [(SECURITY, False), (CREATED % "split", True),
                                                          (CREATED % "Oculus", False)])):
        server, display = start_xvfb(work, "800x600x24")
        try:
            window_env = dict(env, DISPLAY=display, VK_ICD_FILENAMES=icd)
            window_env.pop("VK_INSTANCE_LAYERS", None)
            log = run(what, game, arguments + window, window_env, expect)
        finally:
            server.terminate()
            server.wait()
        if what == "opengl core":
            counts = COUNTS.search(log)
            if counts is None:
                failures.append("opengl core: no count line at shut-down")
            else:
                begun, ended, eyes, _ = (int(v) for v in counts.groups())
                # Every frame ends; a frame the camera rendered begins and
                # ends both eyes.
                if begun == 0 or ended < begun or eyes != 2 * begun:
                    failures.append("opengl core: %d frames begun, %d ended, %d eye ends" % (begun, ended, eyes))
                else:
                    print("oculus check: %d frames begun, %d ended, %d eye ends" % (begun, ended, eyes))
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
