"""The sample's showcase as it should look, computed from tools/sample/sample.json
alone (the values of its objects, materials and render settings, and the
sprite's image), by casting a ray per pixel: python3 with numpy.

  picture(width, height) -> (colour 0..255, decided mask, labels)

The camera looks along +z from its position with the camera's default
vertical field of view of 60 degrees. What a ray meets, nearest first:
- the ground, a plane of side 10 scaled by its transform (the builder's
  "plane" primitive), facing up;
- the checker panel, a unit quad facing -z scaled by its transform (its
  texture is filtered, so only its silhouette is decided);
- the sprite, a square of its image's pixels over pixels-per-unit units
  around its position, in the image's colour (drawn unlit);
- the line renderer's strip of its width around its one segment, facing the
  camera, in its material's colour (its outer band undecided, as the
  feature scenes' reference has it);
- the monitor, a quad like the panel showing the render texture its camera
  draws into; the texture's top rows (MONITOR_BAND of its height) hold that
  camera's background alone, so there the monitor is the background colour
  lit as the ground is (its normal -z, no shadow reaches it); elsewhere only
  its silhouette is decided;
- the cube, which turns about y: wherever a ray meets the cylinder inscribed
  in its turn (radius 1/2) it is the cube whatever the turn, wherever it
  misses the circumscribed one (radius sqrt(1/2)) it is not; between, the
  pixel is undecided;
- elsewhere the gradient sky: ground + (sky - ground) x (1 + d.y) / 2 of the
  view direction d.
The lit ground: albedo x (ambient + sun colour x max(0,
n . l) x shadow + point light colour x max(0, n . l) x falloff), clamped to
1, the flat ambient colour of the render settings as it stands; the point
light's falloff is the engine's normalised one of the squared distance over
the squared range (1 / (1 + 25 x) up to 0.64, faded to 0 at 1). Shadow: a
ground point is shadowed when its way to the sun meets the panel, the
monitor or the cube's inscribed cylinder, lit when it misses the panel, the
monitor and the circumscribed cylinder; shadow edges grown or shrunk by
SHADOW_MARGIN (the map's texels) are undecided, and so is every pixel whose corners do not meet
the same surface as its centre.
"""

import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# The engine's Euler turn and light falloff, shared with the feature scenes' reference.
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "scenes"))
from feature_reference import falloff, hit, rotation  # noqa: E402
DESCRIPTION = os.path.join(HERE, "sample.json")
FIELD_OF_VIEW = 60.0
SHADOW_MARGIN = 0.1
# Labels of the surfaces.
SKY, GROUND, PANEL, SPRITE, CUBE, UNDECIDED, LINE, MONITOR, MONITOR_TOP = range(9)
LABEL_NAMES = ("sky", "ground", "panel", "sprite", "cube", "undecided", "line", "monitor", "monitor's top band")
# The share of the monitor's height, from its top, that shows the monitor
# camera's background alone: the view above the panel's top edge.
MONITOR_BAND = 0.08


def _objects():
    with open(DESCRIPTION) as f:
        description = json.load(f)
    scene = description["scenes"][0]
    objects = {o["name"]: {c["class"]: c.get("fields", {}) for c in o["components"]} for o in scene["objects"]}
    materials = {m["name"]: m for m in description["materials"]}
    return description, scene, objects, materials


