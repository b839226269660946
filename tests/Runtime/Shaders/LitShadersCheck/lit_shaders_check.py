"""The data's built-in shaders on the Vulkan device, seen from outside: plays
the sample with LitShadersCheck.LitShadersScript on the cube in a 320 x 240
window on its own Xvfb (Mesa's software device), once per scene the script
knows, dumps the window with xwd and compares it with the picture computed
here by casting a ray per pixel centre from the scene's own values: the
sample's camera (position (0, 1, -10), no rotation, vertical field of view
60 degrees), its directional light (Euler angles (50, -30, 0), colour
(1, 0.95, 0.85), intensity 1) and its unit cube (turned 30 degrees about y),
with the script's places, colours, lights, sprite and sky.

The lit shader's formula, written here again: albedo x (ambient + sum of
light colour x max(0, n . l) x attenuation), clamped to 1, in gamma space.
A flat ambient colour is the spherical-harmonics sum's constant (the sum
holds the linear colour, the shader encodes it again). A point light's
attenuation is the normalised falloff of the squared distance over the
squared range, written here from its rule (not from the shader); a spot
light's also 0 outside its cone (the points more
than half its angle from its axis); each additive light adds its own term;
a shadowed point gets no light from the sun.

Tolerances: COLOUR_TOLERANCE per channel on decided pixels (8-bit rounding
of the back buffer and the shader's single-precision sums), and a
silhouette IoU of at least MIN_IOU for every object. A pixel is decided
when the four corners of its square hit the same object face as its centre
(the edges are left to rasterisation); in the shadow scene also when the
ground point's shadow test gives the same answer with the caster grown and
shrunk by SHADOW_MARGIN (the shadow map's texels).

  lit_shaders_check.py <game-script arguments>
"""

import math
import os
import re
import shutil
import sys

import game_script

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "GfxDevice", "vulkan"))
from vk_present_check import dump_window, missing_tools, start_xvfb, stop  # noqa: E402

WIDTH, HEIGHT = 320, 240
EYE = (0.0, 1.0, -10.0)
FIELD_OF_VIEW = 60.0
BACKGROUND = (0.19215687, 0.3019608, 0.4745098)
CUBE_TURN = 30.0
SUN_EULER = (50.0, -30.0, 0.0)
SUN_COLOUR = (1.0, 0.95, 0.85)
AMBIENT = (0.2, 0.2, 0.25)
COLOUR_TOLERANCE = 3
MIN_IOU = 0.97
SHADOW_MARGIN = 0.1
SCENES = ("lit", "spot", "two-lights", "fog", "fog-exp", "fog-exp2", "fog-point", "shadow", "spot-shadow", "sprite",
          "skybox")

# The lit scene: the script's places and colours, its point light.
PLACES = [(-3.0, -1.0, 0.0), (-1.0, 1.5, 0.0), (1.2, -0.8, -1.0), (3.2, 1.4, 1.0)]
COLOURS = [(1.0, 1.0, 1.0), (0.9, 0.3, 0.2), (0.3, 0.8, 0.4), (0.4, 0.5, 1.0)]
POINT = {"position": (0.0, 0.5, -2.5), "colour": (1.0, 0.6, 0.3), "range": 6.0}
# The two-lights scene adds a second point light; the spot scene has the
# spot light alone (Euler angles (45, 0, 0), so it shines down along +z,
# its cone's full angle SPOT["angle"] degrees).
SECOND_POINT = {"position": (-2.5, 2.5, -1.5), "colour": (0.3, 0.5, 1.0), "range": 5.0}
SPOT = {"position": (0.0, 4.0, -4.0), "colour": (1.0, 0.9, 0.6), "range": 12.0, "angle": 50.0,
        "euler": (45.0, 0.0, 0.0)}
# The spot-shadow scene: the shadow scene's ground and caster under the spot
# light casting hard shadows at full strength, the sun casting none.
SHADOWED_SPOT = dict(SPOT, shadow=True)
LIGHTS = {"lit": [POINT], "two-lights": [POINT, SECOND_POINT], "spot": [SPOT], "fog": [], "fog-exp": [],
          "fog-exp2": [], "fog-point": [POINT], "spot-shadow": [SHADOWED_SPOT]}
