#!/usr/bin/env python3
"""The remote debugger from outside: a headless kvasm game run by the program
with -debugger, driven over TCP by a client written from the packet tables
(greeting, ping, pause and run, batches, restart tags, a request cut short,
quit, pokes, textures and flex-panel nodes, stepping over lines a kvasm
listing gives positions), the listener's loopback address, no listener without -debugger, five
busy ports, and the profiler's -profiledump file read back.

usage: debugger_client_test.py <kvpack> <kv_plain_host> <work folder> <kvasm>"""
import json
import os
import re
import socket
import struct
import subprocess
import sys
import tempfile
import time

KVPACK, HOST, WORK, KVASM = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')

# The greeting's constants, read from the networking layer's shared header.
with open(os.path.join(SOURCE, 'runtime/net-sockets/greeting.h')) as f:
    GREETING = f.read()


def constant(name):
    return int(re.search(name + r' = (0x[0-9A-Fa-f]+|\d+)', GREETING).group(1), 0)


BANNER = re.search(r'kGreetingBanner\[\] = "([^"]*)"', GREETING).group(1).encode() + b'\0'
CLIENT1, CLIENT2 = constant('kClientProof1'), constant('kClientProof2')
SERVER1, SERVER2 = constant('kServerProof1'), constant('kServerProof2')
TAG = 0xBE11C0DE
FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print('FAIL:', what)


def free_ports(n):
    """n consecutive free ports on the loopback address."""
    for _ in range(200):
        probe = socket.socket()
        probe.bind(('127.0.0.1', 0))
        base = probe.getsockname()[1]
        probe.close()
        if base + n >= 65535:
            continue
        held = []
        try:
            for p in range(base, base + n):
                s = socket.socket()
                s.bind(('127.0.0.1', p))
                held.append(s)
            return base
        except OSError:
            pass
        finally:
            for s in held:
                s.close()
    raise RuntimeError('no free ports')


LISTING = """
.entry kvl_Object_ob_a_Create_0
    call.i ds_list_create 0
    popz.v
    exit
.entry kvl_Object_ob_a_Step_0
    push.d 7
    pop.v.d self.seen
    exit
"""


def assemble(listing):
    """The words of a kvasm listing (one entry named watch)."""
    folder = os.path.join(WORK, 'asm')
    os.makedirs(folder, exist_ok=True)
    src, out = os.path.join(folder, 'w.kvasm'), os.path.join(folder, 'w.bin')
    with open(src, 'w') as f:
        f.write('.entry watch\n' + listing)
    subprocess.run([KVASM, src, '-o', out], check=True)
    with open(out, 'rb') as f:
        return f.read()


def text_field(t):
    b = t.encode()
    return struct.pack('<I', len(b) + 1) + b + b'\0'


def expression(code, variables=(), functions=(), strings=(), string_refs=()):
    """A compiled expression: the code and its variable, function and string
    patches."""
    out = struct.pack('<I', len(code)) + code + struct.pack('<I', len(variables))
    for name, refs in variables:
        out += text_field(name) + struct.pack('<I', len(refs)) + b''.join(struct.pack('<II', t, o) for t, o in refs)
    out += struct.pack('<I', len(functions))
    for name, offsets in functions:
        out += text_field(name) + struct.pack('<I', len(offsets)) + b''.join(struct.pack('<I', o) for o in offsets)
    out += struct.pack('<I', len(strings)) + b''.join(text_field(t) for t in strings)
    out += struct.pack('<I', len(string_refs)) + b''.join(struct.pack('<I', o) for o in string_refs)
    return out


REAL_051 = 'push.d 0.51\nret.d\n'
REAL_05 = 'push.d 0.5\nret.d\n'
FAILS = 'push.s "x"\npush.d 1\nsub.d.s\nret.v\n'


def watches(s, entries):
    """Command 10 with (id, expression bytes) pairs; (id, value) pairs back."""
    body = struct.pack('<I', len(entries))
    for wid, expr in entries:
        body += struct.pack('<I', wid) + text_field('source') + expr
    send(s, 10, body)
    r = Reader(reply(s))
    check(r.take('I') == 10, 'watches answer command 10')
    out = [(r.take('I'), value(r)) for _ in range(r.take('I'))]
    check(r.at == len(r.data), 'the watch reply is read whole')
    return out


def write_game(name, port, listings=(('game', LISTING),), scripts=(), world=None):
    """A kvpack-written game of one object in one room (or the sprites,
    objects and rooms of `world`): its code from the listings (name, text),
    its scripts named."""
    folder = os.path.join(WORK, name)
    os.makedirs(folder, exist_ok=True)
    paths = []
    for stem, text in listings:
        paths.append(os.path.join(folder, stem + '.kvasm'))
        with open(paths[-1], 'w') as f:
            f.write(text)
    manifest = {
        'header': {'version': 17, 'name': 'Dbg', 'display_name': 'Dbg', 'width': 64, 'height': 48, 'speed': 60,
                   'debugger_port': port},
        'bytecode': {'listings': paths},
        'scripts': [{'name': n} for n in scripts],
        'objects': [{'name': 'ob_a', 'events': [{'event': 'Create'}, {'event': 'Step'}]}],
        'rooms': [{'name': 'rm_a', 'width': 64, 'height': 48, 'speed': 60,
                   'instances': [{'id': 100001, 'object': 'ob_a'}],
                   'layers': [{'name': 'Inst', 'type': 'instances', 'instances': [100001]}]}],
    }
    manifest.update(world or {})
    path = os.path.join(folder, 'manifest.json')
    with open(path, 'w') as f:
        json.dump(manifest, f)
    out = os.path.join(folder, 'game.ios')
    subprocess.run([KVPACK, path, out], check=True)
    return out


def start(game, *options, frames=100000):
    home = os.path.join(WORK, 'home')
    env = dict(os.environ, SDL_VIDEODRIVER='dummy', SDL_AUDIODRIVER='dummy',
               XDG_DATA_HOME=home + '/data', XDG_CONFIG_HOME=home + '/config')
    log = tempfile.TemporaryFile(dir=WORK)
    proc = subprocess.Popen([HOST, *options, '-game', game, '--kv-frames', str(frames)], stdout=log,
                            stderr=subprocess.STDOUT, env=env)
    return proc, log