def scene_values():
    """The description's values the picture depends on."""
    from PIL import Image
    description, scene, objects, materials = _objects()
    settings = scene["managers"]["RenderSettings"]
    sky = materials[settings["m_SkyboxMaterial"]]["colors"]
    sun = objects["Directional Light"]
    point = objects["Point Light"]
    ground = objects["Ground"]
    panel = objects["Checker Panel"]
    badge = objects["Badge"]
    sprite = next(s for s in description["sprites"] if s["name"] == badge["SpriteRenderer"]["m_Sprite"])
    texture = next(t for t in description["textures"] if t["name"] == sprite["texture"])
    image = Image.open(os.path.join(HERE, texture["file"])).convert("RGBA")
    colours = set(image.getdata())
    assert len(colours) == 1, "the reference knows a sprite of one colour"
    return {
        "eye": objects["Main Camera"]["Transform"]["m_LocalPosition"],
        "ambient": settings["m_AmbientSkyColor"][:3],
        "sky": sky["_SkyColor"][:3], "sky ground": sky["_GroundColor"][:3],
        "sun": rotation(sun["Transform"]["m_LocalRotation"]) @ [0.0, 0.0, 1.0],
        "sun colour": sun["Light"]["m_Color"][:3],
        "point": point["Transform"]["m_LocalPosition"], "point colour": point["Light"]["m_Color"][:3],
        "point range": point["Light"]["m_Range"],
        "ground centre": ground["Transform"]["m_LocalPosition"],
        "ground half": [5.0 * ground["Transform"]["m_LocalScale"][0], 5.0 * ground["Transform"]["m_LocalScale"][2]],
        "ground albedo": materials[ground["MeshRenderer"]["m_Materials"][0]]["colors"]["_Color"][:3],
        "panel centre": panel["Transform"]["m_LocalPosition"],
        "panel half": [0.5 * panel["Transform"]["m_LocalScale"][0], 0.5 * panel["Transform"]["m_LocalScale"][1]],
        "sprite centre": badge["Transform"]["m_LocalPosition"],
        "sprite half": 0.5 * image.size[0] / sprite["pixelsPerUnit"],
        "sprite colour": [c / 255.0 for c in colours.pop()[:3]],
        "cube centre": objects["Cube"].get("Transform", {}).get("m_LocalPosition", [0.0, 0.0, 0.0]),
        "line": {"kind": "line", "centre": [0.0, 0.0, 0.0], "turn": rotation([0.0, 0.0, 0.0]), "scale": [1, 1, 1],
                 "points": objects["Line"]["LineRenderer"]["m_Positions"],
                 "width": objects["Line"]["LineRenderer"]["m_Parameters"]["widthMultiplier"]},
        "line colour": materials[objects["Line"]["LineRenderer"]["m_Materials"][0]]["colors"]["_Color"][:3],
        "monitor centre": objects["Monitor"]["Transform"]["m_LocalPosition"],
        "monitor half": [0.5 * objects["Monitor"]["Transform"]["m_LocalScale"][0],
                         0.5 * objects["Monitor"]["Transform"]["m_LocalScale"][1]],
        "monitor background": objects["Monitor Camera"]["Camera"]["m_BackGroundColor"][:3],
    }


def _plane(origin, d, axis, at):
    """Distance along d to the plane coordinate[axis] = at (inf where behind or parallel)."""
    import numpy
    with numpy.errstate(divide="ignore", invalid="ignore"):
        t = (at - origin[..., axis]) / d[..., axis]
    return numpy.where(numpy.isfinite(t) & (t > 1e-6), t, numpy.inf)


def _cylinder(origin, d, centre, radius):
    """Whether rays meet the upright cylinder of `radius`, side 1 high, around centre."""
    import numpy
    o = origin - numpy.asarray(centre)
    ox, oz, dx, dz = o[..., 0], o[..., 2], d[..., 0], d[..., 2]
    a = dx * dx + dz * dz
    b = 2.0 * (ox * dx + oz * dz)
    c = ox * ox + oz * oz - radius * radius
    disc = b * b - 4.0 * a * c
    hit = numpy.zeros(disc.shape, bool)
    with numpy.errstate(divide="ignore", invalid="ignore"):
        root = numpy.sqrt(numpy.maximum(disc, 0.0))
        t0 = (-b - root) / (2.0 * a)
        t1 = (-b + root) / (2.0 * a)
    # The side: some t within [t0, t1] with the height inside, or the caps.
    for t in (t0, t1):
        y = o[..., 1] + d[..., 1] * t
        hit |= (disc >= 0) & (t > 0) & (numpy.abs(y) <= 0.5)
    for cap in (-0.5, 0.5):
        with numpy.errstate(divide="ignore", invalid="ignore"):
            t = (cap - o[..., 1]) / d[..., 1]
            x, z = ox + dx * t, oz + dz * t
            hit |= numpy.isfinite(t) & (t > 0) & (x * x + z * z <= radius * radius)
    return hit


