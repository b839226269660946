#!/usr/bin/env python3
"""The forward path's draw order, checked from outside.

Runs forward-order-harness, reads the scene table it prints (shaders with
their queue tags and pass light modes, materials, the point light, the
sorting group, the objects, the skybox shader and the camera) and computes
from that table alone, with the list and sort rules of the built-in loop,
the draws each frame must make:

- one list entry per object; a queue of 2500 or less is opaque, above it
  transparent; the entry's queue is the material's custom queue when not
  negative, else the shader's (its Queue tag, 2000 without one);
- an object in a sorting group takes the group's centre and sorting key;
  the sort distance is minus the squared distance from the camera
  (perspective), larger is nearer;
- per object one item per pass the forward filter keeps: ALWAYS and
  FORWARDBASE always, FORWARDADD only with an additional light (the point
  light reaches the object's box); the first emitted item of an object is
  its first pass;
- opaque items ordered by sorting key, queue, first passes first, the
  static-batch rule, the distance bucket (top 8 bits of the sort distance's
  bits, when the opaque sort mode is 1), lightmap word, shader id, material
  key, pass index, geometry key descending, sort distance descending,
  object index;
- then the skybox, its six passes one face each in pass order;
- then transparent items by sorting key, queue, sort distance ascending
  (farther first), sorting-group word unless neither entry has a group, the
  first-pass bit, the static-batch rule, the bucket, lightmap word, shader
  id, material key, pass index, object index.

The table's nodes carry no secondary order (canvas batches set one), so that
key never decides here; nor does the within-node material rule (one
material per object).

The harness's own order is never read to make the expectation; the two
lists must be equal. An expectation that only the object index decides
(the table would not fix the order) fails too.

Usage: forward_order_check.py <forward-order-harness>
"""

import functools
import struct
import subprocess
import sys

QUEUES = {"Background": 1000, "Geometry": 2000, "AlphaTest": 2450, "Transparent": 3000, "Overlay": 4000}
NO_GROUP = 0xFFFFF
OPAQUE_LAST = 2500


