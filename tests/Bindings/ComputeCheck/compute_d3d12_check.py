"""The compute check's transfer on the Direct3D 12 device, from outside:
plays the sample with ComputeCheck.ComputeScript in batch mode with
-force-d3d12 (the kit over vkd3d on Mesa's software Vulkan driver) and
ORVEX_COMPUTE_TRANSFER_ONLY=1, and compares the "transfer" line with the
bytes compute_check.py computes with numpy: ten 12-byte records written
into eight 16-byte elements move 112 bytes, and the eighth element reads as
the zeros a new buffer holds.
"""

import os
import re
import sys

import game_script

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compute_check import expected_transfer  # noqa: E402

ICD = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"


def main():
    args = game_script.arguments("The compute buffer transfer of a game script on the Direct3D 12 device")
    env = dict(os.environ, VK_ICD_FILENAMES=ICD, ORVEX_COMPUTE_TRANSFER_ONLY="1")
    status, log = game_script.play(args, until=r"^Done$", extra=["-force-d3d12"], env=env, device=True)
    failures = []
    if "Direct3D 12 [level" not in log:
        failures.append("the player made no Direct3D 12 device")
    moved, wanted = expected_transfer()
    found = re.search(r"^transfer: ([0-9a-f]+)\s*$", log, re.M)
    if moved != 112:
        failures.append("the reference moves %d bytes, not 112" % moved)
    if found is None or found.group(1) != wanted:
        failures.append("transfer: got %r, expected %r" % (found.group(1) if found else None, wanted))
    return game_script.report("Direct3D 12 compute", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
