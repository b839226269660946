"""The GUI's built-in resources as the data-folder builder stores them, read
with the independent reader (serialized_dump.py fields): the default font
"Arial.ttf" (local id 10102) is a dynamic font holding DejaVu Sans byte for
byte (count and crc32 of the file), named "Arial", of size 16, whose line
spacing, ascent and descent are the face's own hhea metrics at that size
(computed here from the file's head and hhea tables), with its material
(10100, on the built-in "Font.shader" 10101, its "_MainTex" the atlas) and
atlas (10103); the game skin (11000) is a behaviour of the
engine's GUISkin script (12001: "GUISkin" in "OrvexEngine" of
"OrvexEngine.dll") whose font is that font and whose button's normal
background is a solid texture.

  imgui_builtin_check.py <serialized_dump.py> <data folder>

The module's read_fields and skin_button are shared with the skin check.
"""

import os
import re
import struct
import subprocess
import sys
import zlib

FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
RESOURCES = os.path.join("Library", "orvex default resources")


def read_fields(dump, path, path_id):
    """{field path: value text} of the object, as the reader prints it."""
    run = subprocess.run([sys.executable, dump, "fields", path, str(path_id)], capture_output=True, text=True,
                         timeout=120)
    if run.returncode != 0:
        raise RuntimeError("serialized_dump.py failed: " + run.stdout + run.stderr)
    fields = {}
    for line in run.stdout.splitlines():
        # "<offset> <path> <type> = <value>": paths may hold spaces ("image
        # data"), types too ("unsigned int").
        left, equals, value = line.strip().partition(" = ")
        words = left.split(" ")
        if not equals or not words[0].isdigit() or len(words) < 3:
            continue
        type_words = 2 if len(words) > 3 and words[-2] == "unsigned" else 1
        fields[" ".join(words[1:-type_words])] = value
    return fields


def number(text):
    return float(text.split()[0])


def first_values(text):
    """The leading values of an array line: "count=N crc32=X [a b c ...]"."""
    inside = text[text.index("[") + 1:text.index("]")]
    return [int(value) for value in inside.replace("...", "").split()]


def array_facts(text):
    count = int(re.search(r"count=(\d+)", text).group(1))
    crc = re.search(r"crc32=([0-9a-f]+)", text)
    return count, int(crc.group(1), 16) if crc else None


def skin_button(dump, path):
    """The skin's button as stored: its overflow (left, right, top, bottom)
    and the RGBA bytes of its solid normal background (None when the
    texture is not one colour)."""
    skin = read_fields(dump, path, 11000)
    overflow = tuple(int(skin["m_button.m_Overflow." + side]) for side in ("m_Left", "m_Right", "m_Top", "m_Bottom"))
    background = int(skin["m_button.m_Normal.m_Background.m_PathID"])
    texture = read_fields(dump, path, background)
    data = texture["image data"]
    count, crc = array_facts(data)
    pixel = bytes(first_values(data)[:4])
    solid = crc == zlib.crc32(pixel * (count // 4)) and count % 4 == 0
    return overflow, tuple(pixel) if solid else None


def face_metrics(face, size):
    """(line spacing, ascent, descent) of the face at the pixel size."""
    tables = {}
    count = struct.unpack(">H", face[4:6])[0]
    for i in range(count):
        tag, _, offset, _ = struct.unpack(">4sIII", face[12 + 16 * i:28 + 16 * i])
        tables[tag] = offset
    units = struct.unpack(">H", face[tables[b"head"] + 18:tables[b"head"] + 20])[0]
    ascender, descender, gap = struct.unpack(">hhh", face[tables[b"hhea"] + 4:tables[b"hhea"] + 10])
    scale = size / units
    return (ascender - descender + gap) * scale, ascender * scale, descender * scale


def check(dump, folder):
    path = os.path.join(folder, RESOURCES)
    failures = []
    with open(FONT_FILE, "rb") as file:
        face = file.read()
    font = read_fields(dump, path, 10102)
    expect = {"m_ConvertCase": "-2", "m_FontNames[0]": '"Arial"', "m_DefaultMaterial.m_PathID": "10100",
              "m_Texture.m_PathID": "10103", "m_CharacterRects": "count=0"}
    for name, value in expect.items():
        if font.get(name) != value:
            failures.append("font %s is %s, not %s" % (name, font.get(name), value))
    # The font's material draws with the built-in "Font.shader" (10101) and
    # samples the atlas.
    material = read_fields(dump, path, 10100)
    for name, value in (("m_Shader.m_PathID", "10101"), ("m_SavedProperties.m_TexEnvs[0].first", '"_MainTex"'),
                        ("m_SavedProperties.m_TexEnvs[0].second.m_Texture.m_PathID", "10103")):
        if material.get(name) != value:
            failures.append("font material %s is %s, not %s" % (name, material.get(name), value))
    size = number(font["m_FontSize"])
    if size != 16.0:
        failures.append("font size %s, not 16" % size)
    if array_facts(font["m_FontData"]) != (len(face), zlib.crc32(face)):
        failures.append("the font's data is not DejaVu Sans: %s" % font["m_FontData"])
    spacing, ascent, descent = face_metrics(face, 16.0)
    for name, want in (("m_LineSpacing", spacing), ("m_Ascent", ascent), ("m_Descent", descent)):
        if abs(number(font[name]) - want) > 1e-4:
            failures.append("font %s is %s, not %.6f" % (name, font[name], want))
    script = read_fields(dump, path, 12001)
    for name, value in (("m_ClassName", '"GUISkin"'), ("m_Namespace", '"OrvexEngine"'),
                        ("m_AssemblyName", '"OrvexEngine.dll"')):
        if script.get(name) != value:
            failures.append("skin script %s is %s, not %s" % (name, script.get(name), value))
    skin = read_fields(dump, path, 11000)
    for name, value in (("m_Script.m_PathID", "12001"), ("m_Font.m_PathID", "10102"),
                        ("m_button.m_Name", '"button"'), ("m_Name", '"GameSkin"')):
        if skin.get(name) != value:
            failures.append("skin %s is %s, not %s" % (name, skin.get(name), value))
    _, colour = skin_button(dump, path)
    if colour is None:
        failures.append("the button's background is not one colour")
    return failures


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    failures = check(sys.argv[1], sys.argv[2])
    if failures:
        print("\n".join(failures))
        return 1
    print("GUI built-in resources check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
