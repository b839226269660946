#!/usr/bin/env python3
"""Outside checks of the Vulkan device on the player.

  vulkan_player_check.py device <sample folder> <icd file>
      Runs the sample game on Vulkan with the given driver and checks the
      extension lines and the device description against
      `vulkaninfo --summary` with the same driver: API version, vendor id,
      device id and device type must be equal; the built-in shaders' Vulkan
      programs must load without a shader or program creation message.
  vulkan_player_check.py window <sample folder> <icd file> <work folder>
      Runs it in a 640 x 480 window on its own Xvfb (without "-batchmode":
      the splash screen is drawn, then the scene) in the default threaded
      graphics mode until its script has updated three times; the hidden
      shaders it draws the splash and its blits with must be found: neither
      "Unable to draw the splash screen" nor "Unable to use Blit" may be
      logged, nor any shader or program creation message. The window is
      dumped with xwd twice: at its first frames, and after the updates
      (again until it does, for up to 20 s): the second dump's corners must
      hold the scene camera's background (the camera's default, 49, 77,
      121), and the two dumps must differ. The second dump must show the
      cube (cube_failures): pixels other than the background in the
      window's centre region, each face in view in its own flat shade, the
      one computed here from the scene's directional light, and a
      silhouette whose left, right, top and bottom edges are where a pinhole
      projection of the cube puts them (upright: the window's first row is
      the top of the view).
  vulkan_player_check.py fallback <sample folder>
      Runs it with a driver list that names no driver: the Vulkan start-up
      fails, the selection goes on to the next renderer, and no Vulkan device
      is described.

The player is started as "./Sample -force-vulkan -force-gfx-without-build
-batchmode -logfile -" (without "-nographics", so a real device is made; the
sample's build settings do not list Vulkan) and ended with SIGTERM once its
script has updated three times, or after a minute.
Exits 0 when every check holds, 77 (skipped) when the driver file is not
installed, else prints what differs and exits 1.
"""
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

TYPES = {
    "PHYSICAL_DEVICE_TYPE_OTHER": 0,
    "PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU": 1,
    "PHYSICAL_DEVICE_TYPE_DISCRETE_GPU": 2,
    "PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU": 3,
    "PHYSICAL_DEVICE_TYPE_CPU": 4,
}


HERE = os.path.dirname(os.path.abspath(__file__))
VULKAN_TESTS = os.path.join(HERE, "..", "..", "tests", "Runtime", "GfxDevice", "vulkan")
# The sample's one camera fills the window with the camera's default
# background (the sample leaves it; its level carries no type tree for an
# outside reader). The swap chain shows these bytes in either colour space
# (linear: the colour made linear, then encoded back by the sRGB image).
CAMERA_BACKGROUND = (49.0, 77.0, 121.0)

# The sample's scene: the camera at (0, 1, -10) looking along +z with the
# camera's default vertical field of view, and a cube of side 1 at the origin
# turned 30 degrees about y, drawn with the lit default material (white) under
# the directional light turned 50 degrees about x, then -30 about y, of colour
# (1, 0.95, 0.85) and intensity 1, and the render settings' default ambient
# colour (the sample sets none).
CAMERA_POSITION = (0.0, 1.0, -10.0)
CAMERA_FIELD_OF_VIEW = 60.0
CUBE_TURN = 30.0
LIGHT_TURN = (50.0, -30.0)
LIGHT_COLOUR = (1.0, 0.95, 0.85)
AMBIENT_COLOUR = (0.212, 0.227, 0.259)
# How far (0..255) a face pixel may be from the face's computed shade.
SHADE_TOLERANCE = 3.0
# Pixels this close (pixels) to a projected edge are left to anti-aliasing.
EDGE_BAND = 1.5
# How far (pixels) the silhouette's extent may differ from the projection's:
# edge pixels are covered by their centres.
SILHOUETTE_SLACK = 2.5

# The messages of the shaders and programs not made.
PROGRAM_MESSAGES = ("Desired shader compiler platform", "Error creating GPU program",
                    "Failed to load GpuProgram from binary shader data",
                    "Failed to find expected binary shader data")
# The messages of hidden shaders the player looks up by name and does not find.
HIDDEN_SHADER_MESSAGES = ("Unable to draw the splash screen", "Unable to use Blit")


