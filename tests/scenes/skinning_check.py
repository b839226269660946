"""The skinned strip of skinning/strip.json drawn in a window at two poses of
its clip, against linear blend skinning of the description's own values:

  skinning_check.py <orvex-build-data> <skinning folder> <icd file> <work folder> [--opengl]

The description: a strip of 8 vertices whose stored bytes, triangles, bone
weights and bind poses are the fields of a Mesh asset; a SkinnedMeshRenderer
with two bones, Root (its root bone) and Tip below it; a legacy clip, played
by the Animation of their parent, that moves Root and turns Tip; and a
script (skinning/SkinPoser.cs) that holds the clip at each of its times
from a given frame on (speed 0) and captures the screen three frames later.
The game is built twice, once as written (the renderer's m_Bones before its
m_Mesh) and once with m_Mesh first, and each plays in a WIDTH x HEIGHT
window on one Xvfb with the given Vulkan driver at the default quality (the
Vulkan device offers no GPU skinning: the CPU path skins).

The reference: every bone's local pose from the scene's Transforms, with
the clip's key values at the held times (each a key time, so no curve is
evaluated between keys); skin matrix = bone world matrix x bind pose; each
vertex blended by its weights, projected by the orthographic camera and
covered at pixel centres. A captured pixel belongs to the strip when it is
nearer the material's colour than the background's. At every pose the
strip's silhouette must overlap the reference's by an IoU of at least
MIN_IOU, and the captures must differ in at least MIN_CHANGED pixels; the
reference poses themselves overlap by less than MAX_POSE_IOU, so one picture
(a skin left at an earlier pose) cannot pass for both. A failed run leaves
its pictures, the computed ones and the log in the work folder.
Exits 77 (skipped) without the driver or the X tools.

With --opengl the games are built for OpenGL core with the player setting
for GPU skinning on and played with -force-glcore: the OpenGL device on
Mesa's llvmpipe skins the strip by transform feedback into the renderer's
output buffer (a record that only uploaded bones would leave that buffer
unwritten and draw no strip), against the same reference.
"""

import collections
import json
import math
import os
import shutil
import signal
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "Runtime", "GfxDevice", "vulkan"))
from vk_present_check import start_xvfb, stop  # noqa: E402

import feature_check  # noqa: E402
from feature_check import launch  # noqa: E402

WIDTH, HEIGHT = 320, 240
MIN_IOU = 0.98
MAX_POSE_IOU = 0.8
MIN_CHANGED = 500
PLAY_SECONDS = 120


def byte(c):
    return math.floor(min(max(c, 0.0), 1.0) * 255.0 + 0.5)


def translation(p):
    return [[1.0, 0.0, 0.0, p[0]], [0.0, 1.0, 0.0, p[1]], [0.0, 0.0, 1.0, p[2]], [0.0, 0.0, 0.0, 1.0]]


def rotation(q):
    x, y, z, w = q
    return [[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w), 0.0],
            [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w), 0.0],
            [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y), 0.0],
            [0.0, 0.0, 0.0, 1.0]]


def multiply(a, b):
    return [[sum(a[r][k] * b[k][c] for k in range(4)) for c in range(4)] for r in range(4)]


def component(entry, name):
    for c in entry.get("components", []):
        if c["class"] == name:
            return c.get("fields", {})
    return None