# The fog scenes: fog over the view depth d (the camera looks along +z, so
# d = z - EYE.z): colour = fog + (lit - fog) x f, f = clamp((end - d) /
# (end - start), 0, 1) for linear fog, e^(-density d) for exponential fog
# and e^(-(density d)^2) for squared exponential fog; the background stays
# the camera's. An added light's term fades by f alone (towards black).
FOG = {"colour": (0.7, 0.6, 0.5), "start": 8.0, "end": 14.0, "density": 0.08}
# The shadow scene: the ground (the cube scaled, unturned) and the caster.
GROUND = {"centre": (0.0, -1.6, 2.0), "size": (12.0, 0.2, 12.0), "colour": (0.8, 0.8, 0.8)}
CASTER = {"centre": (0.0, 0.0, 0.0), "size": (1.0, 1.0, 1.0), "colour": (0.9, 0.3, 0.2)}
# The sprite scene: the sprite (4 texels at 2 per unit around (2, 1, 0),
# its texture colour times the default sprite material's white).
SPRITE = {"centre": (2.0, 1.0, 0.0), "half": 1.0, "colour": (0.75, 0.5, 0.25)}
# The skybox scene: the gradient sky's two colours. The sky of view
# direction d is ground + (sky - ground) x (1 + d.y) / 2 (the shader's own
# formula), wherever no object covers it.
SKY_COLOUR = (0.2, 0.5, 0.9)
GROUND_COLOUR = (0.6, 0.4, 0.2)


def rotation(euler):
    """The engine's rotation of Euler angles in degrees (z, then x, then y,
    left-handed) as a 3 x 3 numpy matrix."""
    import numpy
    x, y, z = (math.radians(a) for a in euler)
    rx = numpy.array([[1, 0, 0], [0, math.cos(x), -math.sin(x)], [0, math.sin(x), math.cos(x)]])
    ry = numpy.array([[math.cos(y), 0, math.sin(y)], [0, 1, 0], [-math.sin(y), 0, math.cos(y)]])
    rz = numpy.array([[math.cos(z), -math.sin(z), 0], [math.sin(z), math.cos(z), 0], [0, 0, 1]])
    return ry @ rx @ rz


def sun_direction():
    """The unit vector towards the sun: minus its forward (+z) axis."""
    import numpy
    return -rotation(SUN_EULER) @ numpy.array([0.0, 0.0, 1.0])


def rays(offset_x, offset_y):
    """Unit ray directions through the pixel points (x + offset_x, y + offset_y), y down."""
    import numpy
    py, px = numpy.mgrid[0:HEIGHT, 0:WIDTH].astype(float)
    f = math.tan(math.radians(FIELD_OF_VIEW) / 2.0)
    ndc_x = (px + offset_x) / WIDTH * 2.0 - 1.0
    ndc_y = 1.0 - (py + offset_y) / HEIGHT * 2.0
    d = numpy.stack([ndc_x * f * WIDTH / HEIGHT, ndc_y * f, numpy.ones_like(px)], axis=-1)
    return d / numpy.linalg.norm(d, axis=-1, keepdims=True)


def hit_box(origin, directions, centre, size, turn):
    """(distance, face normal in world space, face index) of rays against a
    box of `size` around `centre` turned `turn` degrees about y; distance inf
    where missed."""
    import numpy
    r = rotation((0.0, turn, 0.0))
    local_o = r.T @ (numpy.asarray(origin) - numpy.asarray(centre))
    local_d = directions @ r  # rows: r.T @ d
    half = numpy.asarray(size) / 2.0
    with numpy.errstate(divide="ignore", invalid="ignore"):
        t1 = (-half - local_o) / local_d
        t2 = (half - local_o) / local_d
    near = numpy.minimum(t1, t2)
    far = numpy.maximum(t1, t2)
    t_near = near.max(axis=-1)
    t_far = far.min(axis=-1)
    axis = near.argmax(axis=-1)
    hit = (t_near <= t_far) & (t_far > 0) & (t_near > 0)
    distance = numpy.where(hit, t_near, numpy.inf)
    sign = -numpy.sign(numpy.take_along_axis(local_d, axis[..., None], axis=-1)[..., 0])
    normal_local = numpy.zeros(directions.shape)
    numpy.put_along_axis(normal_local, axis[..., None], sign[..., None], axis=-1)
    normal = normal_local @ r.T
    face = axis * 2 + (sign > 0)
    return distance, normal, face