def output(log):
    log.seek(0)
    return log.read().decode(errors='replace')


def connect(port, proc):
    for _ in range(400):
        try:
            return socket.create_connection(('127.0.0.1', port), timeout=10)
        except OSError:
            if proc.poll() is not None:
                return None
            time.sleep(0.05)
    return None


def read_exact(s, n):
    data = b''
    while len(data) < n:
        chunk = s.recv(n - len(data))
        if not chunk:
            raise EOFError('connection closed')
        data += chunk
    return data


def handshake(s):
    check(read_exact(s, len(BANNER)) == BANNER, 'the greeting banner')
    s.sendall(struct.pack('<IIII', CLIENT1, CLIENT2, 16, 0))
    check(struct.unpack('<III', read_exact(s, 12)) == (SERVER1, SERVER2, 12), 'the server confirmation')


def send(s, command, fields=b''):
    s.sendall(struct.pack('<IIII', TAG, 44, 16 + len(fields), command) + fields)


def reply(s):
    tag, size = struct.unpack('<II', read_exact(s, 8))
    check(tag == TAG, 'reply tag')
    return read_exact(s, size - 8)


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, fmt):
        v = struct.unpack_from('<' + fmt, self.data, self.at)
        self.at += struct.calcsize('<' + fmt)
        return v[0] if len(v) == 1 else v

    def text(self):
        n = self.take('I')
        t = self.data[self.at:self.at + n - 1].decode()
        check(self.data[self.at + n - 1] == 0, 'texts end with a NUL')
        self.at += n
        return t


def parse_ping(r):
    ping = {'paused': r.take('I'), 'token': r.take('I')}
    ping['fps'] = [r.take('f') for _ in range(r.take('I'))]
    ping['fps_now'] = r.take('i')
    ping['heap'] = r.take('I')
    ping['free'] = r.take('Q')
    ping['tags'] = [(r.take('H'), r.text()) for _ in range(r.take('H'))]
    ping['console'] = r.text()
    frames = r.take('i')
    ping['profile'] = None
    if frames:
        total, step, between, count = r.take('f'), r.take('f'), r.take('f'), r.take('i')
        nodes = [r.take('IIIii') for _ in range(count)]
        check(r.take('I') == 0, 'the profile block ends with 0')
        ping['profile'] = {'frames': frames, 'total': total, 'step': step, 'between': between, 'nodes': nodes}
    return ping


def parse_structure(body):
    """The game-structure reply, section by section; the reader's end must be
    the reply's end."""
    r = Reader(body)
    check(r.take('I') == 2, 'the structure answers command 2')
    out = {}
    check(r.take('I') == 0x5645525F, 'version section')
    out['version'], out['platform'] = r.take('I'), r.take('I')
    check(r.take('I') == 0x434F4445, 'code section')
    total = r.take('I')
    out['code'] = [(r.take('I'), r.text()) for _ in range(total)]
    check(r.take('I') == 0x4F424A5F, 'object section')
    out['objects'] = []
    for _ in range(r.take('I')):
        o = {'index': r.take('I'), 'flags': r.take('I'), 'sprite': r.take('i'), 'mask': r.take('i'),
             'depth': r.take('i'), 'parent': r.take('i'), 'name': r.text(), 'events': []}
        for t in range(15):
            o['events'].append([(r.take('I'), r.take('I'), r.take('Q'), r.text()) for _ in range(r.take('I'))])
        out['objects'].append(o)
    check(r.take('I') == 0x53435254, 'script section')
    out['scripts'] = []
    for _ in range(r.take('I')):
        index = r.take('I')
        if index == 0xFFFFFFFF:
            out['scripts'].append((index, r.text()))
        else:
            out['scripts'].append((index, r.take('Q'), r.take('Q'), r.text()))
    check(r.take('I') == 0x46554E43, 'function section')
    out['functions'] = [r.text() for _ in range(r.take('I'))]
    out['variables'] = [(r.take('i'), r.text()) for _ in range(r.take('I'))]
    check(r.take('I') == 0x43434F44, 'creation-code section')
    out['rooms'] = []
    for _ in range(r.take('I')):
        name = r.text()
        code = r.take('I')
        address = r.take('Q') if code != 0xFFFFFFFF else 0
        instances = [(r.take('I'), r.take('Q'), r.text(), r.take('I')) for _ in range(r.take('I'))]
        out['rooms'].append((name, code, address, instances))
    check(r.take('I') == 0x55494343, 'UI creation-code section')
    check(r.take('I') == 0, 'no UI layer records')
    check(r.take('I') == 0x544D4C4E, 'timeline section')
    out['timelines'] = []
    for _ in range(r.take('I')):
        name, moments = r.text(), r.take('I')
        out['timelines'].append((name, [(r.take('I'), r.take('I'), r.take('Q')) for _ in range(moments)]))
    check(r.at == len(body), 'the structure is read whole')
    return out


def value(r):
    kind = r.take('I')
    k = kind & 0xFFFFFF
    if k in (0, 13):
        return (k, r.take('d'))
    if k == 1:
        return (k, r.text())
    if k in (2, 3, 10, 15):
        return (k, r.take('Q'))
    if k == 6:
        return (k, r.take('Q'), r.take('i'))
    if k == 7:
        return (k, r.take('i'))
    return (k,)


def instance_ref(r):
    i = r.take('I')
    return i if i != 0xFFFFFFFF else value(r)


def locals_list(r):
    return [(r.take('i'), value(r)) for _ in range(r.take('I'))]


def instance_vars(r):
    out = []
    for _ in range(r.take('I')):
        slot = r.take('i')
        out.append((slot if slot >= 0 else r.text(), value(r)))
    return out


