# A stand-in wallpaper host: listens on 127.0.0.1:<port>, waits for the
# runtime's link and talks to it in length-prefixed JSON messages. Prints one
# line per observation for the test to compare. Exit 3: the port is taken.
import json
import socket
import struct
import sys
import time

port, ready = int(sys.argv[1]), sys.argv[2]
server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
try:
    server.bind(("127.0.0.1", port))
except OSError:
    print("BUSY")
    sys.exit(3)
server.listen(1)
server.settimeout(20)
open(ready, "w").close()
link, _ = server.accept()
link.settimeout(20)
pending = b""


def read():
    global pending
    while True:
        if len(pending) >= 4:
            n = struct.unpack("<I", pending[:4])[0]
            if len(pending) >= 4 + n:
                text, pending = pending[4:4 + n], pending[4 + n:]
                return text.decode()
        data = link.recv(65536)
        if not data:
            raise SystemExit("link closed early")
        pending += data


def read_not_ping():
    while True:
        text = read()
        if json.loads(text)["type"] != "ping":
            return json.loads(text)


def framed(message):
    body = json.dumps(message).encode()
    return struct.pack("<I", len(body)) + body


print("first", read())
link.sendall(framed({"type": "connected"}))
for _ in range(3):
    m = read_not_ping()
    print(m["type"], json.dumps(m.get("value"), sort_keys=True))
# Two messages in one write, then one split over two writes some steps apart.
link.sendall(framed({"type": "config_update", "value": {"snow": False}}) +
             framed({"type": "subscription_data", "value": {"temp": 21}}))
time.sleep(0.3)
reset = framed({"type": "config_reset"})
link.sendall(reset[:6])
time.sleep(0.3)
link.sendall(reset[6:])
m = read_not_ping()
print(m["type"], json.dumps(m.get("value"), sort_keys=True))
# A length with the top bit set: the runtime drops the link.
link.sendall(struct.pack("<I", 0x80000004) + b"{}{}")
link.settimeout(5)
try:
    while link.recv(65536):
        pass
    print("closed")
except socket.timeout:
    print("still open")
