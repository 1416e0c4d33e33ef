#!/usr/bin/env python3
"""The house: which folder includes which, and whether every folder stands on floors below it.

Reads the #include "..." lines of the product sources (tests, the test harness testing/,
benchmarks and tools left out). Each folder of platform/ and programs/ counts as a folder of its
own. Prints the arrows between folders, the floors they make, every circle, every product file
over 800 lines and every product file that includes the tests or their harness. Inside one
folder it also looks for circles between files: a header and its .cpp count as one file, and an
arrow goes from a file to each header of its own folder it includes. Exits 1 when it finds a
circle (between folders or between files of one folder), a product file over 800 lines or a
product file that includes the tests or their harness, else 0.

    python3 tools/house.py [--dot]    (--dot prints the graph for Graphviz instead)
"""
import collections
import os
import re
import sys

HARNESS = ('tests', 'testing')
SKIP = set(HARNESS) | {'bench', 'tools', 'cmake', 'resources'}
LIMIT = 800


def unit(path):
    parts = path.split('/')
    if parts[0] in ('platform', 'programs') and len(parts) > 2:
        return '/'.join(parts[:2])
    return parts[0]


def stem(path):
    """A header and its .cpp are one file."""
    return os.path.splitext(path)[0]


def scan(top):
    edges = collections.defaultdict(lambda: collections.defaultdict(list))
    inner = collections.defaultdict(lambda: collections.defaultdict(list))
    units, big, harness = set(), [], []
    for folder, subs, files in os.walk(top):
        rel = os.path.relpath(folder, top)
        first = rel.split('/')[0]
        if rel != '.' and (first in SKIP or first.startswith(('.', 'build'))):
            subs[:] = []
            continue
        subs.sort()
        for name in sorted(files):
            if not name.endswith(('.cpp', '.h')):
                continue
            path = os.path.normpath(os.path.join(rel, name))
            if '/' not in path:
                continue
            with open(os.path.join(top, path), errors='replace') as f:
                text = f.read()
            units.add(unit(path))
            lines = text.count('\n')
            if lines > LIMIT:
                big.append((path, lines))
            for inc in re.findall(r'^\s*#\s*include\s+"([^"]+)"', text, re.M):
                if inc.split('/')[0] in HARNESS:
                    harness.append((path, inc))
                    continue
                if not os.path.exists(os.path.join(top, inc)):
                    continue
                if unit(inc) != unit(path):
                    edges[unit(path)][unit(inc)].append(path)
                elif os.path.dirname(inc) == os.path.dirname(path) and stem(inc) != stem(path):
                    inner[stem(path)][stem(inc)].append(path)
    return units, edges, inner, big, harness


def circles(units, edges):
    """Strongly connected groups of more than one node (Tarjan): folders, or files of a folder."""
    index, low, stack, on, out = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(edges.get(v, {})):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                out.append(sorted(group))

    for v in sorted(units):
        if v not in index:
            visit(v)
    return out


def floors(units, edges):
    """Floor of a folder: 0 when it includes no other folder, else one above its highest."""
    memo = {}

    def floor(v, seen=()):
        if v in memo:
            return memo[v]
        if v in seen:
            return 0
        below = [floor(w, seen + (v,)) for w in edges.get(v, {})]
        memo[v] = 1 + max(below) if below else 0
        return memo[v]

    return {v: floor(v) for v in units}


def main():
    top = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    units, edges, inner, big, harness = scan(top)
    if '--dot' in sys.argv:
        print('digraph house {')
        for a in sorted(edges):
            for b in sorted(edges[a]):
                print('  "%s" -> "%s";' % (a, b))
        print('}')
        return 0
    found = circles(units, edges)
    files = set(inner) | {b for a in inner for b in inner[a]}
    found_inner = circles(files, inner)
    by_floor = collections.defaultdict(list)
    for v, f in floors(units, edges).items():
        by_floor[f].append(v)
    arrows = sum(len(t) for t in edges.values())
    print('%d folders on %d floors, %d arrows between folders' % (len(units), len(by_floor), arrows))
    for f in sorted(by_floor, reverse=True):
        print('  floor %d: %s' % (f, ', '.join(sorted(by_floor[f]))))
    for a in sorted(edges):
        print('  %s -> %s' % (a, ', '.join(sorted(edges[a]))))
    for group in found:
        print('circle: %s' % ' <-> '.join(group))
        for a in group:
            for b in group:
                if b in edges.get(a, {}):
                    print('    %s -> %s  (%s)' % (a, b, ', '.join(sorted(set(edges[a][b]))[:4])))
    for group in found_inner:
        print('circle between files of %s: %s' % (os.path.dirname(group[0]),
                                                  ' <-> '.join(os.path.basename(g) for g in group)))
        for a in group:
            for b in group:
                if b in inner.get(a, {}):
                    print('    %s -> %s  (%s)' % (os.path.basename(a), os.path.basename(b),
                                                  ', '.join(sorted(set(inner[a][b])))))
    for path, lines in big:
        print('over %d lines: %s (%d)' % (LIMIT, path, lines))
    for path, inc in harness:
        print('includes the test harness: %s (%s)' % (path, inc))
    if not found and not found_inner and not big and not harness:
        print('no circle between folders or between files of a folder, '
              'no product file over %d lines, none includes the test harness' % LIMIT)
    return 1 if found or found_inner or big or harness else 0


if __name__ == '__main__':
    sys.exit(main())