def builtin_block(r):
    fields = [r.take('I')]
    fields += [r.take('f' if c == 'f' else 'I') for c in
               'Iff' 'fffffff' 'ff' 'I' 'ff' 'I' 'f' 'I' 'fff' + 'I' * 12 + 'IffIfffffIfIiI' 'ffff' 'ffff' 'II' 'f'
               'ffffff' 'f' 'I' 'ff' 'II' 'ff' 'I' 'II' 'ff' 'I']
    layer, sequence = value(r), value(r)
    low, space = r.take('I'), r.take('I')
    return {'id': fields[0], 'object_index': fields[1], 'x': fields[2], 'y': fields[3], 'fields': len(fields),
            'layer': layer, 'sequence': sequence, 'space': (low, space), 'vars': instance_vars(r)}


def parse_update(body):
    r = Reader(body)
    check(r.take('I') == 11, 'an update answers command 11')
    u = {'paused': r.take('I')}
    counts = lambda: [r.take('I') for _ in range(6)]
    instances = lambda: [(r.take('I'), r.take('I')) for _ in range(r.take('I'))]
    globals_ = lambda: [(r.take('i'), value(r)) for _ in range(r.take('I'))]
    if not u['paused']:
        u['globals'], u['counts'], u['instances'] = globals_(), counts(), instances()
    else:
        u['heap'], u['free'] = r.take('I'), r.take('Q')
        u['code'] = r.take('Q')
        if u['code'] != 0xFFFFFFFFFFFFFFFF:
            u['offset'], u['self'], u['other'] = r.take('I'), instance_ref(r), instance_ref(r)
            u['locals'] = locals_list(r)
            u['builtins'] = builtin_block(r) if r.take('I') == 1 else None
            argc = r.take('I')
            if argc != 0xFFFFFFFF:
                u['args'] = [value(r) for _ in range(argc)]
                u['stack'] = r.take('I')
                check(u['stack'] == 0, 'no callers of an event handler')
        u['globals'] = globals_()
        u['output'] = r.text()
        u['counts'], u['instances'] = counts(), instances()
        if r.take('I') == 40:
            u['states'] = [r.take('I') for _ in range(39)]
            check(r.take('I') == 0, 'the render-state block ends with 0')
        textures, surfaces = r.take('I'), r.take('I')
        u['textures'] = [r.take('i') for _ in range(textures)]
        u['surfaces'] = [(r.take('i'), r.take('i')) for _ in range(surfaces)]
        u['error'] = r.text()
    check(r.at == len(body), 'the update is read whole')
    return u


def update(s, flags):
    send(s, 11, struct.pack('<i', flags))
    return parse_update(reply(s))


def ping(s, token, flags=0):
    send(s, 1, struct.pack('<Ii', token, flags))
    r = Reader(reply(s))
    check(r.take('I') == 1, 'a ping answers command 1')
    p = parse_ping(r)
    check(r.at == len(r.data), 'the ping reply is read whole')
    check(p['token'] == token, 'the ping echoes its token')
    return p


def wait_for(s, predicate, token_base, flags=0, tries=200):
    for i in range(tries):
        p = ping(s, token_base + i, flags)
        if predicate(p):
            return p
        time.sleep(0.02)
    return None


def debugged(game, port):
    """The game run with -debugger and a client connected to it past the
    handshake: (process, log, socket), the socket None (and the process
    ended) when nothing listens."""
    proc, log = start(game, '-debugger')
    s = connect(port, proc)
    check(s is not None, 'the game\'s debugger listens\n' + output(log))
    if s is None:
        proc.kill()
        proc.wait()
        return proc, log, None
    handshake(s)
    return proc, log, s