class Strip:
    """The description's values the reference needs."""

    def __init__(self, description):
        assets = {a["name"]: a for a in description["objects"]}
        objects = {o["name"]: o for o in description["scenes"][0]["objects"]}
        self.objects = objects
        renderer = next(component(o, "SkinnedMeshRenderer") for o in objects.values()
                        if component(o, "SkinnedMeshRenderer") is not None)
        mesh = assets[renderer["m_Mesh"]]["fields"]
        self.bones = renderer["m_Bones"]
        vertices = mesh["m_VertexData"]
        channels = [c for c in vertices["m_Channels"] if c["dimension"] > 0]
        stride = max(c["offset"] + 4 * c["dimension"] for c in channels)
        position = vertices["m_Channels"][0]
        data = bytes(vertices["m_DataSize"])
        count = vertices["m_VertexCount"]
        self.positions = [struct.unpack_from("<3f", data, i * stride + position["offset"]) for i in range(count)]
        indices = bytes(mesh["m_IndexBuffer"])
        submesh = mesh["m_SubMeshes"][0]
        first = submesh["firstByte"]
        self.indices = [struct.unpack_from("<H", indices, first + 2 * i)[0] for i in range(submesh["indexCount"])]
        self.influences = [[(w["boneIndex[%d]" % k], w["weight[%d]" % k]) for k in range(4)] for w in mesh["m_Skin"]]
        self.bind_poses = [[pose[4 * r:4 * r + 4] for r in range(4)] for pose in mesh["m_BindPose"]]
        material = next(m for m in description["materials"] if m["name"] == renderer["m_Materials"][0])
        self.colour = [byte(c) for c in material["colors"]["_Color"][:3]]
        camera_object = next(o for o in objects.values() if component(o, "Camera") is not None)
        camera = component(camera_object, "Camera")
        self.background = [byte(c) for c in camera["m_BackGroundColor"][:3]]
        assert camera.get("orthographic"), "the reference projects by an orthographic camera"
        self.half_height = camera["orthographic size"]
        placed = component(camera_object, "Transform")
        assert set(placed) == {"m_LocalPosition"}, "the reference's camera looks along +z"
        self.camera_position = placed["m_LocalPosition"]
        animated = next(o for o in objects.values() if component(o, "Animation") is not None)
        self.animated = animated["name"]
        self.clip = assets[component(animated, "Animation")["m_Animation"]]["fields"]
        poser = next(c for c in animated["components"] if c.get("script") == "Scenes.SkinPoser")
        self.times = poser["fields"]["times"]

    def local_poses(self, time):
        """Each object's local position and rotation at `time` of the clip."""
        poses = {}
        for name, entry in self.objects.items():
            fields = component(entry, "Transform") or {}
            assert set(fields) <= {"m_LocalPosition"}, "the reference knows Transform positions only"
            poses[name] = [list(fields.get("m_LocalPosition", [0.0, 0.0, 0.0])), [0.0, 0.0, 0.0, 1.0]]
        for kind, slot, axes in (("m_PositionCurves", 0, "xyz"), ("m_RotationCurves", 1, "xyzw")):
            for curve in self.clip.get(kind, []):
                keys = [k for k in curve["curve"]["m_Curve"] if abs(k["time"] - time) < 1e-6]
                assert len(keys) == 1, "a held time must be a key time of every curve"
                poses[self.path(curve["path"])][slot] = [keys[0]["value"][a] for a in axes]
        return poses

    def path(self, path):
        at = self.animated
        for part in path.split("/"):
            at = next(n for n, o in self.objects.items() if o.get("parent") == at and n == part)
        return at

    def world(self, name, poses):
        entry = self.objects[name]
        position, rotation_ = poses[name]
        local = multiply(translation(position), rotation(rotation_))
        parent = entry.get("parent")
        return local if parent is None else multiply(self.world(parent, poses), local)

    def skinned(self, time):
        poses = self.local_poses(time)
        skin = [multiply(self.world(bone, poses), pose) for bone, pose in zip(self.bones, self.bind_poses)]
        out = []
        for p, influences in zip(self.positions, self.influences):
            v = [p[0], p[1], p[2], 1.0]
            out.append([sum(w * sum(skin[b][r][k] * v[k] for k in range(4)) for b, w in influences if w != 0.0)
                        for r in range(2)])
        return out

    def silhouette(self, time):
        """Pixel centres (rows from the top) covered by the skinned triangles."""
        import numpy
        half_width = self.half_height * WIDTH / HEIGHT
        cx, cy = self.camera_position[0], self.camera_position[1]
        points = [((x - cx) / half_width * 0.5 * WIDTH + 0.5 * WIDTH, (cy - y) / self.half_height * 0.5 * HEIGHT +
                   0.5 * HEIGHT) for x, y in self.skinned(time)]
        ys, xs = numpy.mgrid[0:HEIGHT, 0:WIDTH] + 0.5
        covered = numpy.zeros((HEIGHT, WIDTH), dtype=bool)
        for t in range(0, len(self.indices), 3):
            (ax, ay), (bx, by), (qx, qy) = (points[i] for i in self.indices[t:t + 3])
            e0 = (bx - ax) * (ys - ay) - (by - ay) * (xs - ax)
            e1 = (qx - bx) * (ys - by) - (qy - by) * (xs - bx)
            e2 = (ax - qx) * (ys - qy) - (ay - qy) * (xs - qx)
            covered |= ((e0 >= 0) & (e1 >= 0) & (e2 >= 0)) | ((e0 <= 0) & (e1 <= 0) & (e2 <= 0))
        return covered


def reordered(description):
    """The description with the skinned renderer's m_Mesh before its m_Bones."""
    copy = json.loads(json.dumps(description), object_pairs_hook=collections.OrderedDict)
    for entry in copy["scenes"][0]["objects"]:
        for c in entry.get("components", []):
            if c["class"] == "SkinnedMeshRenderer":
                fields = c["fields"]
                c["fields"] = collections.OrderedDict([("m_Mesh", fields["m_Mesh"])] +
                                                      [(k, v) for k, v in fields.items() if k != "m_Mesh"])
                assert list(c["fields"]).index("m_Mesh") < list(c["fields"]).index("m_Bones")
    return copy


def play(tool, path, folder, display, icd, name, count):
    """The game's captures (Pillow images, None where missing) and its log."""
    from PIL import Image
    player, _, log_path = launch(tool, path, folder, display, icd, WIDTH, HEIGHT)
    if player is None:
        return [None] * count, log_path
    try:
        player.wait(timeout=PLAY_SECONDS)
    except subprocess.TimeoutExpired:
        player.send_signal(signal.SIGTERM)
        player.wait(timeout=60)
    images = []
    for n in range(1, count + 1):
        shot = os.path.join(folder, "game", name + "_Data", "pose%d.png" % n)
        images.append(Image.open(shot).convert("RGB") if os.path.exists(shot) else None)
    return images, open(log_path, errors="replace").read()


