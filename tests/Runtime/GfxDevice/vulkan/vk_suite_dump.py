"""Runs one test of the Vulkan suite on the software device with a dump
variable naming a fresh work folder, for the checks that read what the test
leaves there. run() answers None when the test passed, else the exit code
the check should give (77: the suite skipped the test, no Vulkan device)."""
import os
import shutil
import subprocess


def run(suite, folder, icd, test, variable):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    environment = dict(os.environ, VK_ICD_FILENAMES=icd)
    environment[variable] = folder
    result = subprocess.run([suite, "--gtest_filter=" + test], env=environment, capture_output=True, text=True)
    if "[  SKIPPED ]" in result.stdout:
        print(result.stdout)
        return 77
    if result.returncode != 0:
        print(result.stdout, result.stderr)
        return 1
    return None
