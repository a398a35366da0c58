"""Reads a rollback state image (hex on stdin) from the tables of its format
alone, writes it back from what was read and checks that the two byte strings
are equal, then prints a JSON summary of what it read.

Arguments: the number of input bytes the image holds (all players' records).
Exit status 1 with the reason when the bytes do not read or do not round trip.
"""
import json
import struct
import sys

INPUT_BYTES = int(sys.argv[1]) if len(sys.argv) > 1 else 0
data = bytes.fromhex(sys.stdin.read().strip())
pos = 0


def take(fmt):
    global pos
    size = struct.calcsize('<' + fmt)
    if pos + size > len(data):
        raise ValueError('image ends early at %d' % pos)
    value = struct.unpack_from('<' + fmt, data, pos)
    pos += size
    return value[0] if len(value) == 1 else value


def text():
    global pos
    end = data.index(b'\0', pos)
    t = data[pos:end].decode('latin-1')
    pos = end + 1
    return t


out = bytearray()


def put(fmt, *values):
    out.extend(struct.pack('<' + fmt, *values))


def put_text(t):
    out.extend(t.encode('latin-1') + b'\0')


def value():
    word = take('I')
    kind = word & 0xFFFFFF
    put('I', word)
    if kind in (0, 13):
        v = take('d')
        put('d', v)
        return {'real' if kind == 0 else 'bool': v}
    if kind == 7:
        v = take('i')
        put('i', v)
        return {'int32': v}
    if kind in (3, 10):
        v = take('Q')
        put('Q', v)
        return {'int64': v}
    if kind == 5:
        return {'undefined': None}
    if kind == 12:
        return {'null': None}
    if kind == 1:
        t = text()
        put_text(t)
        return {'string': t}
    if kind == 15:
        v = take('i')
        put('i', v)
        return {'ref': v}
    if kind == 2:
        m = marker()
        if m[0] in ('seen', 'owner'):
            return {'array': m}
        n = take('i')
        put('i', n)
        return {'array': m, 'items': [value() for _ in range(n)]}
    if kind == 6:
        return obj()
    raise ValueError('kind %d at %d' % (kind, pos))


def marker():
    tag = take('B')
    put('B', tag)
    if tag in (0, 1):
        i = take('i')
        put('i', i)
        return ('new' if tag == 0 else 'seen', i)
    if tag == 2:
        return ('owner',)
    if tag == 3:
        return ('none',)
    raise ValueError('marker %d' % tag)


def point():
    p = [take('f') for _ in range(6)]
    put('6f', *p)
    return p


def channel():
    name = text()
    put_text(name)
    kind, iterations, n = take('i'), take('i'), take('i')
    put('3i', kind, iterations, n)
    return {'name': name, 'type': kind, 'iterations': iterations, 'points': [point() for _ in range(n)]}


def obj():
    null = take('i')
    put('i', null)
    if null:
        return {'object': None}
    kind = take('i')
    put('i', kind)
    if kind == 1:
        iid, index = take('i'), take('i')
        put('2i', iid, index)
        return {'instance': iid, 'object_index': index}
    m = marker()
    result = {'object_kind': kind, 'marker': m}
    if m[0] != 'new':
        return result
    if kind == 3:
        fn, bound = take('i'), take('i')
        put('2i', fn, bound)
        result['function'] = fn
        result['bound'] = value() if bound == 1 else None
    elif kind == 11:
        name = text()
        put_text(name)
        n, asset = take('i'), take('i')
        put('2i', n, asset)
        result.update(name=name, asset=asset, channels=[channel() for _ in range(n)])
    elif kind == 12:
        result['channel'] = channel()
    elif kind == 13:
        result['point'] = point()
    result['vars'] = variables()
    return result


def variables():
    n = take('i')
    put('i', n)
    block = {}
    for _ in range(n):
        name = text()
        put_text(name)
        block[name] = value()
    return block


FIXED = ['flags', 'object', 'sprite'] + ['seq_pos', 'last_seq_pos', 'seq_dir', 'image_index', 'image_speed',
                                          'xscale', 'yscale', 'angle', 'alpha'] + ['blend', 'mask'] + [
    'depth', 'x', 'y', 'xstart', 'ystart', 'xprevious', 'yprevious', 'direction', 'speed', 'friction',
    'gravity_direction', 'gravity', 'hspeed', 'vspeed', 'bbox_left', 'bbox_right', 'bbox_top', 'bbox_bottom',
    'persistent']
FORMATS = 'Iii' + 'f' * 9 + 'Ii' + 'f' * 18 + 'i'


def instance():
    record = {}
    for name, fmt in zip(FIXED, FORMATS):
        record[name] = take(fmt)
        put(fmt, record[name])
    record['alarms'] = [take('i') for _ in range(12)]
    put('12i', *record['alarms'])
    has_path = take('i')
    put('i', has_path)
    if has_path:
        record['path'] = take('iffffffiffiff')
        put('iffffffiffiff', *record['path'])
    record['mouse_over'] = take('h')
    record['last_image_number'] = take('f')
    put('hf', record['mouse_over'], record['last_image_number'])
    record['vars'] = variables()
    return record


try:
    frame, room, count = take('Q'), take('i'), take('i')
    put('Qii', frame, room, count)
    instances = [instance() for _ in range(count)]
    inputs = data[pos:pos + INPUT_BYTES]
    pos += INPUT_BYTES
    out.extend(inputs)
    random_state = take('16Iii')
    put('16Iii', *random_state)
    if pos != len(data):
        raise ValueError('%d bytes after the random state' % (len(data) - pos))
    if bytes(out) != data:
        raise ValueError('written back, the image differs')
except (ValueError, struct.error) as e:
    print(e)
    sys.exit(1)

print(json.dumps({'frame': frame, 'room': room, 'instances': instances, 'inputs': inputs.hex(),
                  'random_index': random_state[16], 'random_seed': random_state[17]}, sort_keys=True))
