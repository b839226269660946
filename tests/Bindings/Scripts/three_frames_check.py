"""The three-frame script quits the player by itself (exit 0, no signal) and
its log file holds, in order: the frames' clock lines (frame count and time
growing, delta time above 0), the three Debug logs each as the log pipeline
writes a script log (message, the stack-trace part, then
the binding's file and line), the console line, and the OnApplicationQuit log before
OnDisable."""

import os
import re
import shutil

import game_script

args = game_script.arguments(__doc__)
folder = game_script.scratch_folder("three-frames-")
log_path = os.path.join(folder, "out.txt")
status, printed = game_script.play(args, timeout=60, logfile=log_path)
if not os.path.exists(log_path):
    game_script.fail("no log file at " + log_path, printed)
with open(log_path, errors="replace") as text:
    log = text.read()
if status != 0:
    game_script.fail("the player exited with %d" % status, log + printed)
lines = log.split("\n")


def index_of(pattern, start=0):
    for i in range(start, len(lines)):
        if re.search(pattern, lines[i]):
            return i
    game_script.fail("no line matching %r after line %d" % (pattern, start), log)


frames = []
for number in (1, 2, 3):
    i = index_of(r"^ThreeFrames: frame %d " % number)
    found = re.match(r"^ThreeFrames: frame \d frameCount=(\d+) time=(\S+) deltaTime=(\S+)$", lines[i])
    if not found:
        game_script.fail("clock line of frame %d: %r" % (number, lines[i]), log)
    frames.append((i, int(found.group(1)), float(found.group(2)), float(found.group(3))))
for earlier, later in zip(frames, frames[1:]):
    if not (earlier[0] < later[0] and earlier[1] < later[1] and earlier[2] < later[2]):
        game_script.fail("frame count and time do not grow: %r then %r" % (earlier, later), log)
if any(delta <= 0 for _, _, _, delta in frames):
    game_script.fail("a delta time is not above 0: %r" % frames, log)

# Each Debug log as the log pipeline writes an entry with a stack-trace kind:
# its message, the stack-trace lines (the player installs no script
# stack-trace provider, so only the blank line stands there; frames, when
# there are any, name the caller's method), and the file-and-line line of the
# binding closing the entry.
position = 0
for message in ("ThreeFrames: log", "ThreeFrames: warning", "ThreeFrames: error"):
    start = index_of("^" + re.escape(message) + "$", position)
    end = index_of(r"^\(Filename: \S+ Line: \d+\)$", start + 1)
    trace = [line for line in lines[start + 1:end] if line.strip()]
    if trace and not any(re.search(r"ThreeFrames:Update\(\)", line) for line in trace):
        game_script.fail("the entry of %r names no ThreeFrames:Update() frame: %r" % (message, trace), log)
    position = end + 1
console = index_of(r"^ThreeFrames: console$", position)
quit_line = index_of(r"^ThreeFrames: OnApplicationQuit$", console)
index_of(r"^ThreeFrames: OnDisable$", quit_line)
shutil.rmtree(folder, ignore_errors=True)
print("three frames: quit by itself, %d log lines in order" % len(lines))
