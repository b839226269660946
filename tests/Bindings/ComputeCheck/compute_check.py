"""The compute check from outside: plays the sample with
ComputeCheck.ComputeScript on the cube (batch mode, the null device, which
has no compute support) and compares each "name: value" line it prints with
the value expected here, and looks for the errors the calls log.

Then it plays the same script in a window on its own Xvfb, on the Vulkan
device (Mesa's software device), where compute buffers hold data: the
"transfer" line must be the bytes computed here with numpy: ten 12-byte
records (the floats 0.25, 1.25, 2.25 ...) written into eight 16-byte
elements move 112 bytes (120 cut to the buffer's 128, then down to whole
elements), and the read-back gives those, then the eighth element as the
device made it (zeros). On the null device the read-back leaves the
script's -1 values.
"""

import os
import re
import shutil
import subprocess
import sys
import time

import game_script

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Runtime", "GfxDevice",
                                "vulkan"))
from vk_present_check import start_xvfb, stop  # noqa: E402

EXPECTED = {
    "shader loaded": "True",
    "kernel": "0",
    "has kernel": "True",
    "has absent": "False",
    "find absent": "raised Orvex FindKernel failed",
    "group sizes": "64 1 1",
    "bad group index": "Invalid kernel index passed. 0 0 0",
    "values": "done",
    "null texture": "raised NullReference",
    "absent global texture": "raised Orvex SetTexture failed",
    "count stride": "10 12",
    "set data": "done",
    "get data": "done",
    "set buffer": "done",
    "null buffer": "raised NullReference GetRef",
    "dispatch": "done",
    "dispatch indirect": "done",
    "dispatch indirect null": "raised NullReference GetRef",
    "counter": "done",
    "copy count": "done",
    "copy count null": "done",
    "native pointer zero": "True",
    "released count": "raised NullReference GetRef",
    "released set data": "raised NullReference GetRef",
    "released counter": "raised NullReference GetRef",
    "released pointer": "raised NullReference (null)",
    "huge count": "raised NullReference GetRef",
    "after dropped": "2",
}

LOGGED = [
    r"Kernel 'Absent' not found",
    r"Platform does not support compute shaders",
    r"ComputeBuffer of 65536 elements of 65537 bytes is too large or negative",
]


def expected_transfer():
    """The 128 bytes the script must read back from a device that keeps data."""
    import numpy
    records = (numpy.arange(30, dtype=numpy.float32) + numpy.float32(0.25)).tobytes()
    held = numpy.zeros(128, dtype=numpy.uint8)
    moved = (min(len(records), 8 * 16) // 16) * 16
    held[:moved] = numpy.frombuffer(records[:moved], dtype=numpy.uint8)
    return moved, held.tobytes().hex()


def play_in_window(args):
    """Plays the script in a window on its own Xvfb; the log it printed."""
    work = game_script.scratch_folder("compute-x-")
    server = None
    process = None
    try:
        server, display = start_xvfb(work, "640x480x24")
        folder = os.path.join(work, "game")
        os.makedirs(folder)
        player = game_script.lay_out(args, folder)
        log_path = os.path.join(folder, "player.log")
        env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=os.path.join(folder, "config"),
                   ORVEX_COMPUTE_TRANSFER_ONLY="1")
        with open(log_path, "w") as log:
            process = subprocess.Popen([player, "-screen-fullscreen", "0", "-screen-width", "320", "-screen-height",
                                        "240", "-logfile", "-"], cwd=folder, env=env, stdout=log,
                                       stderr=subprocess.STDOUT)
            deadline = time.monotonic() + 120
            while time.monotonic() < deadline and process.poll() is None:
                if re.search(r"^Done$", open(log_path, errors="replace").read(), re.M):
                    break
                time.sleep(0.1)
            stop(process)
        return open(log_path, errors="replace").read()
    finally:
        stop(process)
        stop(server)
        shutil.rmtree(work, ignore_errors=True)


def main():
    args = game_script.arguments("Compute shader and compute buffer calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = []
    printed = dict(re.findall(r"^([a-z ]+): (.*?)\s*$", log, re.M))
    for name, expected in EXPECTED.items():
        got = printed.get(name)
        if got != expected:
            failures.append("%s: got %r, expected %r" % (name, got, expected))
    for pattern in LOGGED:
        if not re.search(pattern, log):
            failures.append("not logged: " + pattern)
    if len(re.findall(r"Platform does not support compute shaders", log)) != 2:
        failures.append("both dispatches should be refused once each")
    # Eight vectors of -1: the null device keeps no data.
    untouched = (b"\x00\x00\x80\xbf" * 32).hex()
    if printed.get("transfer") != untouched:
        failures.append("null device transfer: got %r" % printed.get("transfer"))
    if shutil.which("Xvfb") is None:
        failures.append("missing Xvfb (package xvfb) for the run on the Vulkan device")
    else:
        window_log = play_in_window(args)
        moved, wanted = expected_transfer()
        found = re.search(r"^transfer: ([0-9a-f]+)\s*$", window_log, re.M)
        if moved != 112:
            failures.append("the reference moves %d bytes, not 112" % moved)
        if found is None or found.group(1) != wanted:
            failures.append("Vulkan transfer: got %r, expected %r\n%s" %
                            (found.group(1) if found else None, wanted, window_log[-3000:]))
        if "Exception" in window_log:
            failures.append("an exception was logged on the Vulkan device:\n" + window_log[-3000:])
    return game_script.report("Compute", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
