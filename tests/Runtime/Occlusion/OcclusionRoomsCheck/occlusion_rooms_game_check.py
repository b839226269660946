"""Three rooms culled by the player on the Vulkan device, from outside.

The writer's rooms A, B, C in a row (an open doorway A-B, a door B-C gated
by portal-state bit 0, one object each, and a fourth room D walled off)
are built into a game: a cube renderer per object, the walls between the
rooms as cube renderers with their doorways left open, the door "door BC"
(inactive at the start) in the B-C doorway beside the always active
"portal BC" carrying the door's OcclusionPortal, a shadowed directional
light and a shadowed point light in C. OcclusionRooms.cs on the camera in
A renders it each frame into a PNG and prints each renderer's visibility;
the player runs in batch mode on Mesa's software Vulkan device (skipped,
77, without its driver file); on a machine of more than four processors
its job system has more than three workers, so the camera culls in six
jobs.

This script reads the writer's manifest and casts its own rays from the
camera (one per pixel, stopped by the walls but for open doorways):

- frames 1-2 (door open, occlusion on): every object a ray reaches is
  visible (C's through both doorways), D's object is not;
- frames 3-6 (occlusion off): every object in the frustum is visible;
- frames 7-8 (door closed, occlusion on): no object of C is visible, the
  objects of A and B still are;
- the walls, never culled by the data, are visible in every frame;
- frames 1-2 equal frames 3-4 and frames 7-8 equal frames 5-6 pixel for
  pixel: occlusion never changes a pixel.
"""
import json
import math
import os
import re
import subprocess
import sys

import numpy
from PIL import Image

import game_script

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
import occlusion_camera_check  # noqa: E402

SIZE = 256
FOV = 60.0
EYE = [-9.6, 1.5, -1.5]
LOOK_AT = [2.5, 0.0, 0.0]
# The walls' thickness, and the door cube's overlap of its doorway.
THICK = 0.2
OVERLAP = 0.1
# Rays this close to a doorway's edge count as stopped by its wall.
EDGE = 0.05
# The shadowed point light in C: its sphere lights C's object and stays
# inside C (a light reaching through the closed door's cube would light the
# doorway's sides in B by its shadows' bias alone).
LAMP = [3.0, 1.5, 1.5]
LAMP_RANGE = 2.8
ICD = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"


def look_rotation(eye, target):
    """Euler angles (degrees: x pitch, y yaw) turning +z toward target."""
    d = [target[k] - eye[k] for k in range(3)]
    yaw = math.degrees(math.atan2(d[0], d[2]))
    pitch = -math.degrees(math.atan2(d[1], math.hypot(d[0], d[2])))
    return [pitch, yaw, 0.0]


def walls(manifest):
    """Per wall between neighbouring rooms: its plane x, and the doorway
    (the middle half of the face in y and z) or None for a solid wall."""
    cells = cells_of(manifest)
    doors = {tuple(sorted(d["cells"])): d for d in manifest["doors"]}
    out = []
    for i in sorted(cells):
        if i + 1 in cells:
            plane = cells[i]["box"][3]
            box = cells[i]["box"]
            lo, hi = box[1:3], box[4:6]
            quarter = [0.25 * (hi[k] - lo[k]) for k in range(2)]
            hole = ([lo[k] + quarter[k] for k in range(2)], [hi[k] - quarter[k] for k in range(2)])
            door = doors.get((i, i + 1))
            out.append({"plane": plane, "face": (lo, hi), "hole": hole if door else None,
                        "gated": door is not None and door["gate"] >= 0})
    return out


def cells_of(manifest):
    return {cell["global"]: cell for tile in manifest["tiles"] for cell in tile["cells"]}


def box_object(name, lo, hi, parent=None, active=True):
    centre = [(lo[k] + hi[k]) / 2 for k in range(3)]
    size = [hi[k] - lo[k] for k in range(3)]
    described = {"name": name, "components": [
        {"class": "Transform", "fields": {"m_LocalPosition": centre, "m_LocalScale": size}},
        {"class": "MeshFilter", "fields": {"m_Mesh": "Cube"}},
        {"class": "MeshRenderer", "fields": {"m_Materials": ["Default-Material"]}}]}
    if parent:
        described["parent"] = parent
    if not active:
        described["active"] = False
    return described


def wall_pieces(wall):
    """The cube boxes of a wall: the whole face, or four around the doorway."""
    x, (lo, hi) = wall["plane"], wall["face"]
    x0, x1 = x - THICK / 2, x + THICK / 2
    if wall["hole"] is None:
        return [([x0, lo[0], lo[1]], [x1, hi[0], hi[1]])]
    (hy0, hz0), (hy1, hz1) = wall["hole"]
    return [([x0, lo[0], lo[1]], [x1, hy0, hi[1]]), ([x0, hy1, lo[1]], [x1, hi[0], hi[1]]),
            ([x0, hy0, lo[1]], [x1, hy1, hz0]), ([x0, hy0, hz1], [x1, hy1, hi[1]])]