def falloff(x):
    """A point or spot light's normalised falloff of x = squared distance over
    squared range, from its rule alone: 1 / (1 + 25 x), multiplied by
    1 - (x - 0.64) / 0.36 from x = 0.64 on, and 0 beyond 1 (so 1 at the
    light, 1/17 at 0.64 and 0 at the range)."""
    import numpy
    x = numpy.asarray(x, dtype=numpy.float64)
    fade = numpy.clip(1.0 - (x - 0.64) / 0.36, 0.0, 1.0)
    return numpy.where(x > 1.0, 0.0, numpy.where(x >= 0.64, fade, 1.0) / (1.0 + 25.0 * x))


def boxes_of(scene):
    """Each object of a scene: (centre, size, turn, colour)."""
    if scene in ("shadow", "spot-shadow"):
        return [(o["centre"], o["size"], 0.0, o["colour"]) for o in (GROUND, CASTER)]
    if scene in LIGHTS:
        return [(p, (1.0, 1.0, 1.0), CUBE_TURN, c) for p, c in zip(PLACES, COLOURS)]
    return []


def shadowed(points, grow, light=None):
    """Whether the points' way to the sun, or to the light at position
    `light`, crosses the caster grown by `grow`."""
    import numpy
    size = numpy.asarray(CASTER["size"]) + 2.0 * grow
    flat = points.reshape(-1, 3)
    result = numpy.zeros(len(flat), bool)
    for i in range(0, len(flat), 4096):
        chunk = flat[i:i + 4096]
        # Towards the light: t runs to 1 at the light, to infinity for the sun.
        toward = sun_direction() if light is None else numpy.asarray(light) - chunk
        limit = numpy.inf if light is None else 1.0
        local = chunk - numpy.asarray(CASTER["centre"])
        with numpy.errstate(divide="ignore", invalid="ignore"):
            t1 = (-size / 2.0 - local) / toward
            t2 = (size / 2.0 - local) / toward
        near = numpy.minimum(t1, t2).max(axis=-1)
        far = numpy.maximum(t1, t2).min(axis=-1)
        result[i:i + 4096] = (near <= far) & (far > 0) & (near < limit)
    return result.reshape(points.shape[:-1])


