#!/usr/bin/env python3
"""Account folders for the account-file tests, written straight from the files'
layouts, and a reader of what Tavrin's writers wrote.

  account_fixtures.py write <save area> <scenario>
      makes the scenario's account folders in the save area.
  account_fixtures.py dump <file>
      prints the file as JSON with its list texts decoded, after checking that
      it is one line, that every table numbers its rows 0 .. n-1 and that
      "sync_time" holds one number; "sync_time" itself is left out, and so
      are the calendar instance ids of event rows.

A list text is the upper-case hexadecimal spelling of a little-endian stream:
int32 version 303, int32 count, then per value an int32 kind and its payload
(0 real / 13 bool: double; 1 text: int32 length and bytes; 2 array: int32
count and values; 5 undefined: nothing)."""
import json
import os
import struct
import sys

REAL, TEXT, ARRAY, UNDEFINED, BOOL = 0, 1, 2, 5, 13


def put_value(out, v):
    if isinstance(v, bool):
        out += struct.pack('<id', BOOL, 1.0 if v else 0.0)
    elif isinstance(v, (int, float)):
        out += struct.pack('<id', REAL, float(v))
    elif isinstance(v, str):
        b = v.encode()
        out += struct.pack('<ii', TEXT, len(b)) + b
    elif isinstance(v, list):
        out += struct.pack('<ii', ARRAY, len(v))
        for e in v:
            put_value(out, e)
    else:
        out += struct.pack('<i', UNDEFINED)


def list_text(values):
    out = bytearray(struct.pack('<ii', 303, len(values)))
    for v in values:
        put_value(out, v)
    return out.hex().upper()


def read_value(b, at):
    kind, = struct.unpack_from('<i', b, at)
    at += 4
    if kind in (REAL, BOOL):
        d, = struct.unpack_from('<d', b, at)
        return d, at + 8
    if kind == TEXT:
        n, = struct.unpack_from('<i', b, at)
        return b[at + 4:at + 4 + n].decode(), at + 4 + n
    if kind == ARRAY:
        n, = struct.unpack_from('<i', b, at)
        at += 4
        values = []
        for _ in range(n):
            v, at = read_value(b, at)
            values.append(v)
        return values, at
    if kind == UNDEFINED:
        return None, at
    raise ValueError('kind %d' % kind)


def parse_list_text(text):
    b = bytes.fromhex(text)
    version, count = struct.unpack_from('<ii', b, 0)
    assert version == 303, version
    at, values = 8, []
    for _ in range(count):
        v, at = read_value(b, at)
        values.append(v)
    assert at == len(b), 'trailing bytes'
    return values


def table(rows):
    return {str(k): row for k, row in enumerate(rows)}


