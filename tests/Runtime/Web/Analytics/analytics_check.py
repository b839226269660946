#!/usr/bin/env python3
"""The analytics session of the sample, checked from outside on 127.0.0.1.

A collector (http.server) serves a configuration document with a "connect"
section at /config/<project>.json (with an entity tag) and records every
request. The sample is laid out with its connect settings in test mode
pointing at the collector and played twice in batch mode with a scratch
home, so the preference store starts empty. The first run must deliver
appStart, appInstall and deviceInfo in that order under a header holding
appid, userid and sessionid; the deviceInfo's device_info_hash must equal
xxhash.xxh32 (seed 0x8F37154B) of the summary text rebuilt from its members,
and the engine's scene-load event arrives with its three parameters;
the configuration request must carry the session's headers. The second run,
within the 30 minutes that continue a player session, must deliver appStart
and no other lifecycle event, with the same userid and the same sessionid,
and its configuration request the entity tag as If-None-Match.
"""
import http.server
import json
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

import xxhash

import game_script

PROJECT = "analytics-check"
SEED = 0x8F37154B
CONFIG = {"connect": {"app_running_timeout_in_sec": [600],
                      "session": {"grouping": {"max_timeout_in_sec": 1, "max_num_in_group": 30}}}}
CONFIG_HEADERS = ("platform", "platformid", "deviceid", "sdk_ver", "appid", "sessionid", "build_guid")


class Collector(http.server.ThreadingHTTPServer):
    def __init__(self):
        super().__init__(("127.0.0.1", 0), Handler)
        self.lock = threading.Lock()
        self.configs = []
        self.events = []
        self.headers_seen = []

    def delivered(self):
        with self.lock:
            return list(self.events)


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with self.server.lock:
            self.server.configs.append((self.path, {k.lower(): v for k, v in self.headers.items()}))
        body = json.dumps(CONFIG).encode()
        if self.path != "/config/%s.json" % PROJECT:
            self.send_response(404)
            body = b""
        else:
            self.send_response(200)
            self.send_header("ETag", '"check-1"')
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("utf-8", "replace")
        try:
            document = json.loads(body)
        except ValueError:
            document = None
        with self.server.lock:
            if isinstance(document, dict):
                for event in document.get("events", []):
                    self.server.events.append((document.get("header", {}), event))
        self.send_response(200)
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"ok")

    def log_message(self, *args):
        pass


def play(player, folder, home, collector, wanted):
    """One batch-mode run until the collector holds the `wanted` event
    types delivered since the run began (or the player ends); then the
    quit sequence through SIGTERM."""
    start = len(collector.delivered())
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"))
    log_path = os.path.join(folder, "player-%d.log" % start)
    with open(log_path, "w") as log:
        process = subprocess.Popen([player, "-batchmode", "-nographics", "-logfile", "-"], cwd=folder, stdout=log,
                                   stderr=subprocess.STDOUT, env=env)
        deadline = time.monotonic() + 180
        while process.poll() is None and time.monotonic() < deadline:
            types = [event.get("type") for _, event in collector.delivered()[start:]]
            if all(kind in types for kind in wanted):
                break
            time.sleep(0.05)
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    with open(log_path, errors="replace") as text:
        return process.returncode, text.read(), collector.delivered()[start:]


def summary_hash(device, engine):
    text = "%s%s%s%d%d%s%s" % (device.get("os_ver", ""), device.get("app_ver", ""), engine,
                               1 if device.get("rooted_jailbroken") else 0, 1 if device.get("debug_build") else 0,
                               device.get("vr_device_name", ""), device.get("vr_device_model", ""))
    return xxhash.xxh32(text.encode("utf-8"), seed=SEED).intdigest()


def in_order(delivered):
    """The delivered events by time stamp, then by arrival."""
    ordered = sorted(enumerate(delivered), key=lambda pair: (pair[1][1].get("ts", 0), pair[0]))
    return [event for _, (_, event) in ordered]


