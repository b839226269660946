"""The Direct3D 12 device from outside, on vkd3d over Mesa's software Vulkan
driver:

  d3d12_caps_check.py <orvex-build-data> <three_cubes.json> <icd file> <work folder>

The builder writes the test scene's game with "Direct3D12" as its only
graphics API; the player runs it with -force-d3d12 in batch mode (a real
device, no window) until its script quits. Its log must hold "d3d12:
loaded!" and the "Direct3D:" block, and the block's renderer, device id and
vendor must be what `vulkaninfo --summary` says of the same driver (a vendor
outside the device layer's table prints "Unknown (ID=<hex>)"), with the 2048
MB the adapter reports for a device whose memory is the system's; the
scene's script reports after its frames and quits with status 0. Played
again with the kit pointed at a missing vkd3d, the start-up finds no
Direct3D 12 and the selection falls back.
Exits 77 (skipped) without the driver or vulkaninfo.
"""

import json
import os
import re
import shutil
import subprocess
import sys


def fail(message, log=""):
    sys.exit("d3d12 caps check: %s\n%s" % (message, log))


def build(tool, description_path, folder):
    os.makedirs(folder)
    source = os.path.dirname(os.path.abspath(description_path))
    description = json.load(open(description_path))
    description["graphicsAPIs"] = ["Direct3D12"]
    for script in description.get("scripts", []):
        shutil.copy(os.path.join(source, script), folder)
    path = os.path.join(folder, os.path.basename(description_path))
    with open(path, "w") as out:
        json.dump(description, out)
    game = os.path.join(folder, "game")
    built = subprocess.run([tool, path, game], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if built.returncode != 0:
        fail("the game did not build", built.stdout)
    return os.path.join(game, description["name"]), game


def play(player, game, env):
    run = subprocess.run([player, "-force-d3d12", "-batchmode", "-logfile", "-"], cwd=game, env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace", timeout=240)
    return run.returncode, run.stdout


def vulkan_device(icd):
    env = dict(os.environ, VK_ICD_FILENAMES=icd)
    out = subprocess.run(["vulkaninfo", "--summary"], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         text=True).stdout
    fields = dict(re.findall(r"^\s*(\w+)\s*=\s*(.*?)\s*$", out.split("Devices:")[-1], re.M))
    if "deviceName" not in fields:
        fail("vulkaninfo lists no device", out)
    return fields


def main():
    tool, description, icd, work = (os.path.abspath(a) for a in sys.argv[1:5])
    if shutil.which("vulkaninfo") is None or not os.path.exists(icd):
        print("d3d12 caps check: skipped (no vulkaninfo or no driver)")
        sys.exit(77)
    shutil.rmtree(work, ignore_errors=True)
    player, game = build(tool, description, os.path.join(work, "three-cubes"))
    env = dict(os.environ, VK_ICD_FILENAMES=icd, XDG_CONFIG_HOME=os.path.join(work, "config"))
    env.pop("DISPLAY", None)
    env.pop("ORVEX_VKD3D_LIBRARY", None)

    status, log = play(player, game, env)
    if status != 0:
        fail("the player ended with status %d" % status, log)
    if "d3d12: loaded!\n" not in log:
        fail("no \"d3d12: loaded!\" line", log)
    block = re.search(r"^Direct3D:\n    Version:         (.*)\n    Renderer:        (.*) \(ID=0x([0-9a-f]+)\)\n"
                      r"    Vendor:          (.*)\n    VRAM:            (\d+) MB\n", log, re.M)
    if block is None:
        fail("no Direct3D: block", log)
    version, renderer, device_id, vendor, vram = block.groups()
    vk = vulkan_device(icd)
    expected_vendor = "Unknown (ID=%x)" % int(vk["vendorID"], 16)
    checks = [
        ("version", version, "Direct3D 12 [level 11.0]"),
        ("renderer", renderer, vk["deviceName"]),
        ("device id", int(device_id, 16), int(vk["deviceID"], 16)),
        ("vendor", vendor, expected_vendor),
        ("VRAM", int(vram), 2048),
    ]
    for name, got, want in checks:
        if got != want:
            fail("%s %r, vulkaninfo gives %r" % (name, got, want), log)
    if "Forcing GfxDevice: Direct3D 12" not in log:
        fail("the device was not forced", log)
    # The scene's script reports after its frames, then quits.
    if "Reporter: cameras 2 point lights 1" not in log:
        fail("the game's frames did not run", log)

    # No vkd3d: "d3d12.dll" is never registered and the selection goes on.
    env["ORVEX_VKD3D_LIBRARY"] = os.path.join(work, "missing", "libvkd3d.so.1")
    status, log = play(player, game, env)
    if "d3d12: no D3D12 installed.\n" not in log:
        fail("no \"d3d12: no D3D12 installed.\" line without vkd3d", log)
    if "d3d12: loaded!" in log or "Direct3D:\n" in log:
        fail("a Direct3D 12 device without vkd3d", log)
    if status != 0:
        fail("the fallen-back player ended with status %d" % status, log)
    print("d3d12 caps check: %s (0x%s), %s, %s MB; without vkd3d the selection fell back" %
          (renderer, device_id, vendor, vram))


if __name__ == "__main__":
    main()
