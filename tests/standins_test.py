#!/usr/bin/env python3
"""Checks the one list of stand-ins, runtime/STANDINS, against the code.

Every comment of runtime/, platform/ and app/ that calls something a stand-in
does so with the marker STAND-IN(<subject>), and so does every comment block
that says something waits for a subject ("not built yet", "comes with the ...
subject", "until the ... subject"); each (file, subject) has a line
in the list with its number of markers, and a stand-in that waits for a
subject (a `wait` line) fails once that subject's folder exists: the subject
replaces it in the change that builds it."""
import collections
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
MARKER = re.compile(r'STAND-IN\(([\w-]+)\)')
ANY_WORD = re.compile(r'stand-ins?\b', re.IGNORECASE)
# What a comment says of code that stands where a later subject belongs.
WAITING_WORDS = re.compile(r'\bnot built yet\b|\bcomes? with the [\w -]+ subject\b|\buntil the [\w -]+ subject\b')


def folder_of(subject):
    return os.path.join(root, 'platform' if subject == 'platform' else os.path.join('runtime', subject))


problems = []
listed = {}  # (path, subject) -> (kind, count, line number)
with open(os.path.join(root, 'runtime', 'STANDINS')) as table:
    for number, line in enumerate(table, 1):
        line = line.split('#', 1)[0].split('--', 1)[0].split()
        if not line:
            continue
        if len(line) != 4 or line[0] not in ('wait', 'mend') or not line[2].isdigit():
            problems.append(f'runtime/STANDINS:{number}: expected "wait|mend subject count path"')
            continue
        kind, subject, count, path = line
        listed[(path, subject)] = (kind, int(count), number)

found = collections.Counter()
for top in ('runtime', 'platform', 'app'):
    for dirpath, _, files in os.walk(os.path.join(root, top)):
        for f in files:
            if not f.endswith(('.h', '.cpp')):
                continue
            path = os.path.relpath(os.path.join(dirpath, f), root)
            with open(os.path.join(root, path), errors='replace') as src:
                lines = src.read().split('\n')
            # A comment block that says what waits for a subject carries a marker.
            block, start = [], 0
            for number, text in enumerate(lines + [''], 1):
                if text.strip().startswith('//'):
                    if not block:
                        start = number
                    block.append(text)
                    continue
                if block and WAITING_WORDS.search(' '.join(block)) and not MARKER.search(' '.join(block)):
                    problems.append(f'{path}:{start}: waits for a subject: mark it STAND-IN(<subject>)')
                block = []
            for number, text in enumerate(lines, 1):
                    comment = text.split('//', 1)[1] if '//' in text else ''
                    for m in MARKER.finditer(comment):
                        found[(path, m.group(1))] += 1
                    rest = MARKER.sub('', comment)
                    if ANY_WORD.search(rest) or 'STAND-IN' in rest:
                        problems.append(f'{path}:{number}: a stand-in is marked STAND-IN(<subject>) and only so')

for key, count in sorted(found.items()):
    path, subject = key
    if key not in listed:
        problems.append(f'{path}: {count} STAND-IN({subject}) not listed in runtime/STANDINS')
        continue
    kind, want, number = listed[key]
    if want != count:
        problems.append(f'runtime/STANDINS:{number}: {path} has {count} STAND-IN({subject}), the list says {want}')
for key, (kind, _, number) in sorted(listed.items(), key=lambda x: x[1][2]):
    path, subject = key
    if key not in found:
        problems.append(f'runtime/STANDINS:{number}: {path} has no STAND-IN({subject}) any more: delete the line')
    elif kind == 'wait' and os.path.isdir(folder_of(subject)):
        problems.append(f'runtime/STANDINS:{number}: {path} waits for {subject}, whose folder exists: replace it')
    elif kind == 'mend' and not os.path.isdir(folder_of(subject)):
        problems.append(f'runtime/STANDINS:{number}: {path} mends toward {subject}, which has no folder: a wait line?')
for p in problems:
    print(p)
waiting = sum(n for (k, n, _) in listed.values() if k == 'wait')
mending = sum(n for (k, n, _) in listed.values() if k == 'mend')
print(f'{len(problems)} stand-in list problems' if problems else
      f'{waiting} stand-ins wait for their subjects, {mending} are to mend')
sys.exit(1 if problems else 0)
