#!/usr/bin/env python3
"""Runs the Vulkan test suite once under the Khronos validation layer and
fails when the layer reported an error or a warning.

  vulkan_validation_check.py <suite executable> <work folder> <icd file>

The layer's messages go to <work folder>/validation.log through a layer
settings file in the work folder (VK_LAYER_SETTINGS_PATH); the suite runs
with VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation and the given driver.
Exits 77 (skipped) when the driver or the layer is not installed.
"""
import os
import subprocess
import sys

LAYER_JSON = "/usr/share/vulkan/explicit_layer.d/VkLayer_khronos_validation.json"


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    suite, work, icd = sys.argv[1:]
    if not os.path.isfile(icd) or not os.path.isfile(LAYER_JSON):
        print("no Vulkan device or no validation layer installed: skipped")
        return 77
    os.makedirs(work, exist_ok=True)
    log = os.path.join(work, "validation.log")
    if os.path.exists(log):
        os.unlink(log)
    with open(os.path.join(work, "vk_layer_settings.txt"), "w") as settings:
        settings.write("khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n")
        settings.write("khronos_validation.log_filename = %s\n" % log)
        settings.write("khronos_validation.report_flags = error,warn\n")
    env = dict(os.environ, VK_ICD_FILENAMES=icd, VK_INSTANCE_LAYERS="VK_LAYER_KHRONOS_validation",
               VK_LAYER_SETTINGS_PATH=work)
    result = subprocess.run([suite, "--gtest_brief=1"], env=env, capture_output=True, text=True, errors="replace")
    messages = open(log, errors="replace").read() if os.path.exists(log) else ""
    failed = False
    if result.returncode != 0:
        print(result.stdout[-4000:])
        print("FAIL: the suite failed under the validation layer")
        failed = True
    if messages.strip():
        print(messages[:8000])
        print("FAIL: the validation layer reported messages")
        failed = True
    if failed:
        return 1
    print("ok: no validation messages")
    return 0


if __name__ == "__main__":
    sys.exit(main())