def _panel_hit(v, origin, d, grow=0.0, name="panel"):
    """Distance to a quad facing -z (the panel or the monitor); with its
    local height (-1 at the bottom edge, 1 at the top)."""
    import numpy
    c = numpy.asarray(v[name + " centre"])
    t = _plane(origin, d, 2, c[2])
    p = origin + d * numpy.where(numpy.isfinite(t), t, 0.0)[..., None]
    inside = (numpy.abs(p[..., 0] - c[0]) <= v[name + " half"][0] + grow) & \
        (numpy.abs(p[..., 1] - c[1]) <= v[name + " half"][1] + grow)
    if name != "panel":
        return numpy.where(inside, t, numpy.inf), (p[..., 0] - c[0]) / v[name + " half"][0], \
            (p[..., 1] - c[1]) / v[name + " half"][1]
    return numpy.where(inside, t, numpy.inf)


def _shadow(v, points, grow):
    """Whether the points' way to the sun meets a caster grown by `grow`
    (the cube's circumscribed cylinder when growing, its inscribed one
    otherwise)."""
    import numpy
    toward = numpy.broadcast_to(-numpy.asarray(v["sun"]), points.shape)
    radius = math.sqrt(0.5) + grow if grow >= 0 else 0.5 + grow
    return _cylinder(points, toward, v["cube centre"], radius) | numpy.isfinite(_panel_hit(v, points, toward, grow)) | \
        numpy.isfinite(_panel_hit(v, points, toward, grow, "monitor")[0])


