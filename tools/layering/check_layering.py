#!/usr/bin/env python3
"""Checks the #include lines of core/, host/ and tests/tablet/ against the module map.

The map (docs/modules.table) names every module by its folder and the modules it is built on.
A module may include itself and every module below it: the ones it names, the ones those name,
and so on. Any other include is an edge the map does not allow, and the check fails on it, as it
does on a cycle in the map, a file outside every module, or a copy of the map in
docs/architecture.md that differs from the table.

    check_layering.py [--root DIR] [--edges]

It also checks that the host's names are where their folder says: every namespace a file of
host/ or tests/tablet/ opens at its top is its module's namespace (NAMESPACE_OF) or one inside
it; a tests folder shares its module's; NAMESPACE_EXCEPTIONS lists the files that open another
on purpose, with the reason.

--edges lists every module edge the sources have, with a count, instead of checking.
"""
import argparse
import os
import re
import sys
from collections import defaultdict

SOURCE_SUFFIXES = ('.hpp', '.cpp', '.h', '.c')
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
# Where a quoted include is looked for after the including file's own folder, as the build's
# include paths give them.
SEARCH_ROOTS = ('host', 'core/include', 'core/src', 'tests/tablet', 'host/tests/support')
SCANNED = ('core', 'host', 'tests/tablet')
TABLE = 'docs/modules.table'
# The namespace of a module's files, by the longest folder here that holds the module; a module
# under none is in `qel::host::<its first folder below host>`. `linux` is a macro of GNU C++, so
# the Linux families say it in a word of their own.
NAMESPACE_OF = {
    'host/platform/linux/system': 'qel::host::linux_system',
    'host/platform/linux/av': 'qel::host::linux_av',
    'host/platform/linux/x11': 'qel::host::linux_x11',
    'host/platform/linux/input': 'qel::host::linux_input',
    'host/platform/qt': 'qel::host::qt',
    'host/platform/standin': 'qel::host::standin',
    'host/tests': 'qel::host::testing',
    'tests/tablet': 'qel::tablet',
}
NAMESPACE_CHECKED = ('host/', 'tests/tablet/')
# (file, namespace it opens besides its own): why.
NAMESPACE_EXCEPTIONS = {
    ('host/doubles/platform/RectPrinting.hpp', 'qel::host::base'):
        'gtest finds a printer in the namespace of the type it prints',
}
# A block of forward declarations names another module's classes without opening it.
FORWARD_ONLY = re.compile(r'\s*(?:(?:class|struct)\s+\w+\s*;\s*)*')
NAMESPACE_OPEN = re.compile(r'\bnamespace\s+([A-Za-z_][\w:]*)?\s*\{')
COMMENT_OR_TEXT = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
MAP_BEGIN = '<!-- modules.table -->'
MAP_END = '<!-- /modules.table -->'


def read_table(path):
    """Module -> set of the modules it names, in file order."""
    modules = {}
    for number, line in enumerate(open(path, encoding='utf-8'), 1):
        line = line.split('#', 1)[0].strip()
        if not line:
            continue
        name, _, rest = line.partition(':')
        name = name.strip()
        if name in modules:
            sys.exit(f'{path}:{number}: {name} is listed twice')
        modules[name] = rest.split()
    for name, below in modules.items():
        for other in below:
            if other not in modules:
                sys.exit(f'{path}: {name} names {other}, which is no module')
    return modules


def closure(modules):
    """Module -> every module below it; fails on a cycle."""
    below = {}
    visiting = set()

    def visit(name, path):
        if name in below:
            return below[name]
        if name in visiting:
            sys.exit('the module map has a cycle: ' + ' -> '.join(path + [name]))
        visiting.add(name)
        reach = set()
        for other in modules[name]:
            reach.add(other)
            reach |= visit(other, path + [name])
        visiting.discard(name)
        below[name] = reach
        return reach

    for name in modules:
        visit(name, [])
    return below


def module_of(path, modules):
    """The module a file belongs to: the longest module folder that holds it."""
    best = None
    for name in modules:
        if path == name or path.startswith(name + '/'):
            if best is None or len(name) > len(best):
                best = name
    return best


def resolve(root, including, target):
    here = os.path.dirname(including)
    for base in (here,) + SEARCH_ROOTS:
        candidate = os.path.normpath(os.path.join(base, target))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def sources(root):
    for top in SCANNED:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if not d.startswith('.'))
            for file in sorted(files):
                if file.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, file), root)