def session():
    print("session")
    port = free_ports(1)
    game = write_game('session', port)
    proc, log = start(game, '-debugger')
    s = connect(port, proc)
    check(s is not None, 'the debugger listens at the data file\'s port\n' + output(log))
    if s is None:
        proc.kill()
        return
    # Only the loopback address listens.
    listening = subprocess.run(['ss', '-Hltn', 'sport = :%d' % port], capture_output=True, text=True).stdout
    check(re.search(r'127\.0\.0\.1\]?:%d ' % port, listening) is not None and '*:%d' % port not in listening,
          'loopback only: ' + listening)
    handshake(s)

    first = ping(s, 7)
    check(first['paused'] == 0, 'the game runs')
    check(first['heap'] > 0, 'heap bytes in use reported')
    check(first['profile'] is None, 'no profile block before profiling')
    later = wait_for(s, lambda p: len(p['fps']) > 0, 100)
    check(later is not None, 'frame-rate samples arrive between pings')
    # Console forwarding: the connection's own line reaches the client.
    text = first['console'] + (later['console'] if later else '')
    check('Debugger connected' in text, 'console text is forwarded: %r' % text)

    # The profiler: enabled by flag bit 0; its block is the tree, root first.
    prof = wait_for(s, lambda p: p['profile'] is not None, 300, flags=1)
    check(prof is not None, 'a profile block arrives once profiling')
    if prof:
        nodes = prof['profile']['nodes']
        check(nodes[0][0] == 0, 'the root node comes first')
        ids = {n[0] for n in nodes}
        check(600021 in ids, 'the step tag reports 600021: %r' % sorted(ids))
        check(any(100000 <= i < 200000 for i in ids), 'a code block reports 100000 + its index')
        for n in nodes:
            for link in (n[3], n[4]):
                check(-1 <= link < len(nodes), 'tree links stay inside the pool')
    # Reading resets: the next block counts only the frames since.
    again = wait_for(s, lambda p: p['profile'] is not None, 500, flags=1)
    if prof and again:
        check(again['profile']['frames'] <= prof['profile']['frames'] + 200, 'reset after reading')

    # The game structure, parsed whole; the same bytes a second time.
    send(s, 2)
    body = reply(s)
    send(s, 2)
    check(reply(s) == body, 'the structure is stable')
    st = parse_structure(body)
    check(st['version'] == 22 and st['platform'] == 1, 'protocol version and platform')
    check(sorted(c[1] for c in st['code']) == ['kvl_Object_ob_a_Create_0', 'kvl_Object_ob_a_Step_0'],
          'the code blocks: %r' % st['code'])
    obj = [o for o in st['objects'] if o['name'] == 'ob_a']
    check(len(obj) == 1, 'the object is listed')
    step = obj[0]['events'][3] if obj else []
    check(len(step) == 1 and step[0][0] == 0 and step[0][3] == 'kvl_Object_ob_a_Step_0', 'its step handler')
    check('show_debug_message' in st['functions'], 'built-in names')
    check(st['rooms'] and st['rooms'][0][0] == 'rm_a' and st['rooms'][0][3] == [], 'the room: %r' % st['rooms'])

    # Watches while the game runs: on the dummy instance; an error, an
    # unknown function and a patch outside the code answer "Unable to evaluate".
    check(watches(s, []) == [], 'no watches')
    code = assemble(REAL_051)
    answers = watches(s, [(5, expression(code)), (6, expression(assemble(FAILS))),
                          (7, expression(code, functions=[('no_such_function', [0])])),
                          (8, expression(code, strings=['a'], string_refs=[len(code) + 8])),
                          (9, expression(assemble('top:\n    b top\n')))])
    check(answers[0] == (5, (0, 0.51)), 'a watch evaluates: %r' % answers)
    unable = (1, 'Unable to evaluate')
    check([a[1] for a in answers[1:]] == [unable] * 4, 'unevaluable watches (a loop among them): %r' % answers[1:])
    # Patch strings: an empty entry pushes the empty text.
    text_code = assemble('push.s "placeholder"\nconv.s.v\nret.v\n')
    texts = watches(s, [(10, expression(text_code, strings=[''], string_refs=[4])),
                        (11, expression(text_code, strings=['abc'], string_refs=[4]))])
    check(texts == [(10, (1, '')), (11, (1, 'abc'))], 'patch strings push their entries: %r' % texts)

    # Conditional breakpoints: 0.5 does not stop, 0.51 and an error do.
    if step and step[0][2]:
        address = step[0][2]
        for listing, stops in ((REAL_05, False), (REAL_051, True), (FAILS, True)):
            condition = text_field('cond') + expression(assemble(listing))
            send(s, 9, struct.pack('<IQII', 1, address, 1, len(condition)) + condition)
            if stops:
                held = wait_for(s, lambda p: p['paused'] == 1, 1600)
                check(held is not None, 'condition %r stops' % listing)
            else:
                ran = wait_for(s, lambda p: len(p['fps']) > 3, 1600)
                check(ran is not None and ran['paused'] == 0, 'condition %r does not stop' % listing)
            send(s, 9, struct.pack('<IQII', 1, address, 0, 0))
            send(s, 4)
            wait_for(s, lambda p: p['paused'] == 0, 1700)

    # A breakpoint on the step handler's first instruction holds the game
    # (the paused loop serves the pings); clearing it and running resumes.
    if step and step[0][2]:
        address = step[0][2]
        send(s, 9, struct.pack('<IQII', 2, address, 1, 0) + struct.pack('<QII', 8, 1, 0))
        held = wait_for(s, lambda p: p['paused'] == 1, 1100)
        check(held is not None, 'the breakpoint stops the game')
        full = update(s, 0x7F)
        check(full['paused'] == 1 and full['code'] == address and full['offset'] == 0, 'stopped at the breakpoint')
        check(full['self'] == 100001 and full['other'] == 100001, 'self and other: %r' % (full.get('self'),))
        b = full.get('builtins') or {}
        check(b.get('id') == 100001 and b.get('fields') == 79, 'the built-in block: %r' % b)
        check(b.get('object_index') == obj[0]['index'] and b.get('space') == (0, 0), 'the built-in block fields')
        check('args' in full and full['args'] == [], 'the call stack with no arguments')
        check(full['instances'] == [(100001, obj[0]['index'])], 'the instance list: %r' % full['instances'])
        check(len(full.get('states', [])) == 39, 'render states')
        # A watch while stopped runs on the stopped code's self.
        me = watches(s, [(1, expression(assemble('push.v self.seen\nret.v\n'), variables=[('seen', [(0, 0)])]))])
        check(me == [(1, (0, 7.0))], 'a watch on self while stopped: %r' % me)
        bare = update(s, 0)
        check('builtins' in bare and bare['builtins'] is None and 'args' not in bare, 'flags 0 while paused')
        check(bare['globals'] == [] and bare['instances'] == [] and 'states' not in bare, 'flags 0: nothing listed')
        send(s, 9, struct.pack('<IQII', 1, address, 0, 0))
        send(s, 4)
        check(wait_for(s, lambda p: p['paused'] == 0 and len(p['fps']) > 0, 1400) is not None,
              'cleared and run, the game goes on')

    # The update while running: the instance list and the six counts.
    live = update(s, 0x9)
    check(live['paused'] == 0 and len(live['counts']) == 6, 'the running update')
    check([i[0] for i in live['instances']] == [100001], 'the running instance list: %r' % live['instances'])

    # Inspection: an instance by id (and one that is not there), addresses
    # that name no live object or array, a buffer that does not exist.
    send(s, 7, struct.pack('<III', 2, 100001, 7))
    r = Reader(reply(s))
    check(r.take('I') == 7 and r.take('I') == 2, 'instances: the count')
    check(r.take('I') == 100001 and r.take('I') == 1, 'the instance is found')
    block = builtin_block(r)
    check(block['id'] == 100001 and block['fields'] == 79, 'its built-in block')
    check(r.take('I') == 7 and r.take('I') == 0, 'an unknown id is absent')
    check(r.at == len(r.data), 'the instances reply is read whole')
    send(s, 8, struct.pack('<IQQ', 2, 0, 0x10))
    body = reply(s)
    check(body == struct.pack('<IIQIQI', 8, 2, 0, 0, 0x10, 0), 'object addresses that are not live: %r' % body)
    send(s, 12, struct.pack('<IQi', 1, 0x1234560, 0))
    check(reply(s) == struct.pack('<IIQIII', 12, 1, 0x1234560, 0, 0, 0), 'an address that is not a live array')
    send(s, 16, struct.pack('<iiI', 1, 77, 0))
    check(reply(s) == struct.pack('<IIII', 16, 1, 77, 0xFFFFFFFF), 'a buffer that does not exist')
    # Data structures: the create event's empty list; a handle that names none.
    send(s, 13, struct.pack('<IIIiIIi', 2, 0, 0, -1, 0, 9, 0))
    check(reply(s) == struct.pack('<IIIIIIIIIII', 13, 2, 0, 0, 0, 0, 0, 0, 9, 0, 0xFFFFFFFF),
          'structures: an empty list and a missing one')
    # A count larger than the request holds: no reply; the next ping still.
    send(s, 7, struct.pack('<II', 1000, 1))
    check(ping(s, 4321)['token'] == 4321, 'an instance request past its end gets no reply')

    # Pause and run.
    send(s, 3)
    check(ping(s, 900)['paused'] == 1, 'pause holds the game')
    quiet = ping(s, 901)
    send(s, 4)
    check(ping(s, 902)['paused'] == 0, 'run resumes it')
    check(quiet['fps'] == [], 'no samples while paused')

    # A batch: the selected instance and the ping; an unknown sub-command
    # answers only its number.
    send(s, 19, struct.pack('<iiiiIi', 3, 15, 2, 1, 55, 0))
    r = Reader(reply(s))
    check(r.take('I') == 19 and r.take('I') == 3, 'the batch echoes its count')
    check(r.take('I') == 15 and r.take('I') == 0xFFFFFFFF, 'selected instance inside a batch')
    check(r.take('I') == 2, 'an unserved sub-command is echoed alone')
    check(r.take('I') == 1 and parse_ping(r)['token'] == 55, 'a ping inside a batch')
    # Command 15 alone: a 16-byte reply.
    send(s, 15)
    body = reply(s)
    check(len(body) == 8 and struct.unpack('<II', body) == (15, 0xFFFFFFFF), 'command 15 alone')
    # A ping cut short is answered with nothing; the next one still is.
    send(s, 1, struct.pack('<I', 5))
    check(ping(s, 1234)['token'] == 1234, 'a request past its end gets no reply')

    # Restart: tagged "Game restarted" (kind 2) by the run's restart.
    send(s, 14)
    restarted = wait_for(s, lambda p: (2, 'Game restarted') in p['tags'], 2000)
    check(restarted is not None, 'the restart is tagged')
    # Restarted while held at a breakpoint: the restart takes the breakpoints
    # out of the code and puts them back in the restarted game's, which stops
    # at the same place again.
    if step and step[0][2]:
        address = step[0][2]
        send(s, 9, struct.pack('<IQII', 1, address, 1, 0))
        check(wait_for(s, lambda p: p['paused'] == 1, 2100) is not None, 'held before the restart')
        send(s, 14)  # unpauses at once: a pause after it is the restarted game's
        check(wait_for(s, lambda p: p['paused'] == 1, 2300) is not None,
              'the restarted game stops at the breakpoint set before')
        send(s, 9, struct.pack('<IQII', 1, address, 0, 0))
        send(s, 4)
        check(wait_for(s, lambda p: p['paused'] == 0, 2500) is not None, 'cleared, the game runs on')

    # Quit, then the disconnect: the server is destroyed at the next tick.
    send(s, 20)
    ping(s, 3000)
    s.close()
    deadline = time.time() + 10
    while time.time() < deadline and 'Killing debug server' not in output(log):
        time.sleep(0.05)
    out = output(log)
    check('Got Debugger quit command' in out, 'quit is logged')
    check('Debugger disconnected' in out, 'the disconnect is logged')
    check('Killing debug server' in out, 'the server goes after quit and disconnect')
    check(proc.poll() is None, 'the game runs on without a debugger')
    proc.kill()
    proc.wait()


