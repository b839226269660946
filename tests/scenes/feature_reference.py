"""The picture a feature scene of tests/scenes/features/ should give, computed
from its builder description alone by casting a ray per pixel (numpy):

  expected(description, folder, width, height) -> (colour 0..255, decided, labels)

The camera drawn last (the highest depth; it clears the whole window over
the others): its position and Euler angles (the engine's order: z, then x,
then y), the vertical field of view over the window's aspect. What a ray
meets, nearest first, among the scene's objects:
- a mesh filter's built-in cube (side 1) or the builder's "sphere" (radius
  1/2) and "quad" (side 1, facing -z) primitives, through the object's
  position, turn and scale;
- a sprite: a quad of its image's size over pixels-per-unit units around the
  object, in the image's one colour, facing -z;
- a line renderer of two world-space points: the strip of its width around
  the segment, in the plane of the two points facing the camera, its ends
  cut square;
- a trail renderer whose object the scene's script (features/TrailMover.cs)
  moves in a straight line from its "from" to its "to": the same strip as
  a line of those two points (its points are recorded along the way and
  live longer than the check);
- a billboard renderer: its asset's quad (the scene's own shader,
  features/shaders/billboard.*, places the asset's 0..1 vertices across the
  camera's billboard tangent by the width, centred, and up from the bottom
  by the height, around the object's position), in its material's shader's
  default colour, white;
elsewhere the background: the camera's colour, or with the skybox clear
(clear flags 1) the render settings' gradient sky, ground + (sky - ground)
x (1 + d.y) / 2 of the view direction d.

On the legacy deferred path (the camera's rendering path 2) the lights'
max(0, n . l) take the normal as the prepass keeps it, n x 0.5 + 0.5 in 8
bits a channel.

Colours: an unlit or sprite material its colour (a sprite's image colour,
a line's material colour times its white vertices); a lit one albedo x
(ambient + sum over lights of colour x max(0, n . l) x attenuation), clamped
to 1, with the flat ambient colour as it stands, a directional light's
attenuation 1 (0 where a shadowing light's way from the point meets another
box), a point or spot light's the engine's normalised falloff of the
squared distance over the squared range (0 too where a shadowing light's
way to the point meets another box). Linear fog, f = clamp((end - d) / (end -
start), 0, 1) of the view depth d, takes a lit colour to fog + (lit - fog)
x f; exponential fog f = e^(-density d), squared e^(-(density d)^2). The
background stays as it is. A projector (its material's shader passes its
colour inside the frustum, tests/scenes/features/shaders/projector.*) paints
its material's colour over every point of a renderer inside its frustum:
in the projector's own frame (its position and turn, +z forward) between
the near and far planes, and within the field of view (vertical, times the
aspect across) or the orthographic size; the frustum's sides within
PROJECTOR_MARGIN (of the half extent) are left undecided. A halo adds its
colour, fading out from its point by the halo shader's falloff over the
glow's fan of triangles (halo_glow), to whatever lies behind it. A lens
flare (a LensFlare of a Flare asset, seen by a camera with a FlareLayer)
adds each element's square (flare_glow) to whatever lies behind it; its
edges are left undecided within FLARE_MARGIN pixels.

A pixel is decided when its four corners meet the same surface (and face)
as its centre, and, on a receiver of shadows, when the shadow test gives
the same answer with the casters grown and shrunk by SHADOW_MARGIN; a
sphere's rim and a line's edges within EDGE_MARGIN of their outline are
left undecided too (the sphere is a mesh of facets, the strip faces the
camera point by point).
"""

import json
import math
import os

SHADOW_MARGIN = 0.1
EDGE_MARGIN = 0.06
PROJECTOR_MARGIN = 0.02
FLARE_MARGIN = 1.0
BACKGROUND = -1


def rotation(euler):
    import numpy
    x, y, z = (math.radians(a) for a in euler)
    rx = numpy.array([[1, 0, 0], [0, math.cos(x), -math.sin(x)], [0, math.sin(x), math.cos(x)]])
    ry = numpy.array([[math.cos(y), 0, math.sin(y)], [0, 1, 0], [-math.sin(y), 0, math.cos(y)]])
    rz = numpy.array([[math.cos(z), -math.sin(z), 0], [math.sin(z), math.cos(z), 0], [0, 0, 1]])
    return ry @ rx @ rz


