#!/usr/bin/env python3
"""Local HTTP(S) server for the HTTP client tests.

Listens on 127.0.0.1 on a free port, prints the port on the first line of
standard output and serves until it is killed (or for at most --lifetime
seconds). With --cert and --key it speaks TLS. With --record FILE every
request is appended to FILE as one JSON line (method, path, body as
latin-1 text) before it is answered.

Paths: /hello (200 text, headers X-A and Content-Type), /missing (404),
/redirect (302 to /hello), /big (300000 bytes: byte i is i % 251),
/echo (any method: JSON with method, path, headers and body), /hang (reads
the request and never answers), /drip (announces 1000 bytes, sends one byte
every 0.2 s), /announce (announces 4000000 bytes, sends 100000, waits 3 s,
sends the rest).
"""
import argparse
import json
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

BIG = bytes(i % 251 for i in range(300000))


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send_body(self, status, body, content_type="text/plain", extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length > 0 else b""
        path = self.path
        if self.server.record:
            line = json.dumps({"method": self.command, "path": path, "body": body.decode("latin-1")})
            with open(self.server.record, "a", encoding="utf-8") as f:
                f.write(line + "\n")
        if path == "/hello":
            self.send_body(200, b"hello world", extra=[("X-A", "1")])
        elif path == "/missing":
            self.send_body(404, b"no such page")
        elif path == "/redirect":
            self.send_response(302)
            self.send_header("Location", "/hello")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif path == "/big":
            self.send_body(200, BIG, "application/octet-stream")
        elif path == "/echo":
            reply = {
                "method": self.command,
                "headers": {k.lower(): v for k, v in self.headers.items()},
                "body": body.decode("latin-1"),
            }
            self.send_body(200, json.dumps(reply).encode(), "application/json")
        elif path == "/hang":
            time.sleep(30)
        elif path == "/drip":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            for _ in range(1000):
                self.wfile.write(b"x")
                self.wfile.flush()
                time.sleep(0.2)
        elif path == "/announce":
            self.send_response(200)
            self.send_header("Content-Length", "4000000")
            self.end_headers()
            try:
                self.wfile.write(b"a" * 100000)
                self.wfile.flush()
                time.sleep(3)
                self.wfile.write(b"a" * 3900000)
            except OSError:
                pass
        else:
            self.send_body(404, b"unknown")

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = handle_any


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--lifetime", type=float, default=300)
    parser.add_argument("--record")
    args = parser.parse_args()

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.record = args.record
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    # Never outlive a test run that forgot to stop us.
    threading.Timer(args.lifetime, server.shutdown).start()
    server.serve_forever()
    sys.exit(0)


if __name__ == "__main__":
    main()