def trace(scene, offset_x=0.5, offset_y=0.5):
    """(object index map, -1 for none, face map, colour image 0..1) at the given pixel offset."""
    import numpy
    d = rays(offset_x, offset_y)
    best = numpy.full(d.shape[:2], numpy.inf)
    index = numpy.full(d.shape[:2], -1)
    face = numpy.zeros(d.shape[:2], int)
    normal = numpy.zeros(d.shape)
    albedo = numpy.zeros(d.shape)
    for i, (centre, size, turn, colour) in enumerate(boxes_of(scene)):
        distance, n, f = hit_box(EYE, d, centre, size, turn)
        closer = distance < best
        best[closer] = distance[closer]
        index[closer] = i
        face[closer] = f[closer]
        normal[closer] = n[closer]
        albedo[closer] = colour
    points = numpy.asarray(EYE) + d * best[..., None]
    lit = numpy.zeros(d.shape)
    lit[:] = AMBIENT
    sun = numpy.clip(normal @ sun_direction(), 0.0, None)
    sun_visible = numpy.ones(d.shape[:2])
    undecided_shadow = numpy.zeros(d.shape[:2], bool)
    if scene == "shadow":
        on_ground = index == 0
        inner, outer = shadowed(numpy.where(on_ground[..., None], points, 0.0), -SHADOW_MARGIN), \
            shadowed(numpy.where(on_ground[..., None], points, 0.0), SHADOW_MARGIN)
        exact = shadowed(numpy.where(on_ground[..., None], points, 0.0), 0.0)
        sun_visible = numpy.where(on_ground & exact, 0.0, 1.0)
        undecided_shadow = on_ground & (inner != outer)
    lit += sun[..., None] * numpy.asarray(SUN_COLOUR) * sun_visible[..., None]
    # The additive lights' terms, kept apart for the fog.
    added = numpy.zeros(d.shape)
    for light in LIGHTS.get(scene, []):
        to_light = numpy.asarray(light["position"]) - points
        squared = (to_light ** 2).sum(axis=-1)
        l = to_light / numpy.sqrt(squared)[..., None]
        lambert = numpy.clip((normal * l).sum(axis=-1), 0.0, None)
        attenuation = falloff(squared / light["range"] ** 2)
        if "angle" in light:
            # A spot light: the points within half its angle of its axis.
            axis = rotation(light["euler"]) @ numpy.array([0.0, 0.0, 1.0])
            along = -(l * axis).sum(axis=-1)
            inside = along > math.cos(math.radians(light["angle"]) / 2.0)
            attenuation = attenuation * inside
            # The cone's hard edge is left to rasterisation like an object's.
            face = face * 2 + inside
        if light.get("shadow"):
            # The ground's points the caster hides from the light; the
            # shadow's edge (the caster grown and shrunk) is undecided.
            on_ground = (index == 0)[..., None]
            ground_points = numpy.where(on_ground, points, 0.0)
            hidden = shadowed(ground_points, 0.0, light["position"]) & (index == 0)
            undecided_shadow |= (index == 0) & (shadowed(ground_points, -SHADOW_MARGIN, light["position"]) !=
                                               shadowed(ground_points, SHADOW_MARGIN, light["position"]))
            attenuation = attenuation * ~hidden
        added += (lambert * attenuation)[..., None] * numpy.asarray(light["colour"])
    image = numpy.clip(albedo * (lit + added), 0.0, 1.0)
    if scene.startswith("fog"):
        depth = points[..., 2] - EYE[2]
        if scene == "fog-exp":
            keep = numpy.exp(-FOG["density"] * depth)[..., None]
        elif scene == "fog-exp2":
            keep = numpy.exp(-(FOG["density"] * depth) ** 2)[..., None]
        else:
            keep = numpy.clip((FOG["end"] - depth) / (FOG["end"] - FOG["start"]), 0.0, 1.0)[..., None]
        base = numpy.clip(albedo * lit, 0.0, 1.0)
        image = numpy.clip(numpy.asarray(FOG["colour"]) + (base - numpy.asarray(FOG["colour"])) * keep +
                           numpy.clip(albedo * added, 0.0, 1.0) * keep, 0.0, 1.0)
    if scene == "skybox":
        up = (0.5 + 0.5 * d[..., 1])[..., None]
        sky = numpy.asarray(GROUND_COLOUR) + (numpy.asarray(SKY_COLOUR) - numpy.asarray(GROUND_COLOUR)) * up
        image[index < 0] = sky[index < 0]
    else:
        image[index < 0] = BACKGROUND
    if scene == "sprite":
        # The sprite: a quad in the plane z = 0 facing the camera.
        t = (SPRITE["centre"][2] - EYE[2]) / d[..., 2]
        hx = EYE[0] + d[..., 0] * t - SPRITE["centre"][0]
        hy = EYE[1] + d[..., 1] * t - SPRITE["centre"][1]
        on_sprite = (numpy.abs(hx) < SPRITE["half"]) & (numpy.abs(hy) < SPRITE["half"]) & (t < best)
        image[on_sprite] = SPRITE["colour"]
        index[on_sprite] = 100
    return index, face, image, undecided_shadow


def expected(scene):
    """(colour image 0..255, decided mask, object index map)."""
    import numpy
    index, face, image, undecided = trace(scene)
    decided = ~undecided
    for ox, oy in ((0.0, 0.0), (1.0, 0.0), (0.0, 1.0), (1.0, 1.0)):
        other_index, other_face, _, other_undecided = trace(scene, ox, oy)
        decided &= (other_index == index) & (other_face == face) & ~other_undecided
    return numpy.floor(image * 255.0 + 0.5).astype(numpy.int32), decided, index