def description(manifest, data, script_class):
    game = occlusion_camera_check.description(manifest, data, True)
    objects = game["scenes"][0]["objects"]
    camera = objects[0]
    camera["components"][0]["fields"] = {"m_LocalPosition": EYE, "m_LocalRotation": look_rotation(EYE, LOOK_AT)}
    camera["components"].append({"class": "MonoBehaviour", "script": script_class})
    wall_names = []
    for index, wall in enumerate(walls(manifest)):
        for piece, (lo, hi) in enumerate(wall_pieces(wall)):
            wall_names.append("wall %d %d" % (index, piece))
            objects.append(box_object(wall_names[-1], lo, hi))
        if wall["gated"]:
            (hy0, hz0), (hy1, hz1) = wall["hole"]
            portal = [o for o in objects if o["name"] == "portal BC"][0]
            portal["components"][0]["fields"]["m_LocalPosition"] = [wall["plane"], 0, 0]
            portal["components"][1]["fields"]["m_Size"] = [THICK / 2, hy1 - hy0, hz1 - hz0]
            objects.append(box_object("door BC", [-THICK / 4, hy0 - OVERLAP, hz0 - OVERLAP],
                                      [THICK / 4, hy1 + OVERLAP, hz1 + OVERLAP], parent="portal BC",
                                      active=False))
    objects.append({"name": "Sun", "components": [
        {"class": "Transform", "fields": {"m_LocalPosition": [0, 3, 0], "m_LocalRotation": [50, -30, 0]}},
        {"class": "Light", "fields": {"m_Type": 1, "m_Color": [1, 0.95, 0.85, 1], "m_Shadows": {"m_Type": 1}}}]})
    objects.append({"name": "Lamp C", "components": [
        {"class": "Transform", "fields": {"m_LocalPosition": LAMP}},
        {"class": "Light", "fields": {"m_Type": 2, "m_Color": [1, 0.5, 0.2, 1], "m_Range": LAMP_RANGE,
                                       "m_Shadows": {"m_Type": 1}}}]})
    return game, wall_names


def camera_basis():
    forward = numpy.array(LOOK_AT, dtype=float) - numpy.array(EYE)
    forward /= numpy.linalg.norm(forward)
    right = numpy.cross([0.0, 1.0, 0.0], forward)
    right /= numpy.linalg.norm(right)
    up = numpy.cross(forward, right)
    return forward, right, up


def cast(manifest, door_open):
    """The objects some pixel's ray reaches before a wall stops it."""
    forward, right, up = camera_basis()
    t = math.tan(math.radians(FOV / 2))
    centres = ((numpy.arange(SIZE) + 0.5) / SIZE * 2.0 - 1.0) * t
    u, v = numpy.meshgrid(centres, centres)
    direction = forward + u[..., None] * right + v[..., None] * up
    eye = numpy.array(EYE)
    stop = numpy.full(u.shape, numpy.inf)
    for wall in walls(manifest):
        at = (wall["plane"] - eye[0]) / direction[..., 0]
        point = eye + direction * numpy.where(at > 0, at, 0.0)[..., None]
        through = numpy.zeros(u.shape, dtype=bool)
        if wall["hole"] is not None and (door_open or not wall["gated"]):
            (y0, z0), (y1, z1) = wall["hole"]
            through = ((point[..., 1] > y0 + EDGE) & (point[..., 1] < y1 - EDGE) &
                       (point[..., 2] > z0 + EDGE) & (point[..., 2] < z1 - EDGE))
        blocked = (at > 0) & ~through
        stop = numpy.where(blocked, numpy.minimum(stop, at), stop)
    reached = set()
    with numpy.errstate(divide="ignore", invalid="ignore"):
        for index, b in enumerate(manifest["objectBoxes"]):
            enter = numpy.zeros(u.shape)
            leave = numpy.full(u.shape, numpy.inf)
            for k in range(3):
                t0 = (b[k] - eye[k]) / direction[..., k]
                t1 = (b[k + 3] - eye[k]) / direction[..., k]
                enter = numpy.maximum(enter, numpy.minimum(t0, t1))
                leave = numpy.minimum(leave, numpy.maximum(t0, t1))
            if numpy.any((enter <= leave) & (enter < stop)):
                reached.add(index)
    return reached


def in_frustum(lo, hi):
    """Whether a box lies (partly) inside the camera's frustum: not wholly
    outside one of its side planes, nor wholly behind the camera."""
    forward, right, up = camera_basis()
    t = math.tan(math.radians(FOV / 2))
    corners = [numpy.array([(lo, hi)[(i >> k) & 1][k] for k in range(3)]) - EYE for i in range(8)]
    view = numpy.array([[numpy.dot(c, right), numpy.dot(c, up), numpy.dot(c, forward)] for c in corners])
    x, y, z = view[:, 0], view[:, 1], view[:, 2]
    outside = [x > t * z, x < -t * z, y > t * z, y < -t * z, z <= 0]
    return not any(side.all() for side in outside)


