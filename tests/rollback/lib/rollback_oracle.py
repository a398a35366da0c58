#!/usr/bin/env python3
"""Independent forms of the rollback library's input encoding and state
checksum, written from their descriptions, for the tests to compare with.

  rollback_oracle.py encode   < lines "size reference_hex input_hex"
      prints per line the encoding as a string of 0/1 in stream order
  rollback_oracle.py checksum < lines of hex bytes ("-" for none)
      prints per line the checksum as 8 hex digits
  rollback_oracle.py corpus <folder>
      writes fuzz inputs: size byte, apply byte, reference, encodings
"""
import os
import random
import sys


def s32(x):
    x &= 0xFFFFFFFF
    return x - (1 << 32) if x & 0x80000000 else x


def checksum(data):
    sum1 = sum2 = 0xFFFF
    words = len(data) // 2
    i = 0
    while words:
        block = min(words, 360)
        words -= block
        for _ in range(block):
            w = data[i] | (data[i + 1] << 8)
            if w >= 0x8000:
                w -= 0x10000
            i += 2
            sum1 = s32(sum1 + w)
            sum2 = s32(sum2 + sum1)
        sum1 = s32((sum1 >> 16) + (sum1 & 0xFFFF))
        sum2 = s32((sum2 >> 16) + (sum2 & 0xFFFF))
    if len(data) & 1:
        sum1 = s32(sum1 + data[-1])
        sum2 = s32(sum2 + sum1)
    high = (((sum2 >> 16) + (sum2 & 0xFFFF)) & 0xFFFF) << 16
    return (high | ((sum1 >> 16) + (sum1 & 0xFFFF))) & 0xFFFFFFFF


def bits_of(value, n):
    """n bits of value, least significant first."""
    return ''.join('1' if value >> k & 1 else '0' for k in range(n))


def encode(size, reference, data):
    if data[:size] == reference[:size]:
        return '0'
    out = '1'
    changed_bytes = sum(1 for k in range(size) if data[k] != reference[k])
    changed_bits = sum(bin(data[k] ^ reference[k]).count('1') for k in range(size))
    bit_width = 4 if size < 3 else 8
    byte_width = 4 if size < 17 else 8
    bit_cost = changed_bits * (1 + bit_width)
    byte_cost = changed_bytes * (byte_width + 8)
    full_cost = size * 8
    if bit_cost < full_cost and bit_cost < byte_cost:
        out += bits_of(0, 2)
        for p in range(size * 8):
            new = data[p // 8] >> (p % 8) & 1
            if new != reference[p // 8] >> (p % 8) & 1:
                out += '1' + bits_of(p, bit_width) + str(new)
        out += '0'
    elif byte_cost >= full_cost:
        out += bits_of(2, 2)
        for k in range(size):
            out += bits_of(data[k], 8)
    else:
        out += bits_of(1, 2)
        for k in range(size):
            if data[k] != reference[k]:
                out += '1' + bits_of(k, byte_width) + bits_of(data[k], 8)
        out += '0'
    return out


def pack(stream):
    out = bytearray((len(stream) + 7) // 8)
    for i, c in enumerate(stream):
        if c == '1':
            out[i // 8] |= 1 << (i % 8)
    return bytes(out)


def corpus(folder):
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(90)
    for n, size in enumerate([1, 2, 3, 8, 16, 17, 30]):
        reference = bytes(rng.randrange(256) for _ in range(size))
        stream, current = '', reference
        for flips in [0, 1, 3, 12, size * 8]:
            data = bytearray(current)
            for _ in range(flips):
                p = rng.randrange(size * 8)
                data[p // 8] ^= 1 << (p % 8)
            stream += encode(size, current, bytes(data))
            current = bytes(data)
        with open(os.path.join(folder, f'run_{n}'), 'wb') as f:
            f.write(bytes([size - 1, n & 1]) + reference + pack(stream))


def main():
    mode = sys.argv[1]
    if mode == 'corpus':
        corpus(sys.argv[2])
        return
    for line in sys.stdin:
        fields = line.split()
        if not fields:
            continue
        if mode == 'encode':
            size = int(fields[0])
            print(encode(size, bytes.fromhex(fields[1]), bytes.fromhex(fields[2])))
        else:
            print('%08x' % checksum(b'' if fields[0] == '-' else bytes.fromhex(fields[0])))


if __name__ == '__main__':
    main()