def _trace(v, width, height, ox, oy):
    import numpy
    py, px = numpy.mgrid[0:height, 0:width].astype(float)
    f = math.tan(math.radians(FIELD_OF_VIEW) / 2.0)
    d = numpy.stack([((px + ox) / width * 2.0 - 1.0) * f * width / height, (1.0 - (py + oy) / height * 2.0) * f,
                     numpy.ones_like(px)], axis=-1)
    d /= numpy.linalg.norm(d, axis=-1, keepdims=True)
    eye = numpy.broadcast_to(numpy.asarray(v["eye"], float), d.shape)
    label = numpy.full((height, width), SKY)
    best = numpy.full((height, width), numpy.inf)
    gc = v["ground centre"]
    t = _plane(eye, d, 1, gc[1])
    p = eye + d * numpy.where(numpy.isfinite(t), t, 0.0)[..., None]
    on = numpy.isfinite(t) & (numpy.abs(p[..., 0] - gc[0]) <= v["ground half"][0]) & \
        (numpy.abs(p[..., 2] - gc[2]) <= v["ground half"][1])
    best[on], label[on] = t[on], GROUND
    t = _panel_hit(v, eye, d)
    closer = t < best
    best[closer], label[closer] = t[closer], PANEL
    t, across, height = _panel_hit(v, eye, d, name="monitor")
    closer = t < best
    best[closer], label[closer] = t[closer], MONITOR
    # The band, away from the texture's side edges (filtered against the
    # clamp).
    label[closer & (height > 1.0 - 2.0 * MONITOR_BAND) & (numpy.abs(across) < 1.0 - 2.0 * MONITOR_BAND)] = \
        MONITOR_TOP
    sc = v["sprite centre"]
    t = _plane(eye, d, 2, sc[2])
    p = eye + d * numpy.where(numpy.isfinite(t), t, 0.0)[..., None]
    on = (numpy.abs(p[..., 0] - sc[0]) <= v["sprite half"]) & (numpy.abs(p[..., 1] - sc[1]) <= v["sprite half"]) & \
        (t < best)
    best[on], label[on] = t[on], SPRITE
    t, _, edge, band = hit(v["line"], eye[0, 0], d)
    on = t < best
    best[on], label[on] = t[on], LINE
    line_band = (band == 1) | (edge & on)
    # The cube: surely there inside its inscribed cylinder, maybe up to the
    # circumscribed one (nearer than what is behind: the cube stands in front
    # of everything else of the scene).
    behind = label.copy()
    label[_cylinder(eye, d, v["cube centre"], 0.5)] = CUBE
    maybe = _cylinder(eye, d, v["cube centre"], math.sqrt(0.5)) & (label != CUBE)
    points = eye + d * numpy.where(numpy.isfinite(best), best, 0.0)[..., None]
    normal = numpy.zeros(d.shape)
    normal[label == GROUND] = (0.0, 1.0, 0.0)
    normal[(label == PANEL) | (label == MONITOR) | (label == MONITOR_TOP)] = (0.0, 0.0, -1.0)
    ground = behind == GROUND
    shadowed = numpy.zeros(label.shape, bool)
    unsure = numpy.zeros(label.shape, bool)
    if ground.any():
        exact = _shadow(v, points[ground], 0.0)
        unsure[ground] = _shadow(v, points[ground], SHADOW_MARGIN) != _shadow(v, points[ground], -SHADOW_MARGIN)
        shadowed[ground] = exact
    to_sun = -numpy.asarray(v["sun"])
    lit = numpy.asarray(v["ambient"]) + numpy.clip(normal @ to_sun, 0.0, None)[..., None] * \
        numpy.asarray(v["sun colour"]) * (~shadowed)[..., None]
    to_light = numpy.asarray(v["point"]) - points
    squared = (to_light ** 2).sum(axis=-1)
    lambert = numpy.clip((normal * to_light).sum(axis=-1) / numpy.sqrt(squared), 0.0, None)
    lit += (lambert * falloff(squared / v["point range"] ** 2))[..., None] * numpy.asarray(v["point colour"])
    colour = numpy.zeros(d.shape)
    colour[ground] = numpy.clip(numpy.asarray(v["ground albedo"]) * lit[ground], 0.0, 1.0)
    up = (0.5 + 0.5 * d[..., 1])[..., None]
    sky = numpy.asarray(v["sky ground"]) + (numpy.asarray(v["sky"]) - numpy.asarray(v["sky ground"])) * up
    # What the panel and the cube stand in front of: the sky behind the
    # panel, the ground or the sky behind the cube.
    colour[behind != GROUND] = sky[behind != GROUND]
    colour[behind == SPRITE] = v["sprite colour"]
    colour[behind == LINE] = v["line colour"]
    top = behind == MONITOR_TOP
    colour[top] = numpy.clip(numpy.asarray(v["monitor background"]) * lit[top], 0.0, 1.0)
    label[maybe | line_band] = UNDECIDED
    # A shadow edge counts as a surface edge.
    edge_key = label * 4 + shadowed * 2 + unsure
    return label, edge_key, colour


def picture(width, height):
    """(expected colour 0..255 as int32, decided mask, labels). Where the
    label is PANEL or CUBE the colour is what the surface hides, which the
    picture must not show there; on MONITOR, what it hides, and on
    MONITOR_TOP the lit background of the monitor camera."""
    import numpy
    v = scene_values()
    label, key, colour = _trace(v, width, height, 0.5, 0.5)
    decided = (label != UNDECIDED) & (key % 2 == 0)
    for ox, oy in ((0.0, 0.0), (1.0, 0.0), (0.0, 1.0), (1.0, 1.0)):
        _, other, _ = _trace(v, width, height, ox, oy)
        decided &= other == key
    return numpy.floor(colour * 255.0 + 0.5).astype(numpy.int32), decided, label
