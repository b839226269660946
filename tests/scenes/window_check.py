"""The builder's test scenes drawn in a window, against a pinhole projection
of the descriptions' own values:

  window_check.py <orvex-build-data> <scenes folder> <icd file> <work folder> [opengl|d3d12]

With "opengl" the same game is played on the OpenGL device instead, four
times: -force-glcore, -force-gles, -force-gles30 (the three cubes alone, at
the ES 3.0 level) and -force-glcore with -force-gfx-mt (the device worker
owning the context). The builder's shaders carry GL programs
made from the same GLSL sources: the corners of both cameras' rectangles are
compared with their backgrounds, every cube's front face with its material
colour and the red cube seen from the side camera as on Vulkan, the shaded
scene's cube drawn by the game's own shader as on Vulkan, and the log
must show the device's creation line with its level and the caps block.

With "d3d12" the game is built with "Direct3D12" as its only graphics API
and played with -force-d3d12 (vkd3d over the same Vulkan driver, presenting
through the kit's swap chain into the window). The builder's built-in
shaders carry the Direct3D programs of tools/dxbc-writer: the corners of
both cameras' rectangles hold their backgrounds, every cube's front face
its material colour and the red cube seen from the side camera as on
Vulkan, and the log shows the device loaded, no failed swap chain or
present, no failed or invalid device call and no crash; once in a window
(frames recorded with native graphics jobs), once full screen (on a screen of
the window's size, where the full-screen window covers it) with four
samples a pixel (the camera's antialiased texture resolved and copied into
the window by the copy shader's programs). Both windows are also compared
whole with a reference the check computes: each camera's pinhole ray
through every pixel centre against the cubes' boxes, a one-pixel band of
tolerance on every edge; the antialiased run's edges must show blended
colours, the other's none.

The builder writes each game, the player runs it in a 640 x 480 window on its
own Xvfb with the given Vulkan driver, and the window is dumped with xwd once
the scene shows. The cameras clear to the solid colours the descriptions give
and the materials draw unlit, so, from the descriptions alone:
- three_cubes.json (without its script, which would quit after two frames):
  the main camera's corners hold its background, and the centre of each
  cube's front face the cube's material colour, where the camera's field of
  view and position put it; the side camera's rectangle (the top-right 30 %
  each way) holds its own background at its top, and the red cube, nearest
  to it, where its view puts the cube's face;
- shaded.json: the cube drawn by the game's own shader (shaders/mix.frag,
  compiled from GLSL by the builder) shows mix(_Color, _Tint, _Amount) of its
  material's values, computed here.
The device's extension lines: without ORVEX_VULKAN_VERBOSE (three_cubes.json)
the instance's and the device's one line each, "count=N, enabled=M" and the
M enabled names; with it (shaded.json) each line is followed by one line per
offered extension, the enabled names among them marked enabled=1.
Exits 77 (skipped) without the driver or the X tools.
"""

import json
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Runtime", "GfxDevice", "vulkan"))
from vk_present_check import dump_window, start_xvfb, stop  # noqa: E402

WIDTH, HEIGHT = 640, 480
# A drawn colour against the description's: 8-bit rounding either way.
SLACK = 1.5
# The builder, the descriptions' folder, the driver and the work folder
# (configure); other checks import this file and configure it themselves.
tool = scenes = icd = work = None


def configure(arguments, name="window check"):
    """Takes <orvex-build-data> <scenes folder> <icd file> <work folder>;
    exits 77 (skipped) without the driver or the X tools."""
    global tool, scenes, icd, work
    tool, scenes, icd, work = (os.path.abspath(a) for a in arguments[:4])
    missing = [t for t in ("Xvfb", "xwd", "xwininfo", "convert") if shutil.which(t) is None]
    if missing or not os.path.exists(icd):
        print("%s: skipped (missing %s)" % (name, ", ".join(missing + ([] if os.path.exists(icd) else [icd]))))
        sys.exit(77)


