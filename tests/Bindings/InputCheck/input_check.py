"""Plays the sample with InputCheck on the cube and compares what the script
printed, the argument errors word for word, with what a batch-mode player
without input devices must answer."""
import game_script

args = game_script.arguments(__doc__)
status, log = game_script.play(args, until=r"^Done$")
expected = [
    "GetKey(570): Invalid KeyCode enum.",
    "GetMouseButton(7): Invalid mouse button index.",
    'GetKey("nope"): Input Key named: nope is unknown',
    "GetKey(None): False",
    "anyKey: False",
    "Horizontal: 0",
    "Fire1: False",
    "joysticks: 0",
    "mousePosition: 0 0 0",
    "attitude: 0 0 0 1",
    "location status: Stopped",
    "Location service updates are not enabled. Check LocationService.status before querying last location.",
    "latitude: 0",
    "compass: 0 False",
    "displays: 1 main active True",
    "Done",
]
lines = log.splitlines()
try:
    start = lines.index(expected[0])
except ValueError:
    game_script.fail("the script's first line is missing", log)
# The cursor lock asks the window system; without a window the lock stays 0.
got = [line for line in lines[start:start + len(expected) + 1] if not line.startswith("lockState: ")]
if got != expected:
    game_script.fail("the script printed\n  " + "\n  ".join(got) + "\nnot\n  " + "\n  ".join(expected), log)
if status != 0:
    game_script.fail("the player exited with %d" % status, log)
print("input check: %d lines as expected" % len(expected))