# Two rooms: the first one's instance goes to the next room in its first step.
ROOM_GOTO = """
.entry kvl_Object_ob_a_Step_0
    call.i room_goto_next 0
    popz.v
    exit
"""
TWO_ROOMS = {
    'objects': [{'name': 'ob_a', 'events': [{'event': 'Step'}]}],
    'rooms': [{'name': 'rm_first', 'width': 64, 'height': 48, 'speed': 60,
               'instances': [{'id': 100001, 'object': 'ob_a'}],
               'layers': [{'name': 'Inst', 'type': 'instances', 'instances': [100001]}]},
              {'name': 'rm_second', 'width': 64, 'height': 48, 'speed': 60}],
}


def room_switch_tagged():
    """A room change reaches the debugger as a tag (kind 2) naming both
    rooms; the tags wait for the first ping."""
    print("room_switch_tagged")
    port = free_ports(1)
    proc, log, s = debugged(write_game('rooms', port, listings=(('game', ROOM_GOTO),), world=TWO_ROOMS), port)
    if s is None:
        return
    tagged = wait_for(s, lambda p: (2, 'Room switch from rm_first to rm_second') in p['tags'], 4000)
    check(tagged is not None, 'the room change is tagged\n' + output(log))
    s.close()
    proc.kill()
    proc.wait()


def no_listener_without_option():
    port = free_ports(1)
    game = write_game('off', port)
    proc, log = start(game, frames=30)
    proc.wait(timeout=60)
    check(connect(port, proc) is None, 'nothing listens without -debugger')
    check('DbgServer' not in output(log), 'no debugger server without -debugger')


def five_busy_ports():
    base = free_ports(5)
    held = []
    for p in range(base, base + 5):
        b = socket.socket()
        b.bind(('127.0.0.1', p))
        b.listen(1)
        held.append(b)
    game = write_game('busy', base)
    proc, log = start(game, '-debugger', frames=30)
    status = proc.wait(timeout=60)
    out = output(log)
    for b in held:
        b.close()
    check(out.count('Trying debugger server port') == 5, 'five tries: ' + out[-2000:])
    check('Unable to create DbgTCPServer_Server' in out, 'the error names the server')
    check(status != 0, 'start-up fails')


# Two overlapping instances with precise masks, a collision event between
# them: the collision phase tests the pair.
COLLIDING = {
    'sprites': [{'name': 'sp_box', 'generate': {'width': 16, 'height': 16, 'frames': 1}}],
    'objects': [{'name': 'ob_a', 'sprite': 'sp_box',
                 'events': [{'event': 'Create'}, {'event': 'Step'}, {'event': 'Collision', 'with': 'ob_b'}]},
                {'name': 'ob_b', 'sprite': 'sp_box'}],
    'rooms': [{'name': 'rm_a', 'width': 64, 'height': 48, 'speed': 60,
               'instances': [{'id': 100001, 'object': 'ob_a', 'x': 8, 'y': 8},
                             {'id': 100002, 'object': 'ob_b', 'x': 12, 'y': 12}],
               'layers': [{'name': 'Inst', 'type': 'instances', 'instances': [100001, 100002]}]}],
}


