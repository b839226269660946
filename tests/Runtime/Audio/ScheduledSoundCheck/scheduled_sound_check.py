"""The scheduled sound check from outside: a game whose data folder holds a
listener on the main camera and a source whose clip "Tone" is one second
of a 440 Hz sine (amplitude 0.5, 48 kHz mono, 16-bit PCM in a resource file
of the data folder), looped, not played on awake. Its game script asks for
PlayScheduled(AudioSettings.dspTime + 0.5) in its first frame and quits
after two seconds of DSP time; the player runs in batch mode with the kit's
sound mixed offline into a WAV (one sample frame per DSP clock tick).

  --mode schedule   the source is 2D: the WAV must be silent until the
                    scheduled time the script printed times the output rate
                    (within one 1,024-frame DSP block), then carry the
                    440 Hz tone (the spectrum's peak within 2 Hz) on both
                    channels at the clip's own level (RMS 0.5 / sqrt 2).
  --mode awake-right, --mode awake-ahead
                    no scheduling: the scene's source plays on awake, 3D by
                    its stored spatial-blend curve, with linear rolloff,
                    five units to the listener's right (or straight ahead);
                    once the scene is loaded the tone is at 440 Hz, at the
                    right the right channel carries it at the linear
                    rolloff's gain (max - d) / (max - min) and the left next
                    to nothing, ahead both sides alike.
  --mode placement  the script makes the source 3D and places it five
                    units to the right of the listener: after the onset the
                    right channel carries the tone at the logarithmic
                    rolloff's gain (min distance / distance = 1/5) and the
                    left next to nothing.
"""

import json
import os
import re
import sys
import wave

import numpy

import game_script

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import clip_scene  # noqa: E402

RATE = 48000
TONE = 440.0
BLOCK = 1024
SETTLE = 2 * 4 * BLOCK
# The placed source: this far to the listener's right, with the source's
# default minimum distance.
DISTANCE = 5.0
MIN_DISTANCE = 1.0
MAX_DISTANCE = 500.0
RESOURCE = "tone.resS"


