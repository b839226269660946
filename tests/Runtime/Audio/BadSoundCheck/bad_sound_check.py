"""Sound resources that cannot be played, seen from outside: a game whose
source plays the clip "Beep" on awake, the clip's resource "beep.wav" in the
data folder, played in batch mode with the kit's sound mixed offline
(ORVEX_AUDIO_OUTPUT=wav-offline:...) once for each case:

- text: beep.wav holds a line of text. The log names the file and says it
  is not a sound the decoders know, not that it cannot be opened, and the
  source does not play (isPlaying false in the script's Start and third
  frame).
- missing: no beep.wav. The log says the clip cannot open its resource,
  and the source does not play.
- sound: beep.wav is a short 16-bit PCM WAV: no error line, and the source
  plays.
- byte-rate-0, block-align-0, 7-bits: the same WAV with one header field
  damaged; cut-data: the same WAV cut inside its data chunk (the clip's
  stored size still the whole file's). The log names the clip, the file and
  the damaged part once, and the source does not play.

  bad_sound_check.py <game-script arguments>
"""

import io
import json
import os
import re
import sys
import wave

import game_script

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import clip_scene  # noqa: E402

RESOURCE = "beep.wav"
RATE = 22050
TEXT = b"this is not a sound, only a line of text\n"
UNKNOWN = r"The audio clip 'Beep' cannot play its resource 'beep\.wav': it is not a sound the decoders know"
CANNOT_OPEN = r"The audio clip 'Beep' cannot open its resource 'beep\.wav'"
SOURCE = {"m_audioClip": "Beep", "m_PlayOnAwake": True, "Loop": True}


def beep_bytes():
    """A tenth of a second of a square wave as a WAV file's bytes."""
    frames = bytearray()
    for i in range(RATE // 10):
        frames += (8000 if (i // 25) % 2 else -8000).to_bytes(2, "little", signed=True)
    buffer = io.BytesIO()
    with wave.open(buffer, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))
    return buffer.getvalue()


def damaged(at, value, size):
    """The beep with the header field of `size` bytes at `at` set."""
    data = bytearray(beep_bytes())
    data[at:at + size] = value.to_bytes(size, "little")
    return bytes(data)


DAMAGED = r"The audio clip 'Beep' cannot play its resource 'beep\.wav': it is damaged \(read from '[^']*'\)\. "

# case: (the resource's bytes or None for none, playing, pattern logged,
# pattern not logged); the python writer's header puts the fmt fields at 20.
CASES = {
    "text": (TEXT, "False", UNKNOWN, CANNOT_OPEN),
    "missing": (None, "False", CANNOT_OPEN, UNKNOWN),
    "sound": (beep_bytes(), "True", None, r"The audio clip 'Beep' cannot"),
    "byte-rate-0": (damaged(28, 0, 4), "False", DAMAGED + "The WAV header's byte rate", CANNOT_OPEN),
    "block-align-0": (damaged(32, 0, 2), "False", DAMAGED + "The WAV header's block align", CANNOT_OPEN),
    "7-bits": (damaged(34, 7, 2), "False", DAMAGED + "The WAV header gives a sample size", CANNOT_OPEN),
    "cut-data": (beep_bytes()[:300], "False", DAMAGED + "The WAV data chunk is cut short", CANNOT_OPEN),
}


def main():
    args = game_script.arguments(__doc__)
    scratch = game_script.scratch_folder("bad-sound-check-")
    failures = []
    for name, (resource, playing, logged, absent) in CASES.items():
        scene = os.path.join(scratch, name + ".json")
        with open(scene, "w") as f:
            size = len(resource) if resource is not None else len(TEXT)
            if name == "cut-data":
                size = len(beep_bytes())
            json.dump(clip_scene.description("Beep", RESOURCE, size, RATE, 0.1, SOURCE), f)

        def prepare(folder, resource=resource):
            if resource is not None:
                with open(os.path.join(folder, "Sample_Data", RESOURCE), "wb") as f:
                    f.write(resource)

        env = dict(os.environ, ORVEX_AUDIO_OUTPUT="wav-offline:" + os.path.join(scratch, name + ".wav"))
        status, log = game_script.play(args, scene=scene, env=env, prepare=prepare)
        found = []
        if status != 0:
            found.append("%s: the player exited with %d" % (name, status))
        reported = re.findall(r"(?m)^sound: (start|frame3) playing=(\S+) clip=Beep$", log)
        if reported != [("start", playing), ("frame3", playing)]:
            found.append("%s: the script printed %s, expected playing=%s in Start and the third frame" %
                         (name, reported, playing))
        if logged and len(re.findall(logged, log)) != 1:
            found.append("%s: not logged once: %s" % (name, logged))
        if absent and re.search(absent, log):
            found.append("%s: logged: %s" % (name, absent))
        if found:
            print(log)
        failures += found
    return game_script.report("Bad sound", 0, "", failures)


if __name__ == "__main__":
    sys.exit(main())
