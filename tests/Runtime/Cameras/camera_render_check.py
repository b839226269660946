#!/usr/bin/env python3
"""Runs camera-render-probe and checks its device trace against what the
written scene asks, read back from the file with serialized_dump.py (nothing
shared with the C++ reader): per frame the cameras with a target texture
first, then the screen cameras, each list in depth order; every camera binds
its target (the render texture at its size, else the 800 x 600 back buffer:
the screen cameras share one viewport and need no intermediate, so they form
one stack drawn straight into the back buffer), sets its viewport (the
normalized rectangle times the target size, rounded as whole pixels) and
clears once: colour, depth and stencil for solid-colour clear flags (2) with
the background's red, green and blue turned linear by the sRGB formula
(alpha as stored, within 1e-6), depth and stencil only for clear flags 3.

  camera_render_check.py <camera-render-probe> <serialized_dump.py> <scratch folder>
"""
import math
import os
import shutil
import subprocess
import sys

SCREEN = (800, 600)
CLEAR_COLOR, CLEAR_DEPTH, CLEAR_STENCIL = 1, 2, 4
TOLERANCE = 1e-6


def load_dumper(path):
    """The outside reader, imported from its folder."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(path)))
    import serialized_dump
    return serialized_dump


def srgb_to_linear(c):
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def round_rect(x, y, w, h):
    rx, ry = math.floor(x + 0.5), math.floor(y + 0.5)
    return (rx, ry, math.floor(x + w + 0.5) - rx, math.floor(y + h + 0.5) - ry)


def read_scene(dumper, level):
    info = dumper.parse(level)
    walked = {entry["path_id"]: (dumper.class_name(entry["class"]), dumper.object_fields(info, entry))
              for entry in info["objects"]}
    textures = {pid: (int(f["m_Width"]), int(f["m_Height"]))
                for pid, (cls, f) in walked.items() if cls == "RenderTexture"}
    cameras = []
    for pid, (cls, f) in walked.items():
        if cls != "Camera":
            continue
        owner = walked[int(f["m_GameObject.m_PathID"])][1]
        target = int(f["m_TargetTexture.m_PathID"])
        cameras.append({
            "name": owner["m_Name"].strip('"'),
            "order": len(cameras),
            "depth": float(f["m_Depth"]),
            "clear": int(f["m_ClearFlags"]),
            "color": [float(f["m_BackGroundColor." + c]) for c in "rgba"],
            "rect": [float(f["m_NormalizedViewPortRect." + c]) for c in ("x", "y", "width", "height")],
            "target": textures[target] if target != 0 else None,
        })
    return cameras


def expected_frame(cameras):
    offscreen = sorted((c for c in cameras if c["target"]), key=lambda c: (c["depth"], c["order"]))
    onscreen = sorted((c for c in cameras if not c["target"]), key=lambda c: (c["depth"], c["order"]))
    out = []
    for camera in offscreen + onscreen:
        width, height = camera["target"] or SCREEN
        x, y, w, h = camera["rect"]
        entry = {"name": camera["name"], "target": (width, height, "texture" if camera["target"] else "back"),
                 "viewport": round_rect(x * width, y * height, w * width, h * height)}
        if camera["clear"] == 2:
            r, g, b, a = camera["color"]
            entry["clear"] = (CLEAR_COLOR | CLEAR_DEPTH | CLEAR_STENCIL,
                              [srgb_to_linear(r), srgb_to_linear(g), srgb_to_linear(b), a])
        elif camera["clear"] == 3:
            entry["clear"] = (CLEAR_DEPTH | CLEAR_STENCIL, None)
        else:
            raise SystemExit("check failed: the scene uses clear flags %d, which this check does not model"
                             % camera["clear"])
        out.append(entry)
    return out


def read_trace(path):
    frames = []
    with open(path) as lines:
        for line in lines:
            words = line.split()
            if not words:
                continue
            if words[0] == "frame":
                frames.append([])
            elif words[0] == "camera":
                frames[-1].append({"name": " ".join(words[1:]), "events": []})
            elif frames and frames[-1]:
                frames[-1][-1]["events"].append(words)
    return frames


def check_camera(frame_index, seen, want):
    failures = []
    where = "frame %d, camera %s" % (frame_index, want["name"])
    clears = [i for i, e in enumerate(seen["events"]) if e[0] == "clear"]
    if len(clears) != 1:
        return ["%s: %d clears, want 1" % (where, len(clears))]
    before = seen["events"][:clears[0]]
    targets = [e for e in before if e[0] == "target"]
    viewports = [e for e in before if e[0] == "viewport"]
    if not targets:
        failures.append("%s: no target bound before the clear" % where)
    else:
        size, kind = targets[-1][1], targets[-1][2]
        w, h = (int(v) for v in size.split("x"))
        if (w, h, kind) != want["target"]:
            failures.append("%s: target %dx%d %s, want %dx%d %s" % ((where, w, h, kind) + want["target"]))
    if not viewports:
        failures.append("%s: no viewport set before the clear" % where)
    else:
        got = tuple(float(v) for v in viewports[-1][1:5])
        if got != tuple(float(v) for v in want["viewport"]):
            failures.append("%s: viewport %s, want %s" % (where, got, want["viewport"]))
    clear = seen["events"][clears[0]]
    flags, color = int(clear[1]), [float(v) for v in clear[2:6]]
    want_flags, want_color = want["clear"]
    if flags != want_flags:
        failures.append("%s: clear flags %d, want %d" % (where, flags, want_flags))
    if want_color is not None and any(abs(a - b) > TOLERANCE for a, b in zip(color, want_color)):
        failures.append("%s: clear colour %s, want %s" % (where, color, want_color))
    if float(clear[6]) != 1.0 or int(clear[7]) != 0:
        failures.append("%s: clear depth %s stencil %s, want 1 and 0" % (where, clear[6], clear[7]))
    return failures


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    probe, dump_script, folder = argv[1:4]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    trace = os.path.join(folder, "trace.txt")
    result = subprocess.run([probe, folder, trace], capture_output=True, text=True)
    if result.returncode != 0:
        print("check failed: the probe ended with %d\n%s%s" % (result.returncode, result.stdout, result.stderr))
        return 1
    cameras = read_scene(load_dumper(dump_script), os.path.join(folder, "level0"))
    want = expected_frame(cameras)
    frames = read_trace(trace)
    failures = []
    if len(frames) != 2:
        failures.append("%d frames traced, want 2" % len(frames))
    for index, frame in enumerate(frames):
        names = [c["name"] for c in frame]
        if names != [c["name"] for c in want]:
            failures.append("frame %d renders %s, want %s" % (index, names, [c["name"] for c in want]))
            continue
        for seen, expected in zip(frame, want):
            failures.extend(check_camera(index, seen, expected))
    if failures:
        print("check failed:\n  " + "\n  ".join(failures))
        return 1
    print("check: %d frames render %s with their targets, viewports and clears" %
          (len(frames), ", ".join(c["name"] for c in want)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
