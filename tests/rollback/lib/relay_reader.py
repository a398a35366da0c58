#!/usr/bin/env python3
"""A reader of relay datagrams written from their table of formats, for the
tests: one datagram in hex per line in, one line out per datagram:
"<type> <field>=<value> ..." with texts up to their first NUL and byte blocks
in hex, or "bad: <why>" when the length is not the type's."""
import struct
import sys

HEADER = struct.Struct('<8s3sBI')
# type: (fixed fields after the header, names), then a bounded block or None
FORMATS = {
    1: ('<IQ16sBI', 'relay_number relay_value token use_prefs rtt', None),
    2: ('<B256s', 'reason text', None),
    3: ('<BBiI', 'room_size you join_frame peers', None),
    4: ('<Q', 'time', None),
    5: ('<Q', 'time', None),
    6: ('<I', 'message_id', None),
    7: ('<II', 'peers ordering', None),
    8: ('<II', 'peers ordering', None),
    9: ('<256s', 'text', None),
    10: ('<II', 'frame checksum', None),
    11: ('<iiI128s', 'src dest ordering content', None),
    12: ('<iII', 'player ordering length', 800),
    13: ('<I', 'player', None),
    14: ('<I', 'player', None),
    15: ('<Bi', 'player frame', None),
    16: ('<i', 'frame', None),
    17: ('<i', 'frame', None),
    18: ('<BBBIii', 'is_compressed slices index length frame generation', 1000),
}


def show(value):
    if isinstance(value, bytes):
        return value.split(b'\0', 1)[0].decode('latin-1') if len(value) > 16 else value.hex()
    return str(value)


def read(data):
    if len(data) < HEADER.size:
        return 'bad: short header'
    tag, version, kind, message_id = HEADER.unpack_from(data)
    if tag != b'qvnrelay':
        return 'bad: tag'
    if version != bytes([1, 8, 0]):
        return 'bad: version'
    out = [str(kind), 'id=%d' % message_id]
    if kind not in FORMATS:
        return ' '.join(out) if len(data) == HEADER.size else 'bad: length'
    fmt, names, bound = FORMATS[kind]
    fixed = struct.Struct(fmt)
    if len(data) < HEADER.size + fixed.size:
        return 'bad: length'
    values = fixed.unpack_from(data, HEADER.size)
    out += ['%s=%s' % (n, show(v)) for n, v in zip(names.split(), values)]
    expected = HEADER.size + fixed.size
    if bound:
        length = values[names.split().index('length')]
        block = data[expected:expected + min(length, bound)]
        expected += min(length, bound)
        out.append('data=' + block.hex())
    if len(data) != expected:
        return 'bad: length %d, expected %d' % (len(data), expected)
    return ' '.join(out)


for line in sys.stdin:
    print(read(bytes.fromhex(line.strip())) if line.strip() != '-' else read(b''))
