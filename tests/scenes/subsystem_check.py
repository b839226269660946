"""One game description per subsystem (subsystems/), each built by the
data-folder builder and played in batch mode; what the game did is checked
from its log against the description's own values, and what the builder
stored is read back with the independent reader (serialized_dump.py):

  subsystem_check.py <orvex-build-data> <serialized_dump.py> <subsystems folder> <scratch folder> [name ...]

physics     a ball (radius 0.5, mass 2) dropped from y = 4 through a trigger
            box onto a static box whose top is y = 0, fixed delta 0.02: the
            script reads the body's stored mass and drag; the heights follow
            semi-implicit Euler from rest under -9.81 (v += g dt; y += v dt)
            to 1e-4 until the ball nears the box; the trigger is entered once,
            in the step the ball first reaches it or the next, then the one
            collision with the ground starts, and the ball ends within 0.01
            of 0.5.
physics2d   a disc (radius 0.25, mass 3, gravity scale 0.5) dropped from
            y = 3 onto a box whose top is y = 0, read through the body's
            members: position and velocity follow semi-implicit Euler under
            -9.81 x 0.5 to 1e-4, one collision with the floor, the disc ends
            within 0.01 of its radius over the box.
audio       a WAV and an Ogg Vorbis file made sounds: each clip's length,
            rate, channels and samples as the script reads them are the
            file's own (the WAV's header read with python's wave module, the
            Ogg's identification packet and last page read here); the stored
            clips name the data folder's resource file, whose bytes at their
            offsets are the files' bytes; the mix written offline carries
            the Ogg's 660 Hz beep, then the WAV's 440 Hz tone the script
            plays half a second in.
particles   a system emitting 40 particles a second that live 1 s, at 50
            captured frames a second: the count at each frame's time t is
            the particles emitted at k / 40 <= t that are younger than their
            lifetime (within one).
animation   an Animator whose controller (made from states and a transition
            on the trigger "Go") plays a held clip, then, once the script
            sets "Go", a clip of a position curve with given and filled-in
            slopes, a rotation and a light's intensity: the script reads
            "Idle", then "Base Layer.Rise" through IsName, and at each
            normalized time the lift's height, turn and the lamp's
            intensity are the description's keys interpolated by cubic
            Hermite segments (slopes not given join the keys by straight
            lines), held outside them; a legacy Animation loops a scale curve
            of its own. The stored clip's streamed curves, decoded from the
            reader's words, evaluate to the same values, its bindings name
            the CRC-32 of the paths; the stored controller's names are the
            CRC-32 of its texts and its transition leads to "Rise" on "Go".
imgui       a script outside any OnGUI pass reads the GUI's current skin:
            the skin, its font, the button's background (name and size), the
            box's padding and text colour are those the data's built-in game
            skin stores, read back here.
"""

import json
import os
import re
import shutil
import struct
import subprocess
import sys
import wave
import zlib

import numpy as np

tool, dump_path, folder, scratch = (os.path.abspath(a) for a in sys.argv[1:5])
wanted = sys.argv[5:]
sys.path.insert(0, os.path.dirname(dump_path))
import serialized_dump  # noqa: E402

failures = []


def fail(scene, message):
    failures.append("%s: %s" % (scene, message))
    print("FAIL: %s: %s" % (scene, message))