def run_player(folder, icd, wait_for, arguments=("-batchmode",), env=None, during=None, after=None):
    """The player's log. `during` (the lines so far) is called while it waits
    for `wait_for`, `after` once the line was seen, before the player is
    ended."""
    env = dict(env if env is not None else os.environ, VK_ICD_FILENAMES=icd)
    env.pop("VK_INSTANCE_LAYERS", None)
    process = subprocess.Popen(["./Sample", "-force-vulkan", "-force-gfx-without-build"] + list(arguments) +
                               ["-logfile", "-"], cwd=folder, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, errors="replace")
    lines = []
    seen = threading.Event()

    def read():
        for line in process.stdout:
            lines.append(line)
            if wait_for and wait_for in line:
                seen.set()

    reader = threading.Thread(target=read)
    reader.start()
    deadline = time.time() + 60
    while process.poll() is None and time.time() < deadline and not seen.is_set():
        if during is not None:
            during(lines)
        time.sleep(0.05)
    if after is not None and seen.is_set() and process.poll() is None:
        after(lines)
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    reader.join()
    return "".join(lines)


def vulkaninfo(icd):
    env = dict(os.environ, VK_ICD_FILENAMES=icd)
    env.pop("VK_INSTANCE_LAYERS", None)
    text = subprocess.run(["vulkaninfo", "--summary"], env=env, capture_output=True, text=True,
                          check=True).stdout
    device = text[text.index("GPU0:"):]

    def field(name):
        return re.search(r"^\s*%s\s*=\s*(\S+)" % name, device, re.M).group(1)

    return {
        "api": field("apiVersion"),
        "vendor": int(field("vendorID"), 16),
        "device": int(field("deviceID"), 16),
        "type": TYPES[field("deviceType")],
    }


def check_device(folder, icd):
    log = run_player(folder, icd, "Spinner: Update 2")
    failures = []
    if not re.search(r"^\[Vulkan init\] extensions: count=\d+$", log, re.M):
        failures.append("no extension count line")
    if "[Vulkan init] extensions: name=VK_KHR_surface, enabled=1" not in log:
        failures.append("VK_KHR_surface not enabled")
    if "[Vulkan init] extensions: name=VK_KHR_swapchain, enabled=1" not in log:
        failures.append("VK_KHR_swapchain not enabled")
    api = re.search(r"^Vulkan API version (\S+)$", log, re.M)
    vendor = re.search(r"^Vulkan vendor=\[(.*)\] id=\[([0-9a-f]+)\]$", log, re.M)
    renderer = re.search(r"^Vulkan renderer=\[(.*)\] id=\[([0-9a-f]+)\]$", log, re.M)
    kind = re.search(r"^Vulkan device type (\d+)$", log, re.M)
    if not (api and vendor and renderer and kind):
        failures.append("the device description is incomplete")
    else:
        info = vulkaninfo(icd)
        got = {"api": api.group(1), "vendor": int(vendor.group(2), 16), "device": int(renderer.group(2), 16),
               "type": int(kind.group(1))}
        for key in info:
            if got[key] != info[key]:
                failures.append("%s: player %r, vulkaninfo %r" % (key, got[key], info[key]))
        if info["vendor"] == 0x10005 and vendor.group(1) != "Unknown (ID=10005)":
            failures.append("vendor text %r" % vendor.group(1))
    if "Spinner: Update 2" not in log:
        failures.append("the game did not run three frames on the device")
    # The built-in shaders carry Vulkan programs: their block is found and
    # their programs are made.
    for text in PROGRAM_MESSAGES:
        if text in log:
            failures.append("the log holds %r" % text)
    return failures, log


def corner_pixels(image):
    width, height = image.size
    return [image.getpixel((x, y)) for x, y in ((4, 4), (width - 5, 4), (4, height - 5), (width - 5, height - 5))]


def shows_colour(image, colour):
    return all(all(abs(p[i] - colour[i]) <= 1.5 for i in range(3)) for p in corner_pixels(image))


def turned_about_y(x, y, z):
    """A point or direction of the cube in the world: a turn about y, x going
    towards -z."""
    c, s = math.cos(math.radians(CUBE_TURN)), math.sin(math.radians(CUBE_TURN))
    return (c * x + s * z, y, -s * x + c * z)


def to_pixel(world, width, height):
    scale = 0.5 * height / math.tan(math.radians(CAMERA_FIELD_OF_VIEW) / 2.0)
    view = [world[i] - CAMERA_POSITION[i] for i in range(3)]
    return (0.5 * width + view[0] / view[2] * scale, 0.5 * height - view[1] / view[2] * scale)


