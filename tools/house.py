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

It also holds the map (ARCHITECTURE.md) to the code: the folder table of section 1 names every
folder and no other, each with the floor and the folders it includes that the code gives it;
every hook a product header declares behind the switch VIVUZ_TEST_HOOKS (and not in its #else)
is named in the seam table of section 5, every name and file that table gives exists in the
code, and a name of it that a product header declares is behind the switch unless the map says
it ships with the program. A map that does not agree is a fault too (exit 1).

    python3 tools/house.py [--dot]    (--dot prints the graph for Graphviz instead)
    python3 tools/house.py --unshipped
        prints, one a line, the names that must not be in the shipped programs: every hook
        behind the switch and every name of the seam table but those the map says ship
        (tools/ship_check.sh looks for them in the shipped programs)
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


def product_files(top, ends=('.cpp', '.h')):
    """The product's sources in a folder of their own (tests, harness, benchmarks, tools and
    build trees left out), as paths from `top`."""
    for folder, subs, files in os.walk(top):
        rel = os.path.relpath(folder, top)
        first = rel.split('/')[0]
        if rel != '.' and (first in SKIP or first.startswith(('.', 'build'))):
            subs[:] = []
            continue
        subs.sort()
        for name in sorted(files):
            if name.endswith(ends) and rel != '.':
                yield os.path.normpath(os.path.join(rel, name))


def scan(top):
    edges = collections.defaultdict(lambda: collections.defaultdict(list))
    inner = collections.defaultdict(lambda: collections.defaultdict(list))
    units, big, harness = set(), [], []
    for path in product_files(top):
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


MAP = 'ARCHITECTURE.md'
SWITCH = 'VIVUZ_TEST_HOOKS'


def map_section(text, number):
    """The text of section `number` ("## 5. ...") of the map, up to the next section."""
    m = re.search(r'^## %d\. .*?(?=^## |\Z)' % number, text, re.M | re.S)
    return m.group(0) if m else ''


def table_rows(section, first_heading):
    """The rows (lists of cells) of the table whose heading row begins with `first_heading`."""
    rows, inside = [], False
    for line in section.splitlines():
        if not line.startswith('|'):
            if inside:
                break
            continue
        cells = [c.strip() for c in line.strip().strip('|').split('|')]
        if not inside:
            inside = cells[0] == first_heading
            continue
        if set(cells[0]) <= set('-: '):
            continue
        rows.append(cells)
    return rows


def ticked(cell):
    return re.findall(r'`([^`]+)`', cell)


def declared(lines):
    """The names the declarations among `lines` (no comments) make: functions, variables,
    types."""
    names = []
    for line in lines:
        code = line.split('//')[0].strip()
        if not code or code.startswith(('#', '}', 'namespace', 'using', 'public:', 'private:')):
            continue
        m = re.match(r'(?:enum\s+class|enum|struct|class)\s+(\w+)', code)
        if m:
            names.append(m.group(1))
            continue
        m = re.match(r'[\w:<>,\s\*&]*?\b(\w+)\s*\(', code) or re.match(r'[\w:<>,\s\*&]+?\b(\w+)\s*(?:=[^;]*)?;', code)
        if m and m.group(1) not in ('if', 'return', 'operator'):
            names.append(m.group(1))
    return names


def declarations(top):
    """What product headers declare: {name: header} behind the switch and not in its #else (the
    hooks), and {name: header} elsewhere (the program's own)."""
    found, own = {}, {}
    for path in product_files(top, '.h'):
        with open(os.path.join(top, path), errors='replace') as f:
            lines = f.read().splitlines()
        depth, part, on, off, rest = 0, None, [], [], []
        for line in lines:
            d = line.strip()
            if re.match(r'#\s*if', d):
                depth += 1
                if part is None and re.match(r'#\s*if(def\s+|\s+defined\s*\(?\s*)%s\b' % SWITCH, d):
                    part, inside = 'on', depth
                continue
            if part and depth == inside and re.match(r'#\s*else', d):
                part = 'off'
                continue
            if re.match(r'#\s*endif', d):
                if part and depth == inside:
                    part = None
                depth -= 1
                continue
            if part == 'on':
                on.append(line)
            elif part == 'off':
                off.append(line)
            else:
                rest.append(line)
        for name in set(declared(on)) - set(declared(off)):
            found[name] = path
        for name in declared(off + rest):
            own.setdefault(name, path)
    return found, own


def hooks(top):
    """{name: header} of what product headers declare behind the switch and not in its #else."""
    return declarations(top)[0]


def sources_text(top, folders):
    """The code of the sources of `folders`, without their comments."""
    out = []
    for base in folders:
        for folder, subs, files in os.walk(os.path.join(top, base)):
            for name in files:
                if name.endswith(('.h', '.cpp')):
                    with open(os.path.join(folder, name), errors='replace') as f:
                        out.append(re.sub(r'//[^\n]*|/\*.*?\*/', ' ', f.read(), flags=re.S))
    return '\n'.join(out)


SHIPS = 'Names of the seam table that ship with the program:'


def shipping(top):
    """The names of the seam table the map says ship with the program (the sentence that begins
    with SHIPS, in section 5)."""
    with open(os.path.join(top, MAP), errors='replace') as f:
        section = map_section(f.read(), 5)
    m = re.search(re.escape(SHIPS) + r'(.*?)\.(\s|$)', ' '.join(section.split()))
    return ticked(m.group(1)) if m else []


def seam_names(top):
    """The names of the seam table (a qualified name as written, arguments left out) and the
    files it names."""
    with open(os.path.join(top, MAP), errors='replace') as f:
        rows = table_rows(map_section(f.read(), 5), 'seam')
    names, files, text = [], [], []
    for row in rows:
        for cell in row[1:2]:
            for tick in ticked(cell):
                text.append(tick)
                if '/' in tick or re.search(r'\.(h|cpp)$', tick):
                    files.append(tick)
                else:
                    names.append(re.match(r'[\w:]+', tick).group(0))
    return names, files, ' '.join(text)


def check_map(top, units, edges):
    """Where the map does not agree with the code, a line each."""
    faults = []
    with open(os.path.join(top, MAP), errors='replace') as f:
        text = f.read()
    rows = table_rows(map_section(text, 1), 'folder')
    if not rows:
        return ['%s: no folder table in section 1' % MAP]
    floor = floors(units, edges)
    listed = set()
    for row in rows:
        folder = ticked(row[0])[0] if ticked(row[0]) else row[0]
        listed.add(folder)
        if folder not in units:
            faults.append('%s: the folder table names %s, which is no folder of the program' % (MAP, folder))
            continue
        if row[1] != str(floor[folder]):
            faults.append('%s: the folder table gives %s floor %s, the code %d' % (MAP, folder, row[1], floor[folder]))
        said = set() if row[3] in ('—', '-', '') else {w.strip() for w in row[3].split(',')}
        code = {b.split('/')[-1] for b in edges.get(folder, {})}
        if said != code:
            faults.append('%s: the folder table says %s includes %s, the code %s' % (
                MAP, folder, ', '.join(sorted(said)) or '—', ', '.join(sorted(code)) or '—'))
    for unit in sorted(units - listed):
        faults.append('%s: the folder table does not name the folder %s' % (MAP, unit))
    names, files, seam_text = seam_names(top)
    if not names:
        return faults + ['%s: no seam table in section 5' % MAP]
    hook, own = declarations(top)
    for name, header in sorted(hook.items()):
        if not re.search(r'\b%s\b' % re.escape(name), seam_text):
            faults.append('%s: the seam table does not name the hook %s (%s)' % (MAP, name, header))
    ships = shipping(top)
    for name in ships:
        if name not in names:
            faults.append('%s: %s ships with the program, says the map, but the seam table does not '
                          'name it' % (MAP, name))
        elif name.split('::')[-1] in hook or name.split('::')[-1] not in own:
            faults.append('%s: %s ships with the program, says the map, but no product header declares '
                          'it outside %s' % (MAP, name, SWITCH))
    for name in names:
        last = name.split('::')[-1]
        if name not in ships and last in own and last not in hook:
            faults.append('%s: the seam table names %s, which %s declares outside %s' % (
                MAP, name, own[last], SWITCH))
    code = sources_text(top, sorted(units) + list(HARNESS))
    for name in names:
        if not re.search(r'\b%s\b' % re.escape(name.split('::')[-1]), code):
            faults.append('%s: the seam table names %s, which the code does not have' % (MAP, name))
    names_of_files = {n for base in sorted(units) + list(HARNESS)
                      for _, _, fs in os.walk(os.path.join(top, base)) for n in fs}
    for name in files:
        if not os.path.exists(os.path.join(top, name)) and name not in names_of_files:
            faults.append('%s: the seam table names the file %s, which does not exist' % (MAP, name))
    return faults


def unshipped(top):
    """Every hook behind the switch, and every name of the seam table but those the map says
    ship with the program (the harness's doubles and driver among them)."""
    out = sorted(hooks(top))
    ships = shipping(top)
    for name in seam_names(top)[0]:
        if name not in ships and name.split('::')[-1] not in out:
            out.append(name)
    return out


def main():
    top = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    units, edges, inner, big, harness = scan(top)
    if '--unshipped' in sys.argv:
        for name in unshipped(top):
            print(name)
        return 0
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
    astray = check_map(top, units, edges)
    for line in astray:
        print(line)
    if not astray:
        print('%s agrees with the code: the folder table (%d folders, their floors and includes) '
              'and the seam table (%d hooks behind %s)' % (MAP, len(units), len(hooks(top)), SWITCH))
    return 1 if found or found_inner or big or harness or astray else 0


if __name__ == '__main__':
    sys.exit(main())
