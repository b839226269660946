#!/usr/bin/python3
"""The sample game's sound output from outside:
  audio_output_check.py <sample folder> <serialized_dump.py> <scratch folder>

Plays a copy of the sample game in batch mode in real time with
ORVEX_AUDIO_OUTPUT=wav:<scratch>/out.wav until its log shows the script's
third frame, lets it run three seconds more and ends it with SIGTERM (as
play_sample.sh does), then reads the WAV with the wave module: a stereo
48 kHz 16-bit file, silent (the scene plays no sound), whose samples cover
the time the sound ran: at least from the third frame (the sound starts
with the engine, before the scene) to the signal (it stops in the quit
sequence), at most the player's whole run; the data folder's
"output_log.txt" holds no "FMOD" line. Then a copy whose AudioManager record
has "m_DisableAudio" set (the byte after the five ints, three floats and
the empty plug-in name) plays the same way and writes no WAV.
"""
import os
import shutil
import signal
import subprocess
import sys
import time
import wave

import numpy

RATE = 48000
SECONDS = 3.0
# The mixer writes blocks of 1024 frames paced by the clock and stops
# between two: the file may end a few blocks short of the signal.
BLOCKS_SHORT = 8 * 1024 / RATE
THIRD_FRAME = "Spinner: Update 2"
# The AudioManager's stored record: 3 floats, 5 ints, the name's length word
# (an empty name), then "m_DisableAudio".
DISABLE_AUDIO_OFFSET = 3 * 4 + 5 * 4 + 4


def load_reader(path):
    """The outside reader, imported from its folder."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(path)))
    import serialized_dump
    return serialized_dump


def copy_game(sample, folder):
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(sample, folder)
    log = os.path.join(folder, "Sample_Data", "output_log.txt")
    if os.path.exists(log):
        os.remove(log)


def play(folder, wav):
    """Runs the game until its log shows the third frame, then SECONDS
    more, and ends it; answers (the third frame, the signal, the exit) in
    seconds from the start, as seen here."""
    env = dict(os.environ)
    env["ORVEX_AUDIO_OUTPUT"] = "wav:" + wav
    log = os.path.join(folder, "Sample_Data", "output_log.txt")
    start = time.monotonic()
    player = subprocess.Popen(["./Sample", "-batchmode", "-nographics"], cwd=folder, env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # However long the start takes on a loaded machine: the test's time-out
    # bounds a player that never gets there.
    while player.poll() is None and not logged(log, THIRD_FRAME):
        time.sleep(0.05)
    if player.poll() is not None:
        raise SystemExit("audio check failed: the player ended with %d before its third frame" % player.returncode)
    running = time.monotonic() - start
    time.sleep(SECONDS)
    signalled = time.monotonic() - start
    player.send_signal(signal.SIGTERM)
    status = player.wait()
    ended = time.monotonic() - start
    if status != 0:
        raise SystemExit("audio check failed: the player ended with %d" % status)
    return running, signalled, ended


def logged(path, text):
    try:
        with open(path, errors="replace") as log:
            return any(line.rstrip("\n") == text for line in log)
    except FileNotFoundError:
        return False


def check_log(folder, failures):
    path = os.path.join(folder, "Sample_Data", "output_log.txt")
    if not os.path.exists(path):
        failures.append("no output_log.txt")
        return
    with open(path, errors="replace") as log:
        lines = [line.rstrip("\n") for line in log if "FMOD" in line]
    if lines:
        failures.append("output_log.txt names FMOD: %r" % lines[:3])


def check_wav(path, times, failures):
    running, signalled, ended = times
    if not os.path.exists(path):
        failures.append("no WAV at %s" % path)
        return
    with wave.open(path, "rb") as wav:
        channels, width, rate, frames = wav.getnchannels(), wav.getsampwidth(), wav.getframerate(), wav.getnframes()
        data = wav.readframes(frames)
    if (channels, width, rate) != (2, 2, RATE):
        failures.append("the WAV is %d channels, %d bytes, %d Hz, not stereo 16-bit 48 kHz" % (channels, width, rate))
    samples = numpy.frombuffer(data, dtype="<i2")
    if samples.size != frames * channels:
        failures.append("the WAV holds %d samples for %d frames" % (samples.size, frames))
    if samples.size and int(numpy.abs(samples.astype(numpy.int32)).max()) != 0:
        failures.append("the WAV is not silent (peak %d)" % int(numpy.abs(samples.astype(numpy.int32)).max()))
    duration = frames / float(RATE)
    shortest = signalled - running - BLOCKS_SHORT
    if duration < shortest:
        failures.append("the WAV lasts %.3f s, less than the %.3f s from the third frame to the signal"
                        % (duration, signalled - running))
    if duration > ended:
        failures.append("the WAV lasts %.3f s, more than the player's whole run of %.3f s" % (duration, ended))
    print("audio: %d frames (%.3f s); third frame at %.3f s, signal at %.3f s, exit at %.3f s"
          % (frames, duration, running, signalled, ended))


def disable_audio(reader, folder):
    path = os.path.join(folder, "Sample_Data", "globalgamemanagers")
    info = reader.parse(path)
    entries = [e for e in info["objects"] if reader.class_name(e["class"]) == "AudioManager"]
    if len(entries) != 1:
        raise SystemExit("audio check failed: %d AudioManager records" % len(entries))
    offset = info["data_offset"] + entries[0]["start"] + DISABLE_AUDIO_OFFSET
    with open(path, "r+b") as data:
        data.seek(offset - 4)
        if data.read(4) != b"\0\0\0\0":
            raise SystemExit("audio check failed: the plug-in name is not empty")
        data.write(b"\1")


def main():
    sample, reader_path, scratch = (os.path.abspath(a) for a in sys.argv[1:4])
    if not os.path.exists(os.path.join(sample, "Sample")):
        print("audio check skipped: no sample game at %s" % sample)
        return 77
    reader = load_reader(reader_path)
    os.makedirs(scratch, exist_ok=True)
    failures = []

    game = os.path.join(scratch, "game")
    copy_game(sample, game)
    wav = os.path.join(scratch, "out.wav")
    if os.path.exists(wav):
        os.remove(wav)
    times = play(game, wav)
    check_wav(wav, times, failures)
    check_log(game, failures)

    silent = os.path.join(scratch, "disabled")
    copy_game(sample, silent)
    disable_audio(reader, silent)
    quiet = os.path.join(scratch, "disabled.wav")
    if os.path.exists(quiet):
        os.remove(quiet)
    play(silent, quiet)
    if os.path.exists(quiet):
        failures.append("with m_DisableAudio set a WAV was written")
    check_log(silent, failures)

    shutil.rmtree(game, ignore_errors=True)
    shutil.rmtree(silent, ignore_errors=True)
    for failure in failures:
        print("audio check failed: " + failure)
    if not failures:
        print("audio: the sample writes a silent stereo 48 kHz WAV as long as its sound ran, and none with audio off")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
