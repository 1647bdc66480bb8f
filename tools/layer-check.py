#!/usr/bin/env python3
"""Fails when a source includes a header of a layer above its own.

The layer order and the allowed exceptions are read from tools/layers.txt.
A file belongs to the longest layer prefix that matches its path; an include
is upward when the included file's layer comes later in the order than the
including file's. Prints each upward include not covered by an exception,
and each exception that no longer matches anything (so the list stays true).
On success it says how many includes run upward under the exceptions, in the
whole tree and inside app/.

usage: layer-check.py [ROOT]   (ROOT defaults to the repository)"""
import fnmatch
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
spec = os.path.join(root, 'tools', 'layers.txt')
if not os.path.exists(spec):
    spec = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'layers.txt')

order, allowed = [], []
for raw in open(spec, encoding='utf-8'):
    line = raw.split('#', 1)[0].strip()
    if not line:
        continue
    if line.startswith('allow '):
        src, _, dst = line[len('allow '):].partition('->')
        allowed.append([src.strip(), dst.strip(), 0])
    else:
        order.append(line.rstrip('/'))


def layer(path):
    best = None
    for i, o in enumerate(order):
        if (path == o or path.startswith(o + '/')) and (best is None or len(o) > len(order[best])):
            best = i
    return best


include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
bad = []
upward = upward_in_app = 0
tops = sorted({o.split('/')[0] for o in order})
for top in tops:
    for dirpath, _, names in os.walk(os.path.join(root, top)):
        for name in sorted(names):
            if not name.endswith(('.h', '.cpp', '.inc')):
                continue
            path = os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, '/')
            own = layer(path)
            with open(os.path.join(root, path), encoding='utf-8', errors='replace') as fh:
                for number, text in enumerate(fh, 1):
                    m = include.match(text)
                    if not m:
                        continue
                    target = m.group(1)
                    other = layer(target)
                    if own is None or other is None or other <= own:
                        continue
                    for rule in allowed:
                        if fnmatch.fnmatch(path, rule[0]) and fnmatch.fnmatch(target, rule[1]):
                            rule[2] += 1
                            upward += 1
                            upward_in_app += path.startswith('app/') and target.startswith('app/')
                            break
                    else:
                        bad.append(f'{path}:{number}: includes {target} '
                                   f'({order[other]} is above {order[own]})')

stale = [f'allow {r[0]} -> {r[1]}' for r in allowed if r[2] == 0]
for b in bad:
    print(b)
for s in stale:
    print(f'exception matches nothing (remove it from tools/layers.txt): {s}')
if bad or stale:
    sys.exit(1)
print(f'layers: {len(order)} in order, no upward include outside the {len(allowed)} exceptions '
      f'({upward} upward includes under them, {upward_in_app} of them inside app/)')
