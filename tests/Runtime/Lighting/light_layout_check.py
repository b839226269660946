#!/usr/bin/env python3
"""Lays out the bytes of Light objects of stored versions 2, 5 and 8 and of a
version-1 RenderSettings from their stored forms (field tables below, each
giving the type tree and the bytes), has light-layout-probe wrap them into a
serialized file with the serialized-file writer, confirms the layout with
serialized_dump.py (nothing shared with the C++ reader), then lets the probe
read the objects back through the player's reader in gamma and in linear
colour space and compares every printed field with the value computed here
from the conversion rules (within 1e-6):

- Light up to version 2 stored no cookie size: it becomes 2 x spot angle;
- up to version 6 a "m_ActuallyLightmapped" flag follows the baking output:
  true makes the output (-1, -1, 0x20002), false (-1, -1, 0);
- up to version 5 the intensity is doubled, then in linear colour space
  turned from linear to gamma;
- up to version 7 the colour temperature is 6570 and not used;
- "m_IndirectIntensity" is the former name of the bounce intensity;
- RenderSettings version 1 held one flat ambient colour ("m_Ambient", the
  former name of "m_AmbientLight") and "m_AmbientSkyboxAmount" (the former
  name of "m_AmbientIntensity"): all three ambient colours become it times
  the intensity (the intensity first turned to gamma in linear colour space,
  the ambient mode not being gradient), the mode flat (3), the reflection
  intensity turned to gamma, and the load clamps apply (linear fog end at
  least start + 0.01, bounces 1..5, halo strength 0..1).

  light_layout_check.py <light-layout-probe> <serialized_dump.py> <scratch folder>
"""
import math
import os
import shutil
import struct
import subprocess
import sys

TOLERANCE = 1e-6
ALIGN = 0x4000
LIGHT, RENDER_SETTINGS = 108, 104


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def linear_to_gamma(value):
    if value <= 0.0:
        return 0.0
    if value <= 0.0031308:
        return f32(value * 12.92)
    if value < 1.0:
        return f32(1.055 * f32(value) ** (1.0 / 2.4) - 0.055)
    if value > 1.0:
        return f32(value ** (1.0 / 2.2))
    return 1.0


# A field: (name, type, value or children, align after). Leaves carry their
# value; the type gives the packing.
PACK = {"int": "<i", "float": "<f", "bool": "<B", "UInt8": "<B", "unsigned int": "<I", "SInt64": "<q"}


def leaf(name, type_name, value, align=False):
    return (name, type_name, value, align)


def color(name, rgba):
    return (name, "ColorRGBA", [leaf(c, "float", v) for c, v in zip("rgba", rgba)], False)


def pptr(name, type_name):
    return (name, type_name, [leaf("m_FileID", "int", 0), leaf("m_PathID", "SInt64", 0)], False)


def size_of(field):
    _name, type_name, value, _align = field
    if isinstance(value, list):
        return sum(size_of(child) for child in value)
    return struct.calcsize(PACK[type_name])


def build(root_type, version, fields):
    """The type tree blob and the bytes of an object of these fields."""
    strings = bytearray()
    offsets = {}

    def intern(text):
        if text not in offsets:
            offsets[text] = len(strings)
            strings.extend(text.encode() + b"\0")
        return offsets[text]

    nodes, data = [], bytearray()

    def add(name, type_name, value, align, level, node_version=1):
        index = len(nodes)
        size = size_of((name, type_name, value, align)) if value is not None else -1
        nodes.append([node_version, level, 0, intern(type_name), intern(name), size, index, ALIGN if align else 0])
        if isinstance(value, list):
            for child in value:
                add(*child, level + 1)
        else:
            data.extend(struct.pack(PACK[type_name], value))
        if align:
            while len(data) % 4:
                data.append(0)

    nodes.append([version, 0, 0, intern(root_type), intern("Base"), -1, 0, 0])
    for field in fields:
        name, type_name, value, align = field
        add(name, type_name, value, align, 1, 2 if type_name == "BitField" else 1)
    blob = struct.pack("<II", len(nodes), len(strings))
    for version_, level, array, type_offset, name_offset, size, index, meta in nodes:
        blob += struct.pack("<hBBIIiiI", version_, level, array, type_offset, name_offset, size, index, meta)
    return blob + bytes(strings), bytes(data)