def main():
    args = game_script.arguments("analytics session check")
    collector = Collector()
    thread = threading.Thread(target=collector.serve_forever, daemon=True)
    thread.start()
    folder = game_script.scratch_folder("analytics-")
    home = os.path.join(folder, "home")
    os.makedirs(home)
    failures = []
    logs = []
    try:
        url = "http://127.0.0.1:%d" % collector.server_address[1]
        player = game_script.lay_out(args, folder, sample_options=("--analytics", url))
        # The engine's scene-load event (a custom one) may come in a later
        # block than the lifecycle events: the run waits for it too.
        status, log, first = play(player, folder, home, collector,
                                  ("appStart", "appInstall", "deviceInfo", "custom"))
        logs.append(log)
        if status != 0:
            failures.append("the first run exited with %s" % status)
        ordered = in_order(first)
        # Custom events (the engine's scene-load event) come beside the
        # lifecycle ones.
        types = [event.get("type") for event in ordered if event.get("type") != "custom"]
        if types[:3] != ["appStart", "appInstall", "deviceInfo"]:
            failures.append("the first run delivered %s" % types)
        scene_loads = [event for event in ordered
                       if event.get("type") == "custom" and event.get("name") == "orvex.sceneLoad"]
        if not scene_loads or set(scene_loads[0].get("custom_params", {})) != {"level_name", "level_num",
                                                                              "total_levels"}:
            failures.append("no orvex.sceneLoad event with its parameters: %s" % scene_loads[:1])
        header = first[0][0] if first else {}
        for member in ("appid", "userid", "sessionid"):
            if member not in header:
                failures.append("the header has no %s: %s" % (member, header))
        if header.get("appid") != PROJECT:
            failures.append("appid %r" % header.get("appid"))
        engine = str(header.get("sdk_ver", ""))[1:]
        devices = [event for event in ordered if event.get("type") == "deviceInfo"]
        if devices:
            device = devices[0]
            if device.get("device_info_hash") != summary_hash(device, engine):
                failures.append("device_info_hash %s, not xxh32 %s of the summary" %
                                (device.get("device_info_hash"), summary_hash(device, engine)))
            for member in ("make", "cpu", "screen", "lang", "gfx_tex", "gfx_rt", "gfx_flags"):
                if member not in device:
                    failures.append("deviceInfo has no %s" % member)
        with collector.lock:
            configs = list(collector.configs)
        if not configs:
            failures.append("no configuration request")
        else:
            path, headers = configs[0]
            if path != "/config/%s.json" % PROJECT:
                failures.append("the configuration was asked at %s" % path)
            for name in CONFIG_HEADERS:
                if not headers.get(name):
                    failures.append("the configuration request has no %s header" % name)
            if headers.get("platform") != "WindowsPlayer" or headers.get("platformid") != "2":
                failures.append("platform headers %r %r" % (headers.get("platform"), headers.get("platformid")))
            if headers.get("sessionid") != str(header.get("sessionid")):
                failures.append("sessionid header %r" % headers.get("sessionid"))
            if "if-none-match" in headers:
                failures.append("the first configuration request has If-None-Match")

        asked = len(configs)
        status, log, second = play(player, folder, home, collector, ("appStart",))
        logs.append(log)
        if status != 0:
            failures.append("the second run exited with %s" % status)
        types = [event.get("type") for event in in_order(second)]
        if "appStart" not in types:
            failures.append("the second run delivered no appStart: %s" % types)
        for kind in ("appInstall", "appUpdate", "deviceInfo"):
            if kind in types:
                failures.append("the second run delivered %s" % kind)
        again = second[0][0] if second else {}
        if again.get("userid") != header.get("userid"):
            failures.append("userid %r then %r" % (header.get("userid"), again.get("userid")))
        if again.get("sessionid") != header.get("sessionid"):
            failures.append("the session within 30 minutes changed: %r then %r" %
                            (header.get("sessionid"), again.get("sessionid")))
        with collector.lock:
            later = collector.configs[asked:]
        if not later or later[0][1].get("if-none-match") != '"check-1"':
            failures.append("the second configuration request has no If-None-Match: %s" % later[:1])
    finally:
        collector.shutdown()
        shutil.rmtree(folder, ignore_errors=True)
    if failures:
        for index, log in enumerate(logs):
            print("---- run %d log (end)\n%s" % (index + 1, log[-3000:]))
        print("\n".join(failures))
        return 1
    print("analytics check: appStart, appInstall, deviceInfo delivered, then appStart alone")
    return 0


if __name__ == "__main__":
    sys.exit(main())
