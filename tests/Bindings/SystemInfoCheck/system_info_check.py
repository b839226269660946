#!/usr/bin/env python3
"""Checks SystemInfo and the small script classes from outside.

Plays the sample in batch mode with SystemInfoScript on the cube and
compares what it prints ("check: name=value" lines) with this machine's own
facts and with the values the engine must give: the null device of batch
mode, the property name id computed by zlib.crc32, a native memory round
trip, a released safety handle and the profiler's refusals in the log.
"""
import socket
import sys
import zlib

import game_script


def signed32(value):
    return value - (1 << 32) if value >= (1 << 31) else value


def main():
    args = game_script.arguments("SystemInfo and the small script classes, from outside")
    status, log = game_script.play(args, until=r"^Done$")
    if not any(line == "Done" for line in log.splitlines()):
        game_script.fail("the script did not finish", log)
    values = game_script.check_values(log)

    host = socket.gethostname() or "."
    expected = {
        "graphicsDeviceType": "4",
        "graphicsMultiThreaded": "False",
        "graphicsDeviceName": "Null Device",
        "graphicsDeviceVersion": "NULL 1.0 [1.0]",
        "graphicsShaderLevel": "30",
        "graphicsUVStartsAtTop": "True",
        "supportsShadows": "False",
        "supportsMotionVectors": "False",
        "maxTextureSize": "4096",
        "deviceType": "3",
        "operatingSystemFamily": "2",
        "deviceName": host,
        "deviceUniqueIdentifierLength": "40",
        "supportsAudio": "False",
        "supportsTextureFormat0":
            "ArgumentException: Failed SupportsTextureFormat; format is not a valid TextureFormat",
        "supportsRenderTextureFormat0": "True",
        "supportsRenderTextureFormat24":
            "ArgumentException: Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat",
        "memCpySum": str(sum((i * 7 + 1) & 0xFF for i in range(16))),
        "aligned16": "0",
        "mallocNone": "0",
        "mallocNegative": "ArgumentException",
        "mallocAlignment": "ArgumentException",
        "sizeOfVector3": "12",
        "readBeforeRelease": "ok",
        "secondaryAfterBump": "InvalidOperationException: The Buffer has been deallocated.",
        "deallocateUndisposable": "InvalidOperationException: The Buffer has been deallocated.",
        "readAfterRelease": "InvalidOperationException: The Buffer has been deallocated.",
        "profilerEnabled": "False",
        "profilerSupported": "True",
        "profilerQuiet": "yes",
        "allocatedMemoryPositive": "True",
        "reservedCoversUnused": "True",
        "recorder": "False 0 0",
        "textAssetWithoutAsset": "NullReferenceException",
        "textAssetBytesWithoutAsset": "NullReferenceException",
        "propertyName": str(signed32(zlib.crc32(b"OrvexEngine"))),
        "propertyNameOfNull": "0",
    }
    failures = []
    for name, value in expected.items():
        if values.get(name) != value:
            failures.append("%s: %r, expected %r" % (name, values.get(name), value))
    level = float(values.get("batteryLevel", "nan"))
    if not (level == -1.0 or 0.0 <= level <= 1.0):
        failures.append("batteryLevel %r is neither -1 nor a fraction" % level)
    if values.get("batteryStatus") not in ("0", "1", "2", "4"):
        failures.append("batteryStatus %r" % values.get("batteryStatus"))
    # The machine's own texts, as the player reads them from the system files.
    with open("/proc/cpuinfo") as cpuinfo:
        models = [line.split(":", 1)[1] for line in cpuinfo if line.startswith("model name")]
    if models and values.get("processorType") != " ".join(models[0].split()):
        failures.append("processorType %r, /proc/cpuinfo says %r" % (values.get("processorType"), models[0].strip()))
    try:
        with open("/etc/os-release") as release:
            pretty = [line.split("=", 1)[1].strip().strip('"') for line in release if line.startswith("PRETTY_NAME=")]
    except OSError:
        pretty = []
    if pretty and not values.get("operatingSystem", "").startswith(pretty[0]):
        failures.append("operatingSystem %r does not start with %r" % (values.get("operatingSystem"), pretty[0]))
    counted = {
        "Profiler is not supported in this build": 3,
        "The Handle has already been released.": 1,
        "container check message": 1,
    }
    for text, count in counted.items():
        found = sum(text in line for line in log.splitlines())
        if found != count:
            failures.append("%r logged %d times, expected %d" % (text, found, count))
    if "Unable to find" in log:
        failures.append("a class cache was built without being asked for")
    if failures:
        game_script.fail("; ".join(failures), log)
    return 0


if __name__ == "__main__":
    sys.exit(main())
