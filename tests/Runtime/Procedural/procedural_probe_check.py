"""The procedural materials of a built data folder as the real loading makes
them, against what their description says:

  procedural_probe_check.py <orvex-build-data> <procedural-probe> <description> <work folder>

The builder writes the description's game; procedural-probe loads its level0
and prints each ProceduralMaterial (name order), its textures and the value
each float input holds after a script set 0.25. Expected, from the
description alone:
- behaviour: "m_LoadingBehavior" as stored; size "m_Width" x "m_Height";
  processing 0 (nothing can be linked without an archive);
- flags: the stored "m_Flags" without the old generate-at-load bit (0x1) and
  the cached-input bit (0x20000), with the full-rebuild bit (0x80000) the
  awake sets and the invalid bit (0x800) for every material that does not
  bake and discard (its archive is missing) or has no texture;
- textures: a texture with baked data shows it (state 3, its baked side),
  one without shows the placeholder (state 1, no side); "Format" outside
  0..3 reads as 0;
- inputs: both kinds refuse scripts' values (the invalid one silently, the
  baked one with its warning), so each input keeps its stored value.
"""

import json
import os
import shutil
import subprocess
import sys

tool, probe, description_path, work = (os.path.abspath(a) for a in sys.argv[1:5])


def expected_lines(description):
    objects = {o["name"]: o for o in description["objects"]}
    lines = []
    materials = sorted((o for o in description["objects"] if o["class"] == "ProceduralMaterial"),
                       key=lambda o: o["name"])
    for material in materials:
        fields = material["fields"]
        behaviour = fields.get("m_LoadingBehavior", 1)
        textures = fields.get("m_Textures", [])
        flags = (fields.get("m_Flags", 0) & ~0x1 & ~0x20000) | 0x80000
        if behaviour != 3 or not textures:
            flags |= 0x800
        lines.append("material %s behaviour %d flags %x size %dx%d processing 0" % (
            material["name"], behaviour, flags, fields.get("m_Width", 9), fields.get("m_Height", 9)))
        lines.append("textures %d" % len(textures))
        for name in textures:
            texture = objects[name]["fields"]
            script_format = texture.get("Format", 0)
            script_format = script_format if 0 <= script_format <= 3 else 0
            if texture.get("m_BakedData"):
                baked = texture["m_BakedParameters"]
                lines.append("texture %s state 3 format %d side %dx%d" % (name, script_format, baked["width"],
                                                                          baked["height"]))
            else:
                lines.append("texture %s state 1 format %d side 0x0" % (name, script_format))
    for material in materials:
        for input in material["fields"].get("m_Inputs", []):
            if input.get("type") == 1:
                lines.append("input %s %s %.9g" % (material["name"], input["name"],
                                                   input.get("value", {}).get("scalar[0]", 0.0)))
    return lines


def main():
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(description_path) as f:
        description = json.load(f)
    game = os.path.join(work, "game")
    built = subprocess.run([tool, description_path, game], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if built.returncode != 0:
        sys.exit("procedural probe check: the description did not build:\n" + built.stderr)
    folder = os.path.join(game, description["name"] + "_Data")
    ran = subprocess.run([probe, folder], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=120)
    got = [line for line in ran.stdout.splitlines() if line.split(" ", 1)[0] in ("material", "textures", "texture",
                                                                                   "input")]
    want = expected_lines(description)
    failures = []
    if ran.returncode != 0:
        failures.append("procedural-probe exited %d:\n%s" % (ran.returncode, ran.stderr))
    for i in range(max(len(got), len(want))):
        g = got[i] if i < len(got) else "(nothing)"
        w = want[i] if i < len(want) else "(nothing)"
        if g != w:
            failures.append("line %d is %r, not %r" % (i + 1, g, w))
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        print(ran.stdout + ran.stderr)
    else:
        print("\n".join(got))
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