def tone_bytes():
    """One second of the sine as a 16-bit PCM WAV file's bytes."""
    t = numpy.arange(RATE) / RATE
    samples = numpy.round(0.5 * numpy.sin(2 * numpy.pi * TONE * t) * 32767).astype("<i2")
    import io
    buffer = io.BytesIO()
    with wave.open(buffer, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(samples.tobytes())
    return buffer.getvalue()


def description(size, mode="schedule"):
    return clip_scene.description("Tone", RESOURCE, size, RATE, 1.0, source_fields(mode),
                                  SPEAKER_AT.get(mode, [0, 1, -9]))


# The listener stands at (0, 1, -10) looking along +z.
SPEAKER_AT = {"awake-right": [DISTANCE, 1, -10], "awake-ahead": [0, 1, -10 + DISTANCE]}


def source_fields(mode):
    fields = {"m_audioClip": "Tone", "m_PlayOnAwake": False, "Loop": True}
    if mode.startswith("awake"):
        # Fully 3D by its stored curve, linear rolloff.
        key = {"time": 0, "value": 1, "inSlope": 0, "outSlope": 0}
        fields.update({"m_PlayOnAwake": True, "rolloffMode": 1, "panLevelCustomCurve": {"m_Curve": [key]}})
    return fields


def read_wav(path):
    with wave.open(path) as w:
        channels, width, rate = w.getnchannels(), w.getsampwidth(), w.getframerate()
        raw = w.readframes(w.getnframes())
    dtype = {2: numpy.int16, 4: numpy.int32}[width]
    data = numpy.frombuffer(raw, dtype=dtype).reshape(-1, channels).astype(numpy.float64)
    return data / float(numpy.iinfo(dtype).max + 1), rate


def peak_frequency(samples, rate):
    window = numpy.hanning(len(samples))
    spectrum = numpy.abs(numpy.fft.rfft(samples * window))
    k = int(numpy.argmax(spectrum))
    # The parabola through the peak bin and its neighbours.
    a, b, c = spectrum[k - 1], spectrum[k], spectrum[k + 1]
    offset = 0.5 * (a - c) / (a - 2 * b + c)
    return (k + offset) * rate / len(samples)


def rms(values):
    return float(numpy.sqrt(numpy.mean(values ** 2)))


def check_wav(path, scheduled, mode):
    """The failures of the WAV; `scheduled` is None for a source that plays
    on awake (heard from the scene's load on)."""
    if not os.path.exists(path):
        return ["no WAV written"]
    data, rate = read_wav(path)
    if data.shape[1] != 2:
        return ["the WAV has %d channels, not 2" % data.shape[1]]
    loud = numpy.nonzero(numpy.max(numpy.abs(data), axis=1) > 0.01)[0]
    if len(loud) == 0:
        return ["the WAV is silent (%d frames)" % len(data)]
    onset = int(loud[0])
    failures = []
    expected = onset
    if scheduled is not None:
        expected = int(round(scheduled * rate))
        if abs(onset - expected) > BLOCK:
            failures.append("the tone starts at frame %d, not at %d (scheduled %.6f s x %d Hz) within one block" %
                            (onset, expected, scheduled, rate))
        before = data[:max(expected - BLOCK, 0)]
        if len(before) and numpy.max(numpy.abs(before)) > 1e-4:
            failures.append("the WAV is not silent before the scheduled time: peak %g" %
                            numpy.max(numpy.abs(before)))
    # Levels are taken from the third frame of four blocks on: a channel
    # that starts playing in a frame is mixed once before the kit's 3D
    # panning reaches it.
    after = data[onset + SETTLE:onset + SETTLE + 32768]
    if len(after) < 32768:
        return failures + ["only %d frames after the onset" % len(after)]
    left, right = after[:, 0], after[:, 1]
    print("onset %d (expected at %d), peak %.2f Hz, RMS left %.5f right %.5f" %
          (onset, expected, peak_frequency(left + right, rate), rms(left), rms(right)))
    for name, channel in (("left", left), ("right", right)):
        if rms(channel) > 1e-3:
            frequency = peak_frequency(channel, rate)
            if abs(frequency - TONE) > 2.0:
                failures.append("the %s channel's peak is at %.2f Hz, not %g" % (name, frequency, TONE))
    # The sine's RMS is its amplitude / sqrt 2; a 2D source at pan 0 is
    # heard at full gain on both sides, a 3D one at the listener's right
    # only on the right, attenuated by the logarithmic rolloff
    # min distance / distance.
    full = 0.5 / numpy.sqrt(2)
    if mode == "schedule":
        for name, channel in (("left", left), ("right", right)):
            if abs(rms(channel) - full) > 0.01 * full:
                failures.append("the 2D source's %s RMS is %.5f, not %.5f" % (name, rms(channel), full))
    elif mode == "placement":
        wanted = full * MIN_DISTANCE / DISTANCE
        if not rms(right) > 10 * rms(left) or abs(rms(right) - wanted) > 0.02 * wanted:
            failures.append("the source at the listener's right is heard at RMS %.5f / %.5f, not 0 / %.5f" %
                            (rms(left), rms(right), wanted))
    elif mode == "awake-right":
        wanted = full * (MAX_DISTANCE - DISTANCE) / (MAX_DISTANCE - MIN_DISTANCE)
        if not rms(right) > 10 * rms(left) or abs(rms(right) - wanted) > 0.02 * wanted:
            failures.append("the source at the listener's right is heard at RMS %.5f / %.5f, not 0 / %.5f" %
                            (rms(left), rms(right), wanted))
    elif not rms(left) > 0.05 or abs(rms(left) - rms(right)) > 0.01 * rms(left):
        failures.append("the source straight ahead is not heard alike on both sides: RMS %.5f / %.5f" %
                        (rms(left), rms(right)))
    return failures


def main():
    args = game_script.arguments(__doc__, extra=("mode",))
    scratch = game_script.scratch_folder("scheduled-sound-check-")
    resource = tone_bytes()
    scene = os.path.join(scratch, "scene.json")
    with open(scene, "w") as f:
        json.dump(description(len(resource), args.mode), f)

    def prepare(folder):
        with open(os.path.join(folder, "Sample_Data", RESOURCE), "wb") as f:
            f.write(resource)

    wav = os.path.join(scratch, "out.wav")
    env = dict(os.environ, ORVEX_AUDIO_OUTPUT="wav-offline:" + wav)
    status, log = game_script.play(args, scene=scene, env=env, prepare=prepare)
    failures = []
    if status != 0:
        failures.append("the player exited with %d" % status)
    if not re.search(r"(?m)^Done$", log):
        failures.append("the script did not finish")
    scheduled = re.search(r"(?m)^scheduled: (\S+) (\S+) (\d+)$", log)
    if args.mode.startswith("awake"):
        failures += check_wav(wav, None, args.mode)
        if not re.search(r"(?m)^awake: True 1 Linear$", log):
            failures.append("the scene's source does not play on awake, 3D with linear rolloff")
    elif scheduled is None:
        failures.append("the scheduled time was not printed")
    else:
        start, at, rate = float(scheduled.group(1)), float(scheduled.group(2)), int(scheduled.group(3))
        if rate != RATE or abs(at - start - 0.5) > 1e-9:
            failures.append("scheduled %r for a start at %r at %d Hz" % (at, start, rate))
        failures += check_wav(wav, at, args.mode)
    if not args.mode.startswith("awake"):
        if not re.search(r"(?m)^waiting: True Tone %d$" % RATE, log):
            failures.append("the scheduled source does not report playing with its clip before it starts")
        if not re.search(r"(?m)^playing: True$", log):
            failures.append("the looped source does not play on")
    if args.mode == "placement" and not re.search(r"(?m)^placed: 5 1$", log):
        failures.append("the source was not placed")
    errors = [line for line in log.splitlines() if "rror" in line]
    if errors:
        failures.append("the log has error lines: %s" % errors)
    return game_script.report("Scheduled sound (%s)" % args.mode, status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
