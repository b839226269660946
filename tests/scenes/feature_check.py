"""Each feature scene of tests/scenes/features/ drawn in a window, against the
picture feature_reference.py computes from the description alone:

  feature_check.py <orvex-build-data> <features folder> <icd file> <work folder> [--opengl|--d3d12] [name ...]

With --opengl each game is built for OpenGL core ("graphicsAPIs":
["OpenGLCore"]) and played with -force-glcore: the OpenGL device on Mesa's
llvmpipe, against the same computed picture. With --d3d12 it is built for
Direct3D 12 and played with -force-d3d12 (vkd3d over the same Vulkan
driver, the built-in shaders' programs of tools/dxbc-writer).

The builder writes each game, the player runs it in a WIDTH x HEIGHT window
on one Xvfb with the given Vulkan driver, and the window is dumped with xwd
once two dumps in a row agree (the frames have settled). Every decided
pixel must be within COLOUR_TOLERANCE (LEGACY_DEFERRED_TOLERANCE on the
legacy deferred path) of its computed colour, and every
object's silhouette (the pixels drawn in its computed colours, at a pixel or
its neighbour, that the background would not give) must overlap the
computed one by an IoU of at least MIN_IOU (pixels around it that another
object's or the background's computed colours explain are not its). A
failed scene leaves its picture and the computed one in the work folder.
Exits 77 (skipped) without the driver or the X tools.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "Runtime", "GfxDevice", "vulkan"))
from vk_present_check import dump_window, start_xvfb, stop  # noqa: E402

import feature_reference  # noqa: E402

WIDTH, HEIGHT = 320, 240
COLOUR_TOLERANCE = 3
# The legacy deferred path keeps each light in an 8-bit buffer as 2^-light,
# rounded after every light: up to about 1.2 steps per light on a bright
# surface, three lights in its scene.
LEGACY_DEFERRED_TOLERANCE = 5
MIN_IOU = 0.97
SETTLE_SECONDS = 30
# Set by --opengl or --d3d12: the API list of the games and the player's
# option.
OPENGL = {"on": False}
BACK_ENDS = {"--opengl": ("OpenGLCore", "-force-glcore"), "--d3d12": ("Direct3D12", "-force-d3d12")}


def launch(tool, path, folder, display, icd, width=WIDTH, height=HEIGHT):
    """The game of a description built into `folder`/game (without the splash
    screen) and started in a `width` x `height` window on `display` with the given Vulkan driver,
    its log going to `folder`/player.log: (player process, environment, log
    path), or (None, None, the builder's output) when the build fails."""
    game = os.path.join(folder, "game")
    description = json.load(open(path))
    name = description["name"]
    built_from = path
    if OPENGL["on"]:
        # Beside the description (its files are named relative to it).
        description["graphicsAPIs"] = [OPENGL["api"]]
        built_from = os.path.join(os.path.dirname(path),
                                  "%s-%d-%s" % (OPENGL["api"], os.getpid(), os.path.basename(path)))
        with open(built_from, "w") as f:
            json.dump(description, f)
    try:
        built = subprocess.run([tool, "--no-splash", built_from, game], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True)
    finally:
        if built_from != path:
            os.remove(built_from)
    if built.returncode != 0:
        return None, None, built.stdout
    env = dict(os.environ, DISPLAY=display, VK_ICD_FILENAMES=icd, XDG_CONFIG_HOME=os.path.join(folder, "config"))
    env.pop("VK_INSTANCE_LAYERS", None)
    log_path = os.path.join(folder, "player.log")
    with open(log_path, "w") as log:
        player = subprocess.Popen([os.path.join(game, name), "-screen-width", str(width), "-screen-height",
                                   str(height), "-screen-fullscreen", "0", "-logfile", "-"] +
                                  ([OPENGL["option"]] if OPENGL["on"] else []),
                                  cwd=game, env=env, stdout=log, stderr=subprocess.STDOUT)
    return player, env, log_path


def play(tool, path, folder, display, icd, corner):
    """The game of a description drawn in a window: (Pillow image or None,
    log). The game is built without the splash screen; the picture is taken
    once the window's top-left pixel shows the scene's `corner` colour (the
    first frames may not have it yet) and two dumps in a row agree."""
    player, env, log_path = launch(tool, path, folder, display, icd)
    if player is None:
        return None, log_path
    image = None
    try:
        deadline = time.time() + SETTLE_SECONDS
        previous = None
        while time.time() < deadline and player.poll() is None:
            time.sleep(0.3)
            if "UnloadTime" not in open(log_path, errors="replace").read():
                continue
            dumped = dump_window("Feature", env, folder)
            if dumped is not None and any(abs(dumped.getpixel((0, 0))[i] - corner[i]) > COLOUR_TOLERANCE
                                          for i in range(3)):
                continue
            if dumped is not None and previous is not None and list(dumped.getdata()) == list(previous.getdata()):
                image = dumped
                break
            previous = dumped
    finally:
        if player.poll() is None:
            player.send_signal(signal.SIGTERM)
            player.wait(timeout=60)
    return image, open(log_path, errors="replace").read()


def compare(name, image, want, decided, label, tolerance):
    import numpy
    got = numpy.asarray(image).astype(numpy.int32)
    if got.shape != (HEIGHT, WIDTH, 3):
        return ["%s: the picture is %s, not %d x %d" % (name, got.shape, WIDTH, HEIGHT)]
    failures = []
    difference = numpy.abs(got - want).max(axis=2)
    wrong = decided & (difference > tolerance)
    if wrong.any():
        ys, xs = numpy.nonzero(wrong)
        failures.append("%s: %d of %d decided pixels differ by more than %d, first at (%d, %d): %s, not %s" % (
            name, len(xs), int(decided.sum()), tolerance, xs[0], ys[0], tuple(got[ys[0], xs[0]]),
            tuple(want[ys[0], xs[0]])))
    for i in sorted(set(label.flatten()) - {feature_reference.BACKGROUND}):
        region = label == i
        mine = numpy.where(region[..., None], want, -1000)
        # What lies around the object (the background or another object)
        # where that shows the object's own colours too (a projector's
        # colour over two receivers) does not count as the object's.
        around = numpy.where(region[..., None], -1000, want)
        drawn = numpy.zeros_like(region)
        behind = numpy.zeros_like(region)
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                shift = (lambda a: numpy.roll(numpy.roll(a, dy, axis=0), dx, axis=1))
                drawn |= numpy.abs(got - shift(mine)).max(axis=2) <= tolerance
                behind |= numpy.abs(got - shift(around)).max(axis=2) <= tolerance
        drawn &= region | ~behind
        union = (region | drawn).sum()
        iou = (region & drawn).sum() / union if union else 1.0
        print("%s: object %d IoU %.4f" % (name, i, iou))
        if iou < MIN_IOU:
            failures.append("%s: object %d silhouette IoU %.4f below %.2f" % (name, i, iou, MIN_IOU))
    return failures


def main():
    tool, features, icd, work = (os.path.abspath(a) for a in sys.argv[1:5])
    missing = [t for t in ("Xvfb", "xwd", "xwininfo", "convert") if shutil.which(t) is None]
    if missing or not os.path.exists(icd):
        print("feature check: skipped (missing %s)" % ", ".join(missing + ([] if os.path.exists(icd) else [icd])))
        return 77
    arguments = sys.argv[5:]
    if arguments[:1] and arguments[0] in BACK_ENDS:
        OPENGL["on"] = True
        OPENGL["api"], OPENGL["option"] = BACK_ENDS[arguments[0]]
        arguments = arguments[1:]
    names = arguments or sorted(os.path.splitext(f)[0] for f in os.listdir(features) if f.endswith(".json"))
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures = []
    server, display = start_xvfb(work, "640x480x24")
    try:
        for name in names:
            path = os.path.join(features, name + ".json")
            folder = os.path.join(work, name)
            os.makedirs(folder)
            want, decided, label, scene = feature_reference.expected(feature_reference.load(path), features, WIDTH,
                                                                 HEIGHT)
            image, log = play(tool, path, folder, display, icd, tuple(want[0, 0]))
            if image is None:
                failures.append("%s: no settled picture of the scene\n%s" % (name, log[-3000:]))
                continue
            tolerance = LEGACY_DEFERRED_TOLERANCE if scene.path == 2 else COLOUR_TOLERANCE
            found = compare(name, image, want, decided, label, tolerance)
            if found:
                import numpy
                from PIL import Image
                image.save(os.path.join(work, name + "-got.png"))
                Image.fromarray(want.clip(0, 255).astype(numpy.uint8)).save(os.path.join(work, name + "-want.png"))
            else:
                shutil.rmtree(folder, ignore_errors=True)
            failures += found
    finally:
        stop(server)
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("feature check passed (%d scenes)" % len(names))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