def edges(root, modules):
    """(from module, to module) -> [(file, include)], and the files outside every module."""
    found = defaultdict(list)
    homeless = []
    for path in sources(root):
        source = module_of(path, modules)
        if source is None:
            homeless.append(path)
            continue
        text = open(os.path.join(root, path), encoding='utf-8', errors='replace').read()
        for target in INCLUDE.findall(text):
            resolved = resolve(root, path, target)
            if resolved is None:
                continue  # generated or system headers
            destination = module_of(resolved, modules)
            if destination is None:
                homeless.append(resolved)
            elif destination != source:
                found[(source, destination)].append((path, target))
    return found, sorted(set(homeless))


def namespace_of(module):
    """The namespace a module's files declare their names in (None: not checked)."""
    module = module.removesuffix('/tests')
    if not module.startswith(NAMESPACE_CHECKED) and module != 'tests/tablet':
        return None
    best = None
    for folder in NAMESPACE_OF:
        if module == folder or module.startswith(folder + '/'):
            if best is None or len(folder) > len(best):
                best = folder
    if best is not None:
        return NAMESPACE_OF[best]
    return 'qel::host::' + module.split('/')[1]


def top_namespaces(text):
    """The named namespaces a file opens outside every other block, but for blocks of forward
    declarations only."""
    code = COMMENT_OR_TEXT.sub(lambda m: re.sub(r'[^\n]', ' ', m.group(0)), text)
    opens = {m.end() - 1: m.group(1) for m in NAMESPACE_OPEN.finditer(code)}
    found = []
    depth = 0
    start = None
    for i, c in enumerate(code):
        if c == '{':
            if depth == 0 and opens.get(i):
                start = i
            depth += 1
        elif c == '}':
            depth = max(0, depth - 1)
            if depth == 0 and start is not None:
                if not FORWARD_ONLY.fullmatch(code[start + 1:i]):
                    found.append(opens[start])
                start = None
    return found


def namespace_failures(root, modules):
    failures = []
    for path in sources(root):
        module = module_of(path, modules)
        expected = namespace_of(module) if module else None
        if expected is None:
            continue
        text = open(os.path.join(root, path), encoding='utf-8', errors='replace').read()
        for name in top_namespaces(text):
            if name == expected or name.startswith(expected + '::'):
                continue
            if (path, name) in NAMESPACE_EXCEPTIONS:
                continue
            failures.append(f'{path}: opens namespace {name}: {module} is in {expected}')
    return failures


def check_map_copy(root):
    table = open(os.path.join(root, TABLE), encoding='utf-8').read().strip()
    doc = open(os.path.join(root, 'docs/architecture.md'), encoding='utf-8').read()
    if MAP_BEGIN not in doc or MAP_END not in doc:
        return [f'docs/architecture.md has no copy of {TABLE} between {MAP_BEGIN} and {MAP_END}']
    copy = doc.split(MAP_BEGIN, 1)[1].split(MAP_END, 1)[0].strip()
    copy = copy.removeprefix('```').removesuffix('```').strip()
    if copy != table:
        return [f'the module map in docs/architecture.md differs from {TABLE}: copy the table there']
    return []


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', default=os.path.join(os.path.dirname(__file__), '..', '..'))
    parser.add_argument('--edges', action='store_true')
    arguments = parser.parse_args()
    root = os.path.abspath(arguments.root)
    modules = read_table(os.path.join(root, TABLE))
    below = closure(modules)
    found, homeless = edges(root, modules)
    if arguments.edges:
        for (source, destination), places in sorted(found.items()):
            print(f'{source} -> {destination} ({len(places)})')
        return 0
    failures = [f'{path} belongs to no module of {TABLE}' for path in homeless]
    for (source, destination), places in sorted(found.items()):
        if destination in below[source]:
            continue
        for path, target in places:
            failures.append(f'{path}: includes "{target}": {source} may not use {destination}')
    failures += namespace_failures(root, modules)
    failures += check_map_copy(root)
    for failure in failures:
        print(failure)
    if failures:
        print(f'{len(failures)} fault(s) against the module map')
        return 1
    print(f'{len(modules)} modules, every include along the map')
    return 0


if __name__ == '__main__':
    sys.exit(main())
