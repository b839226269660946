#!/usr/bin/env python3
"""The networking kit's peers from outside.

Starts raknet-harness as a server on 127.0.0.1, a UDP forwarder of its own
between the server and the client (drops 10 % of the datagrams, duplicates
5 %, holds 5 % back by 20 ms), and the harness as a client through it. The
client sends 1,000 reliable ordered messages of pseudo-random lengths and 100
remote procedure calls; both print counts and SHA-256 digests of what they
sent or delivered in order, which must agree, and the forwarder's counts must
show drops and duplicates.

Usage: raknet_harness_check.py <raknet-harness>"""
import random
import select
import socket
import subprocess
import sys
import threading
import time

MESSAGES = 1000
RPCS = 100


class Forwarder(threading.Thread):
    """One socket: datagrams from the client go to the server, the server's
    go back to the client last seen."""

    def __init__(self, server_port):
        super().__init__(daemon=True)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.port = self.sock.getsockname()[1]
        self.server = ("127.0.0.1", server_port)
        self.client = None
        self.random = random.Random(20261231)
        self.counts = {"seen": 0, "dropped": 0, "duplicated": 0, "held": 0}
        self.held = []  # (due time, data, destination)
        self.stopping = False

    def out(self, data, to):
        self.sock.sendto(data, to)

    def run(self):
        while not self.stopping:
            timeout = 0.005
            ready, _, _ = select.select([self.sock], [], [], timeout)
            now = time.monotonic()
            for item in [h for h in self.held if h[0] <= now]:
                self.held.remove(item)
                self.out(item[1], item[2])
            if not ready:
                continue
            data, sender = self.sock.recvfrom(4096)
            if sender == self.server:
                if self.client is None:
                    continue
                to = self.client
            else:
                self.client = sender
                to = self.server
            self.counts["seen"] += 1
            r = self.random.random()
            if r < 0.10:
                self.counts["dropped"] += 1
            elif r < 0.15:
                self.counts["duplicated"] += 1
                self.out(data, to)
                self.out(data, to)
            elif r < 0.20:
                self.counts["held"] += 1
                self.held.append((now + 0.020, data, to))
            else:
                self.out(data, to)


def result_line(text, side):
    for line in text.splitlines():
        words = line.split()
        if len(words) == 7 and words[0] == side and words[1] == "messages" and words[4] == "rpcs":
            return words
    return None


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    harness = sys.argv[1]
    server = subprocess.Popen([harness, "server"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    first = server.stdout.readline().split()
    if len(first) != 2 or first[0] != "listening":
        server.kill()
        print("the server did not start: %r" % first)
        return 1
    forwarder = Forwarder(int(first[1]))
    forwarder.start()
    try:
        client = subprocess.run([harness, "client", "--port", str(forwarder.port), "--messages", str(MESSAGES),
                                 "--rpcs", str(RPCS), "--seed", "7"],
                                capture_output=True, text=True, timeout=150)
        server_out, server_err = server.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        server.kill()
        print("the harness did not finish")
        return 1
    finally:
        forwarder.stopping = True
    ok = True
    if client.returncode != 0 or server.returncode != 0:
        print("exit codes: client %d, server %d" % (client.returncode, server.returncode))
        print(client.stderr, server_err)
        ok = False
    sent = result_line(client.stdout, "client")
    got = result_line(server_out, "server")
    print("client:", " ".join(sent) if sent else client.stdout)
    print("server:", " ".join(got) if got else server_out)
    print("forwarder:", forwarder.counts)
    if not sent or not got:
        return 1
    if sent[2] != str(MESSAGES) or sent[5] != str(RPCS):
        print("the client sent %s messages and %s calls" % (sent[2], sent[5]))
        ok = False
    if sent[2:] != got[2:]:
        print("what the server delivered differs from what the client sent")
        ok = False
    if forwarder.counts["dropped"] == 0 or forwarder.counts["duplicated"] == 0 or forwarder.counts["held"] == 0:
        print("the forwarder dropped, duplicated or held nothing")
        ok = False
    if ok:
        print("delivered in order under loss")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
