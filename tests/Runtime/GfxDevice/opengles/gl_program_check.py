#!/usr/bin/env python3
"""Every GL program text of the given folders, cut into its vertex and
fragment stages by the program format's rules (the "#ifdef VERTEX" ...
"#endif" sections at their nesting level, the text outside every section
shared by all stages), compiled by glslangValidator as the outside check.
Exit 0 when all compile, 1 otherwise, 77 without glslangValidator."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

STAGES = ("VERTEX", "FRAGMENT", "GEOMETRY", "DOMAIN", "HULL")
DIRECTIVE = re.compile(r"^\s*#\s*(\w+)\s*(\w*)")


def cut(text, stage):
    """The stage's sections and the text left outside them."""
    inside, rest, depth, capturing = [], [], 0, False
    for line in text.splitlines(keepends=True):
        match = DIRECTIVE.match(line)
        word = match.group(1) if match else ""
        if not capturing and word == "ifdef" and match.group(2) == stage:
            capturing, depth = True, 0
            continue
        if capturing:
            if word in ("if", "ifdef", "ifndef"):
                depth += 1
            elif word == "endif":
                if depth == 0:
                    capturing = False
                    continue
                depth -= 1
            inside.append(line)
        else:
            rest.append(line)
    return "".join(inside), "".join(rest)


def stages(text):
    sections = {}
    shared = text
    for stage in STAGES:
        sections[stage], shared = cut(shared, stage)
    return {
        "vert": (shared + sections["VERTEX"]).strip(" \n\t"),
        "frag": (shared + sections["FRAGMENT"]).strip(" \n\t"),
    }


def main(folders):
    validator = shutil.which("glslangValidator")
    if validator is None:
        print("glslangValidator is not installed")
        return 77
    programs = []
    for folder in folders:
        for root, _, files in os.walk(folder):
            programs += [os.path.join(root, f) for f in sorted(files) if f.endswith(".glsl")]
    if not programs:
        print("no GL programs found in", folders)
        return 1
    failed = 0
    with tempfile.TemporaryDirectory() as scratch:
        for program in programs:
            with open(program, encoding="utf-8") as handle:
                texts = stages(handle.read())
            for stage, text in texts.items():
                path = os.path.join(scratch, "stage." + stage)
                with open(path, "w", encoding="utf-8") as out:
                    out.write(text + "\n")
                result = subprocess.run([validator, "-S", stage, path], capture_output=True, text=True)
                status = "ok" if result.returncode == 0 else "FAILED"
                print(f"{program} {stage}: {status}")
                if result.returncode != 0:
                    failed += 1
                    print(result.stdout + result.stderr)
    print(f"{len(programs)} programs, {failed} stage(s) failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