def build_and_play(scene, name, type_trees=False, env=None):
    """The game's folder and its log."""
    output = os.path.join(scratch, scene)
    shutil.rmtree(output, ignore_errors=True)
    command = [tool] + (["--type-trees"] if type_trees else []) + [os.path.join(folder, scene + ".json"), output]
    built = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, cwd=folder)
    if built.returncode != 0:
        fail(scene, "did not build:\n" + built.stdout)
        return output, ""
    played = subprocess.run([os.path.join(output, name), "-batchmode", "-nographics", "-logfile", "-"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, cwd=output, timeout=120,
                            env=dict(os.environ, **(env or {})))
    if played.returncode != 0:
        fail(scene, "the game exited with %d" % played.returncode)
    if "Exception" in played.stdout:
        fail(scene, "an exception was logged:\n" + played.stdout)
    return output, played.stdout


def description(scene):
    with open(os.path.join(folder, scene + ".json")) as f:
        return json.load(f)


def stored_objects(path):
    """{name: (class name, {field path: value text})} of a serialized file's
    named objects, read by the outside reader with every array value."""
    info = serialized_dump.parse(path)
    objects = {}
    for entry in info["objects"]:
        fields = {name: text for _offset, name, _type, text in serialized_dump.walk_object(info, entry, None)[1]}
        if "m_Name" in fields:
            objects[fields["m_Name"].strip('"')] = (serialized_dump.class_name(entry["class"]), fields, entry)
    return objects


def values(text):
    """The numbers of an array line "count=N crc32=X [a b c]"."""
    return [float(v) for v in text[text.index("[") + 1:text.index("]")].split()]


def euler_from_rest(start, acceleration, dt, count):
    n = np.arange(count, dtype=np.float64)
    return start + acceleration * dt * dt * n * (n + 1) / 2, acceleration * dt * n


def check_fall(scene, heights, start, rest, g, dt):
    """Heights from `start` follow semi-implicit Euler until near `rest`;
    the body ends at rest. The index of the first logged height."""
    first = int(np.argmax(heights == start))
    euler, _ = euler_from_rest(start, g, dt, len(heights) - first)
    free = euler - rest > 0.02
    worst = np.abs(heights[first:][free] - euler[free]).max() if free.any() else np.inf
    if heights[first] != start or free.sum() < 20 or worst > 1e-4:
        fail(scene, "the fall is off semi-implicit Euler by %g over %d steps" % (worst, free.sum()))
    if abs(heights[-1] - rest) > 0.01:
        fail(scene, "the body ends at y = %g, not %g" % (heights[-1], rest))
    return first


def check_physics(scene):
    d = description(scene)
    ball = next(o for o in d["scenes"][0]["objects"] if o["name"] == "Ball")
    body = next(c for c in ball["components"] if c["class"] == "Rigidbody")["fields"]
    _, log = build_and_play(scene, "Physics")
    read = re.search(r"^body (\S+) (\S+)$", log, re.M)
    if not read or (float(read.group(1)), float(read.group(2))) != (body["m_Mass"], body["m_Drag"]):
        fail(scene, "the script read %s, not the stored mass %s and drag %s" % (
            read.group(0) if read else "nothing", body["m_Mass"], body["m_Drag"]))
    lines = [line for line in log.splitlines() if re.match(r"^(y |trigger |collision )", line)]
    heights = np.array([float(line[2:]) for line in lines if line.startswith("y ")])
    if len(heights) < 90:
        fail(scene, "only %d heights logged" % len(heights))
        return
    check_fall(scene, heights, 4.0, 0.5, -9.81, 0.02)
    triggers = [line.split(" ", 1)[1] for line in lines if line.startswith("trigger ")]
    collisions = [line.split(" ", 1)[1] for line in lines if line.startswith("collision ")]
    if triggers != ["Gate"] or collisions != ["Ground"]:
        fail(scene, "triggers %s and collisions %s, not one each with Gate and Ground" % (triggers, collisions))
        return
    # The message follows the step that brought the ball into the gate (its
    # top at y = 2.1), or the one after it (the pair is found in the step
    # that starts from the overlap): the next height logged is the first or
    # second inside.
    after = lines[lines.index("trigger Gate") + 1]
    inside = [h for h in heights if h - 0.5 < 2.1][:2]
    if not after.startswith("y ") or min(abs(float(after[2:]) - h) for h in inside) > 1e-6:
        fail(scene, "the trigger was entered before %r, not before the first heights inside it %s" % (after, inside))
    if lines.index("trigger Gate") > lines.index("collision Ground"):
        fail(scene, "the ground was hit before the gate was passed")


def check_physics2d(scene):
    d = description(scene)
    disc = next(o for o in d["scenes"][0]["objects"] if o["name"] == "Disc")
    body = next(c for c in disc["components"] if c["class"] == "Rigidbody2D")["fields"]
    _, log = build_and_play(scene, "Physics2D")
    read = re.search(r"^body (\S+) (\S+)$", log, re.M)
    if not read or (float(read.group(1)), float(read.group(2))) != (body["m_Mass"], body["m_GravityScale"]):
        fail(scene, "the script read %s, not the stored mass %s and gravity scale %s" % (
            read.group(0) if read else "nothing", body["m_Mass"], body["m_GravityScale"]))
    steps = np.array([[float(v) for v in m] for m in re.findall(r"^y (\S+) (\S+)$", log, re.M)])
    collisions = re.findall(r"^collision (.+)$", log, re.M)
    if collisions != ["Floor"]:
        fail(scene, "collisions %s, not one with the floor" % collisions)
    if len(steps) < 90:
        fail(scene, "only %d steps logged" % len(steps))
        return
    g = -9.81 * body["m_GravityScale"]
    first = check_fall(scene, steps[:, 0], 3.0, 0.25, g, 0.02)
    heights, speeds = euler_from_rest(3.0, g, 0.02, len(steps) - first)
    free = heights - 0.25 > 0.02
    worst = np.abs(steps[first:, 1][free] - speeds[free]).max()
    if worst > 1e-4:
        fail(scene, "the body's velocity is off semi-implicit Euler by %g" % worst)


def ogg_numbers(data):
    """(channels, rate, frames) of an Ogg Vorbis file: the identification
    packet of the first page, the granule position of the stream's last."""
    channels = rate = frames = None
    at = 0
    serial = None
    while at < len(data):
        assert data[at:at + 4] == b"OggS", "not an Ogg page at %d" % at
        granule, page_serial = struct.unpack_from("<qI", data, at + 6)
        segments = data[at + 26]
        size = sum(data[at + 27:at + 27 + segments])
        body = at + 27 + segments
        if serial is None:
            serial = page_serial
            assert data[body:body + 7] == b"\x01vorbis"
            channels, rate = data[body + 11], struct.unpack_from("<I", data, body + 12)[0]
        elif page_serial == serial and granule != -1:
            frames = granule
        at = body + size
    return channels, rate, frames


def dominant(samples, rate):
    spectrum = np.abs(np.fft.rfft(samples * np.hanning(len(samples))))
    return np.argmax(spectrum) * rate / len(samples)


def check_audio(scene):
    d = description(scene)
    files = {s["name"]: os.path.normpath(os.path.join(folder, s["file"])) for s in d["sounds"]}
    expected = {}
    with wave.open(files["Tone"]) as w:
        expected["Tone"] = (w.getnframes() / w.getframerate(), w.getframerate(), w.getnchannels(), w.getnframes(), 0)
    with open(files["Beep"], "rb") as f:
        channels, rate, frames = ogg_numbers(f.read())
    expected["Beep"] = (frames / rate, rate, channels, frames, 1)
    mix = os.path.join(scratch, "audio-mix.wav")
    output, log = build_and_play(scene, "Audio", type_trees=True, env={"ORVEX_AUDIO_OUTPUT": "wav-offline:" + mix})
    for name, (length, rate, channels, samples, _) in expected.items():
        found = re.search(r"^clip %s (\S+) (\d+) (\d+) (\d+)$" % name, log, re.M)
        if not found or abs(float(found.group(1)) - length) > 1e-6 or \
                [int(v) for v in found.groups()[1:]] != [rate, channels, samples]:
            fail(scene, "the script read %s as %s, not (%g s, %d Hz, %d channels, %d samples)" % (
                name, found.group(0) if found else "nothing", length, rate, channels, samples))
    for source in ("Beep", "Tone"):
        if "playing %s True" % source not in log:
            fail(scene, "the source %s did not play" % source)

    data = os.path.join(output, "Audio_Data")
    resource = open(os.path.join(data, "sharedassets0.resource"), "rb").read() if os.path.exists(
        os.path.join(data, "sharedassets0.resource")) else b""
    stored = stored_objects(os.path.join(data, "sharedassets0.assets"))
    for name, (length, rate, channels, _, compression) in expected.items():
        kind, fields, _entry = stored.get(name, (None, {}, None))
        if kind != "AudioClip":
            fail(scene, "no stored AudioClip %s" % name)
            continue
        offset, size = int(fields["m_Resource.m_Offset"]), int(fields["m_Resource.m_Size"])
        if fields["m_Resource.m_Source"] != '"sharedassets0.resource"' or \
                resource[offset:offset + size] != open(files[name], "rb").read():
            fail(scene, "the stored %s does not name the file's bytes in the resource file" % name)
        numbers = (float(fields["m_Length"]), int(fields["m_Frequency"]), int(fields["m_Channels"]),
                   int(fields["m_CompressionFormat"]))
        if abs(numbers[0] - length) > 1e-6 or numbers[1:] != (rate, channels, compression):
            fail(scene, "the stored %s holds %s" % (name, numbers))

    if not os.path.exists(mix):
        fail(scene, "no mix written")
        return
    with wave.open(mix) as w:
        rate = w.getframerate()
        mixed = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").reshape(-1, w.getnchannels())
    window = 4096
    heard = []
    for start in range(0, len(mixed) - window, window):
        left = mixed[start:start + window, 0].astype(np.float64)
        if np.sqrt(np.mean(left ** 2)) > 300:
            heard.append(round(dominant(left, rate) / 20) * 20)
    tones = [f for i, f in enumerate(heard) if i == 0 or heard[i - 1] != f]
    if [f for f in tones if f in (440, 660)][:2] != [660, 440]:
        fail(scene, "the mix carries %s Hz in turn, not the beep's 660 and then the tone's 440" % tones)


def check_particles(scene):
    d = description(scene)
    system = d["scenes"][0]["objects"][0]["components"][0]["fields"]
    rate = system["EmissionModule"]["rateOverTime"]["scalar"]
    lifetime = system["InitialModule"]["startLifetime"]["scalar"]
    _, log = build_and_play(scene, "Particles")
    counts = [(float(t), int(n)) for t, n in re.findall(r"^count \d+ (\S+) (\d+)$", log, re.M)]
    if len(counts) < 100:
        fail(scene, "only %d counts logged" % len(counts))
        return
    worst = 0
    for t, n in counts:
        k = np.arange(0, int(np.floor(t * rate + 1e-6)) + 1)
        alive = int(np.sum(t - k / rate < lifetime - 1e-6))
        worst = max(worst, abs(n - alive))
    if worst > 1:
        fail(scene, "the particle counts are off the emission by up to %d" % worst)


def linear_slopes(keys, width):
    """Each key's (in, out) slopes per component: the given ones, else the
    straight lines to the neighbouring keys."""
    def value(key):
        v = key["value"]
        return [float(x) for x in (v if isinstance(v, list) else [v])]

    def segment(i):
        a, b = keys[i], keys[i + 1]
        return [(q - p) / (b["time"] - a["time"]) for p, q in zip(value(a), value(b))]

    out = []
    for i, key in enumerate(keys):
        line_in = segment(i - 1) if i > 0 else (segment(0) if len(keys) > 1 else [0.0] * width)
        line_out = segment(i) if i + 1 < len(keys) else (segment(i - 1) if len(keys) > 1 else [0.0] * width)
        given_in, given_out = key.get("inSlope"), key.get("outSlope")
        out.append((value(key), [float(v) for v in (given_in if isinstance(given_in, list) else [given_in])]
                    if given_in is not None else line_in,
                    [float(v) for v in (given_out if isinstance(given_out, list) else [given_out])]
                    if given_out is not None else line_out))
    return out


def hermite(keys, c, t):
    times = [k["time"] for k in keys]
    slopes = linear_slopes(keys, 3 if isinstance(keys[0]["value"], list) else 1)
    if t <= times[0]:
        return slopes[0][0][c]
    if t >= times[-1]:
        return slopes[-1][0][c]
    i = max(j for j in range(len(times) - 1) if times[j] <= t)
    (p0, _, m0), (p1, m1, _) = slopes[i], slopes[i + 1]
    dt = times[i + 1] - times[i]
    s = (t - times[i]) / dt
    return ((2 * s ** 3 - 3 * s ** 2 + 1) * p0[c] + (s ** 3 - 2 * s ** 2 + s) * dt * m0[c] +
            (-2 * s ** 3 + 3 * s ** 2) * p1[c] + (s ** 3 - s ** 2) * dt * m1[c])


def stream_values(words, curves, t):
    """The streamed curves at t: each curve's cubic from the last frame at or
    before t that keys it."""
    as_float = lambda w: struct.unpack("<f", struct.pack("<I", int(w)))[0]  # noqa: E731
    result = [0.0] * curves
    at = 0
    while at + 2 <= len(words) and as_float(words[at]) <= t:
        time, count = as_float(words[at]), int(words[at + 1])
        for k in range(count):
            key = words[at + 2 + 5 * k:at + 7 + 5 * k]
            c0, c1, c2, c3 = (as_float(w) for w in key[1:])
            d = t - time
            result[int(key[0])] = ((c0 * d + c1) * d + c2) * d + c3
        at += 2 + 5 * count
    return result


def check_animation(scene):
    d = description(scene)
    clips = {a["name"]: a for a in d["animations"]}
    up = {(c.get("path", ""), c.get("property", c.get("field"))): c["keys"] for c in clips["Up"]["curves"]}
    rise_y = lambda t: hermite(up[("", "position")], 1, t)  # noqa: E731
    turn = lambda t: hermite(up[("", "rotation")], 1, t)  # noqa: E731
    intensity = lambda t: hermite(up[("Lamp", "m_Intensity")], 0, t)  # noqa: E731
    grow = clips["Grow"]["curves"][0]["keys"]
    output, log = build_and_play(scene, "Animation", type_trees=True)
    frames = re.findall(r"^frame (\d+) (\S+) (True|False) (True|False) (\S+) (\S+) (\S+) (\S+) (\S+)$", log, re.M)
    go = re.search(r"^go (\d+)$", log, re.M)
    if len(frames) < 90 or not go:
        fail(scene, "only %d frames logged%s" % (len(frames), "" if go else ", and no trigger set"))
        return
    worst = [0.0, 0.0, 0.0, 0.0]
    for n, time, idle, rise, nt, y, angle, light, scale in frames:
        n, time, nt, y, angle, light, scale = int(n), float(time), float(nt), float(y), float(angle), float(light), \
            float(scale)
        before = n <= int(go.group(1))
        if (idle, rise) != (("True", "False") if before else ("False", "True")):
            fail(scene, "frame %d reads Idle %s, Rise %s" % (n, idle, rise))
        t = 0.0 if before else min(max(nt, 0.0), 1.0)
        for i, (got, want) in enumerate(((y, rise_y(t) if not before else 0.0),
                                         (angle, turn(t) if not before else 0.0),
                                         (light, intensity(t) if not before else 1.0))):
            worst[i] = max(worst[i], abs(got - want))
        length = grow[-1]["time"]
        worst[3] = max(worst[3], abs(scale - hermite(grow, 0, time % length)))
    for label, limit, value in zip(("height", "turn", "intensity", "legacy scale"), (1e-4, 1e-3, 1e-4, 1e-4), worst):
        if value > limit:
            fail(scene, "the %s is off the description's keys by up to %g" % (label, value))

    stored = stored_objects(os.path.join(output, "Animation_Data", "sharedassets0.assets"))
    kind, clip, _ = stored.get("Up", (None, {}, None))
    if kind != "AnimationClip":
        fail(scene, "no stored AnimationClip Up")
        return
    prefix = "m_MuscleClip.m_Clip.data.m_StreamedClip."
    words = values(clip[prefix + "data"])
    curves = int(clip[prefix + "curveCount"])
    order = [(("", "position"), c) for c in range(3)] + [(("", "rotation"), c) for c in range(3)] + \
        [(("Lamp", "m_Intensity"), 0)]
    off = 0.0
    for step in range(41):
        t = step / 40
        got = stream_values(words, curves, t)
        off = max([off] + [abs(got[k] - hermite(up[key], c, t)) for k, (key, c) in enumerate(order)])
    if curves != len(order) or off > 1e-4:
        fail(scene, "the stored stream of %d curves is off the keys by up to %g" % (curves, off))
    binding = "m_ClipBindingConstant.genericBindings[%d]."
    paths = [int(clip[binding % i + "path"]) for i in range(3)]
    types = [int(clip[binding % i + "typeID"]) for i in range(3)]
    if paths != [zlib.crc32(b""), zlib.crc32(b""), zlib.crc32(b"Lamp")] or types != [4, 4, 108]:
        fail(scene, "the stored bindings name paths %s of classes %s" % (paths, types))
    if (float(clip["m_MuscleClip.m_StartTime"]), float(clip["m_MuscleClip.m_StopTime"])) != (0.0, 1.0):
        fail(scene, "the stored clip runs from %s to %s" % (clip["m_MuscleClip.m_StartTime"],
                                                              clip["m_MuscleClip.m_StopTime"]))

    kind, controller, _ = stored.get("Lift", (None, {}, None))
    if kind != "AnimatorController":
        fail(scene, "no stored AnimatorController Lift")
        return
    names = {}
    for key in controller:
        found = re.fullmatch(r"m_TOS\[(\d+)\]\.first", key)
        if found:
            names[int(controller[key])] = controller["m_TOS[%s].second" % found.group(1)].strip('"')
    wrong = {h: n for h, n in names.items() if zlib.crc32(n.encode()) != h}
    for text in ("Base Layer", "Idle", "Rise", "Go", "Base Layer.Idle", "Base Layer.Rise"):
        if zlib.crc32(text.encode()) not in names:
            wrong[text] = "missing"
    if wrong:
        fail(scene, "the stored name table is wrong for %s" % wrong)
    state = "m_Controller.m_StateMachineArray[0].data.m_StateConstantArray[%d].data."
    transition = state % 0 + "m_TransitionConstantArray[0].data."
    facts = (int(controller[state % 0 + "m_NameID"]), int(controller[state % 1 + "m_FullPathID"]),
             int(controller[transition + "m_DestinationState"]),
             int(controller[transition + "m_ConditionConstantArray[0].data.m_EventID"]),
             int(controller[transition + "m_ConditionConstantArray[0].data.m_ConditionMode"]))
    if facts != (zlib.crc32(b"Idle"), zlib.crc32(b"Base Layer.Rise"), 1, zlib.crc32(b"Go"), 1):
        fail(scene, "the stored states and transition hold %s" % (facts,))


def check_imgui(scene):
    output, log = build_and_play(scene, "IMGUI")
    printed = dict(re.findall(r"^([a-z ]+): (.*)$", log, re.M))
    resources = os.path.join(output, "IMGUI_Data", "Library", "orvex default resources")
    info = serialized_dump.parse(resources)
    by_id = {entry["path_id"]: entry for entry in info["objects"]}

    def read(path_id):
        return {name: text for _o, name, _t, text in serialized_dump.walk_object(info, by_id[path_id])[1]}

    skin_id = next(e["path_id"] for e in info["objects"] if read(e["path_id"]).get("m_Name") == '"GameSkin"')
    skin = read(skin_id)
    font = read(int(skin["m_Font.m_PathID"]))
    background = read(int(skin["m_button.m_Normal.m_Background.m_PathID"]))
    padding = " ".join(skin["m_box.m_Padding." + side] for side in ("m_Left", "m_Right", "m_Top", "m_Bottom"))
    colour = " ".join(repr(float(np.float32(skin["m_box.m_Normal.m_TextColor." + c]))) for c in "rgba")
    expected = {"skin": "GameSkin", "font": font["m_Name"].strip('"'),
                "button background": "%s %sx%s" % (background["m_Name"].strip('"'), background["m_Width"],
                                                   background["m_Height"]),
                "box padding": padding, "found": skin["m_button.m_Name"].strip('"')}
    for name, value in expected.items():
        if printed.get(name) != value:
            fail(scene, "the script read %s %r, the data holds %r" % (name, printed.get(name), value))
    got = [float(v) for v in printed.get("box text colour", "").split()]
    if len(got) != 4 or max(abs(a - float(b)) for a, b in zip(got, colour.split())) > 1e-6:
        fail(scene, "the script read the box's text colour %r, the data holds %s" % (printed.get("box text colour"),
                                                                                     colour))


SCENES = [("physics", check_physics), ("physics2d", check_physics2d), ("audio", check_audio),
          ("particles", check_particles), ("animation", check_animation), ("imgui", check_imgui)]

shutil.rmtree(scratch, ignore_errors=True)
os.makedirs(scratch)
for scene, check in SCENES:
    if wanted and scene not in wanted:
        continue
    before = len(failures)
    check(scene)
    if len(failures) == before:
        print("%s: the game did what its description says" % scene)
if failures:
    sys.exit("%d failure%s" % (len(failures), "" if len(failures) == 1 else "s"))
print("subsystem scenes passed")
