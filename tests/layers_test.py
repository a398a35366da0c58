#!/usr/bin/env python3
"""Fails on an include that climbs the layer table in runtime/LAYERS.

Reads every .h/.cpp below the layers' folders; a quoted include of a file in
a layer listed below the including file's own layer is a violation."""
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
layers = []  # (name, folder), lowest first
with open(os.path.join(root, 'runtime', 'LAYERS')) as table:
    for line in table:
        line = line.split('#', 1)[0].split()
        if len(line) >= 2:
            layers.append((line[0], line[1].rstrip('/')))


def rank_of(path):
    best = None
    for rank, (_, folder) in enumerate(layers):
        if path == folder or path.startswith(folder + '/'):
            if best is None or len(folder) > len(layers[best][1]):
                best = rank
    return best


violations = []
for rank, (name, folder) in enumerate(layers):
    for dirpath, _, files in os.walk(os.path.join(root, folder)):
        for f in files:
            if not f.endswith(('.h', '.cpp')):
                continue
            path = os.path.relpath(os.path.join(dirpath, f), root)
            own = rank_of(path)
            with open(os.path.join(root, path), errors='replace') as src:
                for number, text in enumerate(src, 1):
                    m = re.match(r'\s*#\s*include\s+"([^"]+)"', text)
                    if not m:
                        continue
                    target = rank_of(m.group(1))
                    if target is not None and target > own:
                        violations.append(f'{path}:{number}: {layers[own][0]} includes '
                                          f'{m.group(1)} of the higher layer {layers[target][0]}')
for v in violations:
    print(v)
print(f'{len(violations)} includes climb the layer table' if violations else 'no include climbs the layer table')
sys.exit(1 if violations else 0)