def ping_while_waiting():
    """-debuggerwait with -debuggerping: the development environment is
    pinged while the game waits for its debugger, and the breakpoints end
    the wait with the run paused."""
    print("ping_while_waiting")
    port = free_ports(1)
    game = write_game('waiting', port)
    ide = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    ide.bind(('127.0.0.1', 0))
    ide.settimeout(5)
    proc, log = start(game, '-debugger', '-debuggerwait', '-debuggerping', str(ide.getsockname()[1]))
    try:
        data = ide.recv(64)
    except socket.timeout:
        data = b''
    ide.close()
    check(data == b'KVS:Ping', 'the waiting game pings the development environment\n' + output(log)[-2000:])
    s = connect(port, proc)
    check(s is not None, 'the waiting game listens')
    if s:
        handshake(s)
        send(s, 9, struct.pack('<I', 0))
        check(wait_for(s, lambda p: p['paused'] == 1, 3100) is not None, 'the run starts paused')
        s.close()
    proc.kill()
    proc.wait()


def profile_dump():
    port = free_ports(1)
    game = write_game('dump', port, (('game', LISTING + '.entry kvl_Object_ob_a_Collision_1\n    exit\n'),),
                      world=COLLIDING)
    dump = os.path.join(WORK, 'profile.txt')
    if os.path.exists(dump):
        os.remove(dump)
    proc, log = start(game, '-profiledump', dump, '0', frames=20)
    proc.wait(timeout=60)
    check(os.path.exists(dump), 'the dump is written at game end\n' + output(log)[-2000:])
    if not os.path.exists(dump):
        return
    lines = open(dump).read().split('\n')
    check(lines[0] == 'Dbg (Linux)' and lines[1] == '', 'the dump names the game and platform: %r' % lines[:2])
    check(re.match(r'Frame Count: +\d+$', lines[2]) is not None, 'frame count line: %r' % lines[2])
    frames = int(lines[2].split()[-1])
    check(frames >= 15, 'the frames are counted')
    check(lines[4].startswith('Average frame time(ms):'), 'average frame time')
    check(lines[7].split() == ['CALL', 'MS/FRAME', 'MS/CALL', 'CALLS/FRAME'], 'column heads')
    rows = [l.split() for l in lines[8:] if l]
    names = [r[0] for r in rows]
    check(len(names) == len(set(names)), 'one row per key (merged)')
    # (No room is drawn without a window.)
    for tag in ('[DoAStep]', '[HandleStep]', '[HandleAlarm]', '[HandleCollision]', '[RoomSpeedSync]',
                '[Collision_Instance]', '[Compute_BoundingBox]', '[PreciseCollision]'):
        check(tag in names, 'the engine tag %s has a row: %r' % (tag, names))
    step = rows[names.index('[DoAStep]')] if '[DoAStep]' in names else None
    if step:
        check(abs(float(step[3]) - 1.0) < 1e-9, 'DoAStep runs once a frame')
    check('kvl_Object_ob_a_Step_0' in names, 'the step event\'s code block has a row')
    times = [float(r[1]) for r in rows]
    check(times == sorted(times, reverse=True), 'rows sorted by time')
    # A name without a folder is a file of the save area, not of the folder
    # the program was started in.
    bare = 'bare-profile-dump.txt'
    data = os.path.join(WORK, 'home', 'data')
    for folder, _, files in os.walk(data):
        if bare in files:
            os.remove(os.path.join(folder, bare))
    started_in = tempfile.mkdtemp(dir=WORK)
    env = dict(os.environ, SDL_VIDEODRIVER='dummy', SDL_AUDIODRIVER='dummy', XDG_DATA_HOME=data,
               XDG_CONFIG_HOME=os.path.join(WORK, 'home', 'config'))
    subprocess.run([HOST, '-profiledump', bare, '0', '-game', game, '--kv-frames', '5'], cwd=started_in, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT, timeout=60)
    found = [folder for folder, _, files in os.walk(data) if bare in files]
    check(len(found) == 1, 'a bare dump name is written into the save area: %r' % found)
    check(not os.path.exists(os.path.join(started_in, bare)), 'and not into the folder the program started in')


CREATE = """
.entry kvl_Object_ob_a_Create_0
    call.i ds_list_create 0
    popz.v
    push.d 1
    conv.d.v
    push.d 0
    conv.d.v
    call.i ds_list_add 2
    popz.v
    push.d 2
    conv.d.v
    push.d 0
    conv.d.v
    call.i ds_list_add 2
    popz.v
    call.i ds_queue_create 0
    popz.v
    push.d 5
    conv.d.v
    push.d 0
    conv.d.v
    call.i ds_queue_enqueue 2
    popz.v
    push.d 2
    conv.d.v
    push.d 2
    conv.d.v
    call.i ds_grid_create 2
    popz.v
    call.i ds_map_create 0
    popz.v
    push.d 1
    conv.d.v
    push.s "k"
    conv.s.v
    push.d 0
    conv.d.v
    call.i ds_map_add 3
    popz.v
    call.i ds_stack_create 0
    popz.v
    push.d 1
    conv.d.v
    push.d 0
    conv.d.v
    call.i ds_stack_push 2
    popz.v
    push.d 2
    conv.d.v
    push.d 0
    conv.d.v
    call.i ds_stack_push 2
    popz.v
    call.i ds_priority_create 0
    popz.v
    push.d 3
    conv.d.v
    push.s "v"
    conv.s.v
    push.d 0
    conv.d.v
    call.i ds_priority_add 3
    popz.v
    push.s "{\\"name\\": \\"n1\\"}"
    conv.s.v
    call.i flexpanel_create_node 1
    popz.v
    push.d 1
    conv.d.v
    push.d 0
    conv.d.v
    push.d 3000
    conv.d.v
    call.i buffer_create 3
    popz.v
    call.i where 0
    popz.v
    exit
.entry kvl_Script_where
    call.i debug_get_callstack 0
    call.i show_debug_message 1
    popz.v
    exit
"""