def iou(a, b):
    union = (a | b).sum()
    return (a & b).sum() / union if union else 1.0


def check(variant, strip, images, log, work):
    import numpy
    from PIL import Image
    failures = []
    drawn = []
    for n, (time, image) in enumerate(zip(strip.times, images), 1):
        if image is None:
            failures.append("%s: no capture of pose %d\n%s" % (variant, n, log[-3000:]))
            continue
        got = numpy.asarray(image).astype(numpy.int32)
        if got.shape != (HEIGHT, WIDTH, 3):
            failures.append("%s: pose %d is %s, not %d x %d" % (variant, n, got.shape, WIDTH, HEIGHT))
            continue
        near_strip = numpy.abs(got - strip.colour).sum(axis=2)
        near_background = numpy.abs(got - strip.background).sum(axis=2)
        mine = near_strip < near_background
        want = strip.silhouette(time)
        overlap = iou(mine, want)
        print("%s: pose %d (%.3f s): silhouette IoU %.4f" % (variant, n, time, overlap))
        if overlap < MIN_IOU:
            failures.append("%s: pose %d (%.3f s): silhouette IoU %.4f below %.2f" % (variant, n, time, overlap,
                                                                                    MIN_IOU))
            tag = "%s-pose%d" % (variant, n)
            image.save(os.path.join(work, tag + "-got.png"))
            picture = numpy.where(want[..., None], strip.colour, strip.background).astype(numpy.uint8)
            Image.fromarray(picture).save(os.path.join(work, tag + "-want.png"))
        drawn.append(mine)
    if len(drawn) == 2:
        changed = int((drawn[0] != drawn[1]).sum())
        print("%s: %d pixels change between the poses" % (variant, changed))
        if changed < MIN_CHANGED:
            failures.append("%s: the poses differ in %d pixels, not at least %d" % (variant, changed, MIN_CHANGED))
    return failures


def with_gpu_skinning(description):
    """The description with the player setting for GPU skinning on."""
    copy = json.loads(json.dumps(description), object_pairs_hook=collections.OrderedDict)
    copy.setdefault("managers", collections.OrderedDict()).setdefault("PlayerSettings", {})["gpuSkinning"] = True
    return copy


def main():
    tool, folder, icd, work = (os.path.abspath(a) for a in sys.argv[1:5])
    opengl = "--opengl" in sys.argv[5:]
    feature_check.OPENGL["on"] = opengl
    if opengl:
        feature_check.OPENGL["api"], feature_check.OPENGL["option"] = feature_check.BACK_ENDS["--opengl"]
    missing = [t for t in ("Xvfb",) if shutil.which(t) is None]
    if missing or not os.path.exists(icd):
        print("skinning check: skipped (missing %s)" % ", ".join(missing + ([] if os.path.exists(icd) else [icd])))
        return 77
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    path = os.path.join(folder, "strip.json")
    description = json.load(open(path), object_pairs_hook=collections.OrderedDict)
    strip = Strip(description)
    if len(strip.times) != 2:
        print("FAIL: the description holds %d poses, not 2" % len(strip.times))
        return 1
    poses_overlap = iou(strip.silhouette(strip.times[0]), strip.silhouette(strip.times[1]))
    if poses_overlap >= MAX_POSE_IOU:
        print("FAIL: the reference poses overlap by %.4f, not below %.2f" % (poses_overlap, MAX_POSE_IOU))
        return 1
    variants = [("bones-first", path)]
    mesh_first = os.path.join(work, "strip-mesh-first.json")
    with open(mesh_first, "w") as out:
        json.dump(reordered(description), out, indent=1)
    variants.append(("mesh-first", mesh_first))
    if opengl:
        for n, (variant, source) in enumerate(variants):
            gpu = os.path.join(work, "strip-%s-gpu.json" % variant)
            with open(gpu, "w") as out:
                json.dump(with_gpu_skinning(json.load(open(source), object_pairs_hook=collections.OrderedDict)), out,
                          indent=1)
            variants[n] = (variant, gpu)
    # The scripts are named relative to the description.
    for source in description["scripts"]:
        shutil.copy(os.path.join(folder, source), os.path.join(work, source))
    failures = []
    server, display = start_xvfb(work, "640x480x24")
    try:
        for variant, description_path in variants:
            place = os.path.join(work, variant)
            os.makedirs(place)
            images, log = play(tool, description_path, place, display, icd, description["name"], len(strip.times))
            found = check(variant, strip, images, log, work)
            if not found:
                shutil.rmtree(place, ignore_errors=True)
            failures += found
    finally:
        stop(server)
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("skinning check passed (%d orders of the renderer's fields, %d poses each)" % (len(variants),
                                                                                            len(strip.times)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
