"""A game script drives procedural materials, checked from outside:

  procedural_scripted_check.py <orvex-build-data> <procedural folder> <work folder>

procedural/scripted.json: three procedural materials of one archive, a
checker that renders at load and is cached (loading behaviour 4), a second
material of the same graph and one whose image input is a texture of the
game (photo.png), and the script ProceduralReporter.cs. The game runs in
batch mode without graphics, with HOME in a scratch folder (the caching
manager's root). Every line the script prints is computed here from the
written description alone: the input descriptions, the visibility of each
input by this file's own evaluator of the written expressions, the values the
setters clamp to, the preset text, and a hash of each generated image from
the kit header's generator formulas and the photo's own pixels. The cache
holds one file, "<package UID>.cache" in the folder named by the checker's
hash bytes, whose header and LZ4 block (read with python3-lz4) give the
checker's pixels at load (the script's later inputs change a cached
material, which then saves nothing). A second run prints the same lines
(the checker now comes from the cache); after one byte is appended to the
cache file, a third run prints the same lines too and the damaged file is
gone (deleted, the checker rendered again and stored anew).
"""

import json
import os
import re
import shutil
import struct
import subprocess
import sys

import lz4.block
import numpy
from PIL import Image

CACHE_SIGNATURE = 0xF0000D01


def fail(text, output=""):
    print(output)
    print("procedural scripted check: FAIL: " + text)
    sys.exit(1)


def f32(value):
    return float(numpy.float32(value))


def to_byte(value):
    """A channel as the kit writes it: floor(clamp(v, 0, 1) x 255 + 0.5) in single precision."""
    v = numpy.float32(min(1.0, max(0.0, f32(value))))
    return int(numpy.floor(v * numpy.float32(255.0) + numpy.float32(0.5)))


def number(value):
    """C#'s "0.###" of a single-precision value."""
    text = ("%.3f" % f32(value)).rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


# Inputs: the written ones, their values kept as single-precision lists.
class Input:
    def __init__(self, stored):
        self.name = stored["name"]
        self.label = stored["label"]
        self.type = stored["type"]
        self.internal_type = stored["internalType"]
        self.uid = stored["internalIdentifier"]
        self.visible_if = stored.get("visibleIf", "")
        self.clamped = (stored.get("flags", 0) & 0x10) != 0
        self.minimum = stored.get("minimum", 0)
        self.maximum = stored.get("maximum", 0)
        self.value = [f32(stored["value"].get("scalar[%d]" % i, 0)) for i in range(4)]

    def components(self):
        t = self.internal_type
        return t + 1 if t <= 3 else 1 if t == 4 else t - 6 if 8 <= t <= 10 else 0

    def integer(self):
        return self.internal_type in (4, 8, 9, 10)

    def set(self, values):
        """The setters' clamping: integers rounded half up, then the range."""
        for c in range(self.components()):
            v = f32(values[c])
            if self.integer():
                v = float(int(numpy.trunc(v + 0.5)))
                if self.clamped:
                    v = min(max(v, float(int(self.minimum))), float(int(self.maximum)))
            elif self.clamped:
                v = min(max(v, self.minimum), self.maximum)
            self.value[c] = f32(v)


def find(inputs, key):
    return next((i for i in inputs if i.name == key), None) or next((i for i in inputs if i.label == key), None)


# A small evaluator of the written expressions: input references (dotted
# or bracketed, with an optional component), numbers, true/false, !, the
# comparisons, && and ||.
TOKEN = re.compile(r'\s*(input\["([A-Za-z0-9_$]+)"\]|input\.([A-Za-z0-9_$]+))(\.([xyzw]))?'
                   r'|\s*(\d+(?:\.\d*)?)|\s*(&&|\|\||==|!=|<=|>=|<|>|!|\(|\))|\s*(true|false)')


def tokens(text):
    position, out = 0, []
    while text[position:].strip():
        m = TOKEN.match(text, position)
        if not m:
            raise ValueError("cannot read %r" % text[position:])
        position = m.end()
        if m.group(1):
            out.append(("input", m.group(2) or m.group(3), "xyzw".index(m.group(5)) if m.group(5) else 0))
        elif m.group(6):
            out.append(("number", float(m.group(6))))
        elif m.group(8):
            out.append(("number", 1.0 if m.group(8) == "true" else 0.0))
        else:
            out.append(("op", m.group(7)))
    return out


