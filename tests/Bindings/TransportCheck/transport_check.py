"""The transport script from outside: the UDP hosts' "hello" reaches host A
(its log line), and a WebSocket client of the check's own (socket, base64,
hashlib, struct) upgrades with the "zazoraver" sub-protocol, checks the
accept key, sends three masked binary frames on channel 0 (payloads of 1,
200 and 70,000 bytes, the last in three fragments), checks each echo byte
for byte and answers a ping whose payload is "ping\\0"."""

import base64
import hashlib
import os
import socket
import struct
import sys
import threading
import time

import game_script

GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


def free_port(kind):
    with socket.socket(socket.AF_INET, kind) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def read_exact(connection, count):
    data = b""
    while len(data) < count:
        chunk = connection.recv(count - len(data))
        if not chunk:
            raise EOFError("connection closed")
        data += chunk
    return data


def send_frame(connection, opcode, payload, final=True):
    head = bytes([(0x80 if final else 0) | opcode])
    size = len(payload)
    if size < 126:
        head += bytes([0x80 | size])
    elif size < 65536:
        head += bytes([0x80 | 126]) + struct.pack(">H", size)
    else:
        head += bytes([0x80 | 127]) + struct.pack(">Q", size)
    mask = os.urandom(4)
    masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
    connection.sendall(head + mask + masked)


def read_frame(connection):
    first, second = read_exact(connection, 2)
    size = second & 0x7F
    if size == 126:
        size = struct.unpack(">H", read_exact(connection, 2))[0]
    elif size == 127:
        size = struct.unpack(">Q", read_exact(connection, 8))[0]
    return first & 0x0F, read_exact(connection, size)


class Client(threading.Thread):
    def __init__(self, port):
        super().__init__(daemon=True)
        self.port = port
        self.failures = []
        self.pings = []
        self.echoes = 0

    def next_data(self, connection):
        while True:
            opcode, payload = read_frame(connection)
            if opcode == 9:
                self.pings.append(payload)
                send_frame(connection, 10, payload)
            elif opcode == 2:
                return payload
            elif opcode == 8:
                raise EOFError("closed by the host")

    def run(self):
        try:
            self.exchange()
        except Exception as error:  # noqa: BLE001 - reported by the check
            self.failures.append("client: %r" % (error,))

    def exchange(self):
        deadline = time.monotonic() + 120
        while True:
            try:
                connection = socket.create_connection(("127.0.0.1", self.port), timeout=30)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.1)
        key = base64.b64encode(os.urandom(16)).decode()
        connection.sendall(("GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n"
                            "Sec-WebSocket-Protocol: zazoraver\r\n\r\n" % (self.port, key)).encode())
        answer = b""
        while b"\r\n\r\n" not in answer:
            answer += read_exact(connection, 1)
        lines = answer.decode(errors="replace").split("\r\n")
        if not lines[0].startswith("HTTP/1.1 101"):
            raise ValueError("upgrade answered %r" % lines[0])
        headers = {line.split(":", 1)[0].strip().lower(): line.split(":", 1)[1].strip()
                   for line in lines[1:] if ":" in line}
        expected = base64.b64encode(hashlib.sha1((key + GUID).encode()).digest()).decode()
        if headers.get("sec-websocket-accept") != expected:
            raise ValueError("accept key %r, expected %r" % (headers.get("sec-websocket-accept"), expected))
        if headers.get("sec-websocket-protocol") != "zazoraver":
            raise ValueError("protocol %r" % headers.get("sec-websocket-protocol"))
        payloads = [bytes([7]), bytes(i % 251 for i in range(200)), bytes((i * 7) % 256 for i in range(70000))]
        for number, payload in enumerate(payloads):
            message = bytes([0]) + payload
            if number < 2:
                send_frame(connection, 2, message)
            else:
                third = len(message) // 3
                send_frame(connection, 2, message[:third], final=False)
                send_frame(connection, 0, message[third:2 * third], final=False)
                send_frame(connection, 0, message[2 * third:])
            echo = self.next_data(connection)
            if echo != message:
                raise ValueError("echo %d: %d bytes, expected %d" % (number, len(echo), len(message)))
            self.echoes += 1
            if number == 0:
                # The host's ping before the next message (its PingTimeout).
                connection.settimeout(30)
                while not self.pings:
                    opcode, ping = read_frame(connection)
                    if opcode == 9:
                        self.pings.append(ping)
                        send_frame(connection, 10, ping)
        connection.close()


args = game_script.arguments(__doc__)
udp_port = free_port(socket.SOCK_DGRAM)
ws_port = free_port(socket.SOCK_STREAM)
env = dict(os.environ, ORVEX_TRANSPORT_UDP_PORT=str(udp_port), ORVEX_TRANSPORT_WS_PORT=str(ws_port))
client = Client(ws_port)
client.start()
status, log = game_script.play(args, timeout=180, env=env)
client.join(30)
failures = list(client.failures)
if status != 0:
    failures.append("the player exited with %d" % status)
if "TransportCheck: A received hello" not in log:
    failures.append("no UDP hello line")
if "TransportCheck: web socket host 65534" not in log:
    failures.append("no web socket host")
if client.echoes != 3:
    failures.append("%d echoes" % client.echoes)
if not client.pings or any(ping != b"ping\x00" for ping in client.pings):
    failures.append("pings %r" % client.pings[:3])
if "TransportCheck: done" not in log:
    failures.append("the script did not finish")
sys.exit(game_script.report("TransportCheck", status, log, failures))
