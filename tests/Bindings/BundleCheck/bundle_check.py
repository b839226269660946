"""The bundle check from outside: writes a bundle holding one text asset into
the laid-out game's data folder (the bundle harness writes the serialized
file, the archive tool packs it), plays the sample with BundleCheck.BundleScript
on the cube and compares what the script prints with the names and the text
written here.
"""

import os
import re
import subprocess
import sys

import game_script

NAME = "greeting"
TEXT = "hello from a bundle"


def main():
    args = game_script.arguments("Asset bundle calls of a game script", extra=("harness", "archive-tool"))

    def write_bundle(folder):
        # The archive names its node by the path as given: a bare file name.
        for command in ([args.harness, "write-text", "CAB-0123", NAME, TEXT],
                        [args.archive_tool, "pack", os.path.join("Sample_Data", "check.bundle"), "--serialized",
                         "CAB-0123"]):
            done = subprocess.run(command, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if done.returncode != 0:
                sys.exit("writing the bundle failed: %s\n%s" % (command, done.stdout))

    status, log = game_script.play(args, until=r"^Done$", prepare=write_bundle)
    expected = ["Names assets/%s.txt" % NAME, "Contains True", "Text " + TEXT, "Unloaded"]
    failures = ["no line '%s'" % line for line in expected if not re.search("^" + re.escape(line) + "$", log, re.M)]
    return game_script.report("Bundle", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
