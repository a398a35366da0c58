#!/usr/bin/env python3
"""Independent reader of the ROOM chunk of a game data file: prints the room
order, each room's settings, views, instance records, creation order and
layers with their elements (tile maps decoded), one fact a line, so that a
test can compare them with what the runtime's room reader built."""
import struct
import sys

data = open(sys.argv[1], "rb").read()


def u32(at):
    return struct.unpack_from("<I", data, at)[0]


def i32(at):
    return struct.unpack_from("<i", data, at)[0]


def f32(at):
    return struct.unpack_from("<f", data, at)[0]


def text(ref_at):
    at = u32(ref_at)
    if at == 0:
        return "-"
    return data[at:data.index(b"\0", at)].decode()


def items(list_at):
    if list_at == 0:
        return []
    return [u32(list_at + 4 + 4 * i) for i in range(u32(list_at))]


def decode(at, count):
    cells = []
    while len(cells) < count:
        c = data[at]
        if c & 0x80:
            cells += [u32(at + 1)] * ((c & 0x7F) + 1)
            at += 5
        else:
            cells += [u32(at + 1 + 4 * k) for k in range(c)]
            at += 1 + 4 * c
    return cells[:count]


chunks = {}
at = 8
while at < len(data):
    chunks[data[at:at + 4].decode()] = at + 8
    at += 8 + u32(at + 4)

h = chunks["GEN8"]
count_at = h + 128  # header version 14 and later
print(" ".join(["order"] + [str(i32(count_at + 4 + 4 * k)) for k in range(u32(count_at))]))

for index, r in enumerate(items(chunks["ROOM"])):
    if r == 0:
        print("room %d -" % index)
        continue
    flags = u32(r + 36)
    print("room %d %s caption %s size %dx%d speed %d persistent %d flags %d version %d" % (
        index, text(r), text(r + 4), i32(r + 8), i32(r + 12), i32(r + 16), i32(r + 20) != 0, flags & 0xFFFF,
        flags >> 16))
    print("physics %d gravity %d %d scale %g" % (i32(r + 60) != 0, int(f32(r + 80)), int(f32(r + 84)), f32(r + 88)))
    for v, at in enumerate(items(u32(r + 44))[:8]):
        print("view %d visible %d view %d %d %d %d port %d %d %d %d border %d %d speed %d %d follow %d" % (
            (v, i32(at) != 0) + tuple(i32(at + 4 + 4 * k) for k in range(13))))
    for at in items(u32(r + 48)):
        print("instance %d object %d at %d %d scale %g %g speed %g index %d colour %d angle %g" % (
            i32(at + 12), i32(at + 8), i32(at), i32(at + 4), f32(at + 20), f32(at + 24), f32(at + 28), i32(at + 32),
            u32(at + 36), f32(at + 40)))
    order = u32(r + 56)
    print(" ".join(["creation"] + [str(i32(order + 4 + 4 * k)) for k in range(u32(order))]))
    for at in items(u32(r + 92)):
        kind, props = i32(at + 8), i32(at + 44)
        print("layer %d %s type %d depth %d offset %g %g speed %g %g visible %d effect %s" % (
            i32(at + 4), text(at), kind, i32(at + 12), f32(at + 16), f32(at + 20), f32(at + 24), f32(at + 28),
            i32(at + 32) != 0, text(at + 40)))
        if u32(at + 40):
            for p in range(props):
                q = at + 48 + 12 * p
                print("property %d %s %s" % (i32(q), text(q + 4), text(q + 8)))
        d = at + 48 + 12 * props
        if kind == 1:
            print("background sprite %d htiled %d stretch %d colour %d index %g speed %g type %d" % (
                i32(d + 8), i32(d + 12) != 0, i32(d + 20) != 0, u32(d + 24), f32(d + 28), f32(d + 32), i32(d + 36)))
        elif kind == 2:
            print(" ".join(["instances"] + [str(i32(d + 4 + 4 * k)) for k in range(u32(d))]))
        elif kind == 3:
            for t in items(u32(d)):
                print("tile %d %d sprite %d region %d %d %d %d scale %g %g" % (
                    tuple(i32(t + 4 * k) for k in range(7)) + (f32(t + 36), f32(t + 40))))
            for name, lst in (("sprite", u32(d + 4)), ("sequence", u32(d + 8))):
                for s in items(lst):
                    print("%s %s asset %d at %d %d speed %g position %g angle %g" % (
                        name, text(s), i32(s + 4), i32(s + 8), i32(s + 12), f32(s + 28), f32(s + 36), f32(s + 40)))
            for s in items(u32(d + 12)):
                print("particles %s system %d at %d %d" % (text(s), i32(s + 8), i32(s + 12), i32(s + 16)))
            for s in items(u32(d + 16)):
                print("text %s at %d %d font %d \"%s\" align %d %d frame %g %g wrap %d" % (
                    text(s), i32(s + 4), i32(s + 8), i32(s + 12), text(s + 40), data[s + 44], data[s + 45],
                    f32(s + 60), f32(s + 64), i32(s + 68) != 0))
        elif kind == 4:
            w, hh = i32(d + 4), i32(d + 8)
            print("tilemap %d %dx%d cells %s" % (i32(d), w, hh, " ".join(str(c) for c in decode(d + 12, w * hh))))