# The step handler, a line a statement: line 2 calls helper.
STEP_LINES = [('seen = 1', 'push.d 1\npop.v.d self.seen\n'),
              ('helper()', 'call.i helper 0\npopz.v\n'),
              ('seen = 2', 'push.d 2\npop.v.d self.seen\n'),
              ('seen = 3', 'push.d 3\npop.v.d self.seen\n')]
HELPER_LINES = [('h = 7', 'pushi 7\npopz.i\n'), ('return 8', 'pushi 8\nconv.i.v\nret.v\n')]


def lined(entry, lines, tail=''):
    """A listing of one entry with its source text and a position a line,
    and the code offset where each line starts."""
    source = ''.join(text + '\\n' for text, _ in lines)
    out, offsets, pos, body = '.source "%s"\n.entry %s\n' % (source, entry), [], 0, ''
    for text, code in lines:
        offsets.append(len(assemble(body)) - len(assemble('')))
        out += '.pos %d\n%s' % (pos, code)
        body += code
        pos += len(text) + 1
    return out + tail, offsets


def write_stepping_game(port):
    step, step_offsets = lined('kvl_Object_ob_a_Step_0', STEP_LINES, 'exit\n')
    helper, helper_offsets = lined('kvl_Script_helper', HELPER_LINES)
    game = write_game('stepping', port, (('create', CREATE), ('step', step), ('helper', helper)), ('where', 'helper'))
    return game, step_offsets, helper_offsets


def poke(s, kind, handle, index, row, new):
    """Command 17: the stored flag."""
    tail = struct.pack('<I', 1) + text_field(new) if isinstance(new, str) else struct.pack('<Id', 0, new)
    send(s, 17, struct.pack('<IIII', kind, handle, index, row) + tail)
    r = Reader(reply(s))
    check(r.take('I') == 17, 'a poke answers command 17')
    stored = r.take('I')
    check(r.at == len(r.data), 'the poke reply is read whole')
    return stored


def structure(s, kind, handle, start):
    """Command 13 for one structure: its record's fields after the echo."""
    send(s, 13, struct.pack('<IIIi', 1, kind, handle, start))
    r = Reader(reply(s))
    check(r.take('IIIII') == (13, 1, kind, handle, max(start, 0)), 'the structure echo')
    if kind == 5:
        width, height, columns = r.take('I'), r.take('I'), r.take('I')
        cells = [[value(r) for _ in range(height)] for _ in range(columns)]
        out = (width, height, cells)
    else:
        size, count = r.take('I'), r.take('I')
        if kind == 1:
            out = (size, [(value(r), value(r)) for _ in range(count)])
        elif kind == 4:
            out = (size, [(value(r), r.take('d')) for _ in range(count)])
        else:
            out = (size, [value(r) for _ in range(count)])
    check(r.at == len(r.data), 'the structure reply is read whole')
    return out


