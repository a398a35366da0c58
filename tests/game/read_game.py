#!/usr/bin/env python3
"""Independent reader of a game data file: prints its chunks, header,
scripts, objects (with their own events) and option constants, one fact a
line, so that a test can compare them with what the runtime's loader built."""
import struct
import sys

data = open(sys.argv[1], "rb").read()


def u32(at):
    return struct.unpack_from("<I", data, at)[0]


def i32(at):
    return struct.unpack_from("<i", data, at)[0]


def text(ref_at):
    at = u32(ref_at)
    if at == 0:
        return "-"
    return data[at:data.index(b"\0", at)].decode()


chunks = {}
at = 8
while at < len(data):
    tag = data[at:at + 4].decode()
    length = u32(at + 4)
    print("chunk %s %d" % (tag, length))
    chunks[tag] = at + 8
    at += 8 + length

h = chunks["GEN8"]
version = data[h + 1]
print("header version %d game_id %d width %d height %d" % (version, u32(h + 20), u32(h + 60), u32(h + 64)))

p = chunks["SCPT"]
for i in range(u32(p)):
    r = u32(p + 4 + 4 * i)
    print("script %d %s" % (i, "%s %d" % (text(r), i32(r + 4)) if r else "-"))

p = chunks["OBJT"]
for i in range(u32(p)):
    r = u32(p + 4 + 4 * i)
    if r == 0:
        print("object %d -" % i)
        continue
    events = []
    at = r + 36
    if version >= 6:
        points = u32(r + 68)
        at = (r + 84 if version >= 9 else r + 72) + 8 * points
    for t in range(u32(at)):
        lst = u32(at + 4 + 4 * t)
        for e in range(u32(lst)):
            rec = u32(lst + 4 + 4 * e)
            action = u32(rec + 8)
            events.append("%d:%d:%d" % (t, i32(rec), i32(action + 32)))
    print("object %d %s parent %d events %s" % (i, text(r), i32(r + 28), " ".join(events)))

if "OPTN" in chunks:
    p = chunks["OPTN"]
    if i32(p) < 0:
        for c in range(u32(p + 60)):
            print("constant %s=%s" % (text(p + 64 + 8 * c), text(p + 68 + 8 * c)))
