#!/usr/bin/env python3
"""Analytics from a game script, checked from outside on 127.0.0.1.

A collector (http.server) serves a remote configuration with a "prefs" and
an "analytics" section, records the analytics uploads and the crash reports.
The sample plays in batch mode with its connect settings in test mode at the
collector and crash reporting on; its script prints the remote settings
after their update, sends a custom event with a 101-byte name and one with
three parameters, throws one exception in three frames and quits. Checks:
the printed settings equal the served "prefs" in byte order; the results
are 4 and 0; the event with parameters arrived in an analytics block; the
crash reports are valid JSON in the golden member order, one with counter 1
at once and one with counter 2 at the quit.
"""
import http.server
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

import game_script

PROJECT = "analytics-check"
PREFS = {"speed": 1.5, "Lives": 3, "title": "caf\u00e9", "hard": True}
CONFIG = {"connect": {"app_running_timeout_in_sec": [600],
                      "session": {"grouping": {"max_timeout_in_sec": 1, "max_num_in_group": 30}}},
          "prefs": PREFS,
          "analytics": {"enabled": True, "events": {"custom_event": {"max_name_size": 100,
                                                                      "max_event_per_hour": 50}}}}
GOLDEN = ["project_id", "session_id", "message", "stack_trace", "version", "build_guid", "os", "cpu", "gfx",
          "counter"]


class Collector(http.server.ThreadingHTTPServer):
    def __init__(self):
        super().__init__(("127.0.0.1", 0), Handler)
        self.lock = threading.Lock()
        self.events = []
        self.crashes = []
        self.paths = []


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = json.dumps(CONFIG).encode()
        if self.path != "/config/%s.json" % PROJECT:
            self.send_response(404)
            body = b""
        else:
            self.send_response(200)
            self.send_header("ETag", '"script-check-1"')
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        raw = self.rfile.read(length)
        with self.server.lock:
            self.server.paths.append(self.path)
            if self.path == "/crash/%s" % PROJECT:
                self.server.crashes.append((raw, self.headers.get("Content-Type")))
            else:
                try:
                    document = json.loads(raw.decode("utf-8"))
                except ValueError:
                    document = None
                if isinstance(document, dict):
                    self.server.events.extend(document.get("events", []))
        self.send_response(200)
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"ok")

    def log_message(self, *args):
        pass


def play(player, folder, home):
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"))
    log_path = os.path.join(folder, "player.log")
    with open(log_path, "w") as log:
        process = subprocess.Popen([player, "-batchmode", "-nographics", "-logfile", "-"], cwd=folder, stdout=log,
                                   stderr=subprocess.STDOUT, env=env)
        try:
            process.wait(timeout=180)
        except subprocess.TimeoutExpired:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
    with open(log_path, errors="replace") as text:
        return process.returncode, text.read()


def main():
    args = game_script.arguments("analytics script check")
    collector = Collector()
    threading.Thread(target=collector.serve_forever, daemon=True).start()
    folder = game_script.scratch_folder("analytics-script-")
    home = os.path.join(folder, "home")
    os.makedirs(home)
    failures = []
    log = ""
    try:
        url = "http://127.0.0.1:%d" % collector.server_address[1]
        player = game_script.lay_out(args, folder, sample_options=("--analytics", url))
        status, log = play(player, folder, home)
        if status != 0:
            failures.append("the player exited with %s" % status)
        # The quit's flush may still be on its way.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            with collector.lock:
                if len(collector.crashes) >= 2:
                    break
            time.sleep(0.05)

        expected = ";".join("%s=%s" % (key, ("true" if value is True else value))
                            for key, value in sorted(PREFS.items(), key=lambda item: item[0].encode("utf-8")))
        remote = re.findall(r"remote: (.*)", log)
        if remote[:1] != [expected]:
            failures.append("remote settings printed %r, served %r" % (remote, expected))
        custom = re.findall(r"custom: (\d+) (\d+)", log)
        if custom[:1] != [("4", "0")]:
            failures.append("custom event results %r" % custom)

        with collector.lock:
            events = list(collector.events)
            crashes = list(collector.crashes)
        sent = [event for event in events if event.get("type") == "custom" and event.get("name") == "check_event"]
        if not sent:
            failures.append("no custom event in an analytics block: %s" % [e.get("type") for e in events])
        elif sent[0].get("custom_params") != {"level": "one", "score": 42, "won": True}:
            failures.append("custom_params %r" % sent[0].get("custom_params"))

        counters = []
        for raw, content_type in crashes:
            if content_type != "application/json":
                failures.append("crash report content type %r" % content_type)
            try:
                pairs = json.loads(raw.decode("utf-8"), object_pairs_hook=lambda items: items)
            except ValueError as error:
                failures.append("crash report is no JSON (%s): %r" % (error, raw[:200]))
                continue
            names = [name for name, _ in pairs]
            if names != GOLDEN:
                failures.append("crash report members %s" % names)
            body = dict(pairs)
            if "analytics check failure" not in body.get("message", ""):
                failures.append("crash report message %r" % body.get("message"))
            counters.append(body.get("counter"))
        if counters != [1, 2]:
            failures.append("crash report counters %s (reports %d)" % (counters, len(crashes)))
    finally:
        collector.shutdown()
        shutil.rmtree(folder, ignore_errors=True)
    if failures:
        print("---- player log (end)\n%s" % log[-4000:])
        print("\n".join(failures))
        return 1
    print("analytics script check: remote settings, custom events and crash reports delivered")
    return 0


if __name__ == "__main__":
    sys.exit(main())
