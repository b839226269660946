"""occlusion-dump (the runtime's reading) and occlusion_header.py (python's
struct alone) print the same header lines for the writer's files in both
byte orders, and occlusion-dump refuses the version 17 file.

  occlusion_dump_check.py <occlusion-write> <occlusion-dump> <occlusion_header.py> <scratch folder>
"""
import os
import subprocess
import sys


def main(argv):
    write, dump, header, folder = argv[1:5]
    os.makedirs(folder, exist_ok=True)
    failures = []
    for variant in ("v18", "v18-swapped", "v17"):
        path = os.path.join(folder, variant + ".bin")
        subprocess.run([write, variant, path], check=True)
        dumped = subprocess.run([dump, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        read = subprocess.run([sys.executable, header, path], stdout=subprocess.PIPE, text=True, check=True)
        if variant == "v17":
            if dumped.returncode != 1:
                failures.append("v17: occlusion-dump exited with %d, expected 1" % dumped.returncode)
            continue
        lines = dumped.stdout.splitlines()
        if dumped.returncode != 0 or len(lines) != 40:
            failures.append("%s: occlusion-dump exited with %d after %d lines" % (variant, dumped.returncode, len(lines)))
        elif lines != read.stdout.splitlines():
            failures.append("%s: the two readings differ:\n%s\n--\n%s" % (variant, dumped.stdout, read.stdout))
        else:
            print("%s: %d header lines agree" % (variant, len(lines)))
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
