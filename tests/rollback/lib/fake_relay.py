#!/usr/bin/env python3
"""A relay server for the rollback network tests, on 127.0.0.1.

It prints its port as its first line, then serves one room until stopped:
seats in arrival order, pong for every ping, an acknowledgement for every
reliable message (acted on once), its own reliable messages sent again every
50 ms until acknowledged. Peer datagrams are forwarded to the seat named by
byte 4 with byte 0 replaced by the sender's seat, through the loss,
duplication, reordering and delay switches. The game starts once every seat
has asked for the start, or, with --start-with below the room size, as soon
as that many are seated; a client that registers afterwards
joins at the last reported frame + --join-margin and the first player is
asked for the state. Checksum reports are compared across clients.

Every datagram a client sends is read with the readers of the formats
(wire_reader.py); those they refuse are counted in the status.

Control datagrams from the test begin with b'ctl ' and are answered with JSON:
  status             seats, ports, start, checksum agreement, frame reports
  end <text>         EndGame to every client
  drop <seat>        DropPlayer of that seat to every other client
  silence <seat> 0|1 stop (1) or resume (0) forwarding from and to a seat
  set <switch> <n>   loss, dup, reorder (percent), delay (ms)
"""
import argparse
import json
import os
import random
import select
import socket
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wire_reader import FORMATS, HEADER, read_peer, read_relay  # noqa: E402

TAG = b'qvnrelay'
VERSION = bytes([1, 8, 0])
RESEND_S = 0.05
PING, PONG, MSG_ACK = 4, 5, 6
UNRELIABLE = (PING, PONG, MSG_ACK)


def encode(kind, message_id, *values, block=b''):
    fmt = FORMATS[kind][0]
    return HEADER.pack(TAG, VERSION, kind, message_id) + struct.pack(fmt, *values) + block


def decode(data):
    """(kind, message_id, fields, block) or None."""
    if len(data) < HEADER.size:
        return None
    _, _, kind, message_id = HEADER.unpack_from(data)
    if kind not in FORMATS:
        return kind, message_id, (), b''
    fmt, names, bound = FORMATS[kind]
    fixed = struct.Struct(fmt)
    if len(data) < HEADER.size + fixed.size:
        return None
    values = fixed.unpack_from(data, HEADER.size)
    block = data[HEADER.size + fixed.size:]
    return kind, message_id, values, block


class Client:
    def __init__(self, addr, seat):
        self.addr = addr
        self.seat = seat
        self.next_id = 0
        self.unacked = {}  # id -> [datagram, last sent]
        self.seen = set()  # reliable ids already acted on
        self.chat_order = 0
        self.prefs_order = 0  # also the starts'
        self.start_requested = False
        self.last_frame = -1


