#!/usr/bin/env python3
"""Checks the VR script calls from outside without a VR device.

Plays the sample in batch mode (its build lists no VR device) with
VRSettingsScript and compares what it prints ("check: name=value" lines)
with the neutral answers: false, 0, empty names, zero positions, identity
rotations, "None" as the only supported device, no statistics.
"""
import sys

import game_script


def main():
    args = game_script.arguments("the VR script calls without a device, from outside")
    status, log = game_script.play(args, until=r"^Done$")
    if not any(line == "Done" for line in log.splitlines()):
        game_script.fail("the script did not finish", log)
    values = game_script.check_values(log)
    expected = {
        "loadedDeviceName": "[]",
        "enabled": "False",
        "isDeviceActive": "False",
        "showDeviceView": "False",
        "renderScale": "0",
        "eyeTextureWidth": "0",
        "eyeTextureHeight": "0",
        "renderViewportScale": "0",
        "supportedDevices": "None",
        "isPresent": "False",
        "family": "[]",
        "model": "[]",
        "refreshRate": "0",
        "trackingSpace": "0",
        "setTrackingSpace": "False",
        "nativePtr": "0",
        "droppedFrames": "False 0",
        "gpuTime": "False 0",
        "head": "0 0 0",
        "leftHandRotation": "0 0 0 1",
        "positionalTrackingDisabled": "False",
    }
    failures = ["%s: %r, expected %r" % (name, values.get(name), value)
                for name, value in expected.items() if values.get(name) != value]
    if failures:
        game_script.fail("\n".join(failures), log)
    print("VR script calls without a device: %d values as expected" % len(expected))
    return 0


if __name__ == "__main__":
    sys.exit(main())
