#!/usr/bin/env python3
"""The three rendering paths of one scene, checked from outside.

Runs deferred-paths-harness, reads the scene table it prints (built-in
shaders, caps, quality, object shaders with their pass light modes,
materials, the visible lights, the objects, the cameras) and computes from
that table alone, with the rules of the built-in loop, what each camera's
frame must show:

- geometry pass (path 3 DEFERRED, path 2 PREPASSBASE draws): the objects the
  classification keeps, each with its stencil reference 0x80, | 0x40 without
  a static lightmap (index 0xFFFE or 0xFFFF) and light probes, | 0x20 wholly
  beyond the shadow distance (depth d > s and d - r > s, r the extents
  projected on the view axis), | the light-layer bit of its layer;
- the light-layer map: the layers some light's culling mask excludes, the
  four lowest getting stencil bits 3, 2, 1, 0;
- forward objects (FORWARDBASE draws): path 1 every object; path 2 those
  without a PREPASSBASE pass; path 3 those without a DEFERRED pass, those
  with a static lightmap or probes under a mixed main light, and with shadow
  mask mode 2 those with a lightmap index other than 0xFFFF;
- path 2 final pass (PREPASSFINAL): the geometry-pass objects;
- the forward-only objects drawn into the deferred depth before the lights
  (with the main light directional and shadowed): those receiving shadows
  whose shader has a shadow caster pass (all with the camera's depth bit);
- per light, in the order of the light pass (the lights other than the main
  one in list order, the main light last), the stencil states: the volume
  mark (realtime spot or point light crossing neither clip plane; reference
  0xC0 | L, read 0xFF, write 0x10, NotEqual, Always when L is 0), then one
  pass (realtime: extra 0; mixed: 0x40) or two (baked: 0x40, 0), each with
  read (0xC0 mixed, else 0x80) | L, write 0xFF, Equal, reference 0x80 |
  extra; after a mark read | 0x10, write 0x10, reference | 0x10. L is the
  OR of the stencil bits of the layers the light excludes;
- targets in their order (consecutive repeats of one name merged, the
  camera's own depth texture left out): the geometry targets, the
  reflections buffer, the light buffer, per light with a new shadow map
  "Shadowmap" (format 3 with native shadow maps, else 1) and for a
  directional light "Screenspace ShadowMap" (format 0), the light buffer
  bound again, the camera target; a light's map rendered in the light pass
  goes into the camera's shadow-map cache when a forward object in the
  shadow distance receives shadows (a directional one only with cascaded
  shadow maps), so the forward objects after it render none; the forward
  path renders the map of a shadowed main light with receivers before its
  objects;
- "Shadowmap" then "Screenspace ShadowMap" come before the first lit
  forward draw of every camera whose forward objects receive the sun's
  shadows.

Usage: deferred_paths_check.py <deferred-paths-harness>
"""

import subprocess
import sys

NO_LIGHTMAP = (0xFFFE, 0xFFFF)
EQUAL, NOT_EQUAL, ALWAYS = 3, 6, 8
SPOT, DIRECTIONAL, POINT = 0, 1, 2



class Scene:
    def __init__(self):
        self.builtins = {}
        self.caps = None
        self.quality = None
        self.shaders = {}
        self.materials = {}
        self.has_main = False
        self.flag8 = (False, False)
        self.lights = []
        self.objects = []
        self.cameras = {}


