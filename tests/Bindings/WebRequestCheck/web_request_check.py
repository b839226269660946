#!/usr/bin/env python3
"""Checks web requests and the legacy download object from outside.

Starts a server of its own on 127.0.0.1 (a port the kernel picks), which
logs every request line with its headers and serves a body of known
SHA-256, a 302 to it, a 404, a body sent over 2 seconds and an answer to a
POST; plays the sample in batch mode with WebRequestScript, the port in
ORVEX_WEB_CHECK_PORT. While the slow download runs it reads the player's
thread names (/proc/<pid>/task/*/comm) and wants one "WWWCurl". Then it
checks its log (both user agents exact, "X-Orvex-Version" on the WWW
requests, a GET after the 302, the POST's body, chunked as web requests
send it by default) and what the script
printed (codes, errors, digests, the content type).
"""
import hashlib
import http.server
import os
import re
import sys
import threading
import time

import game_script

BODY = bytes((i * 7 + i // 256) % 256 for i in range(100000))
DIGEST = hashlib.sha256(BODY).hexdigest()
TYPE = "application/x-orvex-check"


class Handler(http.server.BaseHTTPRequestHandler):
    log_lines = []
    posted = []
    lock = threading.Lock()

    def record(self):
        with Handler.lock:
            Handler.log_lines.append((self.requestline, dict((k.lower(), v) for k, v in self.headers.items())))

    def send_body(self, status, data, content_type=TYPE, reason=None):
        self.send_response(status, reason)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        self.record()
        if self.path == "/body":
            self.send_body(200, BODY)
        elif self.path == "/redirect":
            self.send_response(302)
            self.send_header("Location", "/body")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif self.path == "/slow":
            self.send_response(200)
            self.send_header("Content-Type", TYPE)
            self.send_header("Content-Length", str(len(BODY)))
            self.end_headers()
            for start in range(0, len(BODY), len(BODY) // 20):
                self.wfile.write(BODY[start:start + len(BODY) // 20])
                self.wfile.flush()
                time.sleep(0.1)
        else:
            self.send_body(404, b"nothing here", "text/plain", "Not Found")

    def do_POST(self):
        self.record()
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            body = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                chunk = self.rfile.read(size)
                self.rfile.readline()
                if size == 0:
                    break
                body += chunk
        else:
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with Handler.lock:
            Handler.posted.append(body)
        self.send_body(200, b"thanks", "text/plain")

    def log_message(self, *args):
        pass


def watch_threads(folder, seen):
    """Once the script says the slow download started, the player's thread
    names."""
    log_path = os.path.join(folder, "player.log")
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:
        process = game_script._playing
        text = open(log_path, errors="replace").read() if os.path.exists(log_path) else ""
        if process is not None and "check: slowStarted=1" in text:
            names = []
            task = "/proc/%d/task" % process.pid
            for thread in os.listdir(task):
                try:
                    with open(os.path.join(task, thread, "comm")) as comm:
                        names.append(comm.read().strip())
                except OSError:
                    pass
            seen.extend(names)
            return
        time.sleep(0.02)


def main():
    args = game_script.arguments("Web requests and WWW over a server of the check's own", extra=("curl-version",))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    port = server.server_address[1]
    threading.Thread(target=server.serve_forever, daemon=True).start()
    threads = []
    watcher = []

    def prepare(folder):
        thread = threading.Thread(target=watch_threads, args=(folder, threads), daemon=True)
        thread.start()
        watcher.append(thread)

    env = dict(os.environ, ORVEX_WEB_CHECK_PORT=str(port))
    try:
        status, log = game_script.play(args, env=env, prepare=prepare)
    finally:
        server.shutdown()
    for thread in watcher:
        thread.join(5)
    values = game_script.check_values(log)
    failures = []
    if not any(line == "Done" for line in log.splitlines()):
        failures.append("the script did not finish")
    version = re.search(r"Initialize engine version: (\S+)", log)
    version = version.group(1) if version else "?"
    expected = {
        "getCode": "200", "getError": "<null>", "getDigest": DIGEST, "getType": TYPE,
        "postCode": "200", "postError": "<null>", "postAnswer": "thanks",
        "wwwError": "<null>", "wwwDigest": DIGEST, "wwwType": TYPE,
        "missingError": "404 Not Found\\r",
        "slowError": "<null>", "slowLength": str(len(BODY)),
    }
    failures += ["%s: expected %r, got %r" % (name, want, values.get(name))
                 for name, want in expected.items() if values.get(name) != want]
    if threads.count("WWWCurl") != 1:
        failures.append("threads while the slow download ran: %r" % threads)

    requests = Handler.log_lines
    request_agent = "OrvexPlayer/%s (OrvexWebRequest/1.0, libcurl/%s)" % (version, args.curl_version)
    legacy_agent = "OrvexPlayer/%s (www.orvex.invalid)" % version
    by_line = {}
    for line, headers in requests:
        by_line.setdefault(line, []).append(headers)
    web = [h for line, hs in by_line.items() if line in ("GET /redirect HTTP/1.1", "POST /post HTTP/1.1") for h in hs]
    legacy = [h for line, hs in by_line.items() if line in ("GET /missing HTTP/1.1", "GET /slow HTTP/1.1") for h in hs]
    if len(web) != 2 or any(h.get("user-agent") != request_agent for h in web):
        failures.append("web request agents: %r, wanted %r" % ([h.get("user-agent") for h in web], request_agent))
    if len(legacy) != 2 or any(h.get("user-agent") != legacy_agent or h.get("x-orvex-version") != version
                               for h in legacy):
        failures.append("WWW requests: %r" % legacy)
    lines = [line for line, _ in requests]
    if "GET /redirect HTTP/1.1" not in lines or lines.count("GET /body HTTP/1.1") < 2:
        failures.append("no GET after the 302 (and the WWW body): %r" % lines)
    elif lines.index("GET /body HTTP/1.1") < lines.index("GET /redirect HTTP/1.1"):
        failures.append("the body was read before the redirect: %r" % lines)
    if Handler.posted != [b"posted body"]:
        failures.append("posted: %r" % Handler.posted)
    return game_script.report("web request", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
