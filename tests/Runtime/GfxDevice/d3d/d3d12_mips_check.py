"""Render-texture mips of a game on the Direct3D 12 device, from outside:

  d3d12_mips_check.py <orvex-build-data> <icd file> <work folder>

The builder writes a game of one camera and MipsReporter.cs with
"Direct3D12" as its only graphics API; the player runs it with -force-d3d12
in batch mode (a real device on vkd3d over Mesa's software driver, no
window). The script clears level 0 of a 64 x 64 render texture orange and
level 5 teal, reads both back (each its own colour: the clears and the
read-backs reach the level bound), has the mips generated and reads levels
5 and 6 back: both must now be orange, made from level 0. Every channel
within one unit. The game quits with status 0 and its log holds no
"d3d12:" error line.
Exits 77 (skipped) without the driver.
"""

import json
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ORANGE = (255, 128, 64, 255)
TEAL = (0, 128, 128, 255)


def fail(message, log=""):
    sys.exit("d3d12 mips check: %s\n%s" % (message, log))


def description():
    return {
        "name": "Mips",
        "company": "Orvex Tests",
        "product": "Mips",
        "graphicsAPIs": ["Direct3D12"],
        "scripts": ["MipsReporter.cs"],
        "scenes": [{
            "name": "Mips",
            "objects": [
                {"name": "Main Camera", "tag": "MainCamera",
                 "components": [{"class": "Transform", "fields": {"m_LocalPosition": [0, 0, -10]}},
                                {"class": "Camera", "fields": {"m_ClearFlags": 2}}]},
                {"name": "Reporter",
                 "components": [{"class": "MonoBehaviour", "script": "Scenes.MipsReporter", "fields": {}}]},
            ],
        }],
    }


def colors(text):
    return [tuple(int(v) for v in group.split(", ")) for group in re.findall(r"\(([^)]*)\)", text)]


def main():
    tool, icd, work = (os.path.abspath(a) for a in sys.argv[1:4])
    if not os.path.exists(icd):
        print("d3d12 mips check: skipped (no driver)")
        sys.exit(77)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    shutil.copy(os.path.join(HERE, "MipsReporter.cs"), work)
    path = os.path.join(work, "mips.json")
    with open(path, "w") as out:
        json.dump(description(), out)
    game = os.path.join(work, "game")
    built = subprocess.run([tool, path, game], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if built.returncode != 0:
        fail("the game did not build", built.stdout)
    env = dict(os.environ, VK_ICD_FILENAMES=icd, XDG_CONFIG_HOME=os.path.join(work, "config"))
    env.pop("DISPLAY", None)
    env.pop("ORVEX_VKD3D_LIBRARY", None)
    try:
        run = subprocess.run([os.path.join(game, "Mips"), "-force-d3d12", "-batchmode", "-logfile", "-"], cwd=game,
                             env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace",
                             timeout=240)
    except subprocess.TimeoutExpired as expired:
        fail("the game did not quit", (expired.stdout or b"").decode(errors="replace"))
    log = run.stdout
    if run.returncode != 0:
        fail("the player ended with status %d" % run.returncode, log)
    if "Forcing GfxDevice: Direct3D 12" not in log:
        fail("the device was not forced", log)
    errors = [line for line in log.splitlines() if line.startswith("d3d12:") and "error" in line.lower()]
    if errors:
        fail("d3d12 error lines: %s" % errors, log)
    found = re.search(r"^MipsReporter: before (.*) top (.*) level 5 (.*) level 6 (.*)$", log, re.M)
    if found is None:
        fail("no MipsReporter line", log)
    before, top, two, one = (colors(found.group(i)) for i in range(1, 5))
    expected = [("level 5 cleared alone", before, [TEAL]), ("level 0", top, [ORANGE]),
                ("level 5 generated", two, [ORANGE] * 4), ("level 6 generated", one, [ORANGE])]
    for name, got, want in expected:
        if len(got) != len(want) or any(abs(g - w) > 1 for a, b in zip(got, want) for g, w in zip(a, b)):
            fail("%s holds %s, not %s" % (name, got, want), log)
    print("d3d12 mips check: level 5 cleared alone %s, generated from level 0 %s" % (before[0], two[0]))

if __name__ == "__main__":
    main()