def compare(scene, picture, keep):
    """The failures of a picture (numpy HEIGHT x WIDTH x 3) against the scene."""
    import numpy
    want, decided, index = expected(scene)
    got = picture.astype(numpy.int32)
    if keep:
        from PIL import Image
        Image.fromarray(want.astype(numpy.uint8)).save(os.path.join(keep, scene + "-expected.png"))
        Image.fromarray(picture.astype(numpy.uint8)).save(os.path.join(keep, scene + "-got.png"))
    failures = []
    difference = numpy.abs(got - want).max(axis=2)
    wrong = decided & (difference > COLOUR_TOLERANCE)
    if wrong.any():
        ys, xs = numpy.nonzero(wrong)
        failures.append("%s: %d of %d decided pixels differ by more than %d, first at (%d, %d): %s where %s is "
                        "expected" % (scene, len(xs), int(decided.sum()), COLOUR_TOLERANCE, xs[0], ys[0],
                                      tuple(got[ys[0], xs[0]]), tuple(want[ys[0], xs[0]])))
    # Silhouettes: the pixels within tolerance of each object's reference colours.
    for i in sorted(set(index.flatten()) - {-1}):
        region = index == i
        drawn = numpy.zeros_like(region)
        for_object = numpy.where(region[..., None], want, -1000)
        # A pixel is drawn as the object when it matches the object's
        # reference colour at that pixel or at a neighbour.
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                shifted = numpy.roll(numpy.roll(for_object, dy, axis=0), dx, axis=1)
                drawn |= numpy.abs(got - shifted).max(axis=2) <= COLOUR_TOLERANCE
        drawn &= ~(numpy.abs(got - numpy.where(region[..., None], -1000, want)).max(axis=2) == 0) | region
        union = (region | drawn).sum()
        iou = (region & drawn).sum() / union if union else 1.0
        print("%s: object %d IoU %.4f" % (scene, i, iou))
        if iou < MIN_IOU:
            failures.append("%s: object %d silhouette IoU %.4f below %.2f" % (scene, i, iou, MIN_IOU))
    return failures


def play_in_window(args, scene, display, work):
    """Plays one scene in a window; (picture, log) or (None, failure text)."""
    import numpy
    env = dict(os.environ, DISPLAY=display, ORVEX_SCENE=scene, XDG_CONFIG_HOME=os.path.join(work, "config-" + scene))
    windows = []
    _, log = game_script.play(args, until=r"check: ready", windowed=True, env=env,
                              while_ready=lambda: windows.append(dump_window("Sample", env, work)),
                              extra=["-screen-width", str(WIDTH), "-screen-height", str(HEIGHT)])
    ready = "check: ready" in log
    if os.environ.get("ORVEX_CHECK_KEEP"):
        with open(os.path.join(os.environ["ORVEX_CHECK_KEEP"], scene + ".log"), "w") as kept:
            kept.write(log)
    window = windows[0] if windows else None
    if window is None:
        return None, "%s: no picture (ready %s)\n%s" % (scene, ready, log[-3000:])
    picture = numpy.asarray(window)
    if picture.shape != (HEIGHT, WIDTH, 3):
        return None, "%s: the picture is %s, not %dx%d" % (scene, picture.shape, WIDTH, HEIGHT)
    found = re.search(r"check: scene=(\S+) quality=(\d+) aa=(\d+)", log)
    print("%s: %s" % (scene, found.group(0) if found else "no scene line"))
    if found is None or found.group(2) != "5" or found.group(3) != "0":
        return None, "%s: not played at quality 5 without anti-aliasing\n%s" % (scene, log[-3000:])
    if scene == "sprite" and "check: sprite material Sprites-Default Sprites/Default" not in log:
        return None, "sprite: the sprite renderer did not take the default sprite material\n" + log[-3000:]
    return picture, None


def main():
    args = game_script.arguments("The data's built-in shaders drawn by the Vulkan device")
    missing = missing_tools()
    if missing:
        print("FAIL: missing " + ", ".join(missing))
        return 1
    keep = os.environ.get("ORVEX_CHECK_KEEP")
    work = game_script.scratch_folder("lit-shaders-x-")
    server = None
    failures = []
    scenes = os.environ.get("ORVEX_CHECK_SCENES", ",".join(SCENES)).split(",")
    try:
        server, display = start_xvfb(work, "640x480x24")
        for scene in scenes:
            picture, failure = play_in_window(args, scene, display, work)
            if failure:
                failures.append(failure)
                continue
            failures += compare(scene, picture, keep)
    finally:
        stop(server)
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("\n".join(failures))
        return 1
    print("lit shaders check passed (%d scenes)" % len(scenes))
    return 0


if __name__ == "__main__":
    sys.exit(main())
