"""Particle systems drawn in a window on the default (threaded) Vulkan
device, against a numpy picture of the description's own values:

  particle_check.py <orvex-build-data> <particles folder> <icd file> <work folder>

particles/particles.json holds four systems, each burst-emitting one
particle from its origin, without a shape, along its forward axis at a
constant speed, without gravity: a billboard, a second billboard, a
stretched billboard and a mesh particle (the built-in cube). Its script
(ParticleClock.cs) pauses every system when their time reaches firstPause
and logs each one's time and its time when its particle was first there
(the end of the step that emitted it), goes on when this check writes the
file "resume", and pauses them again at secondPause. The game runs in a
WIDTH x HEIGHT window on its own Xvfb; at each pause, once two dumps (xwd)
agree, the window is compared with the picture computed here: the
particle of age (the difference of those times) at
origin + forward x speed x age; a billboard a square of
side startSize facing the camera around it; a stretched billboard as wide
as startSize, from the particle back along its velocity by
m_LengthScale x startSize; a mesh particle the cube scaled by startSize
there (its silhouette the hull of its corners); each in its start colour
(times the material's white), over the camera's background, through a
pinhole of the camera's field of view. As in the feature scenes
(feature_check.compare), every pixel a particle covers wholly or not at
all, away from edges, must have its colour within COLOUR_TOLERANCE and
each particle's silhouette must overlap the computed one by feature_check's
IoU; and the two pictures, a second of particle time apart, must differ
where the particles moved.
Exits 77 (skipped) without the driver or the X tools.
"""

import math
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "Runtime", "GfxDevice", "vulkan"))
from vk_default_shader_check import hull  # noqa: E402
from vk_present_check import dump_window, start_xvfb, stop  # noqa: E402

from built_game import build_game  # noqa: E402
from feature_check import compare  # noqa: E402

# The feature scenes' window, tolerance and silhouette rule (compare).
WIDTH, HEIGHT = 320, 240
COLOUR_TOLERANCE = 3
# Subsamples per pixel side for the share of a pixel a particle covers.
SUBSAMPLES = 8
# Decided pixels keep this far (in pixels) from every edge.
EDGE_MARGIN = 1
WAIT_SECONDS = 90


def fields_of(o, cls):
    return next((c.get("fields", {}) for c in o.get("components", []) if c["class"] == cls), {})


def rotate(euler, v):
    """A vector turned by Euler degrees (z, then x, then y; left-handed)."""
    x, y, z = (math.radians(a) for a in euler)
    vx, vy, vz = v
    vx, vy = vx * math.cos(z) - vy * math.sin(z), vx * math.sin(z) + vy * math.cos(z)
    vy, vz = vy * math.cos(x) - vz * math.sin(x), vy * math.sin(x) + vz * math.cos(x)
    vx, vz = vx * math.cos(y) + vz * math.sin(y), -vx * math.sin(y) + vz * math.cos(y)
    return (vx, vy, vz)


class Pinhole:
    """The main camera: position, no turn, vertical field of view."""

    def __init__(self, camera):
        transform = fields_of(camera, "Transform")
        assert transform.get("m_LocalRotation", [0, 0, 0]) == [0, 0, 0], "the check knows an unturned camera"
        self.eye = transform["m_LocalPosition"]
        self.focal = (HEIGHT / 2.0) / math.tan(math.radians(fields_of(camera, "Camera")["field of view"]) / 2.0)

    def project(self, point):
        """(x, y) of a world point on the window, from its top-left corner."""
        depth = point[2] - self.eye[2]
        return (WIDTH / 2.0 + self.focal * (point[0] - self.eye[0]) / depth,
                HEIGHT / 2.0 - self.focal * (point[1] - self.eye[1]) / depth)


def coverage(polygon, samples=SUBSAMPLES):
    """The share of each pixel that a convex polygon (window coordinates)
    covers, from samples x samples points of the pixel (one: its centre,
    the point rasterisation tests)."""
    import numpy
    offsets = (numpy.arange(samples) + 0.5) / samples
    xs = (numpy.arange(WIDTH)[:, None] + offsets[None, :]).reshape(-1)
    ys = (numpy.arange(HEIGHT)[:, None] + offsets[None, :]).reshape(-1)
    sx, sy = numpy.meshgrid(xs, ys)
    inside = numpy.ones(sx.shape, dtype=bool)
    # Either winding: every edge keeps the samples on the polygon's side.
    area = sum(polygon[i][0] * polygon[i - 1][1] - polygon[i - 1][0] * polygon[i][1] for i in range(len(polygon)))
    sign = 1.0 if area < 0 else -1.0
    for i in range(len(polygon)):
        (x0, y0), (x1, y1) = polygon[i - 1], polygon[i]
        inside &= sign * ((x1 - x0) * (sy - y0) - (y1 - y0) * (sx - x0)) >= 0
    return inside.reshape(HEIGHT, samples, WIDTH, samples).mean(axis=(1, 3))