def face_shades(width, height):
    """The faces that look at the camera: (their corners in pixels, in order
    round the face, and their shade, 0..255) under the light. The light
    shines along its forward axis (the turn about x tips +z down, the turn
    about y then swings it), so a face's Lambert term is max(0, n . -forward);
    the shade is ambient + light colour x that term, per channel."""
    pitch, yaw = (math.radians(a) for a in LIGHT_TURN)
    forward = (math.sin(yaw) * math.cos(pitch), -math.sin(pitch), math.cos(yaw) * math.cos(pitch))
    faces = []
    for axis in range(3):
        for sign in (-1.0, 1.0):
            normal = [0.0, 0.0, 0.0]
            normal[axis] = sign
            centre = turned_about_y(*[0.5 * v for v in normal])
            world_normal = turned_about_y(*normal)
            to_camera = [CAMERA_POSITION[i] - centre[i] for i in range(3)]
            if sum(world_normal[i] * to_camera[i] for i in range(3)) <= 0.0:
                continue
            u, v = [a for a in range(3) if a != axis]
            corners = []
            for a, b in ((-0.5, -0.5), (0.5, -0.5), (0.5, 0.5), (-0.5, 0.5)):
                local = [0.0, 0.0, 0.0]
                local[axis], local[u], local[v] = 0.5 * sign, a, b
                corners.append(to_pixel(turned_about_y(*local), width, height))
            lambert = max(0.0, -sum(world_normal[i] * forward[i] for i in range(3)))
            shade = tuple(255.0 * min(1.0, AMBIENT_COLOUR[i] + LIGHT_COLOUR[i] * lambert) for i in range(3))
            faces.append((corners, shade))
    return faces


def inside_by(polygon, x, y):
    """How far the point lies inside the convex polygon (negative: outside),
    in pixels: the least signed distance to its edges."""
    least = math.inf
    count = len(polygon)
    # Either winding: the sign of the area says which side is inside.
    area = sum(polygon[i][0] * polygon[(i + 1) % count][1] - polygon[(i + 1) % count][0] * polygon[i][1]
               for i in range(count))
    for i in range(count):
        (x0, y0), (x1, y1) = polygon[i], polygon[(i + 1) % count]
        length = math.hypot(x1 - x0, y1 - y0)
        side = ((x1 - x0) * (y - y0) - (y1 - y0) * (x - x0)) / length
        least = min(least, side if area > 0 else -side)
    return least


def projected_cube(width, height):
    """The cube's corners through a pinhole camera: pixel positions, the first
    row at the top of the window (y up in the world, x to the right)."""
    return [to_pixel(turned_about_y(x, y, z), width, height) for x in (-0.5, 0.5) for y in (-0.5, 0.5)
            for z in (-0.5, 0.5)]


def cube_failures(image, width, height):
    """The cube in the window after the scene ran: pixels other than the
    camera background in the centre region (the middle third each way), the
    cube's colour on most of them, and the silhouette's place and size those
    of the projected cube: its left, right, top and bottom edges. The camera
    renders into an intermediate target (the quality level's anti-aliasing)
    that is blitted into the window, so the top and bottom edges tell
    whether the picture arrives upright (the cube lies below the window's
    centre, the camera being above it). `width` and `height` are the swap
    chain's: the window's pixels are its image from the top left corner."""
    if image.size[0] < width or image.size[1] < height:
        return ["the window is %dx%d, smaller than its %dx%d swap chain" % (image.size + (width, height))]
    pixels = image.load()
    cube = [(x, y) for y in range(height) for x in range(width)
            if any(abs(pixels[x, y][i] - CAMERA_BACKGROUND[i]) > 1.5 for i in range(3))]
    central = [(x, y) for x, y in cube if width / 3 <= x < 2 * width / 3 and height / 3 <= y < 2 * height / 3]
    if not central:
        return ["no cube pixel in the window's centre region (%d pixels differ from the background)" % len(cube)]
    failures = []
    # The default material is lit: every pixel whose centre lies well inside
    # a face in view has that face's shade (a shadowed speck, a back face or
    # a face of the wrong shade fails).
    for corners, shade in face_shades(width, height):
        inner = [(x, y) for x, y in cube if inside_by(corners, x + 0.5, y + 0.5) > EDGE_BAND]
        wrong = [(x, y) for x, y in inner if any(abs(pixels[x, y][i] - shade[i]) > SHADE_TOLERANCE for i in range(3))]
        if wrong:
            x, y = wrong[0]
            failures.append("%d of the %d pixels inside the face of shade %s differ from it (%s at %d, %d)" %
                            (len(wrong), len(inner), tuple(round(c, 1) for c in shade), pixels[x, y][:3], x, y))
    corners = projected_cube(width, height)
    want = {"left": min(p[0] for p in corners), "right": max(p[0] for p in corners),
            "top": min(p[1] for p in corners), "bottom": max(p[1] for p in corners)}
    # Pixel edges: a covered pixel x spans x .. x + 1.
    got = {"left": min(x for x, _ in cube), "right": max(x for x, _ in cube) + 1.0,
           "top": min(y for _, y in cube), "bottom": max(y for _, y in cube) + 1.0}
    for key in ("left", "right", "top", "bottom"):
        if abs(got[key] - want[key]) > SILHOUETTE_SLACK:
            failures.append("the cube's silhouette %s is %.1f px, the projection's %.1f px" % (key, got[key],
                                                                                           want[key]))
    return failures


