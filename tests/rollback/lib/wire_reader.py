#!/usr/bin/env python3
"""Readers of the rollback datagrams written from their tables of formats,
for the tests: wire_reader.py relay|peer, one datagram in hex per line in
("-" for none), one line out per datagram: "<type> <field>=<value> ..." with
texts up to their first NUL and byte blocks in hex, or "bad: <why>" when the
length is not the type's."""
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


def read_relay(data):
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


PEER_HEADER = struct.Struct('<IBHHBBB')
PEER_FORMATS = {
    1: ('<IHB', 'random zero16 zero8'),
    2: ('<I', 'random'),
    4: ('<bbI', 'frame_rate frame_delay ping'),
    5: ('<I', 'pong'),
    6: ('<', ''),
    7: ('<II', 'ack_generation ack_word'),
}
INPUT = struct.Struct('<' + 'Ii' * 4 + 'IIIIHB')


def read_peer(data):
    if len(data) < PEER_HEADER.size:
        return 'bad: short header'
    relay, queue, magic, seq, kind, one, zero = PEER_HEADER.unpack_from(data)
    if (one, zero) != (1, 0):
        return 'bad: fixed bytes'
    out = [str(kind), 'relay=%d queue=%d magic=%d seq=%d' % (relay, queue, magic, seq)]
    body = data[PEER_HEADER.size:]
    if kind == 3:
        if len(body) < INPUT.size:
            return 'bad: length'
        v = INPUT.unpack_from(body)
        status = ' '.join('%d/%d/%d' % (v[2 * i] & 1, v[2 * i] >> 1, v[2 * i + 1]) for i in range(4))
        start_gen, start_frame, ack_gen, ack_word, num_bits, size = v[8:]
        ack_frame = ack_word >> 1 if ack_word < (1 << 31) else (ack_word >> 1) - (1 << 31)
        if num_bits >= 4096:
            return 'bad: num_bits'
        bits = body[INPUT.size:]
        if len(bits) != (num_bits + 7) // 8:
            return 'bad: length %d' % len(data)
        out += ['status=' + status, 'start=%d/%d' % (start_gen, start_frame),
                'ack=%d/%d disconnect=%d' % (ack_gen, ack_frame, ack_word & 1),
                'num_bits=%d size=%d bits=%s' % (num_bits, size, bits.hex())]
        return ' '.join(out)
    if kind not in PEER_FORMATS:
        return 'bad: type'
    fmt, names = PEER_FORMATS[kind]
    fixed = struct.Struct(fmt)
    if len(body) != fixed.size:
        return 'bad: length %d' % len(data)
    values = fixed.unpack_from(body)
    if kind == 7:
        word = values[1]
        if word >> 31:
            return 'bad: ack bit 31'
        values = (values[0], word - (1 << 31) if word >> 30 else word)
        names = 'ack_generation ack_frame'
    out += ['%s=%d' % (n, v) for n, v in zip(names.split(), values)]
    return ' '.join(out)


if __name__ == '__main__':
    reader = read_relay if sys.argv[1] == 'relay' else read_peer
    for line in sys.stdin:
        line = line.strip()
        print(reader(bytes.fromhex(line) if line != '-' else b''))
