#!/usr/bin/python3
"""The Direct3D 12 device's frames seen from outside: starts its own Xvfb (a
free display number chosen by Xvfb), runs the present probe forced onto
Direct3D 12 (the system's vkd3d on Mesa's software Vulkan device) with a
320 x 240 window, which draws one triangle over a clear colour and presents
30 frames; then dumps the probe's X window with xwd, reads the dump itself
(numpy) and compares it with its own rasterisation of the three vertices the
probe printed: every pixel whose centre lies more than a pixel inside the
triangle must be the triangle's colour, every one more than a pixel outside
the clear colour (within 1/255 per channel).

  d3d12_present_check.py <probe> <work folder> <icd file> [resized]

With "resized" the probe resizes its X window from outside to 400 x 300
after 30 frames and goes on until the back buffer follows; the window is
compared at that size.

A missing tool fails the check, naming the Debian package that brings it.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import time

SIZE = (320, 240)
RESIZED = (400, 300)


def missing_tools():
    wanted = [("Xvfb", "xvfb"), ("xwd", "x11-apps")]
    missing = ["%s (package %s)" % (tool, package) for tool, package in wanted if shutil.which(tool) is None]
    try:
        import numpy  # noqa: F401
    except ImportError:
        missing.append("numpy (package python3-numpy)")
    return missing


def start_xvfb(work):
    read_end, write_end = os.pipe()
    log = open(os.path.join(work, "xvfb.log"), "w")
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "640x480x24", "-nolisten", "tcp"],
                              pass_fds=(write_end,), stdout=log, stderr=log)
    os.close(write_end)
    number = b""
    deadline = time.time() + 20
    while time.time() < deadline:
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
        if number.endswith(b"\n"):
            break
    os.close(read_end)
    number = number.strip().decode()
    if not number.isdigit():
        server.kill()
        server.wait()
        raise RuntimeError("Xvfb did not start: " + open(os.path.join(work, "xvfb.log")).read())
    return server, ":" + number


def read_xwd(path):
    """The image of an xwd dump in ZPixmap form as an (h, w, 3) uint8 array."""
    import numpy as np
    data = open(path, "rb").read()
    fields = np.frombuffer(data[:100], dtype=">u4")
    header_size, _, pixmap_format, _, width, height = (int(v) for v in fields[:6])
    byte_order, bits_per_pixel, bytes_per_line = int(fields[7]), int(fields[11]), int(fields[12])
    masks = [int(v) for v in fields[14:17]]
    colors = int(fields[19])
    if pixmap_format != 2 or bits_per_pixel != 32:
        raise RuntimeError("unexpected xwd dump: format %d, %d bits a pixel" % (pixmap_format, bits_per_pixel))
    start = header_size + 12 * colors
    rows = np.frombuffer(data[start:start + bytes_per_line * height], dtype=np.uint8).reshape(height, bytes_per_line)
    words = rows[:, :width * 4].copy().view("<u4" if byte_order == 0 else ">u4").reshape(height, width)
    channels = []
    for mask in masks:
        shift = (mask & -mask).bit_length() - 1
        channels.append(((words & mask) >> shift).astype(np.uint8))
    return np.stack(channels, axis=-1)


def coverage(vertices, width, height):
    """Per pixel: 1 when its centre is inside the triangle, 0 outside, -1
    within a pixel of an edge (not compared). Vertices in clip space."""
    import numpy as np
    points = [((x + 1.0) * 0.5 * width, (1.0 - y) * 0.5 * height) for x, y in vertices]
    ys, xs = np.mgrid[0:height, 0:width]
    px, py = xs + 0.5, ys + 0.5
    distances = []
    for i in range(3):
        (ax, ay), (bx, by) = points[i], points[(i + 1) % 3]
        ex, ey = bx - ax, by - ay
        distances.append(((px - ax) * ey - (py - ay) * ex) / np.hypot(ex, ey))
    d = np.stack(distances)
    near = (np.abs(d) < 1.0).any(axis=0)
    inside = (d > 0).all(axis=0) | (d < 0).all(axis=0)
    result = np.where(inside, 1, 0)
    result[near] = -1
    return result


def stop(process):
    if process is not None and process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def main():
    if len(sys.argv) not in (4, 5):
        print(__doc__)
        return 2
    probe, work, icd = sys.argv[1:4]
    resized = len(sys.argv) == 5 and sys.argv[4] == "resized"
    size = RESIZED if resized else SIZE
    missing = missing_tools()
    if missing:
        print("FAIL: missing " + ", ".join(missing))
        return 1
    if not os.path.isfile(icd):
        print("FAIL: no Vulkan software device (package mesa-vulkan-drivers): " + icd)
        return 1
    import numpy as np
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    server, display = start_xvfb(work)
    runner = None
    try:
        env = dict(os.environ, DISPLAY=display, VK_ICD_FILENAMES=icd, XDG_CONFIG_HOME=os.path.join(work, "config"))
        output_path = os.path.join(work, "probe.log")
        arguments = [probe, "-force-d3d12", "-force-gfx-without-build", "-screen-width", str(SIZE[0]),
                     "-screen-height", str(SIZE[1])]
        if resized:
            arguments += ["-probe-outside-width", str(RESIZED[0]), "-probe-outside-height", str(RESIZED[1])]
        runner = subprocess.Popen(arguments, env=env, stdout=open(output_path, "w"), stderr=subprocess.STDOUT)
        pattern = (r"^presented (\d+)x(\d+) window (0x[0-9a-f]+) triangle((?: \S+){6}) color((?: \S+){3})"
                   r" clear((?: \S+){3})$")
        line = None
        while runner.poll() is None:
            line = re.search(pattern, open(output_path, errors="replace").read(), re.M)
            if line:
                break
            time.sleep(0.1)
        text = open(output_path, errors="replace").read()
        print(text[-3000:])
        if line is None:
            print("FAIL: the probe did not present its frames (exit %s)" % runner.poll())
            return 1
        width, height = int(line.group(1)), int(line.group(2))
        failed = False
        if (width, height) != size:
            print("FAIL: the back buffer is %dx%d, not %dx%d" % (width, height, size[0], size[1]))
            failed = True
        dump = os.path.join(work, "window.xwd")
        with open(dump, "wb") as out:
            subprocess.run(["xwd", "-silent", "-id", line.group(3)], env=env, stdout=out, check=True)
        image = read_xwd(dump)
        print("window image %dx%d" % (image.shape[1], image.shape[0]))
        if image.shape[:2] != (size[1], size[0]):
            print("FAIL: the window is %dx%d, not %dx%d" % (image.shape[1], image.shape[0], size[0], size[1]))
            return 1
        numbers = [float(v) for v in line.group(4).split()]
        vertices = [(numbers[2 * i], numbers[2 * i + 1]) for i in range(3)]
        color = np.array([round(float(v) * 255.0) for v in line.group(5).split()])
        clear = np.array([round(float(v) * 255.0) for v in line.group(6).split()])
        cover = coverage(vertices, width, height)
        pixels = image.astype(int)
        inside_wrong = (np.abs(pixels - color) > 1).any(axis=-1) & (cover == 1)
        outside_wrong = (np.abs(pixels - clear) > 1).any(axis=-1) & (cover == 0)
        print("covered %d pixels, %d outside; %d and %d differ" % ((cover == 1).sum(), (cover == 0).sum(),
                                                                  inside_wrong.sum(), outside_wrong.sum()))
        if (cover == 1).sum() < 5000 or inside_wrong.any() or outside_wrong.any():
            if inside_wrong.any():
                y, x = np.argwhere(inside_wrong)[0]
                print("first wrong inside pixel (%d, %d): %r, expected %r" % (x, y, list(image[y, x]), list(color)))
            if outside_wrong.any():
                y, x = np.argwhere(outside_wrong)[0]
                print("first wrong outside pixel (%d, %d): %r, expected %r" % (x, y, list(image[y, x]), list(clear)))
            print("FAIL: the window does not show the triangle over the clear colour")
            failed = True
        runner.send_signal(signal.SIGTERM)
        status = runner.wait()
        text = open(output_path, errors="replace").read()
        if "device destroyed" not in text or status != 0:
            print(text[-2000:])
            print("FAIL: the probe did not destroy its device cleanly (exit %s)" % status)
            failed = True
        if failed:
            return 1
        print("ok: the %dx%d window shows the triangle over the clear colour" % size)
        return 0
    finally:
        stop(runner)
        stop(server)


if __name__ == "__main__":
    sys.exit(main())
