"""The video player from outside: a 320 x 240, 25 fps, 30-frame WebM from
tools/webm-writer becomes a VideoClip asset of the game (its bytes in the
shared assets' resource file) and a VideoPlayer on the cube draws it into a
320 x 240 render texture (render mode 2). VideoCheck.VideoScript prepares,
plays, reads the texture back after frame 10 and prints the events it saw.
The game runs windowed on Vulkan in an Xvfb display of its own. The events
must come in the order prepare-completed, started, frame-ready, loop point;
vpxdec --i420 decodes the clip independently, frame 10 is converted by the
integer formula in numpy, and the PNG must match it within TOLERANCE levels
per channel.

The same check runs with a YV12 AVI of tools/avi-writer (--container avi):
the clip goes to the platform back end through its byte-stream path (the
clip's bytes are a range of the resource file), and frame 10's planes are
read from the AVI file by avi_media_check.py's own struct reading.

  video_check.py <game-script arguments> --writer PATH --container webm|avi
"""

import json
import os
import re
import shutil
import subprocess
import sys

import numpy as np
from PIL import Image

import game_script

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Runtime", "GfxDevice",
                                "vulkan"))
from vk_present_check import start_xvfb, stop  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Runtime", "Video"))
from avi_media_check import read_avi  # noqa: E402

WIDTH, HEIGHT, FRAMES = 320, 240, 30
TOLERANCE = 2
EVENTS = "prepareCompleted,started,frameReady,loopPointReached"


def to_rgb(y, u, v):
    u = np.repeat(np.repeat(u, 2, axis=0), 2, axis=1)[: y.shape[0], : y.shape[1]].astype(np.int32)
    v = np.repeat(np.repeat(v, 2, axis=0), 2, axis=1)[: y.shape[0], : y.shape[1]].astype(np.int32)
    luma = 74 * y.astype(np.int32) - 1184
    r = (luma + 102 * v - 13056) >> 6
    g = (luma - 52 * v - 25 * u + 9856) >> 6
    b = (luma + 127 * u - 16256) >> 6
    return np.clip(np.stack([r, g, b], axis=-1), 0, 255).astype(np.uint8)


def scene(clip, container):
    return {
        "name": "Sample",
        "company": "Orvex Samples",
        "product": "Sample",
        "graphicsAPIs": ["Vulkan"],
        # The window's focus changes while the clip plays; a game that pauses
        # without focus would pause and start the player again.
        "managers": {"PlayerSettings": {"runInBackground": True}},
        "objects": [
            {"class": "VideoClip", "name": "Clip", "file": clip,
             "fields": {"m_OriginalPath": "Assets/clip." + container, "m_ProxyWidth": WIDTH,
                        "m_ProxyHeight": HEIGHT, "Width": WIDTH, "Height": HEIGHT, "m_FrameRate": 25.0,
                        "m_FrameCount": FRAMES, "m_Format": 4 if container == "webm" else 1}},
            {"class": "RenderTexture", "name": "Screen", "fields": {"m_Width": WIDTH, "m_Height": HEIGHT}},
        ],
        "scenes": [{
            "name": "Main",
            "objects": [
                {"name": "Main Camera", "tag": "MainCamera", "components": [
                    {"class": "Transform", "fields": {"m_LocalPosition": [0, 1, -10]}},
                    {"class": "Camera", "fields": {}}]},
                {"name": "Cube", "components": [
                    {"class": "Transform", "fields": {}},
                    {"class": "VideoPlayer", "fields": {
                        "m_VideoClip": "Clip", "m_TargetTexture": "Screen", "m_RenderMode": 2,
                        "m_AspectRatio": 2, "m_PlayOnAwake": False, "m_PlaybackSpeed": 1.0,
                        "m_TargetCameraAlpha": 1.0}},
                    {"class": "MonoBehaviour", "script": "Sample.Spinner", "fields": {}}]},
            ],
        }],
    }


def main():
    args = game_script.arguments("The video player from outside", extra=("writer", "container"))
    writer = os.path.abspath(args.writer)
    webm = args.container == "webm"
    for tool in ("Xvfb", "vpxdec") if webm else ("Xvfb",):
        if shutil.which(tool) is None:
            print("FAIL: missing %s" % tool)
            return 1
    work = game_script.scratch_folder("video-check-")
    server = None
    try:
        clip = os.path.join(work, "clip." + args.container)
        size = ["--size", "%dx%d" % (WIDTH, HEIGHT), "--rate", "25", "--frames", str(FRAMES)]
        subprocess.run([writer, *size, clip] if webm else [writer, clip, "--yv12", *size], check=True)
        description = os.path.join(work, "video_scene.json")
        with open(description, "w") as out:
            json.dump(scene(clip, args.container), out)
        png = os.path.join(work, "frame10.png")
        server, display = start_xvfb(work, "640x480x24")
        env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=os.path.join(work, "config"), VIDEO_CHECK_PNG=png)
        status, log = game_script.play(args, windowed=True, env=env, scene=description,
                                       extra=["-force-vulkan", "-screen-width", "320", "-screen-height", "240"])
        failures = []
        if status != 0:
            failures.append("exit status %d, expected 0" % status)
        found = re.findall(r"^check: events (\S+) captured=(\S+)$", log, re.M)
        if len(found) != 1:
            failures.append("%d \"check: events\" lines, expected 1" % len(found))
        elif not found[0][0].startswith(EVENTS) or found[0][1] != "True":
            failures.append("events %s (captured %s), expected %s first" % (found[0][0], found[0][1], EVENTS))
        if not failures:
            luma, chroma = WIDTH * HEIGHT, WIDTH * HEIGHT // 4
            if webm:
                yuv = os.path.join(work, "clip.yuv")
                subprocess.run(["vpxdec", "--i420", "-o", yuv, clip], check=True, capture_output=True)
                data = np.fromfile(yuv, dtype=np.uint8)
                frame = data[10 * (luma + 2 * chroma): 11 * (luma + 2 * chroma)]
                u_at, v_at = luma, luma + chroma
            else:
                # YV12 stores Cr before Cb.
                frame = np.frombuffer(read_avi(clip)[1], dtype=np.uint8)
                u_at, v_at = luma + chroma, luma
            y = frame[:luma].reshape(HEIGHT, WIDTH)
            u = frame[u_at:u_at + chroma].reshape(HEIGHT // 2, WIDTH // 2)
            v = frame[v_at:v_at + chroma].reshape(HEIGHT // 2, WIDTH // 2)
            reference = to_rgb(y, u, v).astype(np.int32)
            picture = np.asarray(Image.open(png).convert("RGB")).astype(np.int32)
            if picture.shape != reference.shape:
                failures.append("the picture is %r, expected %r" % (picture.shape, reference.shape))
            else:
                worst = int(np.abs(picture - reference).max())
                if worst > TOLERANCE:
                    failures.append("frame 10 differs by up to %d levels (tolerance %d)" % (worst, TOLERANCE))
        if failures:
            print(log[-4000:])
            print("\n".join(failures))
            return 1
        print("video check passed: the events in order and frame 10 within %d levels" % TOLERANCE)
        return 0
    finally:
        stop(server)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
