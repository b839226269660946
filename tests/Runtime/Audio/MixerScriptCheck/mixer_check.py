"""The mixer check from outside: builds a game whose data folder holds a
mixer asset "Mix" (groups Master and Music, snapshots "Start" and "Low",
Music's volume exposed as "MusicVolume"), a listener, and a source routed
into "Music" that plays its game script's filter (every sample 0.5). The
game runs in batch mode with the kit's sound mixed offline into a WAV: four
1,024-frame blocks in every frame. The script holds MusicVolume at -20 dB
from frame 40, clears it at frame 80 and reaches "Low" (Music at -6 dB)
over one second from frame 100.

The WAV's RMS over each frame's 4,096 samples must show the levels the
mixer's decibel rule gives (gain 10^(dB / 20), within 1%): 0.5, then 0.05,
then 0.5 again, then a fall that never rises from 0.5 to 0.2506 over about
60 frames, which it then holds. The fall's first frame dips: the fader that
stood at unity kept its gain from the -20 dB phase and ramps from it across
the first block. The script's calls must answer as printed
below, and the log must hold no error.
"""

import json
import os
import sys
import wave
import zlib

import numpy

import game_script

BLOCK = 4096


def names(*texts):
    return [b for text in texts for b in text.encode() + b"\0"]


def description():
    crc = lambda text: zlib.crc32(text.encode())
    constant = {
        "groups": [{"parentConstantIndex": -1, "volumeIndex": 0, "pitchIndex": 1},
                   {"parentConstantIndex": 0, "volumeIndex": 2, "pitchIndex": 3}],
        "groupGUIDs": [[0x1001, 1, 2, 3], [0x1002, 1, 2, 3]],
        "snapshots": [{"nameHash": crc("Start"), "values": [0, 1, 0, 1]},
                      {"nameHash": crc("Low"), "values": [0, 1, -6, 1]}],
        "snapshotGUIDs": [[0x2001, 0, 0, 0], [0x2002, 0, 0, 0]],
        "groupNameBuffer": names("Master", "Music"),
        "snapshotNameBuffer": names("Start", "Low"),
        "exposedParameterNames": [crc("MusicVolume")],
        "exposedParameterIndices": [2],
    }
    objects = [
        {"class": "AudioMixer", "name": "Mix", "fields": {
            "m_MasterGroup": "Master", "m_Snapshots": ["Start", "Low"], "m_StartSnapshot": "Start",
            "m_MixerConstant": constant}},
        {"class": "AudioMixerGroup", "name": "Master",
         "fields": {"m_AudioMixer": "Mix", "m_GroupID": [0x1001, 1, 2, 3], "m_Children": ["Music"]}},
        {"class": "AudioMixerGroup", "name": "Music",
         "fields": {"m_AudioMixer": "Mix", "m_GroupID": [0x1002, 1, 2, 3]}},
        {"class": "AudioMixerSnapshot", "name": "Start", "fields": {"m_AudioMixer": "Mix"}},
        {"class": "AudioMixerSnapshot", "name": "Low", "fields": {"m_AudioMixer": "Mix"}},
    ]
    return {
        "name": "Sample", "company": "Orvex Samples", "product": "Sample",
        "graphicsAPIs": ["Vulkan", "Direct3D11", "Direct3D9"], "scripts": ["Spinner.cs"],
        "objects": objects,
        "scenes": [{"name": "Main", "objects": [
            {"name": "Main Camera", "tag": "MainCamera", "components": [
                {"class": "Transform", "fields": {"m_LocalPosition": [0, 1, -10]}},
                {"class": "Camera", "fields": {}}, {"class": "AudioListener", "fields": {}}]},
            {"name": "Speaker", "components": [
                {"class": "Transform", "fields": {}},
                {"class": "AudioSource", "fields": {"OutputAudioMixerGroup": "Music", "m_PlayOnAwake": False}},
                {"class": "MonoBehaviour", "script": "Sample.Spinner", "fields": {}}]}]}]}