def check_window(folder, icd, work):
    sys.path.insert(0, VULKAN_TESTS)
    from vk_present_check import dump_window, start_xvfb, stop  # noqa: E402
    missing = [tool for tool in ("Xvfb", "xwd", "xwininfo", "convert") if shutil.which(tool) is None]
    try:
        import PIL  # noqa: F401
    except ImportError:
        missing.append("Pillow")
    if missing:
        return ["missing %s (packages xvfb, x11-apps, x11-utils, imagemagick, python3-pil)" % ", ".join(missing)], ""
    background = CAMERA_BACKGROUND
    os.makedirs(work, exist_ok=True)
    # A screen larger than the window: the whole window is on it.
    server, display = start_xvfb(work, "800x600x24")
    env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=os.path.join(work, "config"))
    dumps = {}

    # The first frames (the splash screen): dumped once the swap chain is made
    # and the window is there.
    def early(lines):
        if "early" not in dumps and any("InitializeOrResetSwapChain" in line for line in lines):
            image = dump_window("Sample", env, work)
            if image is not None:
                dumps["early"] = image

    # The scene: its camera background must reach the window within a while
    # of the script's third update.
    def late(lines):
        deadline = time.time() + 20
        while time.time() < deadline:
            image = dump_window("Sample", env, work)
            if image is not None:
                dumps["late"] = image
                if shows_colour(image, background):
                    break
            time.sleep(0.25)

    try:
        log = run_player(folder, icd, "Spinner: Update 2",
                         ("-screen-width", "640", "-screen-height", "480", "-screen-fullscreen", "0"), env,
                         during=early, after=late)
    finally:
        stop(server)
    failures = []
    if "GfxDevice: creating device client; threaded=1" not in log:
        failures.append("the player did not render through the threaded client")
    if "early" not in dumps or "late" not in dumps:
        failures.append("the window was not dumped twice (early: %s, late: %s)" %
                        ("early" in dumps, "late" in dumps))
    else:
        if not shows_colour(dumps["late"], background):
            failures.append("the window's corners %r are not the camera background %r after the scene ran" %
                            (corner_pixels(dumps["late"]), tuple(round(c, 1) for c in background)))
        if list(dumps["early"].getdata()) == list(dumps["late"].getdata()):
            failures.append("the window did not change from its first frames to the scene")
        failures += cube_failures(dumps["late"], 640, 480)
    if "InitializeOrResetSwapChain 640x480" not in log:
        failures.append("no 640 x 480 swap chain was made for the window")
    if "Spinner: Update 2" not in log:
        failures.append("the game did not run three frames after the splash screen")
    for text in PROGRAM_MESSAGES + HIDDEN_SHADER_MESSAGES:
        count = log.count(text)
        if count:
            failures.append("the log holds %r %d times" % (text, count))
    return failures, log


def check_fallback(folder):
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as empty:
        empty.write("{}\n")
    try:
        log = run_player(folder, empty.name, None)
    finally:
        os.unlink(empty.name)
    failures = []
    if "Vulkan API version" in log:
        failures.append("a Vulkan device was described without a driver")
    attempts = [m.start() for m in re.finditer(r"^GfxDevice: creating device client", log, re.M)]
    vulkan_error = log.find("Vulkan error ")
    if vulkan_error < 0:
        failures.append("the failed Vulkan start-up was not logged")
    elif not any(a > vulkan_error for a in attempts):
        failures.append("no renderer was tried after Vulkan failed")
    return failures, log


def main():
    if len(sys.argv) >= 4 and sys.argv[1] in ("device", "window") and not os.path.isfile(sys.argv[3]):
        print("no Vulkan device: the driver file %r is not installed" % sys.argv[3])
        return 77
    if len(sys.argv) >= 4 and sys.argv[1] == "device":
        failures, log = check_device(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 5 and sys.argv[1] == "window":
        failures, log = check_window(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) >= 3 and sys.argv[1] == "fallback":
        failures, log = check_fallback(sys.argv[2])
    else:
        print(__doc__)
        return 2
    if failures:
        print(log)
        for failure in failures:
            print("FAIL: " + failure)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