def tag_queue(text):
    """The queue of a Queue tag text ("Geometry", "Transparent+1", ...)."""
    if text == "-":
        return 2000
    for sign in "+-":
        if sign in text:
            name, offset = text.split(sign, 1)
            return QUEUES[name] + (int(offset) if sign == "+" else -int(offset))
    return QUEUES[text]


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def f32_bits(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


def cmp(a, b):
    return (a > b) - (a < b)


def signed32(value):
    value &= 0xFFFFFFFF
    return value - (1 << 32) if value & 0x80000000 else value


class Scene:
    def __init__(self):
        self.shaders = {}
        self.materials = {}
        self.objects = []
        self.groups = []
        self.light = None
        self.skybox = None
        self.camera = None


def parse(lines):
    scene = Scene()
    frames = []
    for line in lines:
        w = line.split()
        if not w:
            continue
        if w[0] == "shader":
            scene.shaders[w[1]] = {"id": int(w[2]), "queue": tag_queue(w[3]), "passes": w[4:]}
        elif w[0] == "material":
            scene.materials[w[1]] = {"id": int(w[2]), "shader": w[3]}
        elif w[0] == "light":
            scene.light = ([float(v) for v in w[2:5]], float(w[5]))
        elif w[0] == "group":
            scene.groups.append(([float(v) for v in w[2:5]], int(w[5], 16)))
        elif w[0] == "object":
            scene.objects.append({
                "id": w[1], "material": w[2], "customQueue": int(w[3]),
                "centre": [float(v) for v in w[4:7]], "extent": [float(v) for v in w[7:10]],
                "mesh": int(w[10]), "batchFirst": int(w[11]), "batchCount": int(w[12]),
                "lightmap": int(w[13], 16), "sortingKey": int(w[14], 16), "groupWord": int(w[15], 16),
            })
        elif w[0] == "skybox":
            scene.skybox = w[1]
        elif w[0] == "camera":
            scene.camera = ([float(v) for v in w[1:4]], w[7])
        elif w[0] == "frame":
            frames.append((int(w[1]), []))
        elif w[0] == "draw" and frames:
            frames[-1][1].append(" ".join(w[1:]))
    return scene, frames


def reaches(light, centre, extent):
    """The point light's range sphere meets the object's box."""
    position, radius = light
    d = 0.0
    for p, c, e in zip(position, centre, extent):
        nearest = min(max(p, c - e), c + e)
        d += (p - nearest) ** 2
    return d <= radius * radius


def entries(scene):
    """The opaque and the transparent list, in node order."""
    eye, projection = scene.camera
    if projection != "perspective":
        raise SystemExit("the check knows the perspective distance only")
    opaque, transparent = [], []
    for obj in scene.objects:
        material = scene.materials[obj["material"]]
        shader = scene.shaders[material["shader"]]
        queue = obj["customQueue"] if obj["customQueue"] >= 0 else shader["queue"]
        centre, key = obj["centre"], obj["sortingKey"]
        group = obj["groupWord"] >> 12
        if group != NO_GROUP and group < len(scene.groups):
            centre, key = scene.groups[group]
        distance = -f32(sum((c - e) ** 2 for c, e in zip(centre, eye)))
        subset = obj["batchFirst"]  # material 0 of a batched node or not
        entry = {
            "object": obj, "shader": shader, "queue": queue, "sortingKey": key, "sortDistance": distance,
            "materialKey": (material["id"] & 0xFFF) << 20, "geometryKey": (obj["mesh"] & 0xFFFF) << 16 | subset,
            "materialIndex": 0, "lit": reaches(scene.light, obj["centre"], obj["extent"]),
        }
        (opaque if queue <= OPAQUE_LAST else transparent).append(entry)
    return opaque, transparent


def items_of(objects):
    items = []
    for index, entry in enumerate(objects):
        first = True
        for pass_index, mode in enumerate(entry["shader"]["passes"]):
            if mode == "FORWARDADD" and not entry["lit"]:
                continue
            if mode not in ("ALWAYS", "FORWARDBASE", "FORWARDADD"):
                continue
            items.append({"entry": entry, "index": index, "pass": pass_index, "mode": mode, "first": first})
            first = False
    return items


def static_batch(a, b):
    """-1 / 1 when the static-batch rule decides, 0 when it does not."""
    oa, ob = a["object"], b["object"]
    batched_a, batched_b = oa["batchCount"] != 0, ob["batchCount"] != 0
    if batched_a != batched_b:
        return -1 if batched_a else 1
    if not batched_a:
        return 0
    return (cmp(a["materialKey"], b["materialKey"]) or cmp(signed32(oa["mesh"]), signed32(ob["mesh"]))
            or cmp(oa["batchFirst"], ob["batchFirst"]))


def bucket(entry):
    return f32_bits(entry["sortDistance"]) >> 24


def batch_bucket_lightmap(a, b, bucketing):
    return (static_batch(a, b) or (cmp(bucket(a), bucket(b)) if bucketing else 0)
            or cmp(a["object"]["lightmap"], b["object"]["lightmap"]))


def first_pass(x, y):
    return cmp(0 if x["first"] else 1, 0 if y["first"] else 1)


def opaque_order(bucketing):
    def compare(x, y):
        a, b = x["entry"], y["entry"]
        return (cmp(a["sortingKey"], b["sortingKey"]) or cmp(a["queue"], b["queue"]) or first_pass(x, y)
                or batch_bucket_lightmap(a, b, bucketing) or cmp(a["shader"]["id"], b["shader"]["id"])
                or cmp(a["materialKey"], b["materialKey"]) or cmp(x["pass"], y["pass"])
                or cmp(b["geometryKey"], a["geometryKey"]) or cmp(b["sortDistance"], a["sortDistance"]))
    return compare


def transparent_order(bucketing):
    def compare(x, y):
        a, b = x["entry"], y["entry"]
        c = cmp(a["sortingKey"], b["sortingKey"]) or cmp(a["queue"], b["queue"])
        c = c or cmp(a["sortDistance"], b["sortDistance"])
        wa, wb = a["object"]["groupWord"], b["object"]["groupWord"]
        if not c and (wa >> 12 != NO_GROUP or wb >> 12 != NO_GROUP):
            c = cmp(wa, wb)
        if not c and a["object"] is b["object"] and a["materialKey"] != b["materialKey"]:
            c = cmp(a["materialIndex"], b["materialIndex"])
        return (c or first_pass(x, y) or batch_bucket_lightmap(a, b, bucketing)
                or cmp(a["shader"]["id"], b["shader"]["id"]) or cmp(a["materialKey"], b["materialKey"])
                or cmp(x["pass"], y["pass"]))
    return compare


def ordered(items, rule, what):
    """The items by the rule, the object index last; a pair the rule leaves
    equal means the table does not fix the order."""
    for i, x in enumerate(items):
        for y in items[i + 1:]:
            if rule(x, y) == 0:
                raise SystemExit("the table leaves two %s items equal: objects %s and %s"
                                 % (what, x["entry"]["object"]["id"], y["entry"]["object"]["id"]))
    key = functools.cmp_to_key(lambda x, y: rule(x, y) or cmp(x["index"], y["index"]))
    return sorted(items, key=key)


def line(item):
    return "%s %d %d %s" % (item["mode"], item["pass"], item["entry"]["queue"], item["entry"]["object"]["id"])


def expected(scene, sort_mode):
    if sort_mode not in (1, 2):
        raise SystemExit("opaque sort mode %d depends on the device" % sort_mode)
    bucketing = sort_mode == 1
    opaque, transparent = entries(scene)
    draws = [line(i) for i in ordered(items_of(opaque), opaque_order(bucketing), "opaque")]
    sky = scene.shaders[scene.skybox]["passes"]
    if len(sky) != 6:
        raise SystemExit("the check knows the six-pass skybox only")
    draws += ["%s %d - sky" % (mode, p) for p, mode in enumerate(sky)]
    draws += [line(i) for i in ordered(items_of(transparent), transparent_order(bucketing), "transparent")]
    return draws


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: forward_order_check.py <forward-order-harness>")
    out = subprocess.run([sys.argv[1]], capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        print(out.stdout + out.stderr)
        raise SystemExit("the harness failed")
    scene, frames = parse(out.stdout.splitlines())
    if not frames or scene.camera is None or scene.light is None or scene.skybox is None:
        print(out.stdout)
        raise SystemExit("the harness printed no complete scene")
    failures = 0
    for sort_mode, got in frames:
        want = expected(scene, sort_mode)
        if got != want:
            failures += 1
            print("opaque sort mode %d: the draws differ" % sort_mode)
            for i in range(max(len(got), len(want))):
                g = got[i] if i < len(got) else "(none)"
                w = want[i] if i < len(want) else "(none)"
                print("  %s %-28s expected %s" % ("  " if g == w else "!!", g, w))
        else:
            print("opaque sort mode %d: %d draws agree" % (sort_mode, len(got)))
    if failures:
        raise SystemExit(1)


if __name__ == "__main__":
    main()