def falloff(x):
    import numpy
    a = 1.0 / (1.0 + 25.0 * x)
    return numpy.where(x < 0.64, a, numpy.where(x > 1.0, 0.0, a * (1.0 - (x - 0.64) / 0.36)))


class Scene:
    """The description's values the picture depends on."""

    def __init__(self, description, folder):
        from PIL import Image
        scene = description["scenes"][0]
        settings = scene.get("managers", {}).get("RenderSettings", {})
        materials = {m["name"]: m for m in description.get("materials", [])}
        meshes = {m["name"]: m["primitive"] for m in description.get("meshes", [])}
        meshes.setdefault("Cube", "cube")
        assets = {a["name"]: a.get("fields", {}) for a in description.get("objects", [])}
        self.ambient = settings.get("m_AmbientSkyColor", [0, 0, 0])[:3]
        self.fog = settings if settings.get("m_Fog") else None
        sky = materials.get(settings.get("m_SkyboxMaterial"), {}).get("colors")
        self.shapes, self.lights, self.projectors, self.halos, self.flares = [], [], [], [], []
        flare_layer = False
        for o in scene["objects"]:
            parts = {c["class"]: c.get("fields", {}) for c in o.get("components", [])}
            transform = parts.get("Transform", {})
            position = transform.get("m_LocalPosition", [0, 0, 0])
            turn = rotation(transform.get("m_LocalRotation", [0, 0, 0]))
            scale = transform.get("m_LocalScale", [1, 1, 1])
            # The camera drawn last (the highest depth) covers the window.
            if "Camera" in parts and parts["Camera"].get("m_Depth", 0) >= getattr(self, "depth", -1e9):
                camera = parts["Camera"]
                self.depth = camera.get("m_Depth", 0)
                self.eye, self.view = position, turn
                self.fov = camera.get("field of view", 60.0)
                self.path = camera.get("m_RenderingPath", -1)
                self.background = camera.get("m_BackGroundColor", [0.19215687, 0.3019608, 0.4745098])[:3]
                self.sky = (sky["_SkyColor"][:3], sky["_GroundColor"][:3]) if camera.get("m_ClearFlags", 1) == 1 \
                    and sky else None
            if "Camera" in parts and parts["Camera"].get("m_Depth", 0) >= self.depth:
                flare_layer = "FlareLayer" in parts
            if "LensFlare" in parts:
                self.flares.append(self.lens_flare(parts["LensFlare"], position, assets, description, folder))
            if "Light" in parts:
                light = parts["Light"]
                self.lights.append({"type": light.get("m_Type", 1), "colour": light.get("m_Color", [1, 1, 1])[:3],
                                    "forward": turn @ [0.0, 0.0, 1.0], "position": position,
                                    "range": light.get("m_Range", 10.0), "angle": light.get("m_SpotAngle", 30.0),
                                    "shadows": light.get("m_Shadows", {}).get("m_Type", 0) != 0})
            if "Halo" in parts:
                halo = parts["Halo"]
                packed = halo["m_Color"]["rgba"]
                self.halos.append({"position": position, "size": halo.get("m_Size", 5.0),
                                   "bytes": [packed >> shift & 255 for shift in (0, 8, 16)]})
            if "Projector" in parts:
                projector = parts["Projector"]
                self.projectors.append({"position": position, "turn": turn,
                                        "near": projector.get("m_NearClipPlane", 0.1),
                                        "far": projector.get("m_FarClipPlane", 100.0),
                                        "fov": projector.get("m_FieldOfView", 60.0),
                                        "aspect": projector.get("m_AspectRatio", 1.0),
                                        "orthographic": projector.get("m_Orthographic", False),
                                        "size": projector.get("m_OrthographicSize", 10.0),
                                        "colour": materials[projector["m_Material"]]["colors"]["_Color"][:3]})
            shape = {"name": o["name"], "centre": position, "turn": turn, "scale": scale}
            if "MeshFilter" in parts:
                material = materials[parts["MeshRenderer"]["m_Materials"][0]]
                shape.update(kind=meshes[parts["MeshFilter"]["m_Mesh"]], colour=material["colors"]["_Color"][:3],
                             lit=material["shader"] == "Orvex/Default Lit")
            elif "SpriteRenderer" in parts:
                sprite = next(s for s in description["sprites"] if s["name"] == parts["SpriteRenderer"]["m_Sprite"])
                texture = next(t for t in description["textures"] if t["name"] == sprite["texture"])
                image = Image.open(os.path.join(folder, texture["file"])).convert("RGB")
                colours = set(image.getdata())
                assert len(colours) == 1, "the reference knows sprites of one colour"
                half = [0.5 * image.size[0] / sprite["pixelsPerUnit"], 0.5 * image.size[1] / sprite["pixelsPerUnit"]]
                shape.update(kind="quad", scale=[2 * half[0], 2 * half[1], 1],
                             colour=[c / 255.0 for c in colours.pop()], lit=False)
            elif "LineRenderer" in parts:
                line = parts["LineRenderer"]
                assert len(line["m_Positions"]) == 2, "the reference knows lines of one segment"
                material = materials[line["m_Materials"][0]]
                shape.update(kind="line", points=line["m_Positions"],
                             width=line.get("m_Parameters", {}).get("widthMultiplier", 1.0),
                             colour=material["colors"]["_Color"][:3], lit=False)
            elif "TrailRenderer" in parts:
                # Its object moved by the scene's script (features/TrailMover.cs)
                # in a straight line: the ribbon of that segment.
                trail = parts["TrailRenderer"]
                mover = parts["MonoBehaviour"]
                ends = [[mover[end][axis] for axis in "xyz"] for end in ("from", "to")]
                material = materials[trail["m_Materials"][0]]
                shape.update(kind="line", points=ends,
                             width=trail.get("m_Parameters", {}).get("widthMultiplier", 1.0),
                             colour=material["colors"]["_Color"][:3], lit=False)
            elif "BillboardRenderer" in parts:
                # Placed once the camera is known: it faces the camera.
                shape.update(kind="billboard", asset=assets[parts["BillboardRenderer"]["m_Billboard"]])
            else:
                continue
            self.shapes.append(shape)
        for shape in self.shapes:
            if shape["kind"] == "billboard":
                self.place_billboard(shape, assets)
        if not flare_layer:
            self.flares = []

    @staticmethod
    def lens_flare(source, position, assets, description, folder):
        """A lens flare's elements with the colour each adds: the element's
        colour bytes times its image's colour (a sheet cut into a grid of
        one-coloured images)."""
        from PIL import Image
        assert not source.get("m_Directional"), "the reference knows point sources only"
        flare = assets[source["m_Flare"]]
        layout = flare.get("m_TextureLayout", 0)
        assert 2 <= layout <= 5 and not flare.get("m_UseFog", True), "the reference knows grid sheets without fog"
        texture = next(t for t in description["textures"] if t["name"] == flare["m_FlareTexture"])
        image = Image.open(os.path.join(folder, texture["file"])).convert("RGB")
        cells, (w, h) = layout - 1, image.size
        elements = []
        for element in flare["m_Elements"]:
            assert not any(element.get(k) for k in ("m_UseLightColor", "m_Rotate", "m_Zoom")), \
                "the reference knows plain elements"
            index = element["m_ImageIndex"]
            column = index % cells
            cell = image.crop((column * w // cells, 0, (column + 1) * w // cells, h))
            colours = set(cell.getdata())
            assert len(colours) == 1, "the reference knows sheets whose columns are of one colour"
            texel = [c / 255.0 for c in colours.pop()]
            bytes = [math.floor(min(max(c, 0.0), 1.0) * 255.0 + 0.5) for c in element["m_Color"][:3]]
            elements.append({"position": element["m_Position"], "size": element["m_Size"],
                             "colour": [t * b / 255.0 for t, b in zip(texel, bytes)]})
        return {"position": position, "elements": elements, "brightness": source.get("m_Brightness", 1.0)}

    def place_billboard(self, shape, assets):
        """A billboard as a quad: upright through its object's position,
        across along the camera's tangent (the horizontal at right angles to
        its view, cross(backward, up)), facing it."""
        import numpy
        asset = shape.pop("asset")
        assert list(shape["scale"]) == [1, 1, 1], "the scene's billboard shader leaves out the object's scale"
        backward = -(self.view @ [0.0, 0.0, 1.0])
        tangent = numpy.array([-backward[2], 0.0, backward[0]])
        tangent /= numpy.linalg.norm(tangent)
        up = numpy.array([0.0, 1.0, 0.0])
        width, height, bottom = (asset.get(k, 0.0) for k in ("width", "height", "bottom"))
        material = assets[asset["material"]]
        assert "m_SavedProperties" not in material, "the reference knows the shader's default colour only"
        shape.update(kind="quad", centre=numpy.asarray(shape["centre"], float) + up * (bottom + height / 2.0),
                     turn=numpy.stack([tangent, up, numpy.cross(tangent, up)], axis=1), scale=[width, height, 1],
                     colour=[1.0, 1.0, 1.0], lit=False)


def hit(shape, origin, d, grow=0.0):
    """(distance, normal, edge flag) of rays against a shape; inf where missed.
    The edge flag marks hits within EDGE_MARGIN of a rim or an outline that
    the reference leaves undecided."""
    import numpy
    r = shape["turn"]
    o = (numpy.asarray(origin, float) - numpy.asarray(shape["centre"])) @ r
    ld = d @ r
    scale = numpy.asarray(shape["scale"], float)
    inf = numpy.full(d.shape[:-1], numpy.inf)
    normal = numpy.zeros(d.shape)
    edge = numpy.zeros(d.shape[:-1], bool)
    kind = shape["kind"]
    if kind == "cube":
        half = scale / 2.0 + grow
        with numpy.errstate(divide="ignore", invalid="ignore"):
            t1, t2 = (-half - o) / ld, (half - o) / ld
        near, far = numpy.minimum(t1, t2), numpy.maximum(t1, t2)
        tn, tf = near.max(axis=-1), far.min(axis=-1)
        axis = near.argmax(axis=-1)
        met = (tn <= tf) & (tn > 1e-5)
        sign = -numpy.sign(numpy.take_along_axis(ld, axis[..., None], axis=-1)[..., 0])
        local = numpy.zeros(d.shape)
        numpy.put_along_axis(local, axis[..., None], sign[..., None], axis=-1)
        normal = local @ r.T
        return numpy.where(met, tn, inf), normal, edge, axis * 2 + (sign > 0)
    if kind == "sphere":
        radius = 0.5 * scale[0] + grow
        b = (o * ld).sum(axis=-1)
        c = (o * o).sum(axis=-1) - radius * radius
        disc = b * b - c
        t = -b - numpy.sqrt(numpy.maximum(disc, 0.0))
        met = (disc >= 0) & (t > 1e-5)
        closest = numpy.sqrt(numpy.maximum(c + radius * radius - b * b, 0.0))
        edge = met & (closest > radius - EDGE_MARGIN)
        return numpy.where(met, t, inf), normal, edge, numpy.zeros(d.shape[:-1], int)
    if kind == "quad":
        with numpy.errstate(divide="ignore", invalid="ignore"):
            t = -o[..., 2] / ld[..., 2]
        p = o + ld * numpy.where(numpy.isfinite(t), t, 0.0)[..., None]
        half = scale[:2] / 2.0 + grow
        met = numpy.isfinite(t) & (t > 1e-5) & (numpy.abs(p[..., 0]) <= half[0]) & (numpy.abs(p[..., 1]) <= half[1])
        if grow == 0.0:
            met &= ld[..., 2] > 0  # one-sided: seen from -z
        normal[:] = r @ [0.0, 0.0, -1.0]
        return numpy.where(met, t, inf), normal, edge, numpy.zeros(d.shape[:-1], int)
    # A line: the strip in the plane through its segment facing the eye.
    a, b = (numpy.asarray(p, float) for p in shape["points"])
    along = (b - a) / numpy.linalg.norm(b - a)
    toward = numpy.asarray(origin, float).reshape(-1, 3)[0] - (a + b) / 2.0
    plane_normal = toward - along * (toward @ along)
    plane_normal /= numpy.linalg.norm(plane_normal)
    with numpy.errstate(divide="ignore", invalid="ignore"):
        t = ((a - origin) * plane_normal).sum(axis=-1) / (d @ plane_normal)
    p = origin + d * numpy.where(numpy.isfinite(t), t, 0.0)[..., None] - a
    s = p @ along
    across = numpy.linalg.norm(p - s[..., None] * along, axis=-1)
    length = numpy.linalg.norm(b - a)
    half = shape["width"] / 2.0
    met = numpy.isfinite(t) & (t > 1e-5) & (across <= half) & (s >= 0) & (s <= length)
    edge = met & ((across > half - EDGE_MARGIN) | (s < EDGE_MARGIN) | (s > length - EDGE_MARGIN))
    # Just outside the strip is undecided too: the face key tells it apart.
    near_edge = numpy.isfinite(t) & (t > 1e-5) & (across <= half + EDGE_MARGIN) & (s >= -EDGE_MARGIN) & \
        (s <= length + EDGE_MARGIN) & ~met
    return numpy.where(met, t, inf), normal, edge, near_edge.astype(int)


def shadowed(scene, points, light, receiver, grow):
    """Whether the points' way towards a light (to a spot light's position,
    along a directional one) meets a box other than the receiver."""
    import numpy
    if light["type"] == 1:
        toward, limit = numpy.broadcast_to(-numpy.asarray(light["forward"]), points.shape), numpy.inf
    else:
        toward, limit = numpy.asarray(light["position"], float) - points, 1.0
    result = numpy.zeros(points.shape[:-1], bool)
    for i, shape in enumerate(scene.shapes):
        if i != receiver and shape["kind"] == "cube" and shape.get("lit"):
            t, _, _, _ = hit(shape, points, toward, grow)
            result |= numpy.isfinite(t) & (t < limit)
    return result


def projected(projector, points):
    """(inside, near a side) of points against a projector's frustum."""
    import numpy
    q = (points - numpy.asarray(projector["position"], float)) @ projector["turn"]
    if projector["orthographic"]:
        half = numpy.full(q.shape[:-1], float(projector["size"]))
    else:
        half = q[..., 2] * math.tan(math.radians(projector["fov"]) / 2.0)
    with numpy.errstate(divide="ignore", invalid="ignore"):
        across = numpy.maximum(numpy.abs(q[..., 0]) / (half * projector["aspect"]), numpy.abs(q[..., 1]) / half)
    deep = (q[..., 2] >= projector["near"]) & (q[..., 2] <= projector["far"]) & (half > 0)
    inside = deep & (across <= 1.0)
    return inside, deep & (numpy.abs(across - 1.0) < PROJECTOR_MARGIN)


def halo_glow(scene, halo, local):
    """What a halo adds along the rays of camera-local directions: its
    colour times the square of 1 - 2 |uv - (0.5, 0.5)| (the halo shader's
    falloff) over the fan of eight triangles in view space around its point
    (x, y, z): the centre (x, y, z + 0.333 size) at uv (0.5, 0.5), the square's
    corners and edge midpoints (size from the point) at z with uv from 0 to
    1 across and up. A halo less than its size in front of the camera is
    not drawn; one less than twice its size has each colour byte scaled to
    ((a + 1) byte) >> 8 with a = floor(255 (distance / size - 1) + 0.5)."""
    import numpy
    v = (numpy.asarray(halo["position"], float) - numpy.asarray(scene.eye, float)) @ scene.view
    x, y, z, size = v[0], v[1], -v[2], halo["size"]
    bytes = numpy.asarray(halo["bytes"])
    if -z < size:
        return numpy.zeros(local.shape)
    if -z < 2 * size:
        bytes = ((math.floor(255.0 * (-z / size - 1.0) + 0.5) + 1) * bytes) >> 8
    ring = [(-1, 0), (-1, -1), (0, -1), (1, -1), (1, 0), (1, 1), (0, 1), (-1, 1)]
    centre = numpy.array([x, y, z + 0.333 * size])
    rays = local * numpy.array([1.0, 1.0, -1.0])
    glow = numpy.zeros(local.shape[:-1])
    for k in range(8):
        (ax, ay), (bx, by) = ring[k], ring[(k + 1) % 8]
        a, b = numpy.array([x + ax * size, y + ay * size, z]), numpy.array([x + bx * size, y + by * size, z])
        uv = numpy.array([[0.5 + 0.5 * ax, 0.5 + 0.5 * ay], [0.5, 0.5], [0.5 + 0.5 * bx, 0.5 + 0.5 * by]])
        e1, e2 = centre - a, b - a
        p = numpy.cross(rays, e2)
        det = p @ e1
        with numpy.errstate(divide="ignore", invalid="ignore"):
            u = (p @ -a) / det
            q = numpy.cross(-a, e1)
            w = (q * rays).sum(axis=-1) / det
        met = numpy.isfinite(u) & (u >= 0) & (w >= 0) & (u + w <= 1)
        at = uv[0] + u[..., None] * (uv[1] - uv[0]) + w[..., None] * (uv[2] - uv[0])
        falloff = numpy.clip(1.0 - 2.0 * numpy.linalg.norm(at - 0.5, axis=-1), 0.0, 1.0) ** 2
        glow = numpy.where(met, falloff, glow)
    return glow[..., None] * bytes / 255.0


def flare_glow(scene, flare, width, height, px, py):
    """(colour added, undecided) of a lens flare at pixel centres (px, py):
    each element a square in view space at the source's depth, centred on
    (1 - position) of the source's view-space x and y, its half side
    0.01 size depth, added to what lies behind it. Full brightness only: the
    source's brightness 1 is 1 after the gamma curve."""
    import numpy
    assert flare["brightness"] == 1.0, "the reference knows brightness 1"
    v = (numpy.asarray(flare["position"], float) - numpy.asarray(scene.eye, float)) @ scene.view
    f = math.tan(math.radians(scene.fov) / 2.0)
    aspect = width / height
    added = numpy.zeros(px.shape + (3,))
    undecided = numpy.zeros(px.shape, bool)
    if v[2] <= 0:
        return added, undecided
    ndc = numpy.array([v[0] / v[2] / (f * aspect), v[1] / v[2] / f])
    if not (abs(ndc[0]) < 1.0 and abs(ndc[1]) < 1.0):
        return added, undecided
    for element in flare["elements"]:
        cx, cy = (1.0 - element["position"]) * ndc
        hx, hy = element["size"] * 0.01 / (f * aspect), element["size"] * 0.01 / f
        x0, x1 = (cx - hx + 1.0) / 2.0 * width, (cx + hx + 1.0) / 2.0 * width
        y0, y1 = (1.0 - cy - hy) / 2.0 * height, (1.0 - cy + hy) / 2.0 * height
        inside = (px >= x0) & (px <= x1) & (py >= y0) & (py <= y1)
        added += inside[..., None] * numpy.asarray(element["colour"])
        near = (px >= x0 - FLARE_MARGIN) & (px <= x1 + FLARE_MARGIN) & (py >= y0 - FLARE_MARGIN) & \
            (py <= y1 + FLARE_MARGIN)
        undecided |= near & ((numpy.abs(px - x0) < FLARE_MARGIN) | (numpy.abs(px - x1) < FLARE_MARGIN) |
                             (numpy.abs(py - y0) < FLARE_MARGIN) | (numpy.abs(py - y1) < FLARE_MARGIN))
    return added, undecided


def trace(scene, width, height, ox, oy):
    """(labels, face keys, colours 0..1, undecided) at pixel offset (ox, oy)."""
    import numpy
    py, px = numpy.mgrid[0:height, 0:width].astype(float)
    f = math.tan(math.radians(scene.fov) / 2.0)
    local = numpy.stack([((px + ox) / width * 2.0 - 1.0) * f * width / height, (1.0 - (py + oy) / height * 2.0) * f,
                         numpy.ones_like(px)], axis=-1)
    d = local @ scene.view.T
    d /= numpy.linalg.norm(d, axis=-1, keepdims=True)
    eye = numpy.asarray(scene.eye, float)
    best = numpy.full((height, width), numpy.inf)
    label = numpy.full((height, width), BACKGROUND)
    face = numpy.zeros((height, width), int)
    normal = numpy.zeros(d.shape)
    undecided = numpy.zeros((height, width), bool)
    for i, shape in enumerate(scene.shapes):
        t, n, edge, f_index = hit(shape, eye, d)
        if shape["kind"] == "line":
            # The strip's outer band, drawn or not, is left undecided.
            undecided |= f_index == 1
            f_index = numpy.zeros_like(f_index)
        closer = t < best
        best[closer], label[closer], face[closer], normal[closer] = t[closer], i, f_index[closer], n[closer]
        undecided[closer] = edge[closer]
    points = eye + d * numpy.where(numpy.isfinite(best), best, 0.0)[..., None]
    colour = numpy.zeros(d.shape)
    shadow_key = numpy.zeros((height, width), int)
    for i, shape in enumerate(scene.shapes):
        region = label == i
        if not region.any():
            continue
        albedo = numpy.asarray(shape["colour"], float)
        if not shape.get("lit"):
            colour[region] = albedo
            continue
        p, n = points[region], normal[region]
        lit = numpy.broadcast_to(numpy.asarray(scene.ambient, float), p.shape).copy()
        if scene.path == 2:
            # Legacy deferred lights see the normal as its prepass stores
            # it: n x 0.5 + 0.5 in 8 bits a channel.
            n = numpy.floor((n * 0.5 + 0.5) * 255.0 + 0.5) / 255.0 * 2.0 - 1.0
            n = n / numpy.linalg.norm(n, axis=-1, keepdims=True)
        for light in scene.lights:
            if light["type"] == 1:
                lambert = numpy.clip(n @ -numpy.asarray(light["forward"]), 0.0, None)
                visible = numpy.ones(len(p))
                if light["shadows"]:
                    exact = shadowed(scene, p, light, i, 0.0)
                    grown = shadowed(scene, p, light, i, SHADOW_MARGIN)
                    shrunk = shadowed(scene, p, light, i, -SHADOW_MARGIN)
                    undecided[numpy.nonzero(region)] |= grown != shrunk
                    shadow_key[numpy.nonzero(region)] = exact
                    visible = 1.0 - exact
                lit += (lambert * visible)[:, None] * numpy.asarray(light["colour"])
            else:
                to_light = numpy.asarray(light["position"], float) - p
                squared = (to_light ** 2).sum(axis=-1)
                lambert = numpy.clip((n * to_light).sum(axis=-1) / numpy.sqrt(squared), 0.0, None)
                attenuation = falloff(squared / light["range"] ** 2)
                if light["type"] == 0:
                    # A spot light: the points within half its angle of its
                    # axis; the cone's edge is left undecided.
                    along = -(to_light / numpy.sqrt(squared)[:, None]) @ numpy.asarray(light["forward"])
                    edge = math.cos(math.radians(light["angle"]) / 2.0)
                    attenuation = attenuation * (along > edge)
                    shadow_key[numpy.nonzero(region)] += 4 * (along > edge)
                if light["shadows"]:
                    exact = shadowed(scene, p, light, i, 0.0)
                    undecided[numpy.nonzero(region)] |= shadowed(scene, p, light, i, SHADOW_MARGIN) != \
                        shadowed(scene, p, light, i, -SHADOW_MARGIN)
                    shadow_key[numpy.nonzero(region)] += 2 * exact
                    attenuation = attenuation * (1.0 - exact)
                lit += (lambert * attenuation)[:, None] * numpy.asarray(light["colour"])
        shaded = numpy.clip(albedo * lit, 0.0, 1.0)
        if scene.fog is not None:
            depth = (p - eye) @ (scene.view @ [0.0, 0.0, 1.0])
            mode, density = scene.fog.get("m_FogMode", 3), scene.fog.get("m_FogDensity", 0.01)
            if mode == 1:
                start, end = scene.fog["m_LinearFogStart"], scene.fog["m_LinearFogEnd"]
                keep = numpy.clip((end - depth) / (end - start), 0.0, 1.0)
            elif mode == 2:
                keep = numpy.exp(-density * depth)
            else:
                keep = numpy.exp(-(density * depth) ** 2)
            fog = numpy.asarray(scene.fog["m_FogColor"][:3], float)
            shaded = numpy.clip(fog + (shaded - fog) * keep[:, None], 0.0, 1.0)
        colour[region] = shaded
    for k, projector in enumerate(scene.projectors):
        inside, unsure = projected(projector, points)
        inside &= label != BACKGROUND
        colour[inside] = projector["colour"]
        undecided |= unsure & (label != BACKGROUND)
        shadow_key += (16 << k) * inside
    empty = label == BACKGROUND
    if scene.sky is not None:
        up = (0.5 + 0.5 * d[..., 1])[..., None]
        sky, ground = (numpy.asarray(c, float) for c in scene.sky)
        colour[empty] = (ground + (sky - ground) * up)[empty]
    else:
        colour[empty] = scene.background
    for halo in scene.halos:
        colour += halo_glow(scene, halo, local)
    for flare in scene.flares:
        added, unsure = flare_glow(scene, flare, width, height, px + ox, py + oy)
        colour += added
        undecided |= unsure
    return label, (label + 1) * 1024 + face * 8 + shadow_key, numpy.clip(colour, 0.0, 1.0), undecided


def expected(description, folder, width, height):
    import numpy
    scene = Scene(description, folder)
    label, key, colour, undecided = trace(scene, width, height, 0.5, 0.5)
    decided = ~undecided
    for ox, oy in ((0.0, 0.0), (1.0, 0.0), (0.0, 1.0), (1.0, 1.0)):
        _, other, _, other_undecided = trace(scene, width, height, ox, oy)
        decided &= (other == key) & ~other_undecided
    return numpy.floor(colour * 255.0 + 0.5).astype(numpy.int32), decided, label, scene


def load(path):
    with open(path) as f:
        return json.load(f)
