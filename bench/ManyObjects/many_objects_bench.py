"""The many-objects frame beside its floor: plays the sample with
ManyObjectsBench.ManyObjectsScript (ManyObjects.cs) in a 640 x 480 window on
its own Xvfb, once per cube count and device mode (the threaded client,
-force-gfx-mt, and the device called directly, -force-gfx-direct), and runs
bench_many_objects_floor with the same cube count in the same window size;
both on Mesa's software Vulkan device with LP_NUM_THREADS=2. Prints one row
per count: the floor's and the player's milliseconds per frame and their
ratio, and the floor in its "uniform,colour" mode (each cube's colour from a
fragment-stage uniform buffer at an offset of its own, as a material's colour
reaches the player's shader) with the player's ratio to that. Pin it to two cores yourself (taskset -c <a>,<b>).

With --opengl the rows are the OpenGL ones instead: the player on the OpenGL
core device (-force-glcore, threaded) against bench_gl_draws, the plain
OpenGL 3.3 floor over GLX in the same window, against the player on the
Vulkan device (threaded) in the same run and against the floor's "lit" mode
(the material's lit program, its matrices in a per-draw uniform block as the
player's programs read them); then bench_gl_draws' program creation line
(compile and link against the driver's binary).

The script shows the cube field alone: the sample's other objects, its
monitor camera and point light off, the camera clearing colour and depth
(ORVEX_SAMPLE_SCENE=1 in the environment keeps the sample's scene).

  many_objects_bench.py --build <build folder> [--cubes 1,100,1000,10000]
                        [--frames 200] [--shared] [--opengl]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "tools"))
sys.path.insert(0, os.path.join(ROOT, "tests", "Runtime", "GfxDevice", "vulkan"))
import game_script  # noqa: E402
from vk_present_check import start_xvfb, stop  # noqa: E402

ICD = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"
LINE = re.compile(r"(?:bench|floor): cubes=(\d+) frames=(\d+) ms_per_frame=([0-9.]+)")


def environment(display, folder, cubes, frames, shared):
    return dict(os.environ, DISPLAY=display, VK_ICD_FILENAMES=ICD, LP_NUM_THREADS="2",
                XDG_CONFIG_HOME=os.path.join(folder, "config"), ORVEX_CUBES=str(cubes),
                ORVEX_FRAMES=str(frames), ORVEX_SHARED="1" if shared else "0")


def play(layout, display, cubes, frames, mode, shared):
    """The player's milliseconds per frame, or None with its log's tail printed."""
    folder = game_script.scratch_folder("many-objects-")
    try:
        player = game_script.lay_out(layout, folder)
        log_path = os.path.join(folder, "player.log")
        process = subprocess.Popen([player, "-screen-fullscreen", "0", "-screen-width", "640", "-screen-height",
                                    "480"] + mode.split() + ["-logfile", log_path], cwd=folder,
                                   env=environment(display, folder, cubes, frames, shared),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 600
        found = None
        while time.monotonic() < deadline and process.poll() is None and found is None:
            time.sleep(0.2)
            if os.path.exists(log_path):
                found = LINE.search(open(log_path, errors="replace").read())
        stop(process)
        if found is None:
            log = open(log_path, errors="replace").read() if os.path.exists(log_path) else ""
            print("player %s cubes=%d: no bench line\n%s" % (mode, cubes, log[-2000:]))
            return None
        return float(found.group(3))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def floor(program, display, cubes, frames, work, mode="push"):
    run = subprocess.run([program, str(cubes), str(frames)] + ([mode] if mode else []),
                         env=environment(display, work, cubes, frames, False),
                         capture_output=True, text=True, timeout=600)
    found = LINE.search(run.stdout)
    if found is None:
        print("floor cubes=%d failed:\n%s%s" % (cubes, run.stdout, run.stderr))
        return None
    return float(found.group(3))


def opengl_rows(build, layout, display, args, work):
    """The OpenGL rows: per count the GL floor, the player on OpenGL core and
    on Vulkan, and their ratios; then the program creation line."""
    program = os.path.join(build, "bench", "bench_gl_draws")
    if not os.path.exists(program):
        sys.exit("missing %s (build the bench_gl_draws target)" % program)
    print("%8s %10s %10s %8s %10s %8s %10s %8s" % ("cubes", "GL floor", "GL ms", "ratio", "Vulkan ms", "GL/VK",
                                                   "lit floor", "ratio"))
    for cubes in (int(text) for text in args.cubes.split(",")):
        base = floor(program, display, cubes, args.frames, work, None)
        lit = floor(program, display, cubes, args.frames, work, "lit")
        # The sample's data lists only Vulkan among its graphics APIs; its
        # built-in shaders carry their OpenGL core programs all the same.
        gl = play(layout, display, cubes, args.frames, "-force-glcore -force-gfx-without-build", args.shared)
        vk = play(layout, display, cubes, args.frames, "-force-gfx-mt", args.shared)

        def number(value):
            return "%.3f" % value if value else "-"

        def ratio(value, against):
            return "%.2f" % (value / against) if value and against else "-"
        print("%8d %10s %10s %8s %10s %8s %10s %8s" % (cubes, number(base), number(gl), ratio(gl, base), number(vk),
                                                       ratio(gl, vk), number(lit), ratio(gl, lit)))
        sys.stdout.flush()
    # An empty cache folder of the driver's own, so that it holds only this run.
    env = dict(os.environ, DISPLAY=display, LP_NUM_THREADS="2",
               MESA_SHADER_CACHE_DIR=os.path.join(work, "mesa-cache"))
    run = subprocess.run([program, "programs", "50"], env=env, capture_output=True, text=True, timeout=600)
    print((run.stdout + run.stderr).strip())
    return 0


def main():
    parser = argparse.ArgumentParser(description="Many objects beside the plain Vulkan floor")
    parser.add_argument("--build", required=True)
    parser.add_argument("--cubes", default="1,100,1000,10000")
    parser.add_argument("--frames", type=int, default=200)
    parser.add_argument("--shared", action="store_true", help="every cube with the sample's one material")
    parser.add_argument("--opengl", action="store_true", help="the OpenGL device against the OpenGL floor")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    layout = argparse.Namespace(sample_data=os.path.join(build, "tools", "sample", "sample-data"),
                                player=os.path.join(build, "bin", "OrvexPlayer"),
                                engine=os.path.join(build, "Managed", "OrvexEngine.dll"),
                                monoext=os.path.join(build, "bin", "libOrvexMonoExt.so"),
                                script=os.path.join(build, "bench", "many_objects", "Assembly-CSharp.dll"))
    setattr(layout, "class", "ManyObjectsBench.ManyObjectsScript")
    for name in ("sample_data", "player", "engine", "monoext", "script"):
        if not os.path.exists(getattr(layout, name)):
            sys.exit("missing %s: %s (build the bench_many_objects target)" % (name, getattr(layout, name)))
    program = os.path.join(build, "bench", "bench_many_objects_floor")
    work = game_script.scratch_folder("many-objects-x-")
    server = None
    try:
        server, display = start_xvfb(work, "640x480x24")
        if args.opengl:
            return opengl_rows(build, layout, display, args, work)
        print("%8s %10s %12s %8s %12s %8s %14s %8s %8s" % ("cubes", "floor ms", "threaded ms", "ratio", "direct ms",
                                                       "ratio", "colour floor", "ratio", "ratio"))
        for cubes in (int(text) for text in args.cubes.split(",")):
            base = floor(program, display, cubes, args.frames, work)
            coloured = floor(program, display, cubes, args.frames, work, "uniform,colour")
            threaded = play(layout, display, cubes, args.frames, "-force-gfx-mt", args.shared)
            direct = play(layout, display, cubes, args.frames, "-force-gfx-direct", args.shared)

            def cell(value, against, width=12):
                if value and against:
                    return "%*.3f %8.2f" % (width, value, value / against)
                return "%*s %8s" % (width, "-", "-")

            def ratio(value, against):
                return "%8.2f" % (value / against) if value and against else "%8s" % "-"

            print("%8d %10s %s %s %14s %s %s" % (cubes, "%.3f" % base if base else "-", cell(threaded, base),
                                                 cell(direct, base), "%.3f" % coloured if coloured else "-",
                                                 ratio(threaded, coloured), ratio(direct, coloured)))
            sys.stdout.flush()
    finally:
        stop(server)
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
