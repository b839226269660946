#!/usr/bin/python3
"""The audio components in a built game, from outside:

  audio_scene_check.py <orvex-build-data> <serialized_dump.py> <scratch folder>

Writes a description (a camera; a listener with a low-pass, high-pass,
echo, chorus, distortion and reverb filter on its object; a reverb zone of
preset 11 around it), builds it, reads the scene's stored listener, filter
and zone records back with the outside reader of serialized files, and
plays the game in batch mode with its sound mixed offline into a WAV
(ORVEX_AUDIO_OUTPUT=wav-offline:...), ended by SIGTERM a second after its
scene is loaded. Passes when the scene holds every component with the
values given, the player exits 0 with no error line and no kit error in its
log, and the WAV exists.
"""

import json
import os
import shutil
import subprocess
import sys
import threading

tool, dump_path, scratch = (os.path.abspath(a) for a in sys.argv[1:4])

FILTERS = [
    ("AudioLowPassFilter", {"m_LowpassResonanceQ": 2.5}),
    ("AudioHighPassFilter", {"m_CutoffFrequency": 300}),
    ("AudioEchoFilter", {"m_Delay": 250, "m_DecayRatio": 0.25}),
    ("AudioChorusFilter", {"m_Delay": 30}),
    ("AudioDistortionFilter", {"m_DistortionLevel": 0.75}),
    ("AudioReverbFilter", {"m_ReverbPreset": 11}),
]
ZONE = {"m_ReverbPreset": 11, "m_MinDistance": 5, "m_MaxDistance": 20}


def load_reader(path):
    """The outside reader, imported from its folder."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(path)))
    import serialized_dump
    return serialized_dump


def main():
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    description = {"name": "Sounds", "scenes": [{"name": "Main", "objects": [
        {"name": "Camera", "components": [{"class": "Camera"}]},
        {"name": "Ear", "components": [{"class": "Transform"}, {"class": "AudioListener"}] +
         [{"class": name, "fields": fields} for name, fields in FILTERS]},
        {"name": "Room", "components": [{"class": "Transform", "fields": {"m_LocalPosition": [0, 0, 2]}},
                                        {"class": "AudioReverbZone", "fields": ZONE}]}]}]}
    path = os.path.join(scratch, "sounds.json")
    with open(path, "w") as f:
        json.dump(description, f)
    out = os.path.join(scratch, "out")
    built = subprocess.run([tool, "--type-trees", path, out], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           text=True)
    if built.returncode != 0:
        print(built.stdout)
        print("FAIL: the description did not build")
        return 1
    failures = []

    reader = load_reader(dump_path)
    info = reader.parse(os.path.join(out, "Sounds_Data", "level0"))
    stored = {}
    for entry in info["objects"]:
        tree, walked = reader.walk_object(info, entry)
        stored.setdefault(tree[0]["type"], {name: text for _, name, _, text in walked})
    for name, fields in FILTERS + [("AudioReverbZone", ZONE), ("AudioListener", {})]:
        if name not in stored:
            failures.append("the scene holds no " + name)
            continue
        for key, value in fields.items():
            text = stored[name].get(key)
            try:
                same = abs(float(text) - float(value)) < 1e-6
            except (TypeError, ValueError):
                same = False
            if not same:
                failures.append("%s %s is %r, not %r" % (name, key, text, value))

    wav = os.path.join(scratch, "out.wav")
    env = dict(os.environ, ORVEX_AUDIO_OUTPUT="wav-offline:" + wav)
    player = subprocess.Popen([os.path.join(out, "Sounds"), "-batchmode", "-nographics", "-logfile", "-"],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, cwd=out, env=env)
    lines = []
    for line in player.stdout:
        lines.append(line.rstrip("\n"))
        if line.startswith("UnloadTime"):
            threading.Timer(1.0, player.terminate).start()
    status = player.wait(timeout=60)
    errors = [line for line in lines if "rror" in line or "Failed" in line or "FMOD" in line]
    if status != 0:
        failures.append("the player exited with %d" % status)
    if not any(line.startswith("UnloadTime") for line in lines):
        failures.append("the scene did not load")
    if errors:
        failures.append("the log has error lines: %s" % errors)
    if not os.path.exists(wav):
        failures.append("no WAV was written")
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        print("\n".join(lines))
        return 1
    print("the audio components build, load and play with no error (%d log lines)" % len(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
