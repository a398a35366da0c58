#!/usr/bin/env python3
"""Writes app/idle_sections.txt: the sections of tavrin's code and data that
its idle frames run and touch, which the program's link (app/CMakeLists.txt,
gold's --section-ordering-file) places together.

An idle frame runs little code but runs it from cold caches (a frame sleeps
~16 ms, and other work takes the caches meanwhile), so what it costs is the
number of distinct cache lines and pages it touches, and how far apart they
lie. Spread over the whole program, its few hundred functions take a
hundred-odd pages of code; packed, a few dozen.

How: the release build (compiled with a section for each function and each
object) runs `tavrin -runTest --kv-hold N` under callgrind in an X server of
its own (xvfb-run); instrumentation goes on a second after the start-up's last
line ("Entering main loop.") and the counts are dumped when the hold frame is
reached, so only idle frames are counted. Every instruction of tavrin that ran
gives its function; every RIP-relative operand of those instructions gives
the global it reads or writes. The objects linked into tavrin tell which input
section holds each of those symbols. The file lists the code first, in the
order a walk of the recorded calls reaches the functions (callees in the
order of their call sites, which is close to the order they run in), then
each kind of data, the smallest objects first, then the tables holding
pointers to the frame's functions (virtual tables, entry points); after each
kind a pattern for the rest of it, which puts the listed ones first.

Stale entries are harmless: gold skips names that match no section, and a
function missing from the list is only placed elsewhere.

usage: scripts/idle_sections.py [BUILD (build/release)] [frames (240)] [out (app/idle_sections.txt)]
needs: valgrind (callgrind, callgrind_control), xvfb-run, binutils (nm, objdump).
"""
import bisect
import collections
import glob
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(root, 'build', 'release')
frames = int(sys.argv[2]) if len(sys.argv) > 2 else 240
out = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else os.path.join(root, 'app', 'idle_sections.txt')
tavrin = os.path.join(build, 'app', 'tavrin')

# The kinds of section listed, in the file's order (each an input-section
# prefix; the catch-all for the rest follows the listed ones).
KINDS = ['.text', '.rodata', '.data.rel.ro', '.data', '.bss']


