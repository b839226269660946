"""The test scene three_cubes.json drawn in a window, against a pinhole
projection of the description's own values:

  window_check.py <orvex-build-data> <scenes folder> <icd file> <work folder>

The builder writes the game (without its script, which would quit after two
frames), the player runs it in a 640 x 480 window on its own Xvfb with the
given Vulkan driver, and the window is dumped with xwd once the scene shows.
Both cameras clear to the solid colours the description gives and draw the
unlit materials' colours, so, from the description alone:
- the main camera's corners hold its background, and the centre of each
  cube's front face the cube's material colour, where the camera's field of
  view and position put it;
- the side camera's rectangle (the top-right 30 % each way) holds its own
  background at its top, and the red cube, nearest to it, where its view
  puts the cube's face.
Exits 77 (skipped) without the driver or the X tools.
"""

import json
import math
import os
import shutil
import signal
import subprocess
import sys
import time

tool, scenes, icd, work = (os.path.abspath(a) for a in sys.argv[1:5])
sys.path.insert(0, os.path.join(scenes, "..", "Runtime", "GfxDevice", "vulkan"))
from vk_present_check import dump_window, start_xvfb, stop  # noqa: E402

WIDTH, HEIGHT = 640, 480
# A drawn colour against the description's: 8-bit rounding either way.
SLACK = 1.5

missing = [t for t in ("Xvfb", "xwd", "xwininfo", "convert") if shutil.which(t) is None]
if missing or not os.path.exists(icd):
    print("window check: skipped (missing %s)" % ", ".join(missing + ([] if os.path.exists(icd) else [icd])))
    sys.exit(77)

with open(os.path.join(scenes, "three_cubes.json")) as f:
    description = json.load(f)
objects = {o["name"]: o for o in description["scenes"][0]["objects"]}
# The game without its script: it runs until it is ended.
objects["Cubes"]["components"] = [c for c in objects["Cubes"]["components"] if c["class"] != "MonoBehaviour"]
description["scripts"] = []
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
game = os.path.join(work, "game")
path = os.path.join(work, "three_cubes.json")
with open(path, "w") as f:
    json.dump(description, f)
built = subprocess.run([tool, path, game], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
if built.returncode != 0:
    sys.exit("window check: the scene did not build:\n" + built.stderr)


def fields(name, cls):
    return next((c.get("fields", {}) for c in objects[name].get("components", []) if c["class"] == cls), {})


def world_position(name):
    """The object's position in the world: its own, plus its parents' (the
    test scene turns and scales no parent)."""
    position = [0.0, 0.0, 0.0]
    while name:
        local = fields(name, "Transform").get("m_LocalPosition", [0, 0, 0])
        position = [position[i] + local[i] for i in range(3)]
        name = objects[name].get("parent")
    return position


def scale_of(name):
    return fields(name, "Transform").get("m_LocalScale", [1, 1, 1])


def yaw_of(name):
    rotation = fields(name, "Transform").get("m_LocalRotation", [0, 0, 0])
    assert rotation[0] == 0 and rotation[2] == 0, "the check knows turns about y only"
    return math.radians(rotation[1])


def project(camera, point):
    """(x, y) window pixel of a world point through the camera: a pinhole of
    its field of view over its viewport rectangle (y up in the world and in
    the rectangle, the window's first row at the top)."""
    settings = fields(camera, "Camera")
    rect = settings.get("m_NormalizedViewPortRect", {"x": 0, "y": 0, "width": 1, "height": 1})
    left, bottom = rect["x"] * WIDTH, rect["y"] * HEIGHT
    width, height = rect["width"] * WIDTH, rect["height"] * HEIGHT
    eye = world_position(camera)
    yaw = yaw_of(camera)
    # The camera looks along +z turned by yaw about y (left-handed: +z to +x).
    forward = (math.sin(yaw), 0.0, math.cos(yaw))
    right = (math.cos(yaw), 0.0, -math.sin(yaw))
    view = [point[i] - eye[i] for i in range(3)]
    depth = sum(view[i] * forward[i] for i in range(3))
    across = sum(view[i] * right[i] for i in range(3))
    half = math.tan(math.radians(settings["field of view"]) / 2.0)
    x = left + width * (0.5 + 0.5 * across / depth / (half * width / height))
    y = bottom + height * (0.5 + 0.5 * view[1] / depth / half)
    return int(x), int(HEIGHT - y)


def colour_of(name):
    material = fields(name, "MeshRenderer")["m_Materials"][0]
    rgb = next(m for m in description["materials"] if m["name"] == material)["colors"]["_Color"][:3]
    return tuple(255.0 * c for c in rgb)


def background(camera):
    return tuple(255.0 * c for c in fields(camera, "Camera")["m_BackGroundColor"][:3])


server, display = start_xvfb(work, "800x600x24")
env = dict(os.environ, DISPLAY=display, VK_ICD_FILENAMES=icd, XDG_CONFIG_HOME=os.path.join(work, "config"))
env.pop("VK_INSTANCE_LAYERS", None)
log_path = os.path.join(work, "player.log")
image = None
try:
    with open(log_path, "w") as log:
        player = subprocess.Popen([os.path.join(game, description["name"]), "-screen-width", str(WIDTH),
                                   "-screen-height", str(HEIGHT), "-screen-fullscreen", "0", "-logfile", "-"],
                                  cwd=game, env=env, stdout=log, stderr=subprocess.STDOUT)
    main_background = background("Main Camera")
    deadline = time.time() + 60
    while time.time() < deadline and player.poll() is None:
        time.sleep(0.25)
        if "UnloadTime" not in open(log_path, errors="replace").read():
            continue
        image = dump_window(description["product"], env, work)
        if image is not None and all(abs(image.getpixel((4, HEIGHT - 5))[i] - main_background[i]) <= SLACK
                                     for i in range(3)):
            time.sleep(0.5)
            image = dump_window(description["product"], env, work)
            break
    if player.poll() is None:
        player.send_signal(signal.SIGTERM)
        player.wait(timeout=60)
finally:
    stop(server)

if image is None:
    print(open(log_path, errors="replace").read())
    sys.exit("window check: no window dumped")

failures = []
checks = []
for x, y in ((4, HEIGHT - 5), (WIDTH - 5, HEIGHT - 5), (4, 4)):
    checks.append(("the main camera's background", (x, y), background("Main Camera")))
for cube in ("Red Cube", "Green Cube", "Blue Cube"):
    centre = world_position(cube)
    face = [centre[0], centre[1], centre[2] - 0.5 * scale_of(cube)[2]]
    checks.append((cube, project("Main Camera", face), colour_of(cube)))
side = "Side Camera"
rect = fields(side, "Camera")["m_NormalizedViewPortRect"]
checks.append(("the side camera's background", (int((rect["x"] + rect["width"] / 2) * WIDTH), 3), background(side)))
red = world_position("Red Cube")
checks.append(("Red Cube seen from the side", project(side, [red[0] - 0.5, red[1], red[2]]), colour_of("Red Cube")))
for what, (x, y), want in checks:
    got = image.getpixel((x, y))
    if any(abs(got[i] - want[i]) > SLACK for i in range(3)):
        failures.append("%s at (%d, %d) is %s, not %s" % (what, x, y, got, tuple(round(c, 1) for c in want)))
    else:
        print("window check: %s at (%d, %d) is %s" % (what, x, y, got))
for failure in failures:
    print("FAIL: " + failure)
if failures:
    image.save(os.path.join(work, "failed.png"))
    print(open(log_path, errors="replace").read()[-4000:])
else:
    shutil.rmtree(work, ignore_errors=True)
sys.exit(1 if failures else 0)