# The lights: stored values and which version-dependent fields they carry.
LIGHTS = {
    1: dict(version=2, type=0, color=(1.0, 0.5, 0.25, 1.0), intensity=0.5, range=12.0, spot=40.0, cookie=None,
            mask=0, lightmapped=True, bounce=("m_BounceIntensity", 1.5), temperature=None),
    2: dict(version=5, type=2, color=(0.2, 0.4, 0.6, 0.8), intensity=2.0, range=7.5, spot=30.0, cookie=3.0,
            mask=4, lightmapped=False, bounce=("m_IndirectIntensity", 2.5), temperature=None),
    3: dict(version=8, type=1, color=(0.9, 0.8, 0.7, 1.0), intensity=1.25, range=20.0, spot=60.0, cookie=15.0,
            mask=8, lightmapped=None, bounce=("m_BounceIntensity", 0.75), temperature=(3000.0, True)),
}
SHADOWS = (2, 1, 512, 0.75, 0.1, 0.5, 0.3)


def light_fields(light):
    fields = [
        pptr("m_GameObject", "PPtr<GameObject>"),
        leaf("m_Enabled", "UInt8", 1, True),
        leaf("m_Type", "int", light["type"]),
        color("m_Color", light["color"]),
        leaf("m_Intensity", "float", light["intensity"]),
        leaf("m_Range", "float", light["range"]),
        leaf("m_SpotAngle", "float", light["spot"]),
    ]
    if light["cookie"] is not None:
        fields.append(leaf("m_CookieSize", "float", light["cookie"]))
    names = ("m_Type", "m_Resolution", "m_CustomResolution", "m_Strength", "m_Bias", "m_NormalBias", "m_NearPlane")
    fields.append(("m_Shadows", "ShadowSettings",
                   [leaf(n, "int" if i < 3 else "float", v) for i, (n, v) in enumerate(zip(names, SHADOWS))], False))
    fields += [
        pptr("m_Cookie", "PPtr<Texture>"),
        leaf("m_DrawHalo", "bool", 1, True),
        ("m_BakingOutput", "LightBakingOutput", [leaf("probeOcclusionLightIndex", "int", 3),
                                                 leaf("occlusionMaskChannel", "int", 1),
                                                 leaf("lightmappingMask", "int", light["mask"])], False),
    ]
    if light["lightmapped"] is not None:
        fields.append(leaf("m_ActuallyLightmapped", "bool", int(light["lightmapped"]), True))
    fields += [
        pptr("m_Flare", "PPtr<Flare>"),
        leaf("m_RenderMode", "int", 1),
        ("m_CullingMask", "BitField", [leaf("m_Bits", "unsigned int", 0x0000FF0F)], False),
        leaf("m_Lightmapping", "int", 2),
        ("m_AreaSize", "Vector2f", [leaf("x", "float", 2.0), leaf("y", "float", 3.0)], False),
        leaf(light["bounce"][0], "float", light["bounce"][1]),
    ]
    if light["temperature"] is not None:
        fields += [leaf("m_ColorTemperature", "float", light["temperature"][0]),
                   leaf("m_UseColorTemperature", "bool", int(light["temperature"][1]), True)]
    return fields


def expected_light(light, linear):
    version = light["version"]
    intensity = light["intensity"]
    if version <= 5:
        intensity = f32(intensity * 2.0)
        if linear:
            intensity = linear_to_gamma(intensity)
    output = (3, 1, light["mask"])
    if version <= 6:
        output = (-1, -1, 0x20002 if light["lightmapped"] else 0)
    temperature, use = light["temperature"] if version > 7 else (6570.0, False)
    values = {
        "type": [light["type"]], "color": list(light["color"]), "intensity": [intensity], "range": [light["range"]],
        "spotAngle": [light["spot"]],
        "cookieSize": [f32(2.0 * light["spot"])] if version <= 2 else [light["cookie"]],
        "shadows": list(SHADOWS), "drawHalo": [1], "bakingOutput": list(output), "renderMode": [1],
        "cullingMask": [0x0000FF0F], "lightmapping": [2], "areaSize": [2.0, 3.0],
        "bounceIntensity": [light["bounce"][1]], "colorTemperature": [temperature], "useColorTemperature": [int(use)],
    }
    return values


SETTINGS = dict(fog=1, fog_color=(0.5, 0.6, 0.7, 1.0), fog_mode=1, density=0.05, start=40.0, end=40.0,
                ambient=(0.4, 0.3, 0.2, 1.0), amount=0.5, halo=1.5, flare=0.75, fade=2.0, reflection=0.5, bounces=0)


def settings_fields(s):
    return [
        leaf("m_Fog", "bool", s["fog"], True),
        color("m_FogColor", s["fog_color"]),
        leaf("m_FogMode", "int", s["fog_mode"]),
        leaf("m_FogDensity", "float", s["density"]),
        leaf("m_LinearFogStart", "float", s["start"]),
        leaf("m_LinearFogEnd", "float", s["end"]),
        color("m_Ambient", s["ambient"]),
        leaf("m_AmbientSkyboxAmount", "float", s["amount"]),
        leaf("m_HaloStrength", "float", s["halo"]),
        leaf("m_FlareStrength", "float", s["flare"]),
        leaf("m_FlareFadeSpeed", "float", s["fade"]),
        leaf("m_ReflectionIntensity", "float", s["reflection"]),
        leaf("m_ReflectionBounces", "int", s["bounces"]),
    ]