def evaluate(text, inputs):
    items = tokens(text)
    position = [0]

    def peek():
        return items[position[0]] if position[0] < len(items) else ("end",)

    def take():
        position[0] += 1
        return items[position[0] - 1]

    def primary():
        token = take()
        if token == ("op", "!"):
            return 0.0 if primary() != 0 else 1.0
        if token == ("op", "("):
            value = disjunction()
            take()
            return value
        if token[0] == "number":
            return token[1]
        return find(inputs, token[1]).value[token[2]]

    def comparison():
        value = primary()
        while peek()[0] == "op" and peek()[1] in ("==", "!=", "<", ">", "<=", ">="):
            op = take()[1]
            right = primary()
            value = float({"==": value == right, "!=": value != right, "<": value < right, ">": value > right,
                           "<=": value <= right, ">=": value >= right}[op])
        return value

    def conjunction():
        value = comparison()
        while peek() == ("op", "&&"):
            take()
            right = comparison()
            value = float(value != 0 and right != 0)
        return value

    def disjunction():
        value = conjunction()
        while peek() == ("op", "||"):
            take()
            right = conjunction()
            value = float(value != 0 or right != 0)
        return value

    return disjunction() != 0


def visible(input_, inputs):
    return "True" if not input_.visible_if or evaluate(input_.visible_if, inputs) else "False"


