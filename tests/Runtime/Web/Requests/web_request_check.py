#!/usr/bin/env python3
"""The web request runtime checked from outside, against a server of this
script's own on 127.0.0.1 (the standard library's http.server).

  web_request_check.py <web-request-probe>

The probe sends a GET, a POST of 1,000 bytes with chunked transfer on, a
zero-length POST, a PUT and a POST that is answered 302, and prints each
request's result code, response code and the SHA-256 of the body it got. The
script checks its own log of the raw request lines and headers: the user
agent (engine version from EngineVersion.h, libcurl's from curl-config),
"X-Orvex-Version", the chunked POST, no "Expect: 100-continue" on the empty
POST, the GET without a body after the 302, and every digest against what
it served.
"""
import hashlib
import http.server
import os
import re
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", "..", ".."))

BODIES = {
    "/get": bytes(range(256)) * 40,
    "/post": b"posted " * 300,
    "/empty": b"empty ok",
    "/put": b"put ok",
    "/target": bytes((i * 7) & 0xFF for i in range(5000)),
}

LOG = []


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            body = b""
            while True:
                size = int(self.rfile.readline().strip().split(b";")[0], 16)
                if size == 0:
                    self.rfile.readline()
                    return body
                body += self.rfile.read(size)
                self.rfile.readline()
        return self.rfile.read(int(self.headers.get("Content-Length", "0")))

    def answer(self):
        body = self.read_body()
        LOG.append({"line": self.requestline, "headers": list(self.headers.items()), "body": body})
        if self.path == "/redirect":
            self.send_response(302)
            self.send_header("Location", "/target")
            self.send_header("Content-Length", "13")
            self.end_headers()
            self.wfile.write(b"redirect body")
            return
        served = BODIES.get(self.path, b"missing")
        self.send_response(200 if self.path in BODIES else 404)
        if self.path == "/target":
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for at in range(0, len(served), 1000):
                piece = served[at:at + 1000]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
            return
        self.send_header("Content-Length", str(len(served)))
        self.end_headers()
        self.wfile.write(served)

    do_GET = do_POST = do_PUT = answer


def header(entry, name):
    values = [v for k, v in entry["headers"] if k.lower() == name.lower()]
    return values[0] if values else None


def main():
    probe = sys.argv[1]
    with open(os.path.join(ROOT, "Runtime/Core/Utilities/EngineVersion.h")) as f:
        version = re.search(r'kPlayerEngineVersion\[\] = "([^"]+)"', f.read()).group(1)
    curl = subprocess.run(["curl-config", "--version"], stdout=subprocess.PIPE, text=True, check=True)
    agent = "OrvexPlayer/%s (OrvexWebRequest/1.0, libcurl/%s)" % (version, curl.stdout.split()[1])

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = "http://127.0.0.1:%d" % server.server_address[1]
    run = subprocess.run([probe, base], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
    server.shutdown()
    print(run.stdout, end="")
    failures = []
    checks = [0]

    def check(condition, text):
        checks[0] += 1
        if not condition:
            failures.append(text)

    check(run.returncode == 0, "the probe exited with %d" % run.returncode)
    results = dict((m[0], m[1:]) for m in re.findall(r"^(\S+) result (-?\d+) response (\d+) sha256 (\w+)$",
                                                      run.stdout, re.M))
    expected_bodies = {"get": "/get", "post-chunked": "/post", "post-empty": "/empty", "put": "/put",
                       "post-redirected": "/target"}
    for name, path in expected_bodies.items():
        got = results.get(name)
        check(got is not None, "no line for %s" % name)
        if got is None:
            continue
        check(got[0] == "0" and got[1] == "200", "%s: result %s response %s" % (name, got[0], got[1]))
        check(got[2] == hashlib.sha256(BODIES[path]).hexdigest(), "%s: the body's digest differs" % name)

    check(len(LOG) == 6, "the server saw %d requests, not 6" % len(LOG))
    for entry in LOG:
        check(header(entry, "User-Agent") == agent, "%s: user agent %r" % (entry["line"], header(entry, "User-Agent")))
        check(header(entry, "X-Orvex-Version") == version, "%s: no X-Orvex-Version" % entry["line"])
    by_line = {entry["line"].split()[1]: entry for entry in LOG}
    chunked = by_line.get("/post")
    check(chunked is not None and (header(chunked, "Transfer-Encoding") or "").lower() == "chunked"
          and chunked["body"] == b"p" * 1000, "the 1,000-byte POST was not sent chunked")
    empty = by_line.get("/empty")
    check(empty is not None and (header(empty, "Expect") or "").lower() != "100-continue"
          and empty["body"] == b"", "the empty POST asked for 100-continue or sent a body")
    target = by_line.get("/target")
    check(target is not None and target["line"].startswith("GET ") and target["body"] == b""
          and header(target, "Transfer-Encoding") is None and header(target, "Content-Length") in (None, "0"),
          "the request after the 302 was not a GET without a body")
    put = by_line.get("/put")
    check(put is not None and put["line"].startswith("PUT ") and put["body"] == b"put body", "the PUT's body differs")

    for failure in failures:
        print("FAILED: " + failure)
    print("%d passed, %d failed" % (checks[0] - len(failures), len(failures)))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
