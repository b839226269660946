#!/usr/bin/python3
"""A window context of the WGL kit seen from outside: starts its own Xvfb,
runs `gl-context-probe window` on it (the master context on EGL's X11
platform, a window context sharing with it on the window's surface, cleared
and presented), dumps the window with xwd, converts it to
PNG with ImageMagick and checks with Pillow that every pixel of the window
is the clear colour the probe printed, converted to 8-bit unsigned
normalised values as GL converts them (round(c * 255)), within 1 per
channel; then stops the probe and requires "contexts destroyed".

  gl_window_check.py <gl-context-probe> <work folder>

A missing tool fails the check, naming the Debian package that brings it.
"""
import os
import re
import shutil
import subprocess
import sys
import time


def missing_tools():
    wanted = [("Xvfb", "xvfb"), ("xwd", "x11-apps"), ("xwininfo", "x11-utils"), ("convert", "imagemagick")]
    missing = ["%s (package %s)" % (tool, package) for tool, package in wanted if shutil.which(tool) is None]
    try:
        import PIL  # noqa: F401
    except ImportError:
        missing.append("Pillow (package python3-pil)")
    return missing


def start_xvfb(work):
    read_end, write_end = os.pipe()
    log = open(os.path.join(work, "xvfb.log"), "w")
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "640x480x24", "-nolisten",
                               "tcp"], pass_fds=(write_end,), stdout=log, stderr=log)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    number = number.strip().decode()
    if not number.isdigit():
        server.kill()
        server.wait()
        raise RuntimeError("Xvfb did not start: " + open(os.path.join(work, "xvfb.log")).read())
    return server, ":" + number


def stop(process):
    if process is not None and process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    probe, work = sys.argv[1:3]
    missing = missing_tools()
    if missing:
        print("FAIL: missing " + ", ".join(missing))
        return 1
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    server, display = start_xvfb(work)
    runner = None
    env = dict(os.environ, DISPLAY=display)
    try:
        output_path = os.path.join(work, "probe.log")
        runner = subprocess.Popen([probe, "window"], env=env, stdout=open(output_path, "w"), stderr=subprocess.STDOUT)
        line = None
        while runner.poll() is None and line is None:
            line = re.search(r"^presented (\S+) (\S+) (\S+)$", open(output_path, errors="replace").read(), re.M)
            time.sleep(0.1)
        if line is None:
            print(open(output_path, errors="replace").read()[-3000:])
            if runner.returncode == 77:
                print("skipped: no EGL display on X")
                return 77
            print("FAIL: the probe presented nothing")
            return 1
        want = [round(float(v) * 255.0) for v in line.groups()]
        info = subprocess.run(["xwininfo", "-name", "GLContextProbe"], env=env, capture_output=True, text=True)
        window = re.search(r"Window id: (0x[0-9a-fA-F]+)", info.stdout)
        if window is None:
            print(info.stdout + info.stderr)
            print("FAIL: no window titled GLContextProbe")
            return 1
        dump = os.path.join(work, "window.xwd")
        with open(dump, "wb") as out:
            subprocess.run(["xwd", "-silent", "-id", window.group(1)], env=env, stdout=out, check=True)
        png = os.path.join(work, "window.png")
        subprocess.run(["convert", "xwd:" + dump, png], check=True)
        from PIL import Image
        image = Image.open(png).convert("RGB")
        wrong = [(x, y, image.getpixel((x, y))) for y in range(image.size[1]) for x in range(image.size[0])
                 if max(abs(a - b) for a, b in zip(image.getpixel((x, y)), want)) > 1]
        if wrong:
            print("FAIL: %d of %d pixels differ from %s, first %s" % (len(wrong), image.size[0] * image.size[1],
                                                                     want, wrong[:3]))
            return 1
        stop(runner)
        text = open(output_path, errors="replace").read()
        if "contexts destroyed" not in text or runner.returncode != 0:
            print(text[-2000:])
            print("FAIL: the probe did not destroy its contexts cleanly (exit %s)" % runner.returncode)
            return 1
        print("window %dx%d is %s" % (image.size[0], image.size[1], want))
        return 0
    finally:
        stop(runner)
        stop(server)


if __name__ == "__main__":
    sys.exit(main())
