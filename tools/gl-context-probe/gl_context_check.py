#!/usr/bin/env python3
"""Checks the OpenGL master contexts the engine makes through its WGL kit
against contexts made with EGL alone.

usage: gl_context_check.py <gl-context-probe> <gl-reference-probe> [x11 <work folder>]

The probe runs at levels 1, 2, 4, 6 (the kit capped at core 3.3) and 12 and
must reach each (with x11, on EGL's X11 platform over an Xvfb of its own); at level 12 its caps log must name the renderer, vendor and
version of the reference's 4.5 core context and its extensions must be the
reference's set, at level 4 those of the reference's ES 3.2 context."""

import os
import shutil
import subprocess
import sys

from gl_window_check import start_xvfb, stop

SKIP = 77


ENV = dict(os.environ)


def run(command):
    done = subprocess.run(command, capture_output=True, text=True, timeout=120, env=ENV)
    if done.returncode == SKIP:
        print(f"skipped: {' '.join(command)}: {done.stderr.strip()}")
        sys.exit(SKIP)
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)} failed ({done.returncode}):\n{done.stdout}{done.stderr}")
    return done.stdout.splitlines()


def reference(probe, api):
    out = {"extensions": set()}
    for line in run([probe, api]):
        key, _, value = line.partition(" ")
        if key == "extension":
            out["extensions"].add(value)
        else:
            out[key] = value
    return out


def engine(probe, level, cap, x11):
    command = [probe, str(level)] + (["cap-core-33"] if cap else []) + (["x11"] if x11 else [])
    out = {"extensions": set(), "log": []}
    for line in run(command):
        if line.startswith("level "):
            out["level"] = int(line.split()[1])
        elif line.startswith("extension "):
            out["extensions"].add(line.split(" ", 1)[1])
        else:
            out["log"].append(line)
    return out


def log_value(log, key):
    for line in log:
        if line.startswith(key + ":"):
            return line[len(key) + 1:].strip()
    return None


def main():
    if len(sys.argv) not in (3, 5) or (len(sys.argv) == 5 and sys.argv[3] != "x11"):
        sys.exit(__doc__)
    probe, ref_probe = sys.argv[1], sys.argv[2]
    if len(sys.argv) == 5:
        if shutil.which("Xvfb") is None:
            sys.exit("missing Xvfb (package xvfb)")
        work = sys.argv[4]
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        server, display = start_xvfb(work)
        try:
            ENV["DISPLAY"] = display
            check(probe, ref_probe, True)
        finally:
            stop(server)
    else:
        check(probe, ref_probe, False)


def check(probe, ref_probe, x11):
    refs = {"core": reference(ref_probe, "core"), "es": reference(ref_probe, "es")}
    errors = []
    runs = {}
    for level, cap in ((1, False), (2, False), (4, False), (6, True), (12, False)):
        runs[level] = got = engine(probe, level, cap, x11)
        if got.get("level") != level:
            errors.append(f"level {level}{' (capped at core 3.3)' if cap else ''}: reached {got.get('level')}")
    for level, api, gles in ((12, "core", "0"), (4, "es", "3")):
        got, ref = runs[level], refs[api]
        want = {"Renderer": ref["renderer"], "Vendor": ref["vendor"], "Version": ref["version"], "GLES": gles}
        for key, value in want.items():
            seen = log_value(got["log"], key)
            if seen != value:
                errors.append(f"level {level}: {key} is {seen!r}, the reference says {value!r}")
        if not ref["extensions"]:
            errors.append(f"the {api} reference lists no extensions")
        missing = sorted(ref["extensions"] - got["extensions"])
        extra = sorted(got["extensions"] - ref["extensions"])
        if missing or extra:
            errors.append(f"level {level}: extensions differ from the {api} reference: "
                          f"missing {missing[:5]} ({len(missing)}), extra {extra[:5]} ({len(extra)})")
    if errors:
        sys.exit("\n".join(errors))
    print(f"levels 1 2 4 6 12 reached{' on X11' if x11 else ''}; {len(refs['core']['extensions'])} core and "
          f"{len(refs['es']['extensions'])} ES extensions match")


if __name__ == "__main__":
    main()
