"""The proxy-volume check from outside: plays the sample with
ProxyVolumeCheck.ProxyVolumeScript on the cube and compares each "name:
value" line it prints with the value expected here: the reset settings,
out-of-range values read back as written (scripts store them unclamped),
the world box before any camera rendered, the support answer of the
batch-mode device, and a NullReferenceException for every call on a
wrapper without a component.
"""

import sys

import game_script

EXPECTED = {
    "defaults": "0 0 0 0 2 2 2 0.25 True 0 0 0",
    "written": "2 1 1 2 0 40 7 5 2 4 6 1 0 -1",
    "bounds": "0 0 0",
    "supported": "False",
    "calls": ",".join(["NullReference"] * 22),
}


def main():
    args = game_script.arguments("LightProbeProxyVolume calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, [])
    return game_script.report("LightProbeProxyVolume", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
