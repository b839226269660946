"""Checks of the data-folder builder from outside:

  scene_checks.py <orvex-build-data> <scenes folder> <scratch folder>

- three_cubes.json builds; its game plays in batch mode, and the lines of its
  script (Reporter.cs) show the description's values: the six script fields
  given in another order than declared, each cube's material and colour and
  parent, two cameras and one point light. The expected lines are made here
  from the description itself.
- assets.json builds and plays its two scenes: the lines of its script
  (AssetReporter.cs) show the PNG texture's pixels as the file holds them
  (read here with PIL), its mip chain, a JPEG texture's pixel (PIL's
  decoding of the file), the stored formats, the compressed texture's pixels
  within the precision of its block format (5 and 6 bits a colour channel),
  the sprite made from the first texture, and the OBJ
  mesh's vertex and triangle counts as counted here from the file; the
  second scene loads and says so.
- a game without scripts loads its scene with only the engine assembly and
  no failed load.
- each description of errors/ exits with 2 and the one line naming the file,
  the JSON path and the problem (mcs's own lines after a script that does not
  compile), and leaves neither a data folder nor the output folder it would
  have made; over an older game's folder a failed build leaves the older one
  as it was.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import threading

tool, scenes, scratch = (os.path.abspath(a) for a in sys.argv[1:4])
# The outside reader of serialized files.
reader = os.path.join(scenes, "..", "..", "tools", "serialized", "serialized_dump.py")
failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def number(value):
    """A number as the script's string concatenation prints a float or int."""
    if isinstance(value, bool):
        return "True" if value else "False"
    if float(value).is_integer():
        return str(int(value))
    return repr(float(value))


def build(description, output, options=()):
    return subprocess.run([tool, *options, description, output], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          cwd=scenes)


def build_and_play(file, folder, options=()):
    """The description, the game's log text and its exit status; None when
    the description did not build."""
    description_path = os.path.join(scenes, file)
    with open(description_path) as f:
        description = json.load(f)
    output = os.path.join(scratch, folder)
    built = build(description_path, output, options)
    if built.returncode != 0:
        fail("%s did not build (%d):\n%s%s" % (file, built.returncode, built.stdout, built.stderr))
        return None
    name = description["name"]
    player = os.path.join(output, name)
    for path in (player, os.path.join(output, name + "_Data", "level0"),
                 os.path.join(output, name + "_Data", "Managed", "Assembly-CSharp.dll")):
        if not os.path.exists(path):
            fail("no " + path)
    leftovers = [entry for entry in os.listdir(output) if entry.startswith(".")]
    if leftovers:
        fail("the build left %s in the output folder" % leftovers)
    played = subprocess.run([player, "-batchmode", "-nographics", "-logfile", "-"], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, cwd=output, timeout=120)
    if played.returncode != 0:
        fail("%s: the game exited with %d" % (file, played.returncode))
    return description, played.stdout, played.returncode


def check_three_cubes():
    result = build_and_play("three_cubes.json", "three-cubes")
    if result is None:
        return
    description, text, status = result
    log = text.splitlines()

    objects = {o["name"]: o for o in description["scenes"][0]["objects"]}
    fields = next(c["fields"] for o in objects.values() for c in o.get("components", [])
                  if c.get("script") == "Scenes.Reporter")
    offset = [fields["offset"][axis] for axis in "xyz"]
    expected = ["Reporter: fields count=%s speed=%s title=%s enabledFlag=%s offset=(%s) tint=(%s)" % (
        number(fields["count"]), number(fields["speed"]), fields["title"], number(fields["enabledFlag"]),
        ", ".join(number(v) for v in offset), ", ".join(number(v) for v in fields["tint"]))]
    materials = {m["name"]: m for m in description["materials"]}
    for cube in ("Red Cube", "Green Cube", "Blue Cube"):
        renderer = next(c for c in objects[cube]["components"] if c["class"] == "MeshRenderer")
        material = renderer["fields"]["m_Materials"][0]
        color = materials[material]["colors"]["_Color"][:3]
        expected.append("Reporter: %s material %s _Color=(%s) parent %s" % (
            cube, material, ", ".join(number(v) for v in color), objects[cube].get("parent", "none")))
    cameras = sum(1 for o in objects.values() for c in o.get("components", []) if c["class"] == "Camera")
    points = sum(1 for o in objects.values() for c in o.get("components", [])
                 if c["class"] == "Light" and c["fields"]["m_Type"] == 2)
    expected.append("Reporter: cameras %d point lights %d" % (cameras, points))
    for line in expected:
        if line not in log:
            fail("the game's log has no line %r" % line)
    if not failures:
        print("three_cubes.json builds and plays: " + "; ".join(expected))
    else:
        print(text)


