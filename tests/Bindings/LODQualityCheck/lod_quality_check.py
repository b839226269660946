"""The level-of-detail group and quality settings check from outside: plays
the sample with LODQualityCheck.LODQualityScript on the cube under a fresh
home folder, compares each "name: value" line it prints with the value
expected here, looks for the warnings and the error the refused calls log,
and then reads the preference store's key files itself (the records of
Kits/Win32/Win32Registry.h: the mark "ORG1", then per value a uint32 name
length, the name, a uint32 type, a uint32 size and the data, little-endian)
to find "OrvexGraphicsQuality" stored as the DWORD 5 after the script's
SetQualityLevel(99).
"""

import os
import shutil
import struct
import sys

import game_script

EXPECTED = {
    "added": "True",
    "count": "3",
    "read back": "3 0.6 0.5 True True 1",
    "bounds size": "True",
    "size": "2.5",
    "point": "1,2,3",
    "fade mode": "CrossFade",
    "animate": "True",
    "duration": "0.5",
    "bad duration": "Argument: Duration must be positive.",
    "duration set": "0.25",
    "count kept": "3",
    "count cut": "8",
    "enabled": "False",
    "group calls": ",".join(["NullReference"] * 15),
    "names": "Fastest,Fast,Simple,Good,Beautiful,Fantastic",
    "increased": "3",
    "decreased": "2",
    "antialiasing": "2",
    "cascades": "2",
    "maximum level": "7",
    "bias": "0.01",
    "shadow distance": "0",
    "cascade split": "0,0.5,1",
    "vsync": "0",
    "level values": "3 2 3 0 0 1 2 1 2 77 33 2 False False False False",
    "level": "5",
}

LOGGED = [
    r"SetLODs: Attempting to force a LOD outside the number available LODs",
    r"SetLODs: Attempting to set LOD where the screen relative size is greater then or equal to a higher detail LOD "
    r"level\.",
    r"SetLODs: Attempting to set more then the maximum number of LODS \(8\) clamping",
]


def stored_values(home):
    """Every (name, type, data) record of every key file under `home`."""
    records = []
    for root, _, names in os.walk(home):
        for name in names:
            if name != "%values":
                continue
            with open(os.path.join(root, name), "rb") as handle:
                data = handle.read()
            if data[:4] != b"ORG1":
                continue
            at = 4
            while at + 4 <= len(data):
                (length,) = struct.unpack_from("<I", data, at)
                at += 4
                value_name = data[at:at + length].decode("utf-8", "replace")
                at += length
                value_type, size = struct.unpack_from("<II", data, at)
                at += 8
                records.append((value_name, value_type, data[at:at + size]))
                at += size
    return records


def main():
    args = game_script.arguments("LODGroup and QualitySettings calls of a game script")
    home = game_script.scratch_folder("quality-home-")
    try:
        env = dict(os.environ)
        env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"))
        status, log = game_script.play(args, until=r"^Done$", env=env)
        failures = game_script.printed_and_logged(log, EXPECTED, LOGGED)
        quality = [(value_type, data) for name, value_type, data in stored_values(home)
                   if name.split("_h")[0] == "OrvexGraphicsQuality"]
        if not quality:
            failures.append("no OrvexGraphicsQuality value in the key files under " + home)
        elif any(value_type != 4 or len(data) != 4 or struct.unpack("<i", data)[0] != 5 for value_type, data in quality):
            failures.append("OrvexGraphicsQuality stored as %r, expected the DWORD 5" % (quality,))
        return game_script.report("Level-of-detail and quality", status, log, failures)
    finally:
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