def expected_settings(s, linear):
    amount = f32(s["amount"])
    if linear:
        amount = linear_to_gamma(amount)
    ambient = [f32(f32(c) * amount) for c in s["ambient"]]
    start, end = f32(s["start"]), f32(s["end"])
    if f32(start + 0.01) > end:
        end = f32(start + 0.01)
    return {
        "fog": [s["fog"]], "fogColor": list(s["fog_color"]), "fogMode": [s["fog_mode"]],
        "fogDensity": [s["density"]], "linearFogStart": [start], "linearFogEnd": [end],
        "ambientSkyColor": ambient, "ambientEquatorColor": ambient, "ambientGroundColor": ambient,
        "ambientIntensity": [amount], "ambientMode": [3], "haloStrength": [min(max(s["halo"], 0.0), 1.0)],
        "flareStrength": [s["flare"]], "flareFadeSpeed": [s["fade"]],
        "reflectionIntensity": [linear_to_gamma(f32(s["reflection"]))],
        "reflectionBounces": [min(max(s["bounces"], 1), 5)],
    }


def load_dumper(path):
    sys.path.insert(0, os.path.dirname(os.path.abspath(path)))
    import serialized_dump
    return serialized_dump


def flatten(fields, prefix=""):
    """{dotted path: value} of the leaves, as the dumper names them."""
    out = {}
    for name, _type, value, _align in fields:
        path = name if not prefix else prefix + "." + name
        if isinstance(value, list):
            out.update(flatten(value, path))
        else:
            out[path] = value
    return out


def number(text):
    return {"true": 1.0, "false": 0.0}.get(text, text) if isinstance(text, str) else text


def close(a, b):
    a, b = float(number(a)), float(number(b))
    return abs(a - b) <= TOLERANCE * max(1.0, abs(b))


def main(argv):
    if len(argv) != 4:
        print(__doc__)
        return 2
    probe, dumper_path, scratch = argv[1:]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    dumper = load_dumper(dumper_path)

    objects = {}
    for path_id, light in LIGHTS.items():
        objects[path_id] = (LIGHT, "Light", light["version"], light_fields(light))
    objects[4] = (RENDER_SETTINGS, "RenderSettings", 1, settings_fields(SETTINGS))
    description = os.path.join(scratch, "objects.txt")
    with open(description, "w") as out:
        for path_id, (class_id, root, version, fields) in objects.items():
            blob, data = build(root, version, fields)
            out.write("%d %d %s %s\n" % (path_id, class_id, blob.hex(), data.hex()))
    written = os.path.join(scratch, "lights.assets")
    subprocess.run([probe, "write", description, written], check=True)

    failures = []
    # The layout from outside: every laid-out field is where the stored tree
    # says, with its value.
    info = dumper.parse(written)
    for entry in info["objects"]:
        class_id, _root, _version, fields = objects[entry["path_id"]]
        if entry["class"] != class_id:
            failures.append("object %d: class %d, expected %d" % (entry["path_id"], entry["class"], class_id))
        read = dumper.object_fields(info, entry)
        for path, value in flatten(fields).items():
            got = read.get(path)
            if got is None or not close(got, value):
                failures.append("object %d field %s: dumped %r, laid out %r" % (entry["path_id"], path, got, value))

    for linear in (False, True):
        result = subprocess.run([probe, "load", written, "1" if linear else "0"] + [str(p) for p in objects],
                                check=True, capture_output=True, text=True)
        printed = {}
        for line in result.stdout.splitlines():
            words = line.split()
            printed[(int(words[0]), words[1])] = [float(w) for w in words[2:]]
        for path_id in objects:
            if printed.get((path_id, "converted")) != [1.0]:
                failures.append("object %d was not read through a conversion" % path_id)
            expected = (expected_light(LIGHTS[path_id], linear) if path_id in LIGHTS
                        else expected_settings(SETTINGS, linear))
            for name, values in expected.items():
                got = printed.get((path_id, name))
                if got is None or len(got) != len(values) or not all(close(g, v) for g, v in zip(got, values)):
                    failures.append("%s space, object %d %s: read %r, expected %r"
                                    % ("linear" if linear else "gamma", path_id, name, got, values))
    if failures:
        print("\n".join(failures))
        return 1
    print("light layouts check passed: %d objects, two colour spaces" % len(objects))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