def inspection_and_stepping():
    print("inspection and stepping")
    port = free_ports(1)
    game, step_offsets, helper_offsets = write_stepping_game(port)
    proc, log, s = debugged(game, port)
    if s is None:
        return
    wait_for(s, lambda p: len(p['fps']) > 0, 10)

    # debug_get_callstack, called from bytecode: the interpreter links a
    # record only for the built-in being called, so that one, then 0.
    text = output(log)
    check('[ "debug_get_callstack",0 ]' in text, 'the call stack as bytecode sees it: %r' % text[-1500:])

    # Pokes: each kind by index, the grid by column and row; a slot outside
    # the structure, an unknown kind and a missing handle store nothing.
    real = lambda v: (0, float(v))
    string = lambda t: (1, t)
    check(poke(s, 0, 0, 1, 0, 9.5) == 1, 'a list element is poked')
    check(structure(s, 0, 0, -1) == (2, [real(1), real(9.5)]), 'the list holds the poked real')
    check(poke(s, 0, 0, 2, 0, 1.0) == 0, 'a list index at its size is refused')
    check(poke(s, 3, 0, 1, 0, 'x') == 0, 'a queue position at its length is refused')
    check(structure(s, 3, 0, -1) == (1, [real(5)]), 'the refused poke changed nothing')
    check(poke(s, 3, 0, 0, 0, 'q') == 1, 'a queue entry is poked')
    check(structure(s, 3, 0, -1) == (1, [string('q')]), 'the queue holds the poked text')
    check(poke(s, 5, 0, 1, 1, 'g') == 1 and poke(s, 5, 0, 2, 0, 1.0) == 0 and poke(s, 5, 0, 0, 2, 1.0) == 0,
          'a grid cell is poked by column and row, inside the grid only')
    grid = structure(s, 5, 0, 1)
    check(grid == (2, 2, [[real(0), string('g')]]), 'the grid column holds the poked text: %r' % (grid,))
    check(poke(s, 1, 0, 0, 0, 'm') == 1 and poke(s, 1, 0, 1, 0, 1.0) == 0, 'a map value is poked by position')
    check(structure(s, 1, 0, -1) == (1, [(string('k'), string('m'))]), 'the map keeps its key')
    check(poke(s, 2, 0, 0, 0, 7.0) == 1, 'a stack element is poked from the top')
    check(structure(s, 2, 0, -1) == (2, [real(7), real(1)]), 'the top of the stack holds the poke')
    check(poke(s, 4, 0, 0, 0, 'p') == 1, 'a priority entry is poked')
    check(structure(s, 4, 0, -1) == (1, [(string('p'), 3.0)]), 'its priority is kept')
    check(poke(s, 9, 0, 0, 0, 1.0) == 0 and poke(s, 0, 42, 0, 0, 1.0) == 0, 'an unknown kind or handle')
    # A poke whose text runs past the packet: no reply; the next ping still.
    send(s, 17, struct.pack('<IIIIII', 0, 0, 0, 0, 1, 50) + b'abc')
    check(ping(s, 77)['token'] == 77, 'a poke past its end gets no reply')
    check(structure(s, 0, 0, -1) == (2, [real(1), real(9.5)]), 'and stores nothing')

    # A buffer of 3000 bytes by pages: the last page for one past the end.
    send(s, 16, struct.pack('<iiIiIiI', 3, 0, 0, 0, 2, 0, 9))  # (index, page) x 3
    r = Reader(reply(s))
    check(r.take('II') == (16, 3), 'buffers: the count')
    for page, (offset, count) in ((0, (0, 1024)), (2, (2048, 952)), (9, (2048, 952))):
        fields = r.take('IIIIIII')
        check(fields == (0, 3000, 0, 1, 0, offset, count), 'buffer page %d: %r' % (page, fields))
        r.at += fields[6]
    check(r.at == len(r.data), 'the buffer reply is read whole')

    # Textures: nothing is uploaded without graphics, so both forms answer -1;
    # flex-panel nodes only inside a batch.
    send(s, 18, struct.pack('<iIIII', 2, 0, 0, 0, 1))
    check(reply(s) == struct.pack('<IIii', 18, 2, -1, -1), 'textures without graphics')
    send(s, 19, struct.pack('<ii', 3, 22) + struct.pack('<IQQ', 2, 0, 0x7FFFFFFF) +
         struct.pack('<i', 17) + struct.pack('<IIIIId', 0, 0, 0, 0, 0, 4.5) +
         struct.pack('<i', 18) + struct.pack('<iII', 1, 3, 1))
    r = Reader(reply(s))
    check(r.take('II') == (19, 3), 'the inspection batch')
    check(r.take('I') == 22 and r.take('I') == 2, 'flex-panel nodes in a batch')
    check(r.take('Q') == 0 and r.take('I') == 1, 'the created node is found')
    node = [(r.text(), value(r)) for _ in range(r.take('I'))]
    check(('name', (1, 'n1')) in node, 'the node struct carries its name: %r' % node)
    check(r.take('Q') == 0x7FFFFFFF and r.take('I') == 0, 'a node that does not exist')
    check(r.take('II') == (17, 1), 'a poke in a batch')
    check(r.take('I') == 18 and r.take('I') == 1 and r.take('i') == -1, 'textures in a batch')
    check(r.at == len(r.data), 'the batch is read whole')
    check(structure(s, 0, 0, -1) == (2, [real(4.5), real(9.5)]), 'the batch poke is stored')
    send(s, 22, struct.pack('<IQ', 1, 0))
    check(ping(s, 78)['token'] == 78, 'flex-panel nodes alone are not served')
    check('ProcessDebugPacket called with unknown command 22' in output(log), 'and logged as unknown')

    # Stepping through the step handler and the script it calls.
    send(s, 2)
    st = parse_structure(reply(s))
    obj = [o for o in st['objects'] if o['name'] == 'ob_a'][0]
    step_address = obj['events'][3][0][2]
    helper_address = [x[2] for x in st['scripts'] if len(x) == 4 and x[3] == 'helper'][0]
    call_at = step_address + step_offsets[1]
    send(s, 9, struct.pack('<IQII', 1, call_at, 1, 0))
    check(wait_for(s, lambda p: p['paused'] == 1, 2000) is not None, 'the breakpoint on the call holds')
    where = lambda: (lambda u: (u.get('code'), u.get('offset')))(update(s, 0))
    check(where() == (step_address, step_offsets[1]), 'stopped on line 2')

    def step(kind, token):
        send(s, 6, struct.pack('<I', kind))
        held = wait_for(s, lambda p: p['paused'] == 1, token)
        check(held is not None, 'step %d stops again' % kind)
        return where()

    # Over: line 3 of the handler, never inside helper.
    check(step(1, 2100) == (step_address, step_offsets[2]), 'step over the call goes to line 3')
    # Into from the next frame's line 2: helper's first line; out: back in
    # the handler after the call (the rest of line 2).
    send(s, 4)
    check(wait_for(s, lambda p: p['paused'] == 1, 2300) is not None, 'the next frame holds at the call')
    check(step(0, 2400) == (helper_address, helper_offsets[0]), 'step into enters helper')
    check(step(0, 2500) == (helper_address, helper_offsets[1]), 'step into goes line by line')
    out = step(2, 2600)
    check(out[0] == step_address and step_offsets[1] < out[1] < step_offsets[2] + 1,
          'step out returns to the caller: %r' % (out,))
    send(s, 9, struct.pack('<IQII', 1, call_at, 0, 0))
    send(s, 4)
    check(wait_for(s, lambda p: p['paused'] == 0 and len(p['fps']) > 0, 2700) is not None, 'the game runs on')

    # Disconnecting while paused at a breakpoint: the breakpoints go and the
    # game runs; the listener takes the next connection.
    send(s, 9, struct.pack('<IQII', 1, call_at, 1, 0))
    check(wait_for(s, lambda p: p['paused'] == 1, 2800) is not None, 'held before the disconnect')
    s.close()
    deadline = time.time() + 10
    while time.time() < deadline and 'Debugger disconnected' not in output(log):
        time.sleep(0.02)
    s = connect(port, proc)
    check(s is not None, 'the listener takes a new connection')
    if s:
        handshake(s)
        check(wait_for(s, lambda p: p['paused'] == 0 and len(p['fps']) > 0, 2900) is not None,
              'a disconnect resumes the game')
        later = []
        for i in range(10):
            time.sleep(0.03)
            later.append(ping(s, 3000 + i))
        check(all(p['paused'] == 0 for p in later) and sum(len(p['fps']) for p in later) > 5,
              'and drops its breakpoints: frames go on')
        s.close()
    proc.kill()
    proc.wait()


os.makedirs(WORK, exist_ok=True)
for test in (session, room_switch_tagged, inspection_and_stepping, no_listener_without_option, five_busy_ports,
             ping_while_waiting, profile_dump):
    try:
        test()
    except Exception as e:  # a broken exchange fails the test, not the run
        FAILURES.append('%s: %r' % (test.__name__, e))
        print('FAIL:', test.__name__, repr(e))
print('%d failures' % len(FAILURES))
sys.exit(1 if FAILURES else 0)