class Relay:
    def __init__(self, args):
        self.args = args
        self.switch = {'loss': args.loss, 'dup': args.dup, 'reorder': args.reorder, 'delay': args.delay}
        self.rng = random.Random(args.seed)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(('127.0.0.1', 0))
        self.clients = {}  # addr -> Client
        self.seats = {}  # seat -> Client
        self.started = False
        self.silenced = set()
        self.scheduled = []  # [due, datagram, addr]
        self.checksums = {}  # frame -> {seat: checksum}
        self.forwarded = 0
        self.bad = []  # datagrams the readers of the formats refuse

    # Sending.
    def send_reliable(self, client, kind, *values, block=b''):
        message_id = client.next_id
        client.next_id += 1
        datagram = encode(kind, message_id, *values, block=block)
        client.unacked[message_id] = [datagram, time.monotonic()]
        self.sock.sendto(datagram, client.addr)

    def resend(self):
        now = time.monotonic()
        for client in self.clients.values():
            for entry in client.unacked.values():
                if now - entry[1] >= RESEND_S:
                    entry[1] = now
                    self.sock.sendto(entry[0], client.addr)

    def forward(self, datagram, addr):
        """Through the switches: lost, doubled, held back or delayed."""
        if self.rng.randrange(100) < self.switch['loss']:
            return
        copies = 2 if self.rng.randrange(100) < self.switch['dup'] else 1
        for _ in range(copies):
            delay = self.switch['delay'] / 1000.0
            if self.rng.randrange(100) < self.switch['reorder']:
                delay += self.rng.uniform(0.005, 0.02)
            if delay <= 0:
                self.sock.sendto(datagram, addr)
            else:
                self.scheduled.append([time.monotonic() + delay, datagram, addr])
        self.forwarded += 1

    def flush_scheduled(self):
        now = time.monotonic()
        due = [s for s in self.scheduled if s[0] <= now]
        self.scheduled = [s for s in self.scheduled if s[0] > now]
        for _, datagram, addr in due:
            self.sock.sendto(datagram, addr)

    # Receiving.
    def on_peer(self, data, addr):
        sender = self.clients.get(addr)
        if sender is None or len(data) < 12:
            return
        target = self.seats.get(data[4])
        if target is None or sender.seat in self.silenced or target.seat in self.silenced:
            return
        self.forward(bytes([sender.seat]) + data[1:], target.addr)

    def on_relay(self, data, addr):
        decoded = decode(data)
        if decoded is None:
            return
        kind, message_id, values, block = decoded
        if kind == PING:
            self.sock.sendto(encode(PONG, 0, values[0]), addr)
            return
        client = self.clients.get(addr)
        if kind == MSG_ACK:
            if client:
                client.unacked.pop(values[0], None)
            return
        if kind in UNRELIABLE:
            return
        if kind != 16:  # every reliable message is acknowledged
            self.sock.sendto(encode(MSG_ACK, 0, message_id), addr)
        if kind == 1:
            self.on_request_info(addr, values)
            return
        if client is None:
            return
        if kind == 16:
            client.last_frame = max(client.last_frame, values[0])
            return
        if message_id in client.seen:
            return
        client.seen.add(message_id)
        handler = {7: self.on_start_request, 10: self.on_checksum, 11: self.on_chat, 12: self.on_prefs,
                   14: self.on_dropped, 18: self.on_state}.get(kind)
        if handler:
            handler(client, values, block)

    def on_request_info(self, addr, values):
        if addr in self.clients:
            return  # a repeat of the registration
        args = self.args
        if args.reject is not None:
            client = Client(addr, -1)
            self.clients[addr] = client
            text = args.reject_text.encode()
            self.send_reliable(client, 2, args.reject, text)
            return
        seat = len(self.seats)
        if seat >= args.players:
            client = Client(addr, -1)
            self.clients[addr] = client
            self.send_reliable(client, 2, 0, b'room full')
            return
        client = Client(addr, seat)
        self.clients[addr] = client
        self.seats[seat] = client
        if not self.started:
            self.send_reliable(client, 3, args.players, seat, -1, 0)
            if len(self.seats) == args.start_with < args.players:
                self.start()  # the relay starts a room that is not full
            return
        playing = [c for c in self.seats.values() if c is not client]
        frame = max(c.last_frame for c in playing) + args.join_margin
        mask = 1 << seat  # the players in the game from the join on
        for c in playing:
            mask |= 1 << c.seat
        self.send_reliable(client, 3, args.players, seat, frame, mask)
        for c in playing:
            self.send_reliable(c, 15, seat, frame)
        self.send_reliable(min(playing, key=lambda c: c.seat), 17, frame)
        self.joiner = client

    def on_start_request(self, client, values, block):
        client.start_requested = True
        waiting = [c for c in self.seats.values()]
        if self.started or len(waiting) < self.args.start_with or not all(c.start_requested for c in waiting):
            return
        self.start()

    def start(self):
        self.started = True
        waiting = list(self.seats.values())
        mask = 0
        for c in waiting:
            mask |= 1 << c.seat
        for c in waiting:
            self.send_reliable(c, 8, mask, c.prefs_order)
            c.prefs_order += 1

    def on_checksum(self, client, values, block):
        frame, checksum = values
        self.checksums.setdefault(frame, {})[client.seat] = checksum

    def others(self, client):
        return [c for c in self.seats.values() if c is not client]

    def on_chat(self, client, values, block):
        _, dest, _, content = values
        for c in self.others(client):
            if dest in (-1, c.seat):
                self.send_reliable(c, 11, client.seat, dest, c.chat_order, content)
                c.chat_order += 1

    def on_prefs(self, client, values, block):
        _, _, length = values
        for c in self.others(client):
            self.send_reliable(c, 12, client.seat, c.prefs_order, length, block=block[:min(length, 800)])
            c.prefs_order += 1

    def on_dropped(self, client, values, block):
        pass

    def on_state(self, client, values, block):
        target = getattr(self, 'joiner', None)
        if target is not None:
            self.send_reliable(target, 18, *values, block=block[:min(values[3], 1000)])

    def check(self, reading, data):
        if reading.startswith('bad'):
            self.bad.append('%s: %s' % (reading, data.hex()))

    # The test's side.
    def on_control(self, text, addr):
        command, _, rest = text.partition(' ')
        words = [command] + rest.split(' ')
        answer = {'ok': True}
        if command == 'status':
            agree = sum(1 for r in self.checksums.values() if len(r) > 1 and len(set(r.values())) == 1)
            disagree = sum(1 for r in self.checksums.values() if len(set(r.values())) > 1)
            answer = {'seats': {str(s): c.addr[1] for s, c in self.seats.items()}, 'started': self.started,
                      'checksum_frames_agreeing': agree, 'checksum_frames_disagreeing': disagree,
                      'frame_reports': {str(s): c.last_frame for s, c in self.seats.items()},
                      'forwarded': self.forwarded, 'bad_datagrams': len(self.bad), 'first_bad': self.bad[:1]}
        elif command == 'end':
            for c in self.seats.values():
                self.send_reliable(c, 9, rest.encode())
        elif command == 'drop':
            seat = int(words[1])
            for c in self.seats.values():
                if c.seat != seat:
                    self.send_reliable(c, 13, seat)
        elif command == 'silence':
            seat = int(words[1])
            if words[2] == '1':
                self.silenced.add(seat)
            else:
                self.silenced.discard(seat)
        elif command == 'set':
            name, value = words[1], words[2]
            self.switch[name] = int(value)
        else:
            answer = {'ok': False}
        self.sock.sendto(json.dumps(answer).encode(), addr)

    def serve(self):
        print(self.sock.getsockname()[1], flush=True)
        while True:
            ready, _, _ = select.select([self.sock], [], [], 0.002)
            if ready:
                data, addr = self.sock.recvfrom(2048)
                if data.startswith(b'ctl '):
                    self.on_control(data[4:].decode(), addr)
                elif data.startswith(TAG):
                    self.check(read_relay(data), data)
                    self.on_relay(data, addr)
                else:
                    self.check(read_peer(data), data)
                    self.on_peer(data, addr)
            self.flush_scheduled()
            self.resend()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--players', type=int, default=2)
    parser.add_argument('--start-with', type=int, default=0, help='seats that start the game (default: all)')
    parser.add_argument('--loss', type=int, default=0)
    parser.add_argument('--dup', type=int, default=0)
    parser.add_argument('--reorder', type=int, default=0)
    parser.add_argument('--delay', type=int, default=0)
    parser.add_argument('--reject', type=int, default=None, help='reject every client with this reason')
    parser.add_argument('--reject-text', default='not today')
    parser.add_argument('--join-margin', type=int, default=90)
    parser.add_argument('--seed', type=int, default=1)
    args = parser.parse_args()
    if args.start_with <= 0:
        args.start_with = args.players
    try:
        Relay(args).serve()
    except KeyboardInterrupt:
        pass


if __name__ == '__main__':
    main()