def levels(path):
    with wave.open(path) as w:
        channels = w.getnchannels()
        width = w.getsampwidth()
        raw = w.readframes(w.getnframes())
    dtype = {2: numpy.int16, 4: numpy.int32}[width]
    data = numpy.frombuffer(raw, dtype=dtype).reshape(-1, channels)[:, 0].astype(numpy.float64)
    data /= float(numpy.iinfo(dtype).max + 1)
    count = len(data) // BLOCK
    return [float(numpy.sqrt(numpy.mean(data[i * BLOCK:(i + 1) * BLOCK] ** 2))) for i in range(count)]


def near(value, wanted):
    return abs(value - wanted) <= 0.01 * wanted


def check_levels(rms):
    """The failures of the frame levels against the expected sequence."""
    full, exposed, low = 0.5, 0.5 * 10 ** (-20 / 20), 0.5 * 10 ** (-6 / 20)
    sounding = [i for i, value in enumerate(rms) if value > 0.01]
    if not sounding:
        return ["the WAV is silent"]
    first = sounding[0]
    # The frame the level first reads the exposed value, then full again.
    drop = next((i for i in range(first, len(rms)) if near(rms[i], exposed)), None)
    if drop is None:
        return ["no frame at %.4f (MusicVolume -20 dB); levels %s" % (exposed, rms[first:first + 120])]
    back = next((i for i in range(drop, len(rms)) if near(rms[i], full)), None)
    if back is None:
        return ["the level does not return to 0.5 after the value is cleared"]
    failures = []
    before = [v for v in rms[first + 2:drop - 1]]
    if len(before) < 30 or not all(near(v, full) for v in before):
        failures.append("before the exposed value the level is not 0.5 for 30 frames: %s" % before)
    held = rms[drop:back - 1]
    if len(held) < 30 or not all(near(v, exposed) for v in held):
        failures.append("the exposed value's level does not hold for 30 frames: %s" % held)
    start = next((i for i in range(back, len(rms)) if rms[i] < full * 0.995), None)
    end = next((i for i in range(back, len(rms)) if near(rms[i], low)), None)
    if start is None or end is None:
        return failures + ["the snapshot's level 0.2506 is never reached"]
    # A fader at unity passes audio untouched and keeps its last gain (0.1,
    # from the -20 dB phase), so the transition's first block ramps from
    # there to the first step's gain (-0.1 dB): that frame dips once.
    a, b = 0.1, 10 ** (-0.1 / 20)
    dip = full * ((((a * a + a * b + b * b) / 3) + 3 * b * b) / 4) ** 0.5
    if not near(rms[start], dip):
        failures.append("the transition's first frame is %.4f, not %.4f" % (rms[start], dip))
    fall = rms[start + 1:end + 1]
    if any(b > a + 1e-4 for a, b in zip(fall, fall[1:])):
        failures.append("the transition's level rises: %s" % fall)
    if not 50 <= len(fall) + 1 <= 70:
        failures.append("the transition takes %d frames, not about 60" % len(fall))
    tail = rms[end:end + 20]
    if len(tail) < 20 or not all(near(v, low) for v in tail):
        failures.append("the snapshot's level does not hold: %s" % tail)
    return failures


EXPECTED = {
    "routing": "Music Mix",
    "exposed": "True True -20 False",
    "cleared": "True",
    "snapshot": "Low True True",
}


def main():
    args = game_script.arguments(__doc__)
    scratch = game_script.scratch_folder("mixer-check-")
    scene = os.path.join(scratch, "mixer_scene.json")
    with open(scene, "w") as f:
        json.dump(description(), f)
    wav = os.path.join(scratch, "mixer.wav")
    env = dict(os.environ, ORVEX_AUDIO_OUTPUT="wav-offline:" + wav)
    status, log = game_script.play(args, scene=scene, env=env)
    failures = game_script.printed_and_logged(log, EXPECTED, [r"(?m)^Done$"])
    if status != 0:
        failures.append("the player exited with %d" % status)
    errors = [line for line in log.splitlines()
              if ("rror" in line or "FMOD" in line or "Mixer is not" in line) and "NoSuchValue" not in line]
    if errors:
        failures.append("the log has error lines: %s" % errors)
    if not os.path.exists(wav):
        failures.append("no WAV was written")
    else:
        failures += check_levels(levels(wav))
    return game_script.report("Audio mixer", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