def obj_counts(path):
    """Vertices (distinct corners) and triangles of an OBJ file."""
    corners, triangles, positions, uvs, normals = set(), 0, 0, 0, 0
    for line in open(path):
        words = line.split("#")[0].split()
        if not words:
            continue
        positions += words[0] == "v"
        uvs += words[0] == "vt"
        normals += words[0] == "vn"
        if words[0] != "f":
            continue
        for corner in words[1:]:
            parts = (corner.split("/") + ["", ""])[:3]
            counts = (positions, uvs, normals)
            key = tuple(None if not p else (int(p) - 1 if int(p) > 0 else counts[i] + int(p))
                        for i, p in enumerate(parts))
            corners.add(key)
        triangles += len(words) - 3
    return len(corners), triangles


def check_assets():
    from PIL import Image
    # With type trees, so that the outside reader walks the stored textures.
    result = build_and_play("assets.json", "assets", ["--type-trees"])
    if result is None:
        return
    description, text, status = result
    log = text.splitlines()
    failed_before = len(failures)
    texture = description["textures"][0]
    image = Image.open(os.path.join(scenes, texture["file"])).convert("RGBA")
    width, height = image.size
    expected = []
    for x, y in ((0, 0), (7, 0), (2, 3), (6, 1)):
        # The texture's rows run from the bottom, the file's from the top.
        expected.append("AssetReporter: pixel %d %d = %d %d %d %d" % ((x, y) + image.getpixel((x, height - 1 - y))))
    packed = Image.open(os.path.join(scenes, description["textures"][1]["file"])).convert("RGBA")
    line = next((l for l in log if l.startswith("AssetReporter: packed ")), "")
    words = line.split()
    if len(words) != 6 + 8 * 4 or int(words[2]) != packed.size[0] * packed.size[1]:
        fail("the compressed texture's line is %r" % line)
    else:
        values = [int(w) for w in words[6:]]
        for x in range(8):
            original = packed.getpixel((x, packed.size[1] - 1))
            decoded = values[x * 4:x * 4 + 4]
            # RGB 5:6:5 endpoints: within a step of 8 for each channel.
            if any(abs(a - b) > 8 for a, b in zip(original, decoded)):
                fail("compressed pixel %d decodes as %s, not about %s" % (x, decoded, original))
    # Stored compressed: DXT5 (12), the file having alpha; the other as decoded.
    stored = subprocess.run([sys.executable, reader, "fields",
                             os.path.join(scratch, "assets", description["name"] + "_Data", "sharedassets0.assets")],
                            stdout=subprocess.PIPE, text=True).stdout
    formats = {}
    name = None
    for line in stored.splitlines():
        words = line.split()
        if len(words) >= 5 and words[1] == "m_Name" and words[3] == "=":
            name = line.split("= ", 1)[1].strip('"')
        if len(words) >= 5 and words[1] == "m_TextureFormat":
            formats[name] = int(words[4])
    # The JPEG decodes into RGB24 (3), and compresses into DXT1 (10).
    if formats != {"Checker": 5, "Packed": 12, "Photo": 3, "PackedPhoto": 10}:
        fail("the stored texture formats are %s, not Checker ARGB32 (5), Packed DXT5 (12), Photo RGB24 (3) and "
             "PackedPhoto DXT1 (10)" % formats)
    # The JPEG's pixel as PIL decodes the file (within a unit of the decoder's
    # rounding), opaque.
    photo_file = next(t["file"] for t in description["textures"] if t["name"] == "Photo")
    photo = Image.open(os.path.join(scenes, photo_file)).convert("RGB")
    line = next((l for l in log if l.startswith("AssetReporter: photo ")), "")
    words = line.split()
    want = photo.getpixel((3, photo.size[1] - 1)) + (255,)
    if len(words) != 11 or int(words[2]) != photo.size[0] * photo.size[1] or \
            any(abs(int(w) - v) > 1 for w, v in zip(words[7:], want)):
        fail("the JPEG texture's line is %r, not about %s" % (line, want))
    expected.append("AssetReporter: mip pixels %d %d %d" % (width * height, (width // 2) * (height // 2),
                                                           max(width // 8, 1) * max(height // 8, 1)))
    sprite = description["sprites"][0]
    expected.append("AssetReporter: sprite %s %dx%d at %s pixels a unit" % (sprite["name"], width, height,
                                                                         number(sprite["pixelsPerUnit"])))
    vertices, triangles = obj_counts(os.path.join(scenes, description["meshes"][0]["file"]))
    expected.append("AssetReporter: obj %d vertices %d triangles; quad 4 vertices 2 triangles" % (vertices, triangles))
    expected.append("AssetReporter: second scene " + description["scenes"][1]["name"])
    missing = [line for line in expected if line not in log]
    for line in missing:
        fail("the asset scene's log has no line %r" % line)
    if len(failures) != failed_before:
        print(text)
    else:
        print("assets.json builds and plays: " + "; ".join(expected))


def check_without_scripts():
    folder = os.path.join(scratch, "plain")
    os.makedirs(folder)
    description = os.path.join(folder, "plain.json")
    with open(description, "w") as f:
        json.dump({"name": "Plain", "scenes": [{"name": "Main", "objects": [
            {"name": "Camera", "components": [{"class": "Camera"}]}]}]}, f)
    built = build(description, os.path.join(folder, "out"))
    if built.returncode != 0:
        fail("a description without scripts did not build:\n" + built.stderr)
        return
    # It cannot quit by itself: SIGTERM a second after its scene is loaded
    # (its first frames run by then).
    player = subprocess.Popen([os.path.join(folder, "out", "Plain"), "-batchmode", "-nographics", "-logfile", "-"],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, cwd=folder)
    lines = []
    for line in player.stdout:
        lines.append(line.rstrip("\n"))
        if line.startswith("UnloadTime"):
            threading.Timer(1.0, player.terminate).start()
    status = player.wait(timeout=60)
    loaded = [line for line in lines if line.startswith("Loading ")]
    if status != 0 or not any(line.startswith("UnloadTime") for line in lines) or \
            any("Failed" in line for line in lines) or len(loaded) != 1 or "OrvexEngine.dll" not in loaded[0]:
        fail("the game without scripts did not load its scene with the engine assembly alone (exit %d):\n%s" % (
            status, "\n".join(lines)))
    else:
        print("a game without scripts loads its scene with the engine assembly alone")


# The line each description of errors/ gives, after "<file>: "; an unknown
# field's line goes on with " (its fields: ...)" (a curve's field: "its
# animatable fields"), the class's fields, among them the names given.
ERRORS = [
    ("unknown_class.json",
     'scenes[0].objects[0].components[1].class: unknown class "Lantern" (no component class of this build)'),
    ("unknown_asset_class.json", 'objects[0].class: unknown class "Transform" (no asset class of this build)'),
    ("unknown_scene_manager.json",
     'scenes[0].managers.WeatherSettings: no scene manager of class "WeatherSettings" in this build'),
    ("unknown_field.json", 'scenes[0].objects[0].components[0].fields.m_Colour: unknown field "m_Colour" of Light',
     ("m_Color", "m_Intensity", "m_Range")),
    ("unknown_script_field.json",
     'scenes[0].objects[0].components[0].fields.colour: unknown field "colour" of MonoBehaviour',
     ("m_Enabled", "count", "speed", "title", "tint")),
    ("wrong_kind.json", "scenes[0].objects[0].components[0].fields.m_Depth: expected a number (float), not a string"),
    ("missing_reference.json", 'scenes[0].objects[0].components[1].fields.m_Materials[0]: no game object of the '
     'scene nor asset named "Purple"'),
    ("missing_texture.json", "textures[0].file: cannot read the image file errors/bricks.png"),
    ("missing_kernel.json", "computeShaders[0].kernels.CSMain: cannot read the GLSL file errors/no_such_kernel.comp"),
    ("missing_plugin.json", "plugins[0]: no plug-in file errors/NoSuchPlugin.so"),
    ("not_a_sound.json", "sounds[0].file: errors/../assets/photo.jpg: neither a WAV nor an Ogg Vorbis file"),
    ("unknown_curve_field.json", 'animations[0].curves[0].field: "m_Intensty" is no number or flag of Light',
     ("m_Intensity", "m_Color.r", "m_Shadows.m_Strength", "m_DrawHalo")),
    ("unknown_state_clip.json", 'controllers[0].layers[0].states[1].clip: no animation named "Run" (a controller '
     "plays the description's animations)"),
    ("broken_script.json", "scripts: the scripts do not compile:"),
    ("broken_shader.json", "shaders[0].fragment: the GLSL does not compile:"),
    ("unknown_dependency.json", 'shaders[0].dependencies.BaseMapShader: names no shader of the game: "Game/Base"'),
    ("no_scripts.json", 'scenes[0].objects[0].components[0].script: a behaviour\'s class comes from the game\'s '
     'scripts, and the description lists none ("scripts")'),
    ("truncated.json", "line 4, column 63: not valid JSON: Missing a comma or '}' after an object member."),
]


def check_errors():
    for name, line, *fields in ERRORS:
        relative = os.path.join("errors", name)
        output = os.path.join(scratch, "error-" + name)
        built = build(relative, output)
        errors = built.stderr.splitlines()
        first = errors[0] if errors else ""
        if built.returncode != 2:
            fail("%s: exit status %d, not 2" % (name, built.returncode))
        if fields:
            listed = re.fullmatch(re.escape(relative + ": " + line) + r" \(its (?:animatable )?fields: (.*)\)", first)
            missing = [f for f in fields[0] if not listed or f not in listed.group(1).split(", ")]
            if missing:
                fail("%s: the first line %r does not list the fields %s" % (name, first, missing))
        elif first != relative + ": " + line:
            fail("%s: the first line is %r, not %r" % (name, first, relative + ": " + line))
        if os.path.exists(output):
            fail("%s: the output folder %s was left" % (name, output))
        if name == "broken_script.json" and not any("Broken.cs(7," in e and "error CS" in e for e in errors[1:]):
            fail("broken_script.json: mcs's line for Broken.cs is missing: %r" % errors)
        if name == "broken_shader.json" and not any("broken.frag:6:" in e and "ERROR" in e for e in errors[1:]):
            fail("broken_shader.json: the compiler's line for broken.frag is missing: %r" % errors)
    print("each of the %d error descriptions exits with 2 and its line, and leaves no folder" % len(ERRORS))

    # Over an older game: the failed build leaves it as it was.
    output = os.path.join(scratch, "three-cubes")
    data = os.path.join(output, "ThreeCubes_Data")
    if not os.path.isdir(data):
        return
    before = sorted(os.listdir(output)), os.path.getmtime(os.path.join(data, "level0"))
    broken = os.path.join(scratch, "three_cubes_broken.json")
    with open(os.path.join(scenes, "three_cubes.json")) as f:
        description = json.load(f)
    description["scripts"] = [os.path.join(scenes, "Reporter.cs")]
    description["scenes"][0]["objects"][0]["components"][1]["fields"]["m_Depth"] = [1, 2]
    with open(broken, "w") as f:
        json.dump(description, f)
    built = build(broken, output)
    after = sorted(os.listdir(output)), os.path.getmtime(os.path.join(data, "level0"))
    if built.returncode != 2 or before != after:
        fail("a failed build over an older game changed it (exit %d, %s -> %s)" % (built.returncode, before, after))
    else:
        print("a failed build over an older game leaves it as it was")


shutil.rmtree(scratch, ignore_errors=True)
os.makedirs(scratch)
check_three_cubes()
check_assets()
check_without_scripts()
check_errors()
shutil.rmtree(scratch, ignore_errors=True)
sys.exit(1 if failures else 0)
