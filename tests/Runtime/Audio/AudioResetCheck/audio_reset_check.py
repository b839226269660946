"""The audio reset check from outside: a game whose data folder holds the
scheduled sound check's listener and 2D source with the looped one-second
440 Hz tone (amplitude 0.5), both objects carrying the game script, whose
OnAudioFilterRead halves every sample and counts the blocks. The script
plays the source at Start and resets the audio output with its own
configuration at frame 20; the player runs in batch mode with the kit's
sound mixed offline into a WAV ("out.wav" before the reset, "out-1.wav" from
the rebuilt system on).

Right after the reset and ten frames later the source must still play, from
the position it had before the reset on (not from the start), and both
filters must have run in the ten frames after the reset at least as often
as in the ten frames before it. Both WAVs must carry the tone at 440 Hz at
the level the two filters give it (0.5 x 0.5 x 0.5, RMS over sqrt 2) on
both channels in every audio update while it sounds.

The offline output's pace (README, ORVEX_AUDIO_OUTPUT): each frame's audio
update mixes four 1,024-frame blocks whatever the game's time (the DSP time
moves 10 x 4,096 frames in the ten frames while the game's time moves
1/6 s), and out.wav holds what the DSP clock counted up to the reset.
"""

import json
import os
import re
import sys

import numpy

import game_script

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ScheduledSoundCheck"))
import scheduled_sound_check as tone  # noqa: E402

FILTERED = 0.5 * 0.5 * 0.5 / numpy.sqrt(2)
# What one audio update mixes offline: four blocks of the default 1,024
# frames.
UPDATE = 4 * 1024


def check_tone(path):
    """The failures of the WAV at `path`, read in audio updates: it must
    sound in at least 14 of them, and every update between the first and
    the last sounding one (the first may start inside its update) must
    carry the filtered tone on both channels. Also the WAV's length in
    frames."""
    name = os.path.basename(path)
    if not os.path.exists(path):
        return ["no WAV %s" % name], 0
    data, rate = tone.read_wav(path)
    updates = [data[i:i + UPDATE] for i in range(0, len(data) - UPDATE + 1, UPDATE)]
    loud = [i for i, part in enumerate(updates) if numpy.max(numpy.abs(part)) > 0.01]
    if data.shape[1] != 2 or len(loud) < 14:
        return ["%s: %d frames of %d channels, sounding in updates %s" % (name, len(data), data.shape[1], loud)], \
            len(data)
    failures = []
    for i in range(loud[0] + 1, loud[-1]):
        for side, channel in (("left", updates[i][:, 0]), ("right", updates[i][:, 1])):
            if abs(tone.rms(channel) - FILTERED) > 0.01 * FILTERED:
                failures.append("%s: update %d's %s channel has RMS %.5f, not %.5f" %
                                (name, i, side, tone.rms(channel), FILTERED))
    sounding = numpy.concatenate(updates[loud[0] + 1:loud[-1]])
    print("%s: sounding in updates %d to %d of %d" % (name, loud[0], loud[-1], len(updates)))
    for side in (0, 1):
        frequency = tone.peak_frequency(sounding[:, side], rate)
        if abs(frequency - tone.TONE) > 2.0:
            failures.append("%s: the tone is at %.2f Hz, not %g" % (name, frequency, tone.TONE))
    return failures, len(data)


def printed(log, name, count):
    """The fields of the script's line "name: ..." (None when missing or of
    another length)."""
    found = re.search(r"(?m)^%s: (.*)$" % name, log)
    fields = found.group(1).split() if found else []
    return fields if len(fields) == count else None


def check_log(log):
    """The failures of what the script printed."""
    before, reset, after = printed(log, "before", 4), printed(log, "reset", 3), printed(log, "after", 4)
    if None in (before, reset, after):
        return ["the script's lines are missing: %s" % [before, reset, after]]
    failures = []
    if before[0] != "True" or int(before[2]) == 0 or int(before[3]) == 0:
        failures.append("before the reset the source does not play with both filters: %s" % before)
    if reset[:2] != ["True", "True"]:
        failures.append("the reset fails or the source no longer plays after it: %s" % reset)
    if reset[2] != before[1]:
        failures.append("the source plays from sample %s after the reset, not from %s where it was" %
                        (reset[2], before[1]))
    if after[0] != "True":
        failures.append("ten frames after the reset the source does not play")
    for index, which in ((2, "source's"), (3, "listener's")):
        if int(after[index]) < int(before[index]):
            failures.append("the %s filter ran %s times in the ten frames after the reset, %s before it" %
                            (which, after[index], before[index]))
    return failures


def check_length(log, length):
    """The failures of the offline output's pace, with out.wav `length`
    frames long: four DSP blocks mixed in each frame's audio update whatever
    the game's time, and out.wav holding what the DSP clock counted up to the
    reset plus the update of the tear-down (which flushes the sounds it lets
    go of)."""
    marks = [printed(log, "clock %d" % frame, 3) for frame in (10, 20)]
    output = printed(log, "output", 2)
    if None in marks or output is None:
        return ["the clock lines are missing: %s %s" % (marks, output)]
    rate, block = int(output[0]), int(output[1])
    (frames10, time10, dsp10), (frames20, time20, dsp20) = [(int(f), float(t), float(d)) for f, t, d in marks]
    mixed = round((dsp20 - dsp10) * rate)
    print("frames %d to %d: game time %.4f s, DSP time %.4f s" % (frames10, frames20, time20 - time10, dsp20 - dsp10))
    failures = []
    if block * 4 != UPDATE:
        failures.append("the DSP block is %d frames, not %d" % (block, UPDATE // 4))
    if mixed != (frames20 - frames10) * UPDATE:
        failures.append("%d frames mixed in %d game frames (%.4f s of game time), not %d each" %
                        (mixed, frames20 - frames10, time20 - time10, UPDATE))
    if length != round(dsp20 * rate) + UPDATE:
        failures.append("out.wav holds %d frames, not the %d of the DSP clock at the reset and one update more" %
                        (length, round(dsp20 * rate)))
    return failures


def main():
    args = game_script.arguments(__doc__)
    scratch = game_script.scratch_folder("audio-reset-check-")
    resource = tone.tone_bytes()
    description = tone.description(len(resource))
    camera, speaker = description["scenes"][0]["objects"]
    # The script filters on the listener too.
    camera["components"].append(dict(speaker["components"][-1]))
    scene = os.path.join(scratch, "scene.json")
    with open(scene, "w") as f:
        json.dump(description, f)

    def prepare(folder):
        with open(os.path.join(folder, "Sample_Data", tone.RESOURCE), "wb") as f:
            f.write(resource)

    wav = os.path.join(scratch, "out.wav")
    env = dict(os.environ, ORVEX_AUDIO_OUTPUT="wav-offline:" + wav)
    status, log = game_script.play(args, scene=scene, env=env, prepare=prepare)
    failures = check_log(log)
    if status != 0 or not re.search(r"(?m)^Done$", log):
        failures.append("the player exited with %d, the script finished: %s" % (status, "Done" in log))
    heard, length = check_tone(wav)
    failures += heard + check_length(log, length)
    # The rebuilt system writes the next file.
    failures += check_tone(os.path.join(scratch, "out-1.wav"))[0]
    errors = [line for line in log.splitlines() if "rror" in line]
    if errors:
        failures.append("the log has error lines: %s" % errors)
    return game_script.report("Audio reset", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