def parse(lines):
    scene = Scene()
    frames = []
    for line in lines:
        w = line.split()
        if not w:
            continue
        if w[0] == "builtin":
            scene.builtins[w[1]] = {"passes": int(w[2]), "mode": int(w[3])}
        elif w[0] == "caps":
            scene.caps = {"rt8": w[1] == "1", "mrt": int(w[2]), "native": w[3] == "1", "cascades": w[4] == "1"}
        elif w[0] == "quality":
            scene.quality = {"shadows": int(w[1]), "distance": float(w[2])}
        elif w[0] == "shader":
            scene.shaders[w[1]] = w[2:]
        elif w[0] == "material":
            scene.materials[w[1]] = w[2]
        elif w[0] == "lights":
            scene.has_main = w[1] == "1"
            scene.flag8 = (w[2] == "1", w[3] == "1")
        elif w[0] == "light":
            scene.lights.append({"name": w[1], "type": int(w[2]), "bake": int(w[3]), "mask": int(w[4], 16),
                                 "shadows": int(w[5]), "onScreen": w[6] == "1", "near": w[7] == "1",
                                 "far": w[8] == "1"})
        elif w[0] == "object":
            scene.objects.append({"id": w[1], "material": w[2], "layer": int(w[3]), "lightmap": int(w[4], 16),
                                  "receives": w[5] == "1", "centre": [float(v) for v in w[6:9]],
                                  "extent": [float(v) for v in w[9:12]]})
        elif w[0] == "camera":
            scene.cameras[w[1]] = {"path": int(w[2]), "eye": [float(v) for v in w[3:6]],
                                   "forward": [float(v) for v in w[6:9]], "hdr": w[9] == "1",
                                   "far": float(w[10]), "depthMode": int(w[11])}
        elif w[0] == "frame":
            frames.append((w[1], int(w[2]), []))
        elif w[0] in ("target", "draw", "stencil") and frames:
            frames[-1][2].append(w)
    return scene, frames


# --- The rules --------------------------------------------------------------

def passes_of(scene, obj):
    return scene.shaders[scene.materials[obj["material"]]]


def layer_bits(scene):
    """Stencil bit per layer: the layers some light excludes (non-zero masks
    only), the lowest four getting 3, 2, 1, 0."""
    lit_by_all = 0xFFFFFFFF
    for light in scene.lights:
        if light["mask"] != 0:
            lit_by_all &= light["mask"]
    excluded = [layer for layer in range(32) if not (lit_by_all >> layer) & 1]
    return {layer: 3 - i for i, layer in enumerate(excluded[:4])}


def light_layer_bits(scene, light):
    bits = layer_bits(scene)
    value = 0
    for layer, bit in bits.items():
        if not (light["mask"] >> layer) & 1:
            value |= 1 << bit
    return value


def shadow_distance(scene, camera):
    return min(scene.quality["distance"], camera["far"])


def reaches_shadow_distance(scene, camera, obj):
    d = sum((c - e) * f for c, e, f in zip(obj["centre"], camera["eye"], camera["forward"]))
    r = sum(abs(e * f) for e, f in zip(obj["extent"], camera["forward"]))
    s = shadow_distance(scene, camera)
    return not (d > s and d - r > s)


def main_light(scene):
    return scene.lights[0] if scene.has_main and scene.lights else None


def shadow_mask_mode(scene):
    if not (scene.flag8[0] or scene.flag8[1]):
        return 0
    return 1 if scene.caps["mrt"] > 4 else 2


def goes_forward(scene, path, obj):
    passes = passes_of(scene, obj)
    if path == 2:
        return "PREPASSBASE" not in passes
    if path != 3:
        return True
    if "DEFERRED" not in passes:
        return True
    main = main_light(scene)
    lightmapped = obj["lightmap"] not in NO_LIGHTMAP
    if main is not None and main["bake"] == 1 and lightmapped:  # the table's objects use no probes
        return True
    return shadow_mask_mode(scene) == 2 and obj["lightmap"] != 0xFFFF


def geometry_stencil(scene, camera, obj):
    ref = 0x80
    if obj["lightmap"] in NO_LIGHTMAP:
        ref |= 0x40
    if not reaches_shadow_distance(scene, camera, obj):
        ref |= 0x20
    bits = layer_bits(scene)
    if obj["layer"] in bits:
        ref |= 1 << bits[obj["layer"]]
    return ref


def light_order(scene):
    main = main_light(scene)
    items = [light for light in scene.lights if light is not main and light["onScreen"]]
    return items + ([main] if main is not None else [])


