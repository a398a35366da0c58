#!/usr/bin/env python3
"""Fails on a seam that does not register itself (runtime/core/seams.h).

A seam is a global of runtime/ or platform/ declared `extern` in a header
whose name starts with g_: a function pointer (or std::function), a pointer
to an interface (a class with a pure virtual function), or a struct that
holds function pointers. Each needs a KV_SEAM_POINTER / KV_SEAM line in the
sources, and a struct's KV_SEAM line must name exactly its hook members (the
function pointers, std::functions and pointers among its members), so that
the start-up's walk (RuntimeServicesMissing) sees every one."""
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
sources = {}
for top in ('runtime', 'platform'):
    for dirpath, _, files in os.walk(os.path.join(root, top)):
        for f in files:
            if f.endswith(('.h', '.cpp')):
                path = os.path.relpath(os.path.join(dirpath, f), root)
                with open(os.path.join(root, path), errors='replace') as src:
                    text = re.sub(r'//[^\n]*', '', src.read())
                sources[path] = re.sub(r'/\*.*?\*/', '', text, flags=re.S)


def body_after(text, at):
    depth, i = 1, at
    while depth and i < len(text):
        depth += {'{': 1, '}': -1}.get(text[i], 0)
        i += 1
    return text[at:i - 1]


def top_level_statements(body):
    out, depth, start = [], 0, 0
    for i, c in enumerate(body):
        if c in '{(<':
            depth += 1
        elif c in '})>':
            depth -= 1
        elif c == ';' and depth == 0:
            out.append(' '.join(body[start:i].split()))
            start = i + 1
    return out


FUNCTION_POINTER = re.compile(r'\(\s*\*\s*(\w+)\s*\)\s*\(')
structs, interfaces, function_aliases = {}, set(), set()
for text in sources.values():
    for m in re.finditer(r'\b(struct|class)\s+(\w+)\s*(?:final\s*)?(?::[^{;]*)?\{', text):
        body = body_after(text, m.end())
        structs.setdefault(m.group(2), body)
        if re.search(r'\bvirtual\b[^;{]*=\s*0\s*;', body):
            interfaces.add(m.group(2))
    for m in re.finditer(r'\busing\s+(\w+)\s*=\s*([^;]*);', text):
        if FUNCTION_POINTER.search(m.group(2).replace('(*)', '(*x)')):
            function_aliases.add(m.group(1))


def hook_members(body):
    members = []
    for s in top_level_statements(body):
        s = re.sub(r'\s*(=[^=].*|\{.*\})$', '', s)
        if not s or re.match(r'(using|static|enum|friend|typedef|public|private|protected)\b', s) or s.endswith(')'):
            if not FUNCTION_POINTER.search(s):
                continue
        m = FUNCTION_POINTER.search(s)
        if m:
            members.append(m.group(1))
        elif s.startswith('std::function<'):
            members.append(s.split()[-1])
        else:
            m = re.match(r'(?:const\s+)?[\w:<>]+\s*\*\s*(\w+)$', s)
            if m or re.match(r'(\w+)\s+(\w+)$', s) and s.split()[0] in function_aliases:
                members.append(s.split()[-1].lstrip('*'))
    return members


def holds_functions(body):
    def is_function(s):
        s = re.sub(r'\s*(=[^=].*|\{.*\})$', '', s)
        return bool(FUNCTION_POINTER.search(s) or s.startswith('std::function<') or
                    (re.match(r'(\w+)\s+(\w+)$', s) and s.split()[0] in function_aliases))
    return any(is_function(s) for s in top_level_statements(body))


seams = []  # (header, name, members or None for a pointer)
for path, text in sorted(sources.items()):
    if not path.endswith('.h'):
        continue
    for m in re.finditer(r'^\s*extern\s+(?!"C")([^;]*?);', text, flags=re.M):
        decl = ' '.join(m.group(1).split())
        pointer = FUNCTION_POINTER.search(decl)
        if pointer:
            if pointer.group(1).startswith('g_'):
                seams.append((path, pointer.group(1), None))
            continue
        t = re.match(r'(?:const\s+)?(std::function<.*>|[\w:]+)\s*(\*?)\s*(.*)$', decl)
        if not t:
            continue
        type_name, star, names = t.group(1).split('::')[-1], t.group(2), t.group(3)
        for name in (n.strip() for n in names.split(',')):
            if not name.startswith('g_'):
                continue
            if '[' in name:
                continue  # a table (of handlers, say), not one seam
            if t.group(1).startswith('std::function<') or type_name in function_aliases or \
               (star and type_name in interfaces):
                seams.append((path, name, None))
            elif not star and type_name in structs and holds_functions(structs[type_name]):
                seams.append((path, name, hook_members(structs[type_name])))

registered = {}  # bare name -> (file, members or None)
for path, text in sources.items():
    for m in re.finditer(r'\bKV_SEAM(_POINTER)?\(\s*([\w:]+)\s*(?:,([^;]*))?\)\s*;', text):
        name = m.group(2).split('::')[-1]
        members = None if m.group(1) else [x.strip() for x in (m.group(3) or '').split(',') if x.strip()]
        registered[name] = (path, members)

problems = []
for header, name, members in seams:
    if name not in registered:
        problems.append(f'{header}: {name} is a seam without a KV_SEAM registration beside its definition')
        continue
    path, listed = registered[name]
    if members is None:
        if listed is not None:
            problems.append(f'{path}: {name} is a pointer: register it with KV_SEAM_POINTER')
        continue
    if listed is None:
        problems.append(f'{path}: {name} is a struct: register it with KV_SEAM and its members')
        continue
    for missing in sorted(set(members) - set(listed)):
        problems.append(f'{path}: KV_SEAM({name}, ...) leaves out the hook member {missing}')
    for extra in sorted(set(listed) - set(members)):
        problems.append(f'{path}: KV_SEAM({name}, ...) names {extra}, which is no hook member')
known = {name for _, name, _ in seams}
for name, (path, _) in sorted(registered.items()):
    if name not in known:
        problems.append(f'{path}: {name} is registered but declared as no seam (extern in a header)')
for p in problems:
    print(p)
print(f'{len(problems)} seam registration problems' if problems else f'all {len(seams)} seams register themselves')
sys.exit(1 if problems else 0)
