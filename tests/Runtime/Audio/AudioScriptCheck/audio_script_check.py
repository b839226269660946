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

The data folder's builder must write the described mixer without saying
it has no runtime data, and still say so once for a mixer described
without its constant.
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


NO_CONSTANT = "Unable to generate valid runtime data for serialization of AudioMixer: Mix."


def builder_says(args, scratch, name, description):
    """How often the builder writing `description` reports the mixer without
    runtime data."""
    scene = os.path.join(scratch, name + ".json")
    with open(scene, "w") as f:
        json.dump(description, f)
    folder = os.path.join(scratch, name)
    os.makedirs(os.path.join(folder, "Sample_Data", "Managed"))
    written = subprocess.run([args.sample_data, "--script", getattr(args, "class"), "--scene", scene, folder],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return written.stdout.count(NO_CONSTANT)


def builder_failures(args, scratch):
    described = mixer_check.description()
    bare = mixer_check.description()
    for entry in bare["objects"]:
        entry["fields"].pop("m_MixerConstant", None)
    failures = []
    for name, description, wanted in (("described", described, 0), ("bare", bare, 1)):
        said = builder_says(args, scratch, name, description)
        if said != wanted:
            failures.append("the builder reports the %s mixer's missing data %d times, not %d" % (name, said, wanted))
    return failures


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
    failures += builder_failures(args, scratch)
    return game_script.report("Audio script", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