def particle_outline(o, camera, age):
    """The window polygon of a system's one particle at `age`."""
    transform = fields_of(o, "Transform")
    system = fields_of(o, "ParticleSystem")
    renderer = fields_of(o, "ParticleSystemRenderer")
    initial = system["InitialModule"]
    origin = transform.get("m_LocalPosition", [0, 0, 0])
    forward = rotate(transform.get("m_LocalRotation", [0, 0, 0]), (0.0, 0.0, 1.0))
    speed = initial["startSpeed"]["scalar"]
    size = initial["startSize"]["scalar"]
    position = [origin[i] + forward[i] * speed * age for i in range(3)]
    mode = renderer.get("m_RenderMode", 0)
    half = size / 2.0
    if mode == 0:
        # Facing the camera: a square in the plane parallel to the window.
        corners = [(position[0] + dx, position[1] + dy, position[2]) for dx in (-half, half) for dy in (-half, half)]
    elif mode == 1:
        # The velocity lies across the view: the head at the particle, the
        # tail back along the velocity, the width across it.
        length = renderer.get("m_LengthScale", 2.0) * size + renderer.get("m_VelocityScale", 0.0) * speed
        assert abs(forward[2]) < 1e-6, "the check knows stretched particles moving across the view"
        side = (-forward[1], forward[0], 0.0)
        tail = [position[i] - forward[i] * length for i in range(3)]
        corners = [tuple(end[i] + s * half * side[i] for i in range(3)) for end in (position, tail) for s in (-1, 1)]
    elif mode == 4:
        corners = [(position[0] + dx, position[1] + dy, position[2] + dz)
                   for dx in (-half, half) for dy in (-half, half) for dz in (-half, half)]
    else:
        raise SystemExit("the check knows render modes 0, 1 and 4, not %d" % mode)
    return hull([camera.project(c) for c in corners])


def reference(description, ages):
    """(wanted colours (H x W x 3), decided mask, labels (-1 background,
    else the system's index)) with each system's particle at its age."""
    import numpy
    objects = description["scenes"][0]["objects"]
    camera_object = next(o for o in objects if o.get("tag") == "MainCamera")
    camera = Pinhole(camera_object)
    background = [255.0 * c for c in fields_of(camera_object, "Camera")["m_BackGroundColor"][:3]]
    material = {m["name"]: m["colors"]["_Color"] for m in description["materials"]}
    want = numpy.empty((HEIGHT, WIDTH, 3))
    want[...] = background
    label = numpy.full((HEIGHT, WIDTH), -1)
    partial = numpy.zeros((HEIGHT, WIDTH), dtype=bool)
    count = 0
    for o in objects:
        if "ParticleSystem" not in [c["class"] for c in o.get("components", [])]:
            continue
        outline = particle_outline(o, camera, ages[o["name"]])
        share = coverage(outline)
        drawn = coverage(outline, 1) > 0
        start = fields_of(o, "ParticleSystem")["InitialModule"]["startColor"]["maxColor"]
        tint = material[fields_of(o, "ParticleSystemRenderer")["m_Materials"][0]]
        colour = [255.0 * start[i] * tint[i] for i in range(3)]
        want[drawn] = colour
        label[drawn] = count
        partial |= (share > 0) & (share < 1)
        count += 1
    # The margin around every edge is left undecided.
    near = partial.copy()
    for dy in range(-EDGE_MARGIN, EDGE_MARGIN + 1):
        for dx in range(-EDGE_MARGIN, EDGE_MARGIN + 1):
            near |= numpy.roll(numpy.roll(partial, dy, axis=0), dx, axis=1)
    return want, ~near, label