def main():
    args = game_script.arguments(__doc__, extra=("occlusion-probe",))
    if not os.path.isfile(ICD):
        print("no Vulkan device: the driver file %s is not installed" % ICD)
        return 77
    folder = game_script.scratch_folder("occlusion-rooms-game-")
    data_path = os.path.join(folder, "rooms.bin")
    manifest = json.loads(subprocess.run([getattr(args, "occlusion_probe"), "threerooms", data_path],
                                         stdout=subprocess.PIPE, text=True, check=True).stdout)
    with open(data_path, "rb") as f:
        data = f.read()
    game, wall_names = description(manifest, data, getattr(args, "class"))
    scene = os.path.join(folder, "game.json")
    with open(scene, "w") as f:
        json.dump(game, f)

    frames = {}

    def read_frames(game_folder):
        for name in os.listdir(game_folder):
            found = re.fullmatch(r"frame-(\d+)\.png", name)
            if found:
                with Image.open(os.path.join(game_folder, name)) as image:
                    frames[int(found.group(1))] = numpy.asarray(image.convert("RGBA")).copy()

    env = dict(os.environ, VK_ICD_FILENAMES=ICD)
    env.pop("VK_INSTANCE_LAYERS", None)
    status, log = game_script.play(args, extra=["-force-vulkan", "-force-gfx-without-build"], env=env,
                                   scene=scene, device=True, inspect=read_frames)
    visible = {}
    for frame, name, seen in re.findall(r"^visible (\d+) (.+) (True|False)$", log, re.M):
        visible.setdefault(int(frame), {})[name] = seen == "True"

    failures = []
    forward = re.search(r"^forward (\S+) (\S+) (\S+) fov (\S+)", log, re.M)
    if status != 0 or "done" not in log.splitlines():
        failures.append("the player ended with %d before the script's last frame" % status)
    if not forward:
        failures.append("the script printed no camera")
    else:
        expected = camera_basis()[0]
        if numpy.abs(numpy.array([float(v) for v in forward.groups()[:3]]) - expected).max() > 1e-3 or \
                abs(float(forward.group(4)) - FOV) > 1e-3:
            failures.append("the camera looks along %s (fov %s), expected %s (fov %g)"
                            % (forward.groups()[:3], forward.group(4), expected, FOV))
    objects = ["object %d" % i for i in range(len(manifest["objectBoxes"]))]
    rooms = {}
    for cell in cells_of(manifest).values():
        for i in range(*cell["objects"]):
            rooms[i] = cell["global"]
    open_reached = cast(manifest, True)
    closed_reached = cast(manifest, False)
    framed = {i for i, b in enumerate(manifest["objectBoxes"]) if in_frustum(b[:3], b[3:])}
    print("rays reach %s with the door open, %s with it closed; %s in the frustum"
          % (sorted(open_reached), sorted(closed_reached), sorted(framed)))
    if not {rooms[i] for i in open_reached} >= {0, 1, 2}:
        failures.append("the rays reach no object of each of A, B and C: the scene does not test the door")
    for frame in range(1, 9):
        seen = visible.get(frame)
        if seen is None or frame not in frames:
            failures.append("frame %d: no visibility or no picture" % frame)
            continue
        shown = {i for i, name in enumerate(objects) if seen.get(name)}
        print("frame %d: objects %s visible" % (frame, sorted(shown)))
        if frame <= 2:
            expected, hidden = open_reached, {i for i in rooms if rooms[i] == 3}
        elif frame <= 6:
            expected, hidden = framed, set()
        else:
            expected, hidden = closed_reached, {i for i in rooms if rooms[i] >= 2}
        if expected - shown:
            failures.append("frame %d: objects %s not visible" % (frame, sorted(expected - shown)))
        if shown & hidden:
            failures.append("frame %d: objects %s visible behind walls and closed doors"
                            % (frame, sorted(shown & hidden)))
        for name in wall_names:
            if seen.get(name) is False:
                lo_hi = None
                for index, wall in enumerate(walls(manifest)):
                    for piece, box in enumerate(wall_pieces(wall)):
                        if name == "wall %d %d" % (index, piece):
                            lo_hi = box
                if lo_hi and in_frustum(*lo_hi):
                    failures.append("frame %d: %s in the frustum is not visible" % (frame, name))
        if (frame >= 5) != bool(seen.get("door BC")):
            failures.append("frame %d: the door is %s" % (frame, "seen" if seen.get("door BC") else "not seen"))
    for a, b in ((1, 3), (2, 4), (7, 5), (8, 6)):
        if a in frames and b in frames:
            differ = int(numpy.any(frames[a] != frames[b], axis=-1).sum())
            print("frames %d and %d: %d pixels differ" % (a, b, differ))
            if differ:
                rows, columns = numpy.nonzero(numpy.any(frames[a] != frames[b], axis=-1))
                print("  first at (%d, %d)" % (columns[0], rows[0]))
                failures.append("frames %d and %d differ in %d pixels" % (a, b, differ))
    if 1 in frames and 5 in frames and not numpy.any(frames[1] != frames[5]):
        failures.append("closing the door changes no pixel: the pictures do not show the rooms")
    if failures:
        print(log)
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
