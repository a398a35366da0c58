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
sends the rest), /sized/N (N bytes, announced), /endless (chunked, 64 KiB
chunks without end) and /trickle (chunked, 1 KiB every 0.1 s without end);
the endless ones stop at the 120 s bound. With --record, an answer the
client stopped taking adds a line {"closed": path}.

With --move-to BASE every request is answered with a redirect (status
--move-status, default 307) to BASE followed by the request's path; with
--stall every request is read and never answered; with --trickle every
request is answered as /trickle.

With --protocol DIR it is also the planner's protocol server
(docs/server-protocol.md): POSTs to /php/<endpoint>.php? are answered as the
planner's server answers them, with every account folder "user(password)" a
folder of DIR (each file beside its stamp), the access key of --access-key
checked first; security.php answers login, registration and password
recovery from the account folders, students.php a teacher's Add Student. A file DIR/.fault holding "garbage", "500" or "silence" makes
the server answer every download request that way (and never read
.fault's own name as an account).
"""
import argparse
import json
import os
import re
import select
import secrets
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def pause(seconds):
    """Sleeps for a relative span: a preloaded clock library may refuse the
    absolute monotonic deadline that time.sleep asks the kernel for."""
    select.select([], [], [], seconds)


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
        try:
            self.answer()
        except OSError:  # the client closed (a broken pipe, a reset, a TLS end)
            if self.server.record:
                with open(self.server.record, "a", encoding="utf-8") as f:
                    f.write(json.dumps({"closed": self.path}) + "\n")

    def endless(self, chunk, wait):
        """A chunked answer without end, for at most 120 s."""
        self.send_response(200)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        block = b"%x\r\n" % len(chunk) + chunk + b"\r\n"
        end = time.monotonic() + 120
        while time.monotonic() < end:
            self.wfile.write(block)
            self.wfile.flush()
            if wait:
                pause(wait)

    def answer(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length > 0 else b""
        path = self.path
        if self.server.record:
            line = json.dumps({"method": self.command, "path": path, "body": body.decode("latin-1")})
            with open(self.server.record, "a", encoding="utf-8") as f:
                f.write(line + "\n")
        feed = feed_name(path) if self.server.protocol else None
        if self.server.move_to:
            self.send_response(self.server.move_status)
            self.send_header("Location", self.server.move_to + path)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif self.server.stall:
            pause(30)
        elif self.server.trickle or path == "/trickle":
            self.endless(b"t" * 1024, 0.1)
        elif path == "/endless":
            self.endless(b"e" * 65536, 0)
        elif path.startswith("/sized/"):
            self.send_body(200, b"s" * int(path[len("/sized/"):]), "application/octet-stream")
        elif feed is not None:
            serve_feed(self, feed)
        elif self.server.protocol and path.startswith("/php/"):
            protocol_reply(self, path, body)
        elif path == "/hello":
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
            pause(30)
        elif path == "/drip":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            for _ in range(1000):
                self.wfile.write(b"x")
                self.wfile.flush()
                pause(0.2)
        elif path == "/announce":
            self.send_response(200)
            self.send_header("Content-Length", "4000000")
            self.end_headers()
            try:
                self.wfile.write(b"a" * 100000)
                self.wfile.flush()
                pause(3)
                self.wfile.write(b"a" * 3900000)
            except OSError:
                pass
        else:
            self.send_body(404, b"unknown")

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = handle_any


# ---- the planner's protocol ------------------------------------------------

ESCAPES = [("&", "FqFtDq[SMX]"), ("=", "VpJqGq[GXRVDY]"), ("+", "XeQjUb[OKXZ]"), ("%", "TjQkMb[WOULNPF]")]


def unescape(text):
    for plain, code in ESCAPES:
        text = text.replace(code, plain)
    return text


def escape(text):
    for plain, code in ESCAPES:
        text = text.replace(plain, code)
    return text


def form_fields(body):
    """The body's fields, split at "&" and each at its first "=", every
    value un-escaped; no percent-decoding."""
    fields = {}
    for pair in body.decode("utf-8", "replace").split("&"):
        name, _, value = pair.partition("=")
        fields[name] = unescape(value)
    return fields


def plain_name(name):
    return bool(name) and not name.startswith(".") and "/" not in name and "\\" not in name and "\0" not in name


def split_folder(folder):
    """(user, password) of "user(password)", or None."""
    if not folder.endswith(")") or "(" not in folder:
        return None
    user, _, rest = folder.partition("(")
    if not plain_name(user) or not plain_name(folder):
        return None
    return user, rest[:-1]


def split_server_path(url):
    folder, _, name = url.rpartition("/")
    if split_folder(folder) is None or not plain_name(name):
        return None
    return folder, name


def folder_of_user(root, user):
    for entry in os.listdir(root):
        known = split_folder(entry)
        if known and known[0] == user:
            return entry
    return None


def stamp_of(text):
    try:
        value = json.loads(text.split("\n", 1)[0])["sync_time"][0]
        return value if isinstance(value, (int, float)) and not isinstance(value, bool) else -1
    except (ValueError, KeyError, IndexError, TypeError):
        return -1


def fmt_stamp(value):
    return str(int(value)) if float(value).is_integer() else repr(value)


def protocol_reply(handler, path, body):
    server = handler.server
    fields = form_fields(body)
    if fields.get("key") != server.access_key:
        handler.send_body(403, b"KEY:WRONG")
        return
    endpoint = path[len("/php/"):].rstrip("?")
    action = fields.get("action", "")
    root = server.protocol
    reply = None
    if endpoint == "sync.php":
        url = fields.get("url", "")
        if action == "upload":
            parts = split_server_path(url)
            known = folder_of_user(root, split_folder(parts[0])[0]) if parts else None
            if parts is None or (known is not None and known != parts[0]):
                reply = "REFUSED:" + url
            else:
                os.makedirs(os.path.join(root, parts[0]), exist_ok=True)
                text = fields.get("text", "")
                target = os.path.join(root, parts[0], parts[1])
                with open(target + ".tmp", "w", encoding="utf-8") as f:
                    f.write(text)
                os.replace(target + ".tmp", target)
                with open(target + ".stamp", "w", encoding="utf-8") as f:
                    f.write(fmt_stamp(stamp_of(text)))
                reply = "UPLOADED:" + url
        elif action == "list":
            user = split_folder(url)
            known = folder_of_user(root, user[0]) if user else None
            if user is None or (known is not None and known != url):
                reply = "REFUSED:" + url
            else:
                lines = [url]
                folder = os.path.join(root, url)
                if os.path.isdir(folder):
                    for name in sorted(os.listdir(folder)):
                        if name.endswith(".stamp") or name.endswith(".tmp"):
                            continue
                        with open(os.path.join(folder, name + ".stamp"), encoding="utf-8") as f:
                            lines.append(name + "\t" + f.read().strip())
                reply = "FILES:" + "\n".join(lines)
        elif action == "download":
            fault = ""
            if os.path.exists(os.path.join(root, ".fault")):
                with open(os.path.join(root, ".fault"), encoding="utf-8") as f:
                    fault = f.read().strip()
            if fault == "garbage":
                handler.send_body(200, bytes(range(256)) * 4)
                return
            if fault == "500":
                handler.send_body(500, b"Internal Server Error")
                return
            if fault == "silence":
                pause(30)
                return
            parts = split_server_path(url)
            target = os.path.join(root, *parts) if parts else None
            if target is None or not os.path.isfile(target):
                reply = "REFUSED:" + url
            else:
                with open(target, encoding="utf-8") as f:
                    reply = "DOWNLOAD:" + url + "\n" + f.read()
        elif action == "remove":
            parts = split_server_path(url)
            if parts:
                for suffix in ("", ".stamp"):
                    try:
                        os.remove(os.path.join(root, parts[0], parts[1] + suffix))
                    except OSError:
                        pass
            reply = "REMOVED:" + url
    elif endpoint == "calendars.php" and action == "upload_calendar":
        feed_id = fields.get("id", "")
        if not feed_id.isalnum():
            reply = "REFUSED:" + feed_id
        else:
            os.makedirs(os.path.join(root, ".calendars"), exist_ok=True)
            # Whole or not at all, as the sync uploads: whoever waits for
            # the feed to appear never reads it half written.
            target = os.path.join(root, ".calendars", feed_id + ".ics")
            with open(target + ".tmp", "w", encoding="utf-8", newline="") as f:
                f.write(fields.get("text", ""))
            os.replace(target + ".tmp", target)
            reply = "UPLOADED:" + feed_id
    elif endpoint == "update.php" and action == "update_check":
        reply = "UPDATE:NONE"
    elif endpoint == "security.php" and action in ("login", "register", "recover_password"):
        reply = security_reply(root, action, fields)
    elif endpoint == "students.php" and action == "create_student":
        reply = "CREATE_STUDENT:" + create_student(root, fields)
    if reply is None:
        handler.send_body(404, b"unknown")
    else:
        handler.send_body(200, reply.encode("utf-8"))


def feed_name(path):
    """The file name in DIR/.calendars of a feed address, or None: a published
    calendar "/php/calendars/NAME" (runs of "/" read as one, as web servers
    do), or a public feed "/calendar/ical/ID/public/basic.ics" as ID.ics."""
    squeezed = re.sub("/+", "/", path)
    if squeezed.startswith("/php/calendars/"):
        return squeezed[len("/php/calendars/"):]
    prefix, suffix = "/calendar/ical/", "/public/basic.ics"
    if path.startswith(prefix) and path.endswith(suffix) and len(path) > len(prefix) + len(suffix):
        return path[len(prefix):-len(suffix)] + ".ics"
    return None


def security_reply(root, action, fields):
    """The accounts' requests: a user is known by its account folder; a
    recovery mail is the file DIR/.mail/<user> (its text the user name)."""
    user, password = fields.get("user", ""), fields.get("password", "")
    if not plain_name(user) or "(" in user:
        return None
    known = folder_of_user(root, user)
    if action == "login":
        if known is None:
            return "LOGIN:NONE"
        if known != user + "(" + password + ")":
            return "LOGIN:WRONG"
        welcome = os.path.join(root, ".welcome", user)
        if os.path.isfile(welcome) and not os.path.exists(os.path.join(root, known, "account.info")):
            with open(welcome, encoding="utf-8") as f:
                return "LOGIN:OK\n" + escape(f.read())
        return "LOGIN:OK"
    if action == "register":
        if known is not None or not plain_name(user + "(" + password + ")"):
            return "REGISTER:TAKEN"
        os.makedirs(os.path.join(root, user + "(" + password + ")"))
        return "REGISTER:OK"
    os.makedirs(os.path.join(root, ".mail"), exist_ok=True)
    if known is not None:
        with open(os.path.join(root, ".mail", user), "w", encoding="utf-8") as f:
            f.write(user)
    return "RECOVER:SENT"


def create_student(root, fields):
    """A teacher's Add Student: the student's empty account folder with a
    password the server picks, mailed as DIR/.mail/<student> (its text the
    password); the teacher's welcome text kept as DIR/.welcome/<student>,
    outside the account folder, for the student's first login."""
    student, teacher = fields.get("email", ""), fields.get("account", "")
    if split_folder(teacher) is None or not os.path.isdir(os.path.join(root, teacher)):
        return "The teacher's account is not known."
    if not plain_name(student) or "(" in student:
        return "The email or username is invalid."
    if folder_of_user(root, student) is not None:
        return "An account with this email already exists."
    password = secrets.token_hex(4)
    os.makedirs(os.path.join(root, student + "(" + password + ")"))
    for box, text in ((".welcome", fields.get("welcome", "")), (".mail", password)):
        os.makedirs(os.path.join(root, box), exist_ok=True)
        with open(os.path.join(root, box, student), "w", encoding="utf-8", newline="") as f:
            f.write(text)
    return "OK"


def serve_feed(handler, name):
    """A published calendar or a feed put in DIR/.calendars."""
    target = os.path.join(handler.server.protocol, ".calendars", name)
    if not plain_name(name) or not os.path.isfile(target):
        handler.send_body(404, b"no such calendar")
        return
    with open(target, "rb") as f:
        handler.send_body(200, f.read(), "text/calendar")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--lifetime", type=float, default=300)
    parser.add_argument("--record")
    parser.add_argument("--protocol")
    parser.add_argument("--access-key", default="")
    parser.add_argument("--move-to")
    parser.add_argument("--move-status", type=int, default=307)
    parser.add_argument("--stall", action="store_true")
    parser.add_argument("--trickle", action="store_true")
    args = parser.parse_args()

    # A planner sends its sync requests at once: room for all of them.
    ThreadingHTTPServer.request_queue_size = 128
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.record = args.record
    server.protocol = args.protocol
    server.access_key = args.access_key
    server.move_to = args.move_to
    server.move_status = args.move_status
    server.stall = args.stall
    server.trickle = args.trickle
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