def fields_of(objects, name, cls):
    return next((c.get("fields", {}) for c in objects[name].get("components", []) if c["class"] == cls), {})


def play(file, drop_scripts=False, verbose=False, apis=None, arguments=(), run_name=None, fullscreen=False,
         managers=None):
    """The game of a description drawn in a window, as a Pillow image, with
    the description and its objects by name; `verbose` sets
    ORVEX_VULKAN_VERBOSE; `apis` replaces the description's graphics APIs
    and `arguments` go to the player. `fullscreen` plays it full screen on
    a screen of the window's size; `managers` adds global managers' fields
    to the description's."""
    with open(os.path.join(scenes, file)) as f:
        description = json.load(f)
    if apis is not None:
        description["graphicsAPIs"] = apis
    if managers:
        description.setdefault("managers", {}).update(managers)
    objects = {o["name"]: o for o in description["scenes"][0]["objects"]}
    if drop_scripts:
        # The game without its script: it runs until it is ended.
        for o in objects.values():
            o["components"] = [c for c in o.get("components", []) if c["class"] != "MonoBehaviour"]
        description["scripts"] = []
    folder = os.path.join(work, run_name or os.path.splitext(file)[0])
    os.makedirs(folder)
    game = os.path.join(folder, "game")
    # Beside the description (its scripts are named relative to it), under a
    # name of this run's own: the GL and Vulkan checks run at once.
    path = os.path.join(scenes, "window-%d-%s" % (os.getpid(), file))
    with open(path, "w") as f:
        json.dump(description, f)
    try:
        built = subprocess.run([tool, "--no-splash", path, game], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    finally:
        os.remove(path)
    if built.returncode != 0:
        sys.exit("window check: %s did not build:\n%s" % (file, built.stderr))
    camera = next(name for name, o in objects.items() if o.get("tag") == "MainCamera")
    main_background = tuple(255.0 * c for c in fields_of(objects, camera, "Camera")["m_BackGroundColor"][:3])
    server, display = start_xvfb(folder, "%dx%dx24" % (WIDTH, HEIGHT) if fullscreen else "800x600x24")
    env = dict(os.environ, DISPLAY=display, VK_ICD_FILENAMES=icd, XDG_CONFIG_HOME=os.path.join(folder, "config"))
    env.pop("VK_INSTANCE_LAYERS", None)
    env.pop("ORVEX_VULKAN_VERBOSE", None)
    if verbose:
        env["ORVEX_VULKAN_VERBOSE"] = "1"
    log_path = os.path.join(folder, "player.log")
    image = None
    try:
        with open(log_path, "w") as log:
            player = subprocess.Popen([os.path.join(game, description["name"]), "-screen-width", str(WIDTH),
                                       "-screen-height", str(HEIGHT), "-screen-fullscreen", "1" if fullscreen else "0",
                                       "-logfile", "-"]
                                      + list(arguments),
                                      cwd=game, env=env, stdout=log, stderr=subprocess.STDOUT)
        deadline = time.time() + 60
        while time.time() < deadline and player.poll() is None:
            time.sleep(0.25)
            if "UnloadTime" not in open(log_path, errors="replace").read():
                continue
            image = dump_window(description["product"], env, folder)
            if image is not None and all(abs(image.getpixel((4, HEIGHT - 5))[i] - main_background[i]) <= SLACK
                                         for i in range(3)):
                time.sleep(0.5)
                image = dump_window(description["product"], env, folder)
                break
        if player.poll() is None:
            player.send_signal(signal.SIGTERM)
            player.wait(timeout=60)
    finally:
        stop(server)
    log = open(log_path, errors="replace").read()
    if image is None:
        print(log)
        sys.exit("window check: no window of %s dumped" % file)
    return description, objects, image, log


def world_position(objects, name):
    """The object's position in the world: its own, plus its parents' (the
    test scenes turn and scale no parent)."""
    position = [0.0, 0.0, 0.0]
    while name:
        local = fields_of(objects, name, "Transform").get("m_LocalPosition", [0, 0, 0])
        position = [position[i] + local[i] for i in range(3)]
        name = objects[name].get("parent")
    return position


def front_face(objects, name):
    """The centre of the face of an object's cube that looks along -z."""
    centre = world_position(objects, name)
    scale = fields_of(objects, name, "Transform").get("m_LocalScale", [1, 1, 1])
    return [centre[0], centre[1], centre[2] - 0.5 * scale[2]]


def project(objects, camera, point):
    """(x, y) window pixel of a world point through the camera: a pinhole of
    its field of view over its viewport rectangle (y up in the world and in
    the rectangle, the window's first row at the top)."""
    settings = fields_of(objects, camera, "Camera")
    rect = settings.get("m_NormalizedViewPortRect", {"x": 0, "y": 0, "width": 1, "height": 1})
    left, bottom = rect["x"] * WIDTH, rect["y"] * HEIGHT
    width, height = rect["width"] * WIDTH, rect["height"] * HEIGHT
    eye = world_position(objects, camera)
    rotation = fields_of(objects, camera, "Transform").get("m_LocalRotation", [0, 0, 0])
    assert rotation[0] == 0 and rotation[2] == 0, "the check knows turns about y only"
    yaw = math.radians(rotation[1])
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


def material_of(description, objects, name):
    material = fields_of(objects, name, "MeshRenderer")["m_Materials"][0]
    return next(m for m in description["materials"] if m["name"] == material)


def background(objects, camera):
    return tuple(255.0 * c for c in fields_of(objects, camera, "Camera")["m_BackGroundColor"][:3])


def extension_line_failures(log, verbose):
    """What is wrong with the log's "[Vulkan init] extensions:" lines."""
    lines = re.findall(r"^\[Vulkan init\] extensions: (.*)$", log, re.M)
    counts = [(i, re.fullmatch(r"count=(\d+), enabled=(\d+)(?:: (.+))?", line)) for i, line in enumerate(lines)]
    counts = [(i, m) for i, m in counts if m]
    if len(counts) != 2:
        return ["%d extension count lines, not 2 (the instance's and the device's)" % len(counts)]
    failures = []
    for n, (i, m) in enumerate(counts):
        offered, enabled = int(m.group(1)), int(m.group(2))
        names = m.group(3).split(", ") if m.group(3) else []
        if len(names) != enabled or enabled > offered:
            failures.append("the count line %r names %d extensions" % (lines[i], len(names)))
        end = counts[n + 1][0] if n + 1 < len(counts) else len(lines)
        listed = [re.fullmatch(r"name=(\S+), enabled=([01])", line) for line in lines[i + 1:end]]
        if not verbose and listed:
            failures.append("%d extension lines follow %r without ORVEX_VULKAN_VERBOSE" % (len(listed), lines[i]))
        if verbose:
            if None in listed or not 0 < len(listed) <= offered:
                failures.append("%d extension lines of %d offered follow %r" % (len(listed), offered, lines[i]))
            marked = [l.group(1) for l in listed if l and l.group(2) == "1"]
            if sorted(marked) != sorted(names):
                failures.append("the lines mark %s enabled, the count line names %s" % (marked, names))
    return failures


def cube_checks(description, objects):
    """Each cube's front face from the main camera, the red cube from the
    side camera: the materials' colours where the projections put them."""
    checks = []
    for cube in ("Red Cube", "Green Cube", "Blue Cube"):
        colour = material_of(description, objects, cube)["colors"]["_Color"][:3]
        checks.append((cube, project(objects, "Main Camera", front_face(objects, cube)),
                       tuple(255.0 * c for c in colour)))
    side = "Side Camera"
    rect = fields_of(objects, side, "Camera")["m_NormalizedViewPortRect"]
    checks.append(("the side camera's background", (int((rect["x"] + rect["width"] / 2) * WIDTH), 3),
                   background(objects, side)))
    red = world_position(objects, "Red Cube")
    colour = material_of(description, objects, "Red Cube")["colors"]["_Color"][:3]
    checks.append(("Red Cube seen from the side", project(objects, side, [red[0] - 0.5, red[1], red[2]]),
                   tuple(255.0 * c for c in colour)))
    return checks


def three_cubes_checks():
    # Recorded with native graphics jobs: the render loops free what the
    # jobs read once the device's ExecuteAsync returns.
    description, objects, image, log = play("three_cubes.json", drop_scripts=True,
                                            arguments=["-force-gfx-jobs", "native"])
    checks = [("the main camera's background", (x, y), background(objects, "Main Camera"))
              for x, y in ((4, HEIGHT - 5), (WIDTH - 5, HEIGHT - 5), (4, 4))]
    checks += cube_checks(description, objects)
    return image, log, checks


def shaded_checks(apis=None, arguments=(), run_name=None):
    description, objects, image, log = play("shaded.json", verbose=True, apis=apis, arguments=arguments,
                                            run_name=run_name)
    material = material_of(description, objects, "Box")
    color, tint = material["colors"]["_Color"], material["colors"]["_Tint"]
    amount = material["floats"]["_Amount"]
    # GLSL's mix: x * (1 - a) + y * a.
    mixed = tuple(255.0 * (color[i] * (1.0 - amount) + tint[i] * amount) for i in range(3))
    checks = [("the shaded scene's background", (4, 4), background(objects, "Main Camera")),
              ("the cube of the game's own shader", project(objects, "Main Camera", front_face(objects, "Box")),
               mixed)]
    return image, log, checks


# The OpenGL runs: player options, the API list built into the game, the
# creation line and level name the log must show, and whether the shaded
# scene is played too (the ES 3.0 run plays the three cubes alone).
GL_RUNS = (
    ("glcore", ["-force-glcore"], ["OpenGLCore"],
     "OPENGL LOG: Creating OpenGL 4.5 graphics device ; Context level  <OpenGL 4.5> ;", True),
    ("gles", ["-force-gles"], ["OpenGLES3"],
     "OPENGL LOG: Creating OpenGL ES 3.2 graphics device ; Context level  <OpenGL ES 3.1 AEP> ;", True),
    ("gles30", ["-force-gles30"], ["OpenGLES3"],
     "OPENGL LOG: Creating OpenGL ES 3.2 graphics device ; Context level  <OpenGL ES 3.0> ;", False),
    ("glcore-threaded", ["-force-glcore", "-force-gfx-mt"], ["OpenGLCore"],
     "OPENGL LOG: Creating OpenGL 4.5 graphics device ; Context level  <OpenGL 4.5> ;", True),
)


def corners(rect):
    """Window pixels 4 pixels inside the corners of a normalised viewport
    rectangle (y up in the rectangle, the window's first row at the top)."""
    left, right = int(rect["x"] * WIDTH) + 4, int((rect["x"] + rect["width"]) * WIDTH) - 5
    top, bottom = HEIGHT - int((rect["y"] + rect["height"]) * HEIGHT) + 4, HEIGHT - int(rect["y"] * HEIGHT) - 5
    return [(left, top), (right, top), (left, bottom), (right, bottom)]


def gl_failures(run, arguments, apis, creation, shaded_too):
    description, objects, image, log = play("three_cubes.json", drop_scripts=True, apis=apis, arguments=arguments,
                                            run_name=run)
    failures = []
    whole = {"x": 0, "y": 0, "width": 1, "height": 1}
    side = fields_of(objects, "Side Camera", "Camera")["m_NormalizedViewPortRect"]
    inside_side = lambda p: p[0] >= side["x"] * WIDTH and p[1] <= HEIGHT - side["y"] * HEIGHT
    checks = [("the main camera's background", p, background(objects, "Main Camera"))
              for p in corners(whole) if not inside_side(p)]
    checks += [("the side camera's background", p, background(objects, "Side Camera")) for p in corners(side)]
    checks += cube_checks(description, objects)
    # The game's own shader, compiled from its GLSL for GL too.
    shaded_image, shaded = None, []
    if shaded_too:
        shaded_image, _, shaded = shaded_checks(apis, arguments, run + "-shaded")
    for what, (x, y), want in shaded:
        got = shaded_image.getpixel((x, y))
        if any(abs(got[i] - want[i]) > SLACK for i in range(3)):
            failures.append("%s: %s at (%d, %d) is %s, not %s" % (run, what, x, y, got, tuple(round(c, 1) for c in want)))
        else:
            print("window check: %s: %s at (%d, %d) is %s" % (run, what, x, y, got))
    for what, (x, y), want in checks:
        got = image.getpixel((x, y))
        if any(abs(got[i] - want[i]) > SLACK for i in range(3)):
            failures.append("%s: %s at (%d, %d) is %s, not %s" % (run, what, x, y, got, tuple(round(c, 1) for c in want)))
        else:
            print("window check: %s: %s at (%d, %d) is %s" % (run, what, x, y, got))
    for text in (creation, "Renderer: llvmpipe", "Vendor:   Mesa"):
        if text not in log:
            failures.append("%s: the log lacks %r" % (run, text))
    if "-force-gfx-mt" in arguments and "creating device client; threaded=1" not in log:
        failures.append("%s: no threaded client" % run)
    if failures:
        image.save(os.path.join(work, run + "-failed.png"))
        print(log[-4000:])
    return failures


def cube_reference(description, objects):
    """The whole window as the description draws it, unlit, at the pixel
    centres: each camera (by depth) clears its viewport rectangle and shows
    the material colour of the nearest cube its pinhole ray through the
    pixel centre meets (every cube an axis-aligned box: the test scenes turn
    no cube), as a HEIGHT x WIDTH x 3 array of 0..255 values."""
    import numpy as np
    image = np.zeros((HEIGHT, WIDTH, 3), dtype=np.float32)
    cubes = []
    for name, o in objects.items():
        if any(c["class"] == "MeshRenderer" for c in o.get("components", [])):
            centre = np.array(world_position(objects, name))
            half = 0.5 * np.array(fields_of(objects, name, "Transform").get("m_LocalScale", [1, 1, 1]), dtype=float)
            colour = 255.0 * np.array(material_of(description, objects, name)["colors"]["_Color"][:3], dtype=float)
            cubes.append((centre - half, centre + half, colour))
    cameras = [name for name, o in objects.items() if any(c["class"] == "Camera" for c in o.get("components", []))]
    cameras.sort(key=lambda name: fields_of(objects, name, "Camera").get("m_Depth", 0))
    for camera in cameras:
        settings = fields_of(objects, camera, "Camera")
        rect = settings.get("m_NormalizedViewPortRect", {"x": 0, "y": 0, "width": 1, "height": 1})
        left, bottom = rect["x"] * WIDTH, rect["y"] * HEIGHT
        width, height = rect["width"] * WIDTH, rect["height"] * HEIGHT
        # The window's columns and rows whose centres lie in the rectangle.
        columns = np.arange(int(math.ceil(left - 0.5)), int(math.ceil(left + width - 0.5)))
        rows = np.arange(int(math.ceil(HEIGHT - bottom - height - 0.5)), int(math.ceil(HEIGHT - bottom - 0.5)))
        px, py = np.meshgrid(columns + 0.5, HEIGHT - (rows + 0.5))
        yaw = math.radians(fields_of(objects, camera, "Transform").get("m_LocalRotation", [0, 0, 0])[1])
        forward = np.array([math.sin(yaw), 0.0, math.cos(yaw)])
        right = np.array([math.cos(yaw), 0.0, -math.sin(yaw)])
        half = math.tan(math.radians(settings["field of view"]) / 2.0)
        u = ((px - left) / width * 2.0 - 1.0) * half * width / height
        v = ((py - bottom) / height * 2.0 - 1.0) * half
        rays = forward + u[..., None] * right + v[..., None] * np.array([0.0, 1.0, 0.0])
        eye = np.array(world_position(objects, camera))
        nearest = np.full(px.shape, np.inf)
        colour = np.empty(px.shape + (3,))
        colour[:] = background(objects, camera)
        with np.errstate(divide="ignore", invalid="ignore"):
            for low, high, cube_colour in cubes:
                # Slabs: the ray's entry is the latest of its three entries.
                t0 = (low - eye) / rays
                t1 = (high - eye) / rays
                enter = np.nanmax(np.minimum(t0, t1), axis=2)
                leave = np.nanmin(np.maximum(t0, t1), axis=2)
                hit = (enter <= leave) & (enter > 0) & (enter < nearest)
                nearest[hit] = enter[hit]
                colour[hit] = cube_colour
        image[rows[0]:rows[-1] + 1, columns[0]:columns[-1] + 1] = colour
    return image


def reference_failures(run, image, reference, antialiased):
    """The window against the reference: every pixel within the range of
    the reference's 3 x 3 neighbourhood (a one-pixel band on every edge),
    so pixels away from the edges hold the reference's colour. Without
    antialiasing every pixel is one of its neighbourhood's colours; with it
    the edges show colours between them (the resolved samples)."""
    import numpy as np
    got = np.asarray(image.convert("RGB"), dtype=np.float32)
    padded = np.pad(reference, ((1, 1), (1, 1), (0, 0)), mode="edge")
    shifts = [(dy, dx) for dy in range(3) for dx in range(3)]
    low, high = reference.copy(), reference.copy()
    for dy, dx in shifts:
        np.minimum(low, padded[dy:dy + HEIGHT, dx:dx + WIDTH], out=low)
        np.maximum(high, padded[dy:dy + HEIGHT, dx:dx + WIDTH], out=high)
    outside = np.any((got < low - SLACK) | (got > high + SLACK), axis=2)
    failures = []
    if outside.any():
        y, x = np.argwhere(outside)[0]
        failures.append("%s: %d pixels lie outside the reference's range, the first at (%d, %d): %s, not within "
                        "%s..%s" % (run, outside.sum(), x, y, tuple(got[y, x]), tuple(low[y, x]), tuple(high[y, x])))
    # Away from the edges a pixel inside the range is the one colour there;
    # on them, whether it is one of the neighbourhood's colours.
    ys, xs = np.nonzero(np.any(low != high, axis=2))
    around = np.stack([padded[ys + dy, xs + dx] for dy, dx in shifts])
    blended = int((~np.any(np.all(np.abs(around - got[ys, xs][None]) <= SLACK, axis=2), axis=0)).sum())
    print("window check: %s: %d pixels outside the reference's range, %d of %d edge pixels blended"
          % (run, int(outside.sum()), blended, len(ys)))
    if antialiased and blended < len(ys) // 20:
        failures.append("%s: only %d of %d edge pixels are blended: the antialiased texture was not resolved"
                        % (run, blended, len(ys)))
    if not antialiased and blended:
        failures.append("%s: %d pixels are blended without antialiasing" % (run, blended))
    return failures


# Four samples a pixel: the game's quality level (the last, the current
# one) asks for them, so the camera draws into a multisampled texture that
# is resolved and copied into the window by the copy shader.
ANTIALIASED = {"QualitySettings": {"m_QualitySettings": [{}] * 5 + [{"antiAliasing": 4}]}}


def d3d12_failures(fullscreen):
    """The three cubes on the Direct3D 12 device, in a window or full screen:
    the cameras' clears, the cubes, and the log's account of the device. The
    window run records its frames with native graphics jobs (the jobs run on
    the device's context devices), the full-screen one on the main thread."""
    run = "d3d12-fullscreen" if fullscreen else "d3d12"
    arguments = ["-force-d3d12"] + ([] if fullscreen else ["-force-gfx-jobs", "native"])
    description, objects, image, log = play("three_cubes.json", drop_scripts=True, apis=["Direct3D12"],
                                            arguments=arguments, run_name=run, fullscreen=fullscreen,
                                            managers=ANTIALIASED if fullscreen else None)
    failures = []
    if image.size != (WIDTH, HEIGHT):
        failures.append("%s: the window is %dx%d, not %dx%d" % ((run,) + image.size + (WIDTH, HEIGHT)))
        return failures
    whole = {"x": 0, "y": 0, "width": 1, "height": 1}
    side = fields_of(objects, "Side Camera", "Camera")["m_NormalizedViewPortRect"]
    inside_side = lambda p: p[0] >= side["x"] * WIDTH and p[1] <= HEIGHT - side["y"] * HEIGHT
    checks = [("the main camera's background", p, background(objects, "Main Camera"))
              for p in corners(whole) if not inside_side(p)]
    checks += [("the side camera's background", p, background(objects, "Side Camera")) for p in corners(side)]
    checks += cube_checks(description, objects)
    for what, (x, y), want in checks:
        got = image.getpixel((x, y))
        if any(abs(got[i] - want[i]) > SLACK for i in range(3)):
            failures.append("%s: %s at (%d, %d) is %s, not %s" % (run, what, x, y, got,
                                                                  tuple(round(c, 1) for c in want)))
        else:
            print("window check: %s: %s at (%d, %d) is %s" % (run, what, x, y, got))
    failures += reference_failures(run, image, cube_reference(description, objects), fullscreen)
    if "d3d12: loaded!" not in log:
        failures.append("%s: the log lacks \"d3d12: loaded!\"" % run)
    for line in ("d3d12: swapchain present failed", "d3d12: swapchain creation failed", "Crash!!!",
                 "Segmentation fault", "Received signal"):
        if line in log:
            failures.append("%s: the log shows %r" % (run, line))
    for line in log.splitlines():
        if line.startswith("d3d12: ") and ("fail" in line or "error" in line or "invalid" in line):
            failures.append("%s: the device logged %r" % (run, line))
    if failures:
        image.save(os.path.join(work, run + "-failed.png"))
        print(log[-6000:])
    return failures


def main():
    configure(sys.argv[1:5])
    if len(sys.argv) > 5 and sys.argv[5] == "d3d12":
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        failures = d3d12_failures(False) + d3d12_failures(True)
        for failure in failures:
            print("FAIL: " + failure)
        if not failures:
            shutil.rmtree(work, ignore_errors=True)
        sys.exit(1 if failures else 0)
    if len(sys.argv) > 5 and sys.argv[5] == "opengl":
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        failures = []
        for run, arguments, apis, creation, shaded_too in GL_RUNS:
            failures += gl_failures(run, arguments, apis, creation, shaded_too)
        for failure in failures:
            print("FAIL: " + failure)
        if not failures:
            shutil.rmtree(work, ignore_errors=True)
        sys.exit(1 if failures else 0)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures = []
    for name, run, verbose in (("three-cubes", three_cubes_checks, False), ("shaded", shaded_checks, True)):
        image, log, checks = run()
        failed = False
        for failure in extension_line_failures(log, verbose):
            failures.append("%s: %s" % (name, failure))
            failed = True
        for line in ("Crash!!!", "Segmentation fault", "Received signal"):
            if line in log:
                failures.append("%s: the log shows %r" % (name, line))
                failed = True
        if "InitializeOrResetSwapChain %dx%d" % (WIDTH, HEIGHT) not in log:
            failures.append("%s: no %d x %d swap chain was made for the window" % (name, WIDTH, HEIGHT))
            failed = True
        for what, (x, y), want in checks:
            got = image.getpixel((x, y))
            if any(abs(got[i] - want[i]) > SLACK for i in range(3)):
                failures.append("%s at (%d, %d) is %s, not %s" % (what, x, y, got, tuple(round(c, 1) for c in want)))
                failed = True
            else:
                print("window check: %s at (%d, %d) is %s" % (what, x, y, got))
        if failed:
            image.save(os.path.join(work, name + "-failed.png"))
            print(log[-4000:])
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