def paused_ages(text, phase):
    """Each system's particle age at the pause of `phase` (its time then
    less its time when the particle was first there), or None before it."""
    found = re.search(r"^ParticleClock: paused %d((?: \S+=\S+/\S+)+)$" % phase, text, re.M)
    if found is None:
        return None
    ages = {}
    for item in found.group(1).split():
        name, times = item.split("=")
        now, emitted = (float(t) for t in times.split("/"))
        ages[name] = now - emitted if emitted >= 0 else float("nan")
    return ages


def settled_picture(title, env, folder, seconds=20):
    """The window once two dumps in a row agree, or None."""
    previous = None
    deadline = time.time() + seconds
    while time.time() < deadline:
        image = dump_window(title, env, folder)
        if image is not None and previous is not None and list(image.getdata()) == list(previous.getdata()):
            return image
        previous = image
        time.sleep(0.2)
    return None


def main():
    tool, particles, icd, work = (os.path.abspath(a) for a in sys.argv[1:5])
    missing = [t for t in ("Xvfb", "xwd", "xwininfo", "convert") if shutil.which(t) is None]
    if missing or not os.path.exists(icd):
        print("particle check: skipped (missing %s)" % ", ".join(missing + ([] if os.path.exists(icd) else [icd])))
        return 77
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    game, description = build_game(tool, os.path.join(particles, "particles.json"), os.path.join(work, "build"),
                                   {"resumeFolder": work})
    server, display = start_xvfb(work, "640x480x24")
    env = dict(os.environ, DISPLAY=display, VK_ICD_FILENAMES=icd, XDG_CONFIG_HOME=os.path.join(work, "config"))
    env.pop("VK_INSTANCE_LAYERS", None)
    log_path = os.path.join(work, "player.log")
    failures = []
    pictures = []
    player = None
    try:
        with open(log_path, "w") as log:
            player = subprocess.Popen([os.path.join(game, description["name"]), "-screen-fullscreen", "0",
                                       "-screen-width", str(WIDTH), "-screen-height", str(HEIGHT), "-logfile", "-"],
                                      cwd=game, env=env, stdout=log, stderr=subprocess.STDOUT)
        for phase in (1, 2):
            ages = None
            deadline = time.time() + WAIT_SECONDS
            while ages is None and time.time() < deadline and player.poll() is None:
                time.sleep(0.2)
                ages = paused_ages(open(log_path, errors="replace").read(), phase)
            if ages is None:
                failures.append("the systems were not paused a %s time" % ("first", "second")[phase - 1])
                break
            if any(math.isnan(age) for age in ages.values()):
                failures.append("a system had no particle at pause %d: %s" % (phase, ages))
                break
            image = settled_picture(description["product"], env, work)
            if image is None:
                failures.append("no settled picture at pause %d" % phase)
                break
            want, decided, label = reference(description, ages)
            failures += compare("pause %d" % phase, image, want, decided, label, COLOUR_TOLERANCE)
            import numpy
            pictures.append((image, want, decided, label, numpy.asarray(image).astype(numpy.int32)))
            if phase == 1:
                open(os.path.join(work, "resume"), "w").close()
    finally:
        stop(player)
        stop(server)
    log = open(log_path, errors="replace").read()
    if "GfxDevice: creating device client; threaded=1" not in log:
        failures.append("the game did not run on the threaded device")
    if len(pictures) == 2:
        import numpy
        # Where a particle was in one picture and not in the other, both
        # decided: the pictures differ there.
        (_, _, decided1, label1, got1), (_, _, decided2, label2, got2) = pictures
        moved = decided1 & decided2 & (label1 != label2)
        changed = numpy.abs(got1 - got2).max(axis=2) > COLOUR_TOLERANCE
        share = (moved & changed).sum() / max(1, moved.sum())
        print("the pictures differ at %.3f of the %d pixels where a particle moved" % (share, int(moved.sum())))
        if moved.sum() == 0 or share < 0.99:
            failures.append("the pictures a second apart differ at only %.3f of the %d pixels where a particle "
                            "moved" % (share, int(moved.sum())))
    if failures:
        print(log[-3000:])
        from PIL import Image
        import numpy
        for i, (image, want, _, _, _) in enumerate(pictures):
            image.save(os.path.join(work, "pause%d-got.png" % (i + 1)))
            Image.fromarray(want.clip(0, 255).astype(numpy.uint8)).save(os.path.join(work, "pause%d-want.png" % (i + 1)))
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("particle check passed")
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