def write(path, obj_or_text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    text = obj_or_text if isinstance(obj_or_text, str) else json.dumps(obj_or_text, separators=(',', ':'))
    with open(path, 'w') as f:
        f.write(text)


def course(rows, main, share=True):
    return {'sync_time': [20245.0], 'share': [share], 'content': table(rows), 'settings': {'main': main}}


WEEK = list_text([True, False, False, False, False, False, True])
TASKS = list_text(['read', 'write'])
DONE = list_text([1, 0])


def row(n, name='A', due=46000):
    """A course row of n stored values (the layouts 9, 10, 11, 12 and 14)."""
    base = [name, 'd', 30, due, 2, DONE, -1]
    if n == 9:
        return base + ['spare', 80]
    full = base + [15, 'spare', 80, TASKS, 46001, 600, 660]
    return full[:n]


def student(area):
    u = os.path.join(area, 'alice')
    ids = ['c9', 'c10', 'c11', 'c12', 'c14', 'gcal', 'ghost', 'c10', '../evil', 'chores', 'impactful']
    write(os.path.join(u, 'ccs.info'), {'sync_time': [1.0], 'order': ids,
                                        'colors': [255] * len(ids), 'bars': [True] * len(ids),
                                        'visible': [1] * len(ids)})
    write(os.path.join(u, 'c9.course'), course([row(9, 'Nine FqFtDq[SMX] one')],
                                              ['Course 9', 'old', 45990, 46100, -1, -1, 'x']))
    write(os.path.join(u, 'c10.course'), course([row(10)], ['Course 10', '', 45980, 46050, 2, 'manual', 3,
                                                            WEEK]))
    write(os.path.join(u, 'c11.course'), course([row(11), row(8), row(11)],
                                               ['Course 11', '', 46000, 46200, 1, 'automatic', 2, WEEK, 500,
                                                900]))
    # Row "1" is missing and row "2" has a text for its due date: both are
    # passed over and the rows close up.
    c12 = course([row(12)], ['Course 12', '', 46010, 46020, 1, 'manual', 2, WEEK, 480, 'late'])
    c12['content']['2'] = row(12)
    c12['content']['3'] = row(12)[:3] + ['soon'] + row(12)[4:]
    write(os.path.join(u, 'c12.course'), c12)
    write(os.path.join(u, 'c14.course'), course([row(14, 'P%Q'), row(14, 'R')],
                                               ['Course 14', 'x=y', 46005, 46300, 1, 'manual', 2, WEEK, 420, 840],
                                               share=False))
    write(os.path.join(u, '.course'), '')
    write(os.path.join(u, 'ghost.ics'), 'BEGIN:VCALENDAR')
    ev = lambda d, title, recover=False: [d, d, 600, 660, title, 'desc', 100001, recover]
    write(os.path.join(u, 'calendar.events'), {
        'sync_time': [1.0], 'share': [True, False],
        'impactful_events': table([ev(46001, 'Exam FqFtDq[SMX] quiz', True)]),
        'neutral_events': {'0': ev(46002, 'N0'), '1': ev(46003, 'N1'), '3': ev(46004, 'N3'),
                           '2': ev(46005, 'N2')[:6]}})
    write(os.path.join(u, 'teacher_calendar.events'), {
        'sync_time': [1.0], 'share': [False, False],
        'impactful_events': table([ev(46010, 'T0')]), 'neutral_events': table([ev(46011, 'T1')])})
    write(os.path.join(u, 'icals.info'), {'sync_time': [1.0], 'icals': ['gcal']})
    chore = ['Dishes', 10, list_text(['alice', 'bob']), False, 46000, -1, 'custom', 1020, 'daily',
             list_text([False, True, False, True, False, False, False]), list_text([]),
             list_text([['alice', 46001, 46003]])]
    write(os.path.join(u, 'chores.info'), {'sync_time': [1.0], 'share': [False],
                                           'content': {'0': chore, '2': chore, '1': chore[:5]}})
    write(os.path.join(u, 'view.info'), {'sync_time': [1.0], 'view': ['rm_year', 1, 46000, 46000],
                                         'day': ['normal'], 'year': ['events', 0]})


def damaged(area):
    u = os.path.join(area, 'bob')
    write(os.path.join(u, 'ccs.info'), {'sync_time': [1.0], 'order': ['a', 'b', 'c', 5]})
    write(os.path.join(u, 'a.course'), '')
    write(os.path.join(u, 'b.course'), '{"content": {"0": [1,2,3]}, "settings": {"main": 7}')
    write(os.path.join(u, 'c.course'), {'content': [1, 2], 'settings': {'main': [1, 2, 'x', None]},
                                        'share': 'yes'})
    write(os.path.join(u, '5.course'), {'sync_time': [1.0], 'content': {}, 'settings': {}})
    write(os.path.join(u, 'calendar.events'), 'not json at all')
    write(os.path.join(u, 'chores.info'), '[1,2,3]')
    write(os.path.join(u, 'view.info'), '{')


def no_ccs(area):
    u = os.path.join(area, 'carol')
    write(os.path.join(u, 'x.course'), course([row(14)], ['X', '', 46000, 46001, 1, 'manual', 2, WEEK, 1, 2]))
    write(os.path.join(u, 'calendar.events'), {'impactful_events': {}, 'neutral_events': {}})


def dump(path):
    with open(path) as f:
        text = f.read()
    assert '\n' not in text, 'more than one line'
    obj = json.loads(text)
    stamp = obj.pop('sync_time')
    # The year's digits, then the seconds into it: a stamp early in a year
    # is a small number (2027174 is 174 seconds into 2027).
    assert len(stamp) == 1 and isinstance(stamp[0], float) and stamp[0] == int(stamp[0]), stamp
    digits = str(int(stamp[0]))
    assert len(digits) > 4 and int(digits[:4]) >= 2024 and int(digits[4:]) < 366 * 86400, stamp
    for key, value in obj.items():
        if isinstance(value, dict) and key != 'settings':
            assert sorted(value, key=int) == [str(k) for k in range(len(value))], (key, list(value))
    name = os.path.basename(path)
    if name.endswith('.events'):
        # The calendar's instance id, which every opening gives anew.
        for group in ('impactful_events', 'neutral_events'):
            for r in obj[group].values():
                r[6] = 'calendar'
    if name == 'chores.info':
        for r in obj['content'].values():
            for c in (2, 9, 10, 11):
                r[c] = parse_list_text(r[c])
    if name.endswith('.course'):
        main = obj['settings']['main']
        main[7] = parse_list_text(main[7])
        for r in obj['content'].values():
            for c in (5, 10):
                if c < len(r):
                    r[c] = parse_list_text(r[c])
    print(json.dumps(obj, sort_keys=True))


if __name__ == '__main__':
    if sys.argv[1] == 'write':
        {'student': student, 'damaged': damaged, 'no_ccs': no_ccs}[sys.argv[3]](sys.argv[2])
    elif sys.argv[1] == 'dump':
        dump(sys.argv[2])
    elif sys.argv[1] == 'listtext':
        print(list_text(json.loads(sys.argv[2])))