def profile(work):
    """Runs tavrin's idle frames under callgrind; gives the dump's path."""
    dump = os.path.join(work, 'callgrind.out')
    p = subprocess.Popen(['valgrind', '--tool=callgrind', '--instr-atstart=no', '--dump-instr=yes',
                          '--compress-pos=no', '--compress-strings=no', '--callgrind-out-file=' + dump,
                          tavrin, '-runTest', '--kv-hold', str(frames)],
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    started, dumped = False, False
    try:
        for line in p.stdout:
            text = line.decode(errors='replace').strip()
            if text == 'Entering main loop.' and not started:
                time.sleep(1.0)
                started = True
                subprocess.run(['callgrind_control', '-i', 'on', str(p.pid)], check=True, stdout=subprocess.DEVNULL)
            elif text.startswith('kv-hold frame') and started:
                subprocess.run(['callgrind_control', '-d', str(p.pid)], check=True, stdout=subprocess.DEVNULL)
                dumped = True
                break
    finally:
        p.send_signal(signal.SIGTERM)
        p.wait()
    # The requested dump is the first part; the process's end writes the rest.
    if not dumped or not os.path.exists(dump + '.1'):
        sys.exit('tavrin never reached its hold frame under callgrind')
    return dump + '.1'


def symbols(path, kinds):
    """Sorted (address, size, name) of the program's symbols of nm's kinds."""
    table = []
    for line in subprocess.run(['nm', '-S', '--defined-only', path], capture_output=True, text=True,
                               check=True).stdout.splitlines():
        fields = line.split()
        if len(fields) == 4 and fields[2] in kinds:
            table.append((int(fields[0], 16), int(fields[1], 16), fields[3]))
    table.sort()
    return table


def containing(table, address):
    i = bisect.bisect_right(table, (address, float('inf'), '')) - 1
    if i >= 0 and table[i][0] <= address < table[i][0] + max(table[i][1], 1):
        return table[i]
    return None


def read_profile(dump, code):
    """The addresses of tavrin's instructions that ran (callgrind gives them
    relative to where the program was loaded, as the file's own), and tavrin's
    functions in the order a walk of the recorded calls reaches them: from
    each function its callees in the order of their call sites, starting from
    the functions nothing called, the busiest first."""
    real = os.path.realpath(tavrin)
    ran = set()
    calls = collections.defaultdict(list)  # caller -> [(call site, callee)]
    called, cost = set(), collections.Counter()

    def node(ob, fn, address):
        if ob != real:
            return (ob, fn)
        s = containing(code, address)
        return ('', s[2]) if s else None

    ob = fn = callee_ob = callee_fn = callee = None
    with open(dump) as f:
        for line in f:
            if line.startswith('ob='):
                ob = os.path.realpath(line[3:].strip())
            elif line.startswith('fn='):
                fn = line[3:].strip()
            elif line.startswith('cob='):
                callee_ob = os.path.realpath(line[4:].strip())
            elif line.startswith('cfn='):
                callee_fn = line[4:].strip()
            elif line.startswith('calls='):
                # The next cost line is the call site, with the call's cost.
                callee = node(callee_ob or ob, callee_fn, int(line.split()[1], 16))
                callee_ob = None
            elif line.startswith('0x'):
                fields = line.split()
                address = int(fields[0], 16)
                here = node(ob, fn, address)
                if ob == real:
                    ran.add(address)
                if here is None:
                    callee = None
                elif callee is not None:
                    calls[here].append((address, callee))
                    called.add(callee)
                    callee = None
                else:
                    cost[here] += int(fields[-1])
    order, seen = [], set()

    def walk(start):
        stack = [start]
        while stack:
            n = stack.pop()
            if n in seen:
                continue
            seen.add(n)
            if n[0] == '':
                order.append(n[1])
            stack.extend(c for _, c in sorted(calls[n], reverse=True) if c not in seen)

    everything = set(cost) | set(calls) | called
    for n in sorted(everything - called, key=lambda n: -cost[n]):
        walk(n)
    for n in sorted(everything - seen, key=lambda n: -cost[n]):
        walk(n)
    return ran, order


def data_operands(addresses):
    """RIP-relative operand addresses of the given instructions."""
    wanted = set(addresses)
    targets = set()
    dis = subprocess.Popen(['objdump', '-d', '--no-show-raw-insn', '-j', '.text', tavrin],
                           stdout=subprocess.PIPE, text=True)
    pattern = re.compile(r'^\s*([0-9a-f]+):.*#\s*([0-9a-f]+)')
    for line in dis.stdout:
        m = pattern.match(line)
        if m and int(m.group(1), 16) in wanted:
            targets.add(int(m.group(2), 16))
    dis.wait()
    return targets


def input_sections(hot_code):
    """From the objects linked into tavrin: symbol name -> the names of the
    input sections defining it; every input section name there is; and the
    data sections holding a pointer to one of the given functions (virtual
    tables and tables of entry points, which the frame reads to call them)."""
    objects = glob.glob(os.path.join(build, 'runtime', '**', '*.a'), recursive=True)
    objects += glob.glob(os.path.join(build, 'platform', '*.a'))
    objects += glob.glob(os.path.join(build, 'app', 'CMakeFiles', 'tavrin.dir', '**', '*.o'), recursive=True)
    where, names, tables = collections.defaultdict(set), set(), set()
    for obj in objects:
        symbols = subprocess.run(['objdump', '-t', obj], capture_output=True, text=True, check=True).stdout
        for line in symbols.splitlines():
            # "address flags section\tsize name"; the flags take 7 characters.
            if len(line) < 26 or not re.match(r'^[0-9a-f]{16} ', line):
                continue
            rest = line[25:].split()
            if len(rest) >= 3:
                section, name = rest[0], rest[-1]
                names.add(section)
                if section not in ('*UND*', '*ABS*', '*COM*'):
                    where[name].add(section)
        section = None
        for line in subprocess.run(['objdump', '-r', obj], capture_output=True, text=True,
                                   check=True).stdout.splitlines():
            m = re.match(r'^RELOCATION RECORDS FOR \[(.*)\]:', line)
            if m:
                section = m.group(1) if kind_of(m.group(1)) in ('.data.rel.ro', '.data') else None
            elif section and section not in tables:
                fields = line.split()
                # A static function is named through its own section.
                target = fields[2].split('+')[0].split('-')[0] if len(fields) == 3 else ''
                if target in hot_code or (target.startswith('.text.') and target[6:] in hot_code):
                    tables.add(section)
    return where, names, tables


def kind_of(section):
    for kind in sorted(KINDS, key=len, reverse=True):  # .data.rel.ro before .data
        if section.startswith(kind + '.'):
            return kind
    return None


def main():
    if not os.path.exists(tavrin):
        sys.exit(f'no {tavrin}: build the target tavrin first')
    if not os.environ.get('KV_IDLE_SECTIONS_XVFB'):
        # Again, inside an X server of its own.
        os.environ['KV_IDLE_SECTIONS_XVFB'] = '1'
        os.execvp('xvfb-run', ['xvfb-run', '-a', '-s', '-screen 0 1600x1200x24 -nolisten tcp',
                               sys.executable, os.path.abspath(__file__), *sys.argv[1:]])
    code = symbols(tavrin, 'tTwW')
    with tempfile.TemporaryDirectory(prefix='kvidle.') as work:
        ran, walked = read_profile(profile(work), code)
    data = symbols(tavrin, 'bBdDrRvVuV')
    hot_data = {}
    targets = data_operands(ran)
    for target in targets:
        s = containing(data, target)
        if s:
            hot_data[s[2]] = (1, s[1], s[0])  # the small ones first, packed
    where, names, tables = input_sections(set(walked))
    listed = {kind: [] for kind in KINDS}
    seen = set()

    def add(section, rank):
        kind = kind_of(section)
        if kind and section not in seen:
            seen.add(section)
            listed[kind].append((rank, section))

    for rank, name in enumerate(walked):
        for section in sorted(where.get(name, ())):
            add(section, (0, rank))
        # A function's jump tables sit in a read-only section named after it.
        if '.rodata.' + name in names:
            add('.rodata.' + name, (0, rank))
    for name, rank in hot_data.items():
        for section in sorted(where.get(name, ())):
            add(section, rank)
    for section in sorted(tables):
        add(section, (2,))
    with open(out, 'w') as f:
        f.write("# The sections tavrin's idle frames run and touch, placed first in their\n"
                '# output sections by the link (app/CMakeLists.txt). Written by\n'
                '# scripts/idle_sections.py from a profile of idle frames; run it again\n'
                "# when the idle frame's code has changed much.\n")
        for kind in KINDS:
            for _, section in sorted(listed[kind]):
                f.write(section + '\n')
            f.write(kind + '.*\n')
    counts = ', '.join(f'{kind} {len(listed[kind])}' for kind in KINDS)
    print(f'{len(ran)} instructions of tavrin ran, in {len(walked)} functions; {len(hot_data)} globals; '
          f'listed: {counts}')
    print('in the profiled program, lines and pages touched: ' + spread(ran, targets))


def spread(ran, targets):
    """Distinct lines and pages of each output section the frame's instructions
    and their RIP-relative operands touch."""
    sections = []
    for line in subprocess.run(['readelf', '-SW', tavrin], capture_output=True, text=True,
                               check=True).stdout.splitlines():
        m = re.match(r'^\s*\[\s*\d+\]\s+(\S+)\s+\S+\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)', line)
        if m and int(m.group(2), 16):
            sections.append((int(m.group(2), 16), int(m.group(3), 16), m.group(1)))
    touched = collections.defaultdict(set)
    for a in set(ran) | set(targets):
        for start, size, name in sections:
            if start <= a < start + size:
                touched[name].add(a)
    return ', '.join(f'{name} {len({a // 64 for a in t})}/{len({a // 4096 for a in t})}'
                     for name, t in sorted(touched.items(), key=lambda kv: min(kv[1])))


if __name__ == '__main__':
    main()