def light_stencils(scene, light):
    layers = light_layer_bits(scene, light)
    marked = (not light["near"] and not light["far"] and light["bake"] == 0 and light["type"] in (SPOT, POINT))
    states = []
    if marked:
        states.append((0xC0 | layers, 0xFF, 0x10, NOT_EQUAL if layers else ALWAYS))
    extras = {0: [0], 1: [0x40], 2: [0x40, 0]}[light["bake"]]
    for extra in extras:
        read = (0xC0 if light["bake"] == 1 else 0x80) | layers
        ref, write = 0x80 | extra, 0xFF
        if marked:
            read, write, ref = read | 0x10, 0x10, ref | 0x10
        states.append((ref, read, write, EQUAL))
    return [(light["name"],) + s for s in states]


def shadowed(scene, light):
    return light["shadows"] != 0 and scene.quality["shadows"] != 0


def shadow_targets(scene, light):
    names = [("Shadowmap", 3 if scene.caps["native"] else 1)]
    if light["type"] == DIRECTIONAL:
        names.append(("Screenspace_ShadowMap", 0))
    return names


def expected(scene, name):
    camera = scene.cameras[name]
    path = camera["path"]
    ids = [o["id"] for o in scene.objects]
    forward = [o for o in scene.objects if goes_forward(scene, path, o)]
    geometry = [o for o in scene.objects if not goes_forward(scene, path, o)]
    main = main_light(scene)
    want = {"forward": sorted(o["id"] for o in forward), "geometry": {}, "final": [], "fill": [], "lights": [],
            "targets": [("camera", -1)]}
    forward_receivers = [o for o in forward if o["receives"] and reaches_shadow_distance(scene, camera, o)]

    if path not in (2, 3):
        if main is not None and shadowed(scene, main) and forward_receivers:
            want["targets"] += shadow_targets(scene, main) + [("camera", -1)]
        return want

    want["geometry"] = {o["id"]: geometry_stencil(scene, camera, o) for o in geometry}
    if path == 2:
        want["final"] = sorted(o["id"] for o in geometry)
    if main is not None and main["type"] == DIRECTIONAL and shadowed(scene, main):
        all_objects = camera["depthMode"] & 1
        want["fill"] = sorted(o["id"] for o in forward
                              if all_objects or (o["receives"] and "SHADOWCASTER" in passes_of(scene, o)))

    receivers = [o for o in scene.objects if o["receives"] and reaches_shadow_distance(scene, camera, o)]
    cached = set()
    targets = want["targets"]
    if path == 3:
        targets.append(("Deferred_GBuffer", 0))
        builtin = scene.builtins.get("reflections")
        if builtin and builtin["mode"] != 0 and builtin["passes"] >= 1:
            hdr_formats = 8 if scene.caps["rt8"] else 7
            targets.append(("Deferred_Reflections", hdr_formats))
        light_buffer = ("Deferred_GBuffer", 8 if scene.caps["rt8"] else 0)
        targets.append(light_buffer)
    else:
        targets.append(("Deferred_NormalsSpec", 0))
        light_buffer = ("Light_Buffer", 0)
    lights = light_order(scene)
    if path == 2 and not lights:
        targets.append(("Fake_Light_Buffer", 0))
    for index, light in enumerate(lights):
        if path == 2 and index == 0:
            targets.append(light_buffer)
        want["lights"] += light_stencils(scene, light)
        if shadowed(scene, light) and receivers:
            targets += shadow_targets(scene, light) + [light_buffer]
            stores = bool(forward_receivers) and (light["type"] != DIRECTIONAL or scene.caps["cascades"])
            if stores:
                cached.add(light["name"])
    targets.append(("camera", -1))
    if main is not None and shadowed(scene, main) and forward_receivers and main["name"] not in cached:
        targets += shadow_targets(scene, main) + [("camera", -1)]
    return want


# --- What the frame showed ----------------------------------------------------

