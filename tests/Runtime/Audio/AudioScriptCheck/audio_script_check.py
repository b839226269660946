"""The audio script check from outside: a game whose data folder holds the
mixer check's scene (the mixer "Mix" with groups Master and Music, Music's
volume exposed as "MusicVolume", a source routed into Music) runs its game
script in batch mode with the kit's sound mixed offline into a WAV.

The script's lines must show the configuration (48000 Hz stereo), the DSP
clock moving on from one frame to the next, one configuration change
(deviceWasChanged False) at the new rate, the rebuild at 22050 Hz, a script
clip whose reader's ramp i / 256 reads back from sample 100, the group
"Music" and the exposed value read back. soxi must find 48000 Hz in the
first WAV and 22050 Hz in the one the rebuilt system writes.
"""

import json
import os
import re
import subprocess
import sys

import game_script

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "MixerScriptCheck"))
import mixer_check  # noqa: E402

EXPECTED = {
    "configuration": "48000 Stereo 1024",
    "changed": "False 22050",
    "reset": "True 22050",
    "clip": "ramp 256 True %r %r" % (100 / 256, 103 / 256),
    "groups": "Music",
    "exposed": "True True -6",
}


def rate(path):
    return subprocess.run(["soxi", "-r", path], capture_output=True, text=True).stdout.strip()


def main():
    args = game_script.arguments(__doc__)
    scratch = game_script.scratch_folder("audio-script-check-")
    scene = os.path.join(scratch, "audio_scene.json")
    with open(scene, "w") as f:
        json.dump(mixer_check.description(), f)
    wav = os.path.join(scratch, "out.wav")
    env = dict(os.environ, ORVEX_AUDIO_OUTPUT="wav-offline:" + wav)
    status, log = game_script.play(args, scene=scene, env=env)
    failures = game_script.printed_and_logged(log, EXPECTED, [r"(?m)^Done$"])
    if status != 0:
        failures.append("the player exited with %d" % status)
    times = [float(t) for t in re.findall(r"(?m)^dsp \d: (\S+)$", log)]
    if len(times) != 2 or not times[1] > times[0]:
        failures.append("the DSP clock does not move on between two frames: %s" % times)
    changes = re.findall(r"(?m)^changed: ", log)
    if len(changes) != 1:
        failures.append("%d configuration changes heard, not 1" % len(changes))
    rebuilt = os.path.join(scratch, "out-1.wav")
    for path, wanted in ((wav, "48000"), (rebuilt, "22050")):
        if not os.path.exists(path):
            failures.append("no WAV %s" % os.path.basename(path))
        elif rate(path) != wanted:
            failures.append("%s is at %s Hz, not %s" % (os.path.basename(path), rate(path), wanted))
    errors = [line for line in log.splitlines() if "rror" in line]
    if errors:
        failures.append("the log has error lines: %s" % errors)
    return game_script.report("Audio script", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