def checker_pixels(inputs, graph):
    """The checker output (row 0 first, RGBA bytes) of the header's formula."""
    size = find(inputs, "$outputsize").value
    width, height = 1 << int(size[0]), 1 << int(size[1])
    generator = graph["outputs"][0]["generator"]
    by_uid = {i.uid: i for i in inputs}
    cells = int(min(4096, max(1, by_uid[generator["cellsInput"]].value[0])))
    colours = [[to_byte(c) for c in by_uid[uid].value] for uid in generator["colorInputs"]]
    out = bytearray()
    for y in range(height):
        for x in range(width):
            out += bytes(colours[((x * cells // width) + (y * cells // height)) & 1])
    return width, height, bytes(out)


def photo_pixels(inputs, png):
    """The copy generator's output: the texture's image at the output's size
    (the same size here), handed over with its top row first."""
    size = find(inputs, "$outputsize").value
    width, height = 1 << int(size[0]), 1 << int(size[1])
    image = Image.open(png).convert("RGBA")
    if image.size != (width, height):
        raise ValueError("the photo is %s, the output %d x %d" % (image.size, width, height))
    return width, height, image.tobytes()


def pixel_hash(name, width, height, data):
    value = 2166136261
    for byte in data:
        value = ((value ^ byte) * 16777619) & 0xFFFFFFFF
    return "%s %dx%d %d %08x" % (name, width, height, width * height, value)


def preset_lines(material_name, inputs):
    lines = ['<sbspresets formatversion="1.0" count="1">',
             ' <sbspreset pkgurl="pkg://%s/%s" description="Exported from Orvex" label="orvex">'
             % (material_name, material_name)]
    for i in inputs:
        values = [("%d" % int(numpy.trunc(v))) if i.integer() else ("%f" % v) for v in i.value[:i.components()]]
        lines.append(' <presetinput identifier="%s" uid="%d" type="%d" value="%s"/>'
                     % (i.name, i.uid, i.internal_type, ",".join(values)))
    return lines + [" </sbspreset>", "</sbspresets>", ""]


def expected_lines(description, folder):
    named = {o["name"]: o for o in description["objects"]}
    archive = bytes(named["Scripted Archive"]["fields"]["m_PackageData"])
    magic, version, total, _ = struct.unpack("<4I", archive[:16])
    graphs = json.loads(archive[16:total].decode())["graphs"]
    checker = [Input(i) for i in named["Checker Material"]["fields"]["m_Inputs"]]
    second = [Input(i) for i in named["Second Material"]["fields"]["m_Inputs"]]
    photo = [Input(i) for i in named["Photo Material"]["fields"]["m_Inputs"]]
    png = os.path.join(folder, next(t["file"] for t in description["textures"] if t["name"] == "Photo"))

    lines = []
    for i in checker:
        lines.append("input %s label %s type %d range %s %s %s" % (i.name, i.label, i.type, i.clamped,
                                                                  number(i.minimum), number(i.maximum)))
    lines += ["visible before %s %s" % (i.name, visible(i, checker)) for i in checker]
    lines.append("cached True behaviour 4")
    at_load = checker_pixels(checker, graphs["Checker"])
    lines.append("pixels at load " + pixel_hash("Checker Texture", *at_load))

    find(checker, "cells").set([40.6])
    lines.append("cells " + number(find(checker, "cells").value[0]))
    find(checker, "Bias").set([-3])
    lines.append("bias " + number(find(checker, "bias").value[0]))
    find(checker, "dark").set([1.5, 0.25, -2, 1])
    lines.append("dark " + " ".join(number(v) for v in find(checker, "dark").value))
    find(checker, "light").set([0.2, 0.6, 0.9, 1])
    lines += ["visible after %s %s" % (i.name, visible(i, checker)) for i in checker]
    lines += ["preset " + line for line in preset_lines("Checker Material", checker)]
    # The preset sets every input of the second material but "$outputsize".
    for i in second:
        if i.name != "$outputsize":
            i.value = list(find(checker, i.name).value)
    lines.append("second cells " + number(find(second, "cells").value[0]))
    lines.append("pixels " + pixel_hash("Checker Texture", *checker_pixels(checker, graphs["Checker"])))
    lines.append("pixels " + pixel_hash("Second Texture", *checker_pixels(second, graphs["Checker"])))
    lines.append("pixels " + pixel_hash("Photo Output", *photo_pixels(photo, png)))
    lines.append("frozen ProceduralMaterial Second Material has been frozen with FreezeAndReleaseSourceData() and "
                 "SetProceduralFloat() cannot be used anymore.")
    lines.append("frozen cells " + number(find(second, "cells").value[0]))
    lines.append("done")
    return lines, at_load


def play(player, home):
    environment = dict(os.environ, HOME=home)
    played = subprocess.run([player, "-batchmode", "-nographics", "-logfile", "-"], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, cwd=os.path.dirname(player), env=environment,
                            timeout=240)
    if played.returncode != 0:
        fail("the game exited with %d" % played.returncode, played.stdout)
    return played.stdout


def printed(output):
    return [line[len("procedural: "):].rstrip() for line in output.splitlines() if line.startswith("procedural: ")]


def compare(output, expected, run):
    got = printed(output)
    if got != [line.rstrip() for line in expected]:
        wrong = next((k for k, (a, b) in enumerate(zip(got, expected)) if a != b.rstrip()), min(len(got),
                                                                                               len(expected)))
        fail("%s: line %d is %r, expected %r" % (run, wrong, got[wrong] if wrong < len(got) else None,
                                                 expected[wrong] if wrong < len(expected) else None), output)
    errors = [line for line in output.splitlines() if "rror" in line or line.startswith("Failed")]
    if errors:
        fail("%s logged errors: %s" % (run, errors), output)


def cache_files(home):
    found = []
    for root, _, files in os.walk(home):
        found += [os.path.join(root, f) for f in files if f.endswith(".cache")]
    return found


def read_cache_file(path):
    """(width, height, pixel format, mipmap count, pixels) of a cache file,
    or the reason it is not one."""
    data = open(path, "rb").read()
    if len(data) < 20:
        return "shorter than its header"
    signature, width, height, pixel_format, _order, mipmaps, _pad, compressed, uncompressed = \
        struct.unpack("<IHHBBBBII", data[:20])
    if signature != CACHE_SIGNATURE:
        return "signature %08x" % signature
    if len(data) != 20 + compressed:
        return "%d bytes, not 20 + %d" % (len(data), compressed)
    pixels = lz4.block.decompress(data[20:], uncompressed_size=uncompressed)
    if len(pixels) != uncompressed:
        return "%d bytes decoded, not %d" % (len(pixels), uncompressed)
    return width, height, pixel_format, mipmaps, pixels


def check_cache(home, description, at_load, output):
    named = {o["name"]: o for o in description["objects"]}
    fields = named["Checker Material"]["fields"]
    folder = "".join("%d" % fields["m_Hash"]["bytes[%d]" % i] for i in range(16))
    uid = named["Checker Texture"]["fields"]["m_SubstanceTextureUID"] >> 32
    files = cache_files(home)
    if [(os.path.basename(os.path.dirname(f)), os.path.basename(f)) for f in files] != [(folder, "%u.cache" % uid)]:
        fail("the cache files are %s, not %s/%u.cache" % (files, folder, uid), output)
    read = read_cache_file(files[0])
    width, height, pixels = at_load
    if read != (width, height, 0, 1, pixels):
        fail("the cache file %s does not hold the checker at load (%s)" % (files[0], read if isinstance(read, str)
                                                                           else read[:4]), output)
    return files[0]


def main():
    tool, folder, work = (os.path.abspath(a) for a in sys.argv[1:4])
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    built = subprocess.run([tool, os.path.join(folder, "scripted.json"), os.path.join(work, "game")],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, cwd=folder)
    if built.returncode != 0:
        fail("scripted.json did not build", built.stdout)
    player = os.path.join(work, "game", "Scripted")
    with open(os.path.join(folder, "scripted.json")) as text:
        description = json.load(text)
    expected, at_load = expected_lines(description, folder)
    home = os.path.join(work, "home")
    os.makedirs(home)

    output = play(player, home)
    compare(output, expected, "the first run")
    cache = check_cache(home, description, at_load, output)
    output = play(player, home)
    compare(output, expected, "the second run")
    check_cache(home, description, at_load, output)

    with open(cache, "ab") as damaged:
        damaged.write(b"\0")
    damaged_size = os.path.getsize(cache)
    output = play(player, home)
    compare(output, expected, "the run after the cache file was damaged")
    if os.path.exists(cache) and os.path.getsize(cache) == damaged_size:
        fail("the damaged cache file is still there", output)
    if os.path.exists(cache):
        check_cache(home, description, at_load, output)
    print("procedural scripted check: %d lines as computed in three runs, the cache file read and renewed"
          % len(expected))
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
