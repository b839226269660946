#!/usr/bin/env python3
"""Checks a service container from outside, on 127.0.0.1.

Starts a collector (http.server) that logs every request's headers and body
and answers 503 to the first request of each block, 200 after. The probe
queues twelve events in blocks of five and runs until its archive is empty.
The collector must then hold three delivered POSTs and the three 503 answers
before them (data_retry_count 1, then 2 on the resend of the same body),
bodies that json.loads accepts, "event_count" equal to each body's events
and "data_block_id" equal to this folder's own SpookyHash V2 of the body.
A second run against a stopped collector leaves "<id>.<hash>/e" files whose
lines are the queued events.
"""
import http.server
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import spooky  # noqa: E402

EVENTS = 12
PER_BLOCK = 5
HEADER = {"session": "probe"}


def fail(text):
    print("services_check: " + text)
    sys.exit(1)


class Collector(http.server.ThreadingHTTPServer):
    def __init__(self):
        super().__init__(("127.0.0.1", 0), Handler)
        self.log = []
        self.seen = set()
        self.lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        block = self.headers.get("data_block_id", "")
        with self.server.lock:
            status = 200 if block in self.server.seen else 503
            self.server.seen.add(block)
            self.server.log.append({"headers": dict(self.headers.items()), "body": body, "status": status})
        self.send_response(status)
        self.send_header("Content-Length", "0")
        self.send_header("Connection", "close")
        self.end_headers()

    def log_message(self, *args):
        pass


def run_probe(probe, folder, url, seconds):
    done = subprocess.run([probe, folder, url, str(EVENTS), str(PER_BLOCK), str(seconds)],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    text = done.stdout.decode("utf-8", "replace")
    found = re.search(r"^archive (.*)$", text, re.MULTILINE)
    if not found:
        fail("the probe printed no archive folder:\n" + text)
    return done.returncode, found.group(1), text


def expected_events():
    return [{"n": i, "probe": "services"} for i in range(EVENTS)]


def check_delivery(probe, scratch):
    collector = Collector()
    thread = threading.Thread(target=collector.serve_forever, daemon=True)
    thread.start()
    url = "http://127.0.0.1:%d/collect" % collector.server_address[1]
    try:
        code, archive, text = run_probe(probe, os.path.join(scratch, "online"), url, 60)
    finally:
        collector.shutdown()
    if code != 0:
        fail("the probe did not deliver every block (exit %d):\n%s" % (code, text))
    log = collector.log
    if len(log) != 6:
        fail("%d requests instead of 6" % len(log))
    delivered = []
    for entry in log:
        headers, body = entry["headers"], entry["body"]
        if headers.get("Content-Type") != "application/json" or headers.get("Accept") != "*/*":
            fail("wrong content headers: %r" % headers)
        try:
            parsed = json.loads(body)
        except ValueError:
            fail("a body json.loads refuses: %r" % body)
        if parsed.get("header") != HEADER:
            fail("wrong header in %r" % body)
        if headers.get("event_count") != str(len(parsed["events"])):
            fail("event_count %s for %d events" % (headers.get("event_count"), len(parsed["events"])))
        if headers.get("data_block_id") != spooky.block_id(body):
            fail("data_block_id %s is not the body's hash %s" % (headers.get("data_block_id"),
                                                                  spooky.block_id(body)))
        if headers.get("expired_session_dropped") != "0":
            fail("expired_session_dropped %r" % headers.get("expired_session_dropped"))
        retry = "1" if entry["status"] == 503 else "2"
        if headers.get("data_retry_count") != retry:
            fail("data_retry_count %r for a request answered %d" % (headers.get("data_retry_count"),
                                                                     entry["status"]))
        if entry["status"] == 200:
            delivered.append(parsed)
    if len(delivered) != 3:
        fail("%d delivered blocks instead of 3" % len(delivered))
    events = sorted((e for block in delivered for e in block["events"]), key=lambda e: e["n"])
    if events != expected_events():
        fail("the delivered events differ: %r" % events)
    if sorted(len(block["events"]) for block in delivered) != [2, 5, 5]:
        fail("blocks of the wrong sizes")
    left = os.listdir(archive) if os.path.isdir(archive) else None
    if left != []:
        fail("the archive is not empty afterwards: %r" % left)


def check_stored(probe, scratch):
    # A port nothing listens on.
    closed = socket.socket()
    closed.bind(("127.0.0.1", 0))
    port = closed.getsockname()[1]
    closed.close()
    code, archive, text = run_probe(probe, os.path.join(scratch, "offline"), "http://127.0.0.1:%d/c" % port, 3)
    if code != 1:
        fail("the offline run ended with %d:\n%s" % (code, text))
    names = sorted(os.listdir(archive))
    if not names or any(not re.match(r"^\d+\.[0-9a-f]{8}$", name) for name in names):
        fail("unexpected stored folders: %r" % names)
    lines = []
    for name in names:
        with open(os.path.join(archive, name, "e"), "rb") as stored:
            lines += [json.loads(line) for line in stored.read().decode("utf-8").splitlines()]
        with open(os.path.join(archive, name, "s"), "rb") as header:
            if json.loads(header.read()) != HEADER:
                fail("the stored header of %s differs" % name)
    if sorted(lines, key=lambda e: e["n"]) != expected_events():
        fail("the stored lines differ: %r" % lines)


def main():
    if len(sys.argv) != 2:
        fail("usage: services_check.py <services-probe>")
    base = os.environ.get("ORVEX_TEST_TMP") or None
    if base:
        os.makedirs(base, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="services-check-", dir=base)
    try:
        check_delivery(sys.argv[1], scratch)
        check_stored(sys.argv[1], scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("services_check: 2 passed, 0 failed")


if __name__ == "__main__":
    main()