def seen(events):
    got = {"forward": set(), "geometry": {}, "final": set(), "fill": set(), "lights": [], "targets": []}
    target = None
    geometry_started = False
    for w in events:
        if w[0] == "target":
            target = w[1]
            if target == "Camera_DepthTexture":
                continue
            entry = (target, int(w[2]))
            if not got["targets"] or got["targets"][-1][0] != entry[0]:
                got["targets"].append(entry)
        elif w[0] == "draw":
            mode, obj, ref = w[1], w[2], int(w[3])
            if mode in ("DEFERRED", "PREPASSBASE"):
                geometry_started = True
                if got["geometry"].get(obj, ref) != ref:
                    got["geometry"][obj] = "several"
                else:
                    got["geometry"][obj] = ref
            elif mode == "PREPASSFINAL":
                got["final"].add(obj)
            elif mode == "FORWARDBASE":
                got["forward"].add(obj)
            elif mode == "SHADOWCASTER" and geometry_started and target in ("Deferred_GBuffer",
                                                                             "Deferred_NormalsSpec"):
                got["fill"].add(obj)
        elif w[0] == "stencil":
            # States without a compare are the default ones; "-" ones are set
            # before any light.
            if int(w[5]) != 0 and w[1] != "-":
                got["lights"].append((w[1], int(w[2], 16), int(w[3], 16), int(w[4], 16), int(w[5])))
    for key in ("forward", "final", "fill"):
        got[key] = sorted(got[key])
    return got


def shadows_precede_lit_draws(scene, name, events):
    """"Shadowmap" then "Screenspace ShadowMap" before the first lit forward
    draw, when the forward objects receive the main light's shadows."""
    camera = scene.cameras[name]
    main = main_light(scene)
    if main is None or main["type"] != DIRECTIONAL or not shadowed(scene, main):
        return None
    forward = [o for o in scene.objects if goes_forward(scene, camera["path"], o)]
    if not any(o["receives"] and reaches_shadow_distance(scene, camera, o) for o in forward):
        return None
    order = []
    for w in events:
        if w[0] == "target" and w[1] in ("Shadowmap", "Screenspace_ShadowMap"):
            order.append(w[1])
        elif w[0] == "draw" and w[1] == "FORWARDBASE":
            order.append("lit")
            break
    if order[:1] != ["Shadowmap"] or "Screenspace_ShadowMap" not in order or order[-1] != "lit":
        return "the lit forward draws do not come after \"Shadowmap\" and \"Screenspace ShadowMap\": %s" % order
    if order.index("Screenspace_ShadowMap") < order.index("Shadowmap"):
        return "\"Screenspace ShadowMap\" before \"Shadowmap\""
    return None


def show(name, got, want):
    for key in want:
        if got[key] != want[key]:
            print("  %s %s:\n    got      %s\n    expected %s" % (name, key, got[key], want[key]))


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: deferred_paths_check.py <deferred-paths-harness>")
    out = subprocess.run([sys.argv[1]], capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        print(out.stdout + out.stderr)
        raise SystemExit("the harness failed")
    scene, frames = parse(out.stdout.splitlines())
    if len(frames) != 3 or not scene.lights or not scene.objects or scene.caps is None or scene.quality is None:
        print(out.stdout)
        raise SystemExit("the harness printed no complete scene")
    failures = 0
    paths = sorted(path for _, path, _ in frames)
    if paths != [1, 2, 3]:
        failures += 1
        print("the cameras render on paths %s, not 1, 2 and 3" % paths)
    for name, path, events in frames:
        got = seen(events)
        rules = expected(scene, name)
        order_fault = shadows_precede_lit_draws(scene, name, events)
        if order_fault:
            failures += 1
            print("camera %s (path %d): %s" % (name, path, order_fault))
        if got == rules:
            print("camera %s (path %d): %d forward, %d geometry objects, %d light stencil states, %d targets agree"
                  % (name, path, len(got["forward"]), len(got["geometry"]), len(got["lights"]),
                     len(got["targets"])))
            continue
        failures += 1
        print("camera %s (path %d) differs from the rules:" % (name, path))
        show(name, got, rules)
    if failures:
        raise SystemExit(1)


if __name__ == "__main__":
    main()
