#!/usr/bin/env python3
"""Renames the host's namespaces, symbols and files so that names follow the folders.

Works from rules, not from a list of files: every file under the scanned folders is read, its
namespaces and the names it declares are found (with universal-ctags), and then

  1. files are moved (git mv) by the path rules in FILE_MOVES, and every quoted #include,
     CMakeLists.txt and document that names a moved file is updated;
  2. each namespace block a rule of REHOME names is reopened in its folder's namespace
     (`qel::host::platform` in host/base becomes `qel::host::base`, and so on);
  3. every spelling of a name whose namespace changed or that SYMBOL_RENAMES renames is
     rewritten: qualified (`platform::Bytes` -> `base::Bytes`) and unqualified (`Bytes` inside
     host/platform -> `base::Bytes`); forward declarations move into their name's namespace.

Running it again on its own output changes nothing: every rule looks for the old spelling only.

    apply.py [--root DIR] [--dry-run] [--count]

--count prints the number of `platform::X` spellings in host/ that name a type of base/ or
runtime/, and changes nothing.
"""
import argparse
import os
import re
import subprocess
import sys
from collections import defaultdict

SCANNED = ('host', 'bench', 'tests/tablet')
SOURCE_SUFFIXES = ('.hpp', '.cpp', '.h', '.c')
# Text files whose paths and names follow a move.
TEXT_NAMES = ('CMakeLists.txt',)
TEXT_SUFFIXES = ('.cmake', '.md', '.table')

# (folder, namespace found there, namespace it becomes). The longest folder holding a file wins;
# a nested namespace (`qel::host::platform::x`) follows its parent.
REHOME = [
    ('host/base', 'qel::host::platform', 'qel::host::base'),
    ('host/runtime', 'qel::host::platform', 'qel::host::runtime'),
    # The X helpers' own namespace is the family's.
    ('host/platform/linux/x11', 'qel::host::platform::x11', 'qel::host::linux_x11'),
    ('host/platform/linux/input', 'qel::host::platform::x11', 'qel::host::linux_input'),
    ('host/platform/linux/system', 'qel::host::platform', 'qel::host::linux_system'),
    ('host/platform/linux/av', 'qel::host::platform', 'qel::host::linux_av'),
    ('host/platform/linux/x11', 'qel::host::platform', 'qel::host::linux_x11'),
    ('host/platform/linux/input', 'qel::host::platform', 'qel::host::linux_input'),
    ('host/platform/qt', 'qel::host::platform', 'qel::host::qt'),
    ('host/platform/standin', 'qel::host::platform', 'qel::host::standin'),
    ('host/doubles', 'qel::host::platform', 'qel::host::doubles'),
    ('host/doubles', 'qel::host::world', 'qel::host::doubles'),
    ('host/protocol', 'qel::host::video', 'qel::host::protocol'),
    ('host/link', 'qel::host::server', 'qel::host::link'),
    ('host/frames', 'qel::host::stream', 'qel::host::frames'),
    ('host/tests', 'qel::testing', 'qel::host::testing'),
    ('host/tests', 'qel::host::fakes', 'qel::host::testing'),
    ('tests/tablet/tests', 'qel::testing', 'qel::tablet'),
    # Tests moved out of their old module's folder, and tests written in a neighbour's namespace.
    ('host/platform/tests', 'qel::host::server', 'qel::host::platform'),
    ('host/platform/tests', 'qel::host::platform::x11', 'qel::host::platform'),
    ('host/app/tests', 'qel::host::ui', 'qel::host::app'),
    ('host/ui/tests', 'qel::host::android', 'qel::host::ui'),
    # gtest finds a printer beside the type it prints.
    ('host/doubles/platform/RectPrinting.hpp', 'qel::host::platform', 'qel::host::base'),
]
# A module's tests are in its namespace; what they keep to themselves there too, not in the test
# support's.
TESTS_FOLDER = re.compile(r'^host/(\w+)/tests/')
TEST_SUPPORT_NAMESPACE = 'qel::host::testing'
OLD_TEST_SUPPORT_NAMESPACE = 'qel::testing'

# File moves: (regular expression on the path from the root, replacement). Applied in order, each
# to the path the ones before it gave; a path that matches none stays.
FILE_MOVES = [
    # The desktop session (lock, sleep, user switch) and the tablet's session, named apart.
    (r'^host/platform/SessionEvents\.hpp$', 'host/platform/DesktopSessionEvents.hpp'),
    (r'^host/server/SessionEvents\.hpp$', 'host/server/TabletSessionEvents.hpp'),
    # The frame path is the frames' module; "stream" stays the stream's lifecycle (StreamControl).
    (r'^host/stream/', 'host/frames/'),
    # Qt's image codec is no Linux facility and no part of the video family.
    (r'^host/platform/linux/av/(QtImageCodec|QtImages)\.(hpp|cpp)$', r'host/platform/qt/\1.\2'),
    # Files named for what they hold.
    (r'^host/doubles/platform/FakeCompressor\.(hpp|cpp)$', r'host/doubles/platform/FakeVideoCompression.\1'),
    (r'^host/server/FitButtonHooks\.cpp$', 'host/server/ServerControllerFitButton.cpp'),
    (r'^host/server/ServerSettings\.cpp$', 'host/server/ServerControllerSettings.cpp'),
    (r'^host/ui/widgets/MacSettingsView\.(hpp|cpp)$', r'host/ui/widgets/SettingsView.\1'),
    (r'^host/platform/linux/x11/LinuxPermissions\.(hpp|cpp)$',
     r'host/platform/linux/x11/DesktopPermissions.\1'),
    (r'^host/platform/standin/ScriptedSessionEvents\.(hpp|cpp)$',
     r'host/platform/standin/ScriptedDesktopSessionEvents.\1'),
    # The active link's road carries every message of the link, control included.
    (r'^host/server/InputRoad\.(hpp|cpp)$', r'host/server/ActiveLinkRoad.\1'),
    (r'^host/server/InputFastPath\.(hpp|cpp)$', r'host/server/ActiveLinkFastPath.\1'),
    (r'^host/server/tests/input_fast_path_test\.cpp$', 'host/server/tests/active_link_fast_path_test.cpp'),
    # Each module's tests in its own folder.
    (r'^host/server/tests/(peer_connection_test|peer_connection_threads_test|'
     r'connection_acceptor_test|link_path_netns_test)\.cpp$', r'host/link/tests/\1.cpp'),
    (r'^host/server/tests/frame_sink_test\.cpp$', 'host/frames/tests/frame_sink_test.cpp'),
    (r'^host/server/tests/avahi_advertiser_test\.cpp$', 'host/platform/tests/avahi_advertiser_test.cpp'),
]

# A header of one module's tests folder that another tests folder includes (after the moves
# above) is a shared fixture: it moves into the test support, in a folder named for its module.
SHARED_FIXTURE = re.compile(r'^host/(\w+)/tests/(\w+\.hpp)$')
SHARED_FIXTURE_HOME = r'host/tests/support/\1/\2'
# A test that moves takes its registration (the qel_add_test call and anything else in its
# folder's build files that names it) along; its test name takes its new module's word.
TEST_NAME_WORD = {'host/link/tests': 'link', 'host/frames/tests': 'frames',
                  'host/platform/tests': 'platform', 'host/server/tests': 'server'}
# Words of build files (targets, test names) that follow a renamed module.
BUILD_WORDS = [
    ('qel_host_stream', 'qel_host_frames'),
    ('qel::host_stream', 'qel::host_frames'),
    ('stream_stats_accumulator_test', 'frames_stats_accumulator_test'),
]
# Words in identifiers: (old part, new part), for names that say what a thing carries.
IDENTIFIER_PARTS = [
    ('InputRoad', 'ActiveLinkRoad'),
    ('inputRoad', 'activeLinkRoad'),
    ('InputFastPath', 'ActiveLinkFastPath'),
    ('inputFastPath', 'activeLinkFastPath'),
    ('input_fast_path', 'active_link_fast_path'),
]

# Names that change, by their full old name. A name's spellings change wherever lookup finds it.
SYMBOL_RENAMES = {
    'qel::host::platform::SessionEvents': 'DesktopSessionEvents',
    'qel::host::server::SessionEvents': 'TabletSessionEvents',
    'qel::host::platform::FakeCompressor': 'FakeVideoCompression',
    'qel::host::ui::MacSettingsView': 'SettingsView',
    'qel::host::platform::LinuxPermissions': 'DesktopPermissions',
    'qel::host::platform::ScriptedSessionEvents': 'ScriptedDesktopSessionEvents',
    'qel::host::server::InputRoad': 'ActiveLinkRoad',
    'qel::host::server::InputRoadEvents': 'ActiveLinkRoadEvents',
    'qel::host::server::InputFastPath': 'ActiveLinkFastPath',
}

# Comment lines replaced word for word (old, new): stand-ins the program uses say what they do.
TEXT_REPLACEMENTS = [
    ('// Session events as the test makes them: it fires',
     '// Desktop session events fired by hand: the caller fires'),
]

CTAGS_KINDS = 'cgnstuvfpxe'
TYPE_KINDS = {'class', 'struct', 'enum', 'typedef', 'union', 'namespace'}


# ----------------------------------------------------------------------------------------------
# Reading C++: comments and literals masked, namespace blocks, qualified names.

def mask(text, comments=True):
    """The text with comments, string and character literals blanked (same length, newlines
    kept), so that what is left is code; with `comments` false, comments stay."""
    out = list(text)
    i, n = 0, len(text)

    def blank(start, end):
        for k in range(start, end):
            if out[k] != '\n':
                out[k] = ' '

    while i < n:
        c = text[i]
        if c == '/' and text.startswith('//', i):
            end = text.find('\n', i)
            end = n if end < 0 else end
            if comments:
                blank(i, end)
            i = end
        elif c == '/' and text.startswith('/*', i):
            end = text.find('*/', i + 2)
            end = n if end < 0 else end + 2
            if comments:
                blank(i, end)
            i = end
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum()
                                                                        or text[i - 1] == '_')
                                                         or text[i - 2:i] in ('u8', 'LR')):
            open_paren = text.find('(', i)
            delim = text[i + 2:open_paren]
            end = text.find(')' + delim + '"', open_paren)
            end = n if end < 0 else end + len(delim) + 2
            blank(i + 1, end)
            i = end
        elif c == '"':
            k = i + 1
            while k < n and text[k] != '"':
                k += 2 if text[k] == '\\' else 1
            blank(i + 1, k)
            i = k + 1
        elif c == "'":
            # A digit separator sits inside a number.
            k = i - 1
            while k >= 0 and (text[k].isalnum() or text[k] in "_'."):
                k -= 1
            if k + 1 < i and text[k + 1].isdigit():
                i += 1
                continue
            k = i + 1
            while k < n and text[k] != "'":
                k += 2 if text[k] == '\\' else 1
            blank(i + 1, k)
            i = k + 1
        else:
            i += 1
    return ''.join(out)


NAMESPACE_OPEN = re.compile(r'\bnamespace\s+([A-Za-z_][\w:]*)?\s*\{')
NAMESPACE_ALIAS = re.compile(r'\bnamespace\s+(\w+)\s*=\s*(::)?([\w:]+)\s*;')
USING_DECLARATION = re.compile(r'\busing\s+(?!namespace\b)(::)?((?:\w+::)*\w+)::(\w+)\s*;')
USING_NAMESPACE = re.compile(r'\busing\s+namespace\s+(::)?([\w:]+)\s*;')
CHAIN = re.compile(r'(::\s*)?\b([A-Za-z_]\w*(?:\s*::\s*[A-Za-z_~]\w*)*)')


class Block:
    """A namespace block: where its body runs, its full namespace, where its opening is."""

    def __init__(self, name, start, body, end, full):
        self.name, self.start, self.body, self.end, self.full = name, start, body, end, full


def namespace_blocks(code):
    """Every `namespace X {` block of masked code, with its full name (anonymous blocks keep
    their parent's)."""
    blocks = []
    stack = []  # (depth at opening, full name, Block)
    depth = 0
    opens = {m.end() - 1: m for m in NAMESPACE_OPEN.finditer(code)}
    for i, c in enumerate(code):
        if c == '{':
            depth += 1
            m = opens.get(i)
            if m is not None:
                parent = stack[-1][1] if stack else ''
                name = m.group(1)
                if name is None:
                    full = parent
                elif name.startswith('::'):
                    full = name[2:]
                else:
                    full = f'{parent}::{name}' if parent else name
                block = Block(name, m.start(), i + 1, None, full)
                blocks.append(block)
                stack.append((depth, full, block))
        elif c == '}':
            if stack and stack[-1][0] == depth:
                stack.pop()[2].end = i
            depth -= 1
    for block in blocks:
        if block.end is None:
            block.end = len(code)
    return blocks


def context_at(blocks, position):
    """The innermost namespace holding a position ('' outside every block)."""
    best = None
    for block in blocks:
        if block.body <= position < block.end:
            if best is None or block.body > best.body:
                best = block
    return best.full if best else ''


def parents(namespace):
    """A namespace and every namespace enclosing it, innermost first, ending with ''."""
    parts = namespace.split('::') if namespace else []
    return ['::'.join(parts[:k]) for k in range(len(parts), -1, -1)]


def join(namespace, name):
    return f'{namespace}::{name}' if namespace else name


# ----------------------------------------------------------------------------------------------
# Where things go.

def rehome(path, namespace):
    """The namespace `namespace` becomes in the file at `path` (after the moves)."""
    best = None
    for folder, old, new in REHOME:
        if (path == folder or path.startswith(folder + '/')) and (
                namespace == old or namespace.startswith(old + '::')):
            if best is None or (len(folder), len(old)) > (len(best[0]), len(best[1])):
                best = (folder, old, new)
    if best is None:
        m = TESTS_FOLDER.match(path)
        for support in (TEST_SUPPORT_NAMESPACE, OLD_TEST_SUPPORT_NAMESPACE):
            if m and (namespace == support or namespace.startswith(support + '::')):
                return (rehome(f'host/{m.group(1)}/x', 'qel::host::' + m.group(1)) +
                        namespace[len(support):])
        return namespace
    return best[2] + namespace[len(best[1]):]


def moved_path(path):
    for pattern, replacement in FILE_MOVES:
        path = re.sub(pattern, replacement, path)
    return path


def git(root, *arguments):
    return subprocess.run(['git', '-C', root, *arguments], check=True, capture_output=True,
                          text=True).stdout


def tracked_files(root):
    return [p for p in git(root, 'ls-files').splitlines() if os.path.isfile(os.path.join(root, p))]


def is_source(path):
    return path.endswith(SOURCE_SUFFIXES) and path.startswith(tuple(t + '/' for t in SCANNED))


def read(root, path):
    with open(os.path.join(root, path), encoding='utf-8') as f:
        return f.read()


def write(root, path, text):
    with open(os.path.join(root, path), 'w', encoding='utf-8') as f:
        f.write(text)


# ----------------------------------------------------------------------------------------------
# Step 1: moves.

SEARCH_ROOTS = ('host', 'core/include', 'core/src', 'tests/tablet', 'host/tests/support')
INCLUDE = re.compile(r'^(\s*#\s*include\s*")([^"]+)(")', re.M)
INCLUDE_TARGET = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def resolve_include(exists, including, target):
    for base in (os.path.dirname(including),) + SEARCH_ROOTS:
        candidate = os.path.normpath(os.path.join(base, target))
        if candidate in exists:
            return candidate
    return None


def spell_include(including, target, old_spelling):
    """How `including` names `target`: beside it by its name, else from host/."""
    if '/' not in old_spelling and os.path.dirname(including) == os.path.dirname(target):
        return os.path.basename(target)
    for base in ('host', 'tests/tablet', 'core/include'):
        if target.startswith(base + '/'):
            return target[len(base) + 1:]
    return target


def include_graph(root, files):
    """File -> the files it includes (those in the tree)."""
    exists = set(files)
    graph = {}
    for path in files:
        if is_source(path):
            targets = (resolve_include(exists, path, t) for t in INCLUDE_TARGET.findall(read(root, path)))
            graph[path] = {t for t in targets if t}
    return graph


def shared_fixtures(graph, moves):
    """Adds to `moves` the tests' headers that another folder includes, until none is left."""
    while True:
        added = False
        for header in graph:
            now = moves.get(header, header)
            if not SHARED_FIXTURE.match(now):
                continue
            folders = {os.path.dirname(moves.get(f, f)) for f, targets in graph.items()
                       if header in targets}
            if folders - {os.path.dirname(now)}:
                moves[header] = SHARED_FIXTURE.sub(SHARED_FIXTURE_HOME, now)
                added = True
        if not added:
            return moves


def planned_moves(root, files):
    """Old path -> new path of every file that moves."""
    moves = {p: moved_path(p) for p in files}
    moves = {old: new for old, new in moves.items() if old != new}
    return shared_fixtures(include_graph(root, files), moves)


def move_files(root, files, dry_run):
    moves = planned_moves(root, files)
    exists_before = set(files)
    # Includes first, while every file is still where the includes say.
    rewrites = {}
    for path in files:
        if not is_source(path):
            continue
        text = read(root, path)
        new_path = moves.get(path, path)

        def fix(m, path=path, new_path=new_path):
            target = resolve_include(exists_before, path, m.group(2))
            if target is None or (target not in moves and path not in moves):
                return m.group(0)
            new_target = moves.get(target, target)
            if path in moves and target not in moves and '/' not in m.group(2):
                spelled = spell_include(new_path, new_target, 'x/x')
            else:
                spelled = spell_include(new_path, new_target, m.group(2))
            return m.group(1) + spelled + m.group(3)

        changed = INCLUDE.sub(fix, text)
        if changed != text:
            rewrites[path] = changed
    # Paths in build files and documents: as they are spelt from their own folder, and from
    # the root.
    for path in files:
        name = os.path.basename(path)
        if name not in TEXT_NAMES and not name.endswith(TEXT_SUFFIXES):
            continue
        text = rewrites.get(path) or read(root, path)
        changed = rewrite_paths(path, text, moves)
        if not name.endswith('.md'):
            changed = rename_identifier_parts(changed, source=False)
            for old_word, new_word in BUILD_WORDS:
                changed = re.sub(r'(?<![\w:])' + re.escape(old_word) + r'(?!\w)', new_word, changed)
        if changed != text:
            rewrites[path] = changed
    registrations(root, files, moves, rewrites)
    if dry_run:
        for old, new in sorted(moves.items()):
            print(f'move {old} -> {new}')
        return moves, rewrites
    for path, text in rewrites.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        write(root, path, text)
        git(root, 'add', path)
    for old, new in sorted(moves.items()):
        os.makedirs(os.path.join(root, os.path.dirname(new)), exist_ok=True)
        git(root, 'mv', old, new)
    return moves, {}


def cmake_statements(text):
    """(start, end, first word, text) of each top-level command of a CMake file, an if() ...
    endif() counted as one, with the comment lines just above it."""
    statements = []
    i, n = 0, len(text)
    depth_if = 0
    begin = None
    comment_start = None
    while i < n:
        line_end = text.find('\n', i)
        line_end = n if line_end < 0 else line_end + 1
        line = text[i:line_end].strip()
        if not line:
            comment_start = None if depth_if == 0 else comment_start
            i = line_end
            continue
        if line.startswith('#'):
            if depth_if == 0 and comment_start is None:
                comment_start = i
            i = line_end
            continue
        m = re.match(r'\s*(\w+)\s*\(', text[i:])
        if not m:
            i = line_end
            continue
        # The command runs to its balancing parenthesis.
        k = i + m.end()
        depth = 1
        while k < n and depth:
            depth += {'(': 1, ')': -1}.get(text[k], 0)
            k += 1
        end = text.find('\n', k)
        end = n if end < 0 else end + 1
        word = m.group(1).lower()
        if depth_if == 0:
            begin = comment_start if comment_start is not None else i
            first = word
        if word == 'if':
            depth_if += 1
        elif word == 'endif':
            depth_if -= 1
        if depth_if == 0:
            statements.append((begin, end, first, text[begin:end]))
            comment_start = None
        i = end
    return statements


# Old CTest name -> new, of the tests that moved; a test's text that names its entry follows too.
TEST_RENAMES = {}


def rename_tests(text):
    for old, new in TEST_RENAMES.items():
        text = re.sub(r'(?<!\w)' + re.escape(old) + r'(?!\w)', new, text)
    return text


def registrations(root, files, moves, rewrites):
    """Moves the build registration of each test that changes folder into its new folder's
    CMakeLists.txt (made if need be, and named by its module's)."""
    appended = defaultdict(list)
    for old, new in sorted(moves.items()):
        old_folder, new_folder = os.path.dirname(old), os.path.dirname(new)
        if not old.endswith('.cpp') or old_folder == new_folder or not old_folder.endswith('/tests'):
            continue
        if moves.get(f'{old_folder}/CMakeLists.txt') == f'{new_folder}/CMakeLists.txt':
            continue  # the folder moves whole, its build file with it
        for build in sorted(f for f in files if os.path.dirname(f) == old_folder and
                            (f.endswith('.cmake') or os.path.basename(f) == 'CMakeLists.txt')):
            text = rewrites.get(build) or read(root, build)
            names = set()
            for _b, _e, word, statement in cmake_statements(text):
                if re.search(r'(?<![\w/])' + re.escape(os.path.basename(old)) + r'\b', statement):
                    m = re.match(r'\s*(?:#[^\n]*\n\s*)*qel_add_test\(\s*(\w+)', statement)
                    if m:
                        names.add(m.group(1))
            if not names:
                continue
            kept, moving = [], []
            last = 0
            for begin, end, _word, statement in cmake_statements(text):
                kept.append(text[last:begin])
                last = end
                if any(re.search(r'\b' + re.escape(n) + r'\b', statement) for n in names):
                    moving.append(statement)
                else:
                    kept.append(statement)
            kept.append(text[last:])
            rewrites[build] = re.sub(r'\n{3,}', '\n\n', ''.join(kept))
            old_word = TEST_NAME_WORD.get(old_folder)
            new_word = TEST_NAME_WORD.get(new_folder)
            for statement in moving:
                statement = statement.replace(os.path.basename(old), os.path.basename(new))
                if old_word and new_word:
                    for m in re.finditer(r'\b' + old_word + r'_\w+', statement):
                        TEST_RENAMES[m.group(0)] = re.sub(
                            r'^' + old_word + r'_(?:' + new_word + '_)?', new_word + '_', m.group(0))
                    statement = re.sub(r'\b' + old_word + r'_(?:' + new_word + '_)?',
                                       new_word + '_', statement)
                appended[new_folder].append(statement)
    before = {new: old for old, new in moves.items()}
    for folder, statements in appended.items():
        target = f'{folder}/CMakeLists.txt'
        target = before.get(target, target)
        if target in rewrites:
            text = rewrites[target]
        elif os.path.isfile(os.path.join(root, target)):
            text = read(root, target)
        else:
            module = os.path.dirname(folder)
            text = f'# The tests of {module}.\n'
            parent = f'{module}/CMakeLists.txt'
            parent = before.get(parent, parent)
            parent_text = rewrites.get(parent) or read(root, parent)
            if 'add_subdirectory(tests)' not in parent_text:
                rewrites[parent] = parent_text.rstrip('\n') + (
                    '\n\nif(QEL_BUILD_TESTS)\n  add_subdirectory(tests)\nendif()\n')
        rewrites[target] = text.rstrip('\n') + '\n' + ''.join(
            '\n' + s.strip('\n') + '\n' for s in statements)


def rewrite_paths(path, text, moves):
    folder = os.path.dirname(path)
    pairs = []
    for old, new in moves.items():
        pairs.append((old, new))
        if folder and old.startswith(folder + '/') and new.startswith(folder + '/'):
            pairs.append((old[len(folder) + 1:], new[len(folder) + 1:]))
        for base in ('host/',):
            if old.startswith(base) and new.startswith(base):
                pairs.append((old[len(base):], new[len(base):]))
    # Folders that moved as a whole: `host/stream` names the module, `stream` its folder beside.
    for pattern, replacement in FILE_MOVES:
        m = re.fullmatch(r'\^([\w/]+)/', pattern)
        if m and replacement.endswith('/'):
            old, new = m.group(1), replacement[:-1]
            pairs.append((old, new))
            if old.startswith('host/'):
                pairs.append((old[5:] + '/', new[5:] + '/'))
            if folder and old.startswith(folder + '/') and new.startswith(folder + '/'):
                pairs.append((old[len(folder) + 1:], new[len(folder) + 1:]))
    pairs.sort(key=lambda p: -len(p[0]))
    if not pairs:
        return text
    alternatives = '|'.join(re.escape(old) for old, _ in pairs)
    table = dict(pairs)
    return re.sub(r'(?<![\w/.])(' + alternatives + r')(?![\w])', lambda m: table[m.group(1)], text)


# ----------------------------------------------------------------------------------------------
# Step 2 and 3: namespaces and names.

def ctags(root, paths):
    """(scope, name) -> [(kind, path)] for every name declared at namespace scope, the names
    declared in classes, and path -> the names only that file sees (its classes' members and what
    its anonymous namespaces declare)."""
    declared = defaultdict(list)
    members = set()
    own = defaultdict(set)
    if not paths:
        return declared, members, own
    out = subprocess.run(
        ['ctags', '-f', '-', '--language-force=c++', '--fields=+sKZ', '--extras=-q',
         f'--c++-kinds={CTAGS_KINDS}m', '-L', '-'],
        cwd=root, input='\n'.join(paths), capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        fields = line.split('\t')
        name, path = fields[0], fields[1]
        extra = dict(f.split(':', 1) for f in fields[3:] if ':' in f)
        kind = fields[3] if len(fields) > 3 and ':' not in fields[3] else extra.get('kind')
        scope = extra.get('scope', '')
        scope_kind, _, scope_name = scope.partition(':')
        if kind == 'member' or scope_kind in ('class', 'struct', 'union'):
            members.add(name)
            if name.lstrip('~') != scope_name.rpartition('::')[2]:  # no constructor
                own[path].add(name)
            continue
        if scope_kind == 'enum':
            continue  # enumerators are spelt through their enumeration here
        if scope and scope_kind != 'namespace':
            continue
        if name.startswith('__anon') or name.startswith('operator'):
            continue
        if '__anon' in scope_name:
            own[path].add(name)  # goes wherever its file's namespace goes; nobody else names it
            continue
        declared[(scope_name, name)].append((kind, path))
    return declared, members, own


def symbol_table(declared):
    """Full old name -> (kind, the folder file it is declared in), preferring definitions of
    types over functions, and headers over sources."""
    table = {}
    for (scope, name), places in declared.items():
        def rank(place):
            kind, path = place
            return (kind not in TYPE_KINDS, kind == 'prototype', not path.endswith('.hpp'))
        table[join(scope, name)] = sorted(places, key=rank)[0]
    return table


class World:
    """What the rewrite knows: old full names, where they go, the namespaces there are."""

    def __init__(self, root, files, moves=None):
        moves = moves or {}
        self.before = {new: old for old, new in moves.items()}
        self.exists = set(files) | set(moves.values())
        self.sources = [p for p in files if is_source(p)]
        declared, self.members, self.own = ctags(root, self.sources)
        self.symbols = symbol_table(declared)
        # A name declared in more than one place whose places go to different namespaces (a
        # test's own helper of a common name): each file takes its own, or one it includes.
        self.places = {}
        for (scope, name), places in declared.items():
            homes = {(path, rehome(moves.get(path, path), scope)) for _kind, path in places}
            if len({home for _path, home in homes}) > 1:
                self.places[join(scope, name)] = homes
        self.namespaces = {''}
        for full, (kind, _path) in self.symbols.items():
            if kind == 'namespace':
                self.namespaces.add(full)
        self.blocks = {}
        self.codes = {}
        self.texts = {}
        for path in self.sources:
            text = read(root, path)
            code = mask(text)
            self.codes[path] = code
            self.texts[path] = text
            blocks = namespace_blocks(code)
            self.blocks[path] = blocks
            for block in blocks:
                for k in parents(block.full):
                    self.namespaces.add(k)
        # Where each old name goes: its new namespace and its new name.
        self.target = {}
        for full, (kind, path) in self.symbols.items():
            scope, _, name = full.rpartition('::')
            new_scope = rehome(moves.get(path, moved_path(path)), scope)
            new_name = SYMBOL_RENAMES.get(full, name)
            self.target[full] = (new_scope, new_name)

    def target_from(self, full, path, included):
        """Where `full` goes, as the file at `path` (which includes `included`) names it."""
        new_scope, new_name = self.target[full]
        homes = self.places.get(full)
        if homes:
            for wanted in ({path}, included):
                chosen = {home for where, home in homes if where in wanted}
                if len(chosen) == 1:
                    return chosen.pop(), new_name
        return new_scope, new_name

    def resolve_head(self, context, head, aliases, directives):
        """The full old name an unqualified first component names from `context`."""
        for scope in parents(context):
            candidate = join(scope, head)
            if candidate in self.symbols or candidate in self.namespaces:
                return candidate
        if head in aliases:
            return aliases[head]
        for directive in directives:
            candidate = join(directive, head)
            if candidate in self.symbols:
                return candidate
        return None


TEST_SUPPORT_NAMESPACES = (TEST_SUPPORT_NAMESPACE, OLD_TEST_SUPPORT_NAMESPACE)
USING_LINE = re.compile(r'^using\s+(namespace\s+)?([\w:]+)\s*;', re.M)
CHRONO_LITERAL = re.compile(r"\b\d[\d']*(?:\.\d+)?(?:ms|s|min|h|us|ns)\b")


def support_usings(world, path, code, text, left=TEST_SUPPORT_NAMESPACES):
    """The using-lines of the namespaces `left` in what `path` includes, that a test leaving
    them for its module's still needs (`std::chrono_literals` where it spells a duration, a
    using-declaration where it spells the name)."""
    seen, stack, lines = {path}, [path], []
    while stack:
        current = stack.pop()
        for spelled in INCLUDE_TARGET.findall(world.texts.get(current, '')):
            target = resolve_include(world.exists, current, spelled)
            if target and target not in seen and target in world.codes:
                seen.add(target)
                stack.append(target)
    for header in sorted(seen - {path}):
        header_code = world.codes[header]
        for block in world.blocks[header]:
            if block.full not in left:
                continue
            for m in USING_LINE.finditer(header_code, block.body, block.end):
                line = m.group(0)
                if line in lines or line in text:
                    continue
                if m.group(1):
                    needed = (CHRONO_LITERAL.search(code) if m.group(2) == 'std::chrono_literals'
                              else True)
                else:
                    name = m.group(2).rpartition('::')[2]
                    needed = re.search(r'(?<![\w:.])' + re.escape(name) + r'\b', code)
                if needed:
                    lines.append(line)
    return lines


def spelt_as_free_name(world, full, code, m):
    """Whether an unqualified spelling is the namespace's name and no local of the same name:
    types and `kConstants` always are; a function only where it is called, outside a
    declaration, and when no class has a member of that name."""
    kind = world.symbols[full][0]
    name = full.rpartition('::')[2]
    if kind in TYPE_KINDS:
        return True
    before = code[max(0, m.start() - 80):m.start()].rstrip()
    if re.fullmatch(r'k[A-Z]\w*', name):
        return not declared_here(before)
    if name in world.members or not code[m.end():].lstrip().startswith('('):
        return False
    return not declared_here(before)


def in_support(namespace):
    return any(namespace == s or namespace.startswith(s + '::') for s in TEST_SUPPORT_NAMESPACES)


def support_call_left_behind(world, full, code, m, old_context, now, own_names):
    """Whether a plain call is of a free function of the test support that a test leaving the
    support's namespace no longer finds (`waitFor(...)`): a class member of that name elsewhere
    does not make it one here, unless this file declares the name itself."""
    kind = world.symbols[full][0]
    name = full.rpartition('::')[2]
    if kind not in ('function', 'prototype') or not in_support(full.rpartition('::')[0]):
        return False
    if not in_support(old_context) or in_support(now) or name in own_names:
        return False
    before = code[max(0, m.start() - 80):m.start()].rstrip()
    return code[m.end():].lstrip().startswith('(') and not declared_here(before)


VALUE_KEYWORDS = {'return', 'co_return', 'co_await', 'case', 'else', 'throw', 'new', 'delete',
                  'sizeof', 'not', 'and', 'or', 'do'}


def declared_here(before):
    """Whether a name after this code is being declared (`Type name`, `Type& name`). The tree is
    formatted: a declarator's `&` or `*` and a template's `>` sit against the type, so spaced
    they are operators (`flags & kFlagShift`, `a > kLimit`)."""
    if before.endswith('&&') or re.search(r'\s(?:&|\*|>>?)$', before):
        return False
    before = before.rstrip('&*').rstrip() if before.endswith(('&', '*')) else before
    last = re.search(r'(\w+|>)$', before)
    if not last:
        return False
    return last.group(1) not in VALUE_KEYWORDS


def relative(namespace, context):
    """The shortest spelling of `namespace` from inside `context` ('' when nothing is needed)."""
    if namespace == context or context.startswith(namespace + '::') or namespace == '':
        return ''
    mine, theirs = context.split('::') if context else [], namespace.split('::')
    common = 0
    while common < min(len(mine), len(theirs)) and mine[common] == theirs[common]:
        common += 1
    return '::'.join(theirs[common:])


def rewrite_source(world, path, new_path, text, counts):
    code = mask(text)
    blocks = namespace_blocks(code)
    included = set()
    for spelled in INCLUDE_TARGET.findall(text):
        target = (resolve_include(world.exists, new_path, spelled) or
                  resolve_include(world.exists, path, spelled))
        included.add(world.before.get(target, target))
    aliases = {m.group(1): m.group(3) for m in NAMESPACE_ALIAS.finditer(code)}
    directives = [m.group(2) for m in USING_NAMESPACE.finditer(code)]
    # What only this file sees, with its own header's class members (a source defines them).
    own_names = world.own.get(path, set()) | world.own.get(os.path.splitext(path)[0] + '.hpp', set())
    edits = []  # (start, end, replacement)
    new_aliases = {}  # spelling -> namespace, for files that reach in through aliases
    new_directives = set()

    # Namespace blocks reopened where they now belong.
    for block in blocks:
        if block.name is None or block.name.lstrip(':') != block.full:
            continue  # anonymous and nested blocks follow the one around them
        new_full = rehome(new_path, block.full)
        if new_full != block.full:
            m = NAMESPACE_OPEN.match(code, block.start)
            edits.append((m.start(1), m.end(1), new_full))
            # A test that leaves the test support's namespace, or a module's namespace for its own
            # folder's, keeps the using-lines it had there.
            if block.full in TEST_SUPPORT_NAMESPACES and new_full not in TEST_SUPPORT_NAMESPACES:
                usings = support_usings(world, path, code, text)
            elif TESTS_FOLDER.match(path):
                usings = support_usings(world, path, code, text, left=(block.full,))
            else:
                usings = []
            if usings:
                edits.append((block.body, block.body, '\n\n' + '\n'.join(usings) + '\n'))
            # The closing comment names the block too.
            close = re.compile(r'\}(\s*//\s*namespace\s+)' + re.escape(block.name) + r'\b')
            cm = close.match(text, block.end)
            if cm:
                edits.append((cm.start() + 1, cm.end(), cm.group(1) + new_full))

    def new_context(position):
        old = context_at(blocks, position)
        return rehome(new_path, old), old

    # Forward declarations whose name lives elsewhere now move into that namespace.
    forward = re.compile(r'^(class|struct)\s+(\w+)\s*;[ \t]*\n', re.M)
    moved_forward = defaultdict(list)  # block start -> [(namespace, line)]
    for m in forward.finditer(code):
        old_context = context_at(blocks, m.start())
        if not old_context:
            continue
        full = join(old_context, m.group(2))
        if full not in world.target:
            continue
        new_scope, new_name = world.target_from(full, path, included)
        now = rehome(new_path, old_context)
        if new_scope == now and new_name == m.group(2):
            continue
        holder = max((b for b in blocks if b.body <= m.start() < b.end and b.name),
                     key=lambda b: b.body)
        edits.append((m.start(), m.end(), ''))
        moved_forward[holder.start].append((new_scope, f'{m.group(1)} {new_name};'))
    for start, declarations in moved_forward.items():
        grouped = defaultdict(list)
        for scope, line in declarations:
            grouped[scope].append(line)
        insert = ''.join(f'namespace {scope} {{\n' + '\n'.join(sorted(set(lines))) +
                         f'\n}}  // namespace {scope}\n\n' for scope, lines in sorted(grouped.items()))
        edits.append((start, start, insert))

    # Names a using-declaration brings in (`using ui::Old;`) and a rename renames: the line itself
    # is rewritten below with the other chains, and each plain spelling takes the new name.
    declared_by_using = {}
    for um in USING_DECLARATION.finditer(code):
        chain = um.group(2).split('::')
        context = context_at(blocks, um.start())
        full = chain[0] if um.group(1) else world.resolve_head(context, chain[0], aliases, directives)
        if full is None:
            continue
        for part in chain[1:]:
            full = join(full, part)
        full = join(full, um.group(3))
        if full in world.target:
            _, new_name = world.target_from(full, path, included)
            if new_name != um.group(3):
                declared_by_using[um.group(3)] = new_name

    namespace_openings = {m.start(1) for m in NAMESPACE_OPEN.finditer(code) if m.group(1)}
    skip_spans = [(m.start(), m.end()) for m in NAMESPACE_ALIAS.finditer(code)]
    skip_spans += [(m.start(), m.end()) for m in USING_NAMESPACE.finditer(code)]
    for m in CHAIN.finditer(code):
        start = m.start()
        if start in namespace_openings or any(a <= start < b for a, b in skip_spans):
            continue
        # Members (`a.b`, `a->b`; a trailing return type `) -> T` is spaced) are no names here.
        if code[start - 1:start] == '.' or code[start - 2:start] == '->':
            continue
        if code[:start].rstrip().endswith('::') and not m.group(1):
            continue
        # A name being declared takes no qualifier (a renamed one its new name).
        declaring = bool(re.search(r'\b(?:class|struct|union|enum|enum\s+class|concept)\s+$',
                                   code[max(0, start - 20):start]))
        # gtest makes a class of a test's first word: it stays one word.
        if re.search(r'\b(?:TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\(\s*$',
                     code[max(0, start - 20):start]):
            continue
        line_start = code.rfind('\n', 0, start) + 1
        if code[line_start:start].lstrip().startswith('#') and not code[line_start:start].lstrip().startswith('#define'):
            continue
        parts = [p.strip() for p in m.group(2).split('::')]
        absolute = m.group(1) is not None
        now, old_context = new_context(start)
        # Walk the namespaces the chain names, to the first name that is no namespace.
        if absolute:
            scope = ''
            head_full = parts[0]
            via_alias = None
        else:
            via_alias = parts[0] if parts[0] in aliases else None
            head_full = world.resolve_head(old_context, parts[0], aliases, directives)
            if head_full is None:
                if len(parts) == 1 and parts[0] in declared_by_using:
                    edits.append((m.start(2), m.end(2), declared_by_using[parts[0]]))
                continue
            # A class's own member or a name of the file's anonymous namespace is found first.
            if head_full not in world.namespaces and parts[0] in own_names:
                continue
            scope = head_full.rpartition('::')[0] if head_full not in world.namespaces else None
        index = 0
        full = head_full if not absolute else parts[0]
        while full in world.namespaces and index + 1 < len(parts):
            index += 1
            full = join(full, parts[index])
        if full not in world.target or full in world.namespaces:
            continue  # a namespace's name alone is no reference to it (a variable `field`)
        old_scope, _, old_name = full.rpartition('::')
        new_scope, new_name = world.target_from(full, path, included)
        if old_scope.endswith('qel::host::platform') and index >= 1 and parts[index - 1] == 'platform':
            if new_scope in ('qel::host::base', 'qel::host::runtime'):
                counts['platform_base_runtime'] += 1
        qualified = index > 0
        if new_scope == old_scope and new_name == old_name and now == old_context:
            continue
        # Spell the new qualifier.
        if absolute or (qualified and parts[0] == 'qel'):
            qualifier = '::' + new_scope if absolute else new_scope
        elif via_alias is not None:
            alias = next((a for a, target in list(aliases.items()) + list(new_aliases.items())
                          if target == new_scope), None)
            if alias is None:
                alias = new_scope.rpartition('::')[2]
                new_aliases[alias] = new_scope
            qualifier = alias
        elif not qualified and not now and any(join(d, old_name) == full for d in directives):
            if new_scope != old_scope:
                new_directives.add(new_scope)
            qualifier = ''
        else:
            qualifier = relative(new_scope, now)
            if qualified and not qualifier:
                qualifier = new_scope.rpartition('::')[2]
            if (not qualified and qualifier and not spelt_as_free_name(world, full, code, m) and
                    not support_call_left_behind(world, full, code, m, old_context, now, own_names)):
                continue
        if declaring:
            qualifier = ''
        if not qualified and qualifier == '' and new_name == old_name:
            continue
        spelled = (qualifier + '::' if qualifier else '') + new_name
        # Replace the chain's namespaces and name, keeping what follows.
        pieces = re.finditer(r'[A-Za-z_~]\w*', m.group(2))
        spans = [(m.start(2) + p.start(), m.start(2) + p.end()) for p in pieces]
        begin = m.start()
        end = spans[index][1]
        original = text[begin:end]
        replacement = spelled if not absolute else spelled
        if original != replacement:
            edits.append((begin, end, replacement))
    if not edits and not new_aliases and not new_directives:
        return text
    edits.sort(key=lambda e: (e[0], e[1]))
    out = []
    last = 0
    for start, end, replacement in edits:
        if start < last:
            continue
        out.append(text[last:start])
        out.append(replacement)
        last = end
    out.append(text[last:])
    text = ''.join(out)
    if new_aliases:
        anchor = NAMESPACE_ALIAS.search(text)
        lines = ''.join(f'namespace {a} = {t};\n' for a, t in sorted(new_aliases.items()))
        at = text.index('\n', anchor.end()) + 1
        text = text[:at] + lines + text[at:]
    if new_directives:
        anchor = list(USING_NAMESPACE.finditer(text))[-1]
        lines = ''.join(f'using namespace {t};\n' for t in sorted(new_directives)
                        if f'using namespace {t};' not in text)
        at = text.index('\n', anchor.end()) + 1
        text = text[:at] + lines + text[at:]
    return text


def rename_constructors(text):
    """`New::Old(` and `New::~Old(` of a renamed class: its constructors and destructor."""
    for full, new in SYMBOL_RENAMES.items():
        old = full.rpartition('::')[2]
        text = re.sub(r'\b' + new + r'::(~?)' + old + r'\b', new + r'::\1' + new, text)
    return text


def apply_text_replacements(text):
    for old, new in TEXT_REPLACEMENTS:
        text = text.replace(old, new)
    # A comment that names a file of a folder moved whole (`stream/FrameSink`), as the includes
    # spell it: the file's name follows the folder.
    for pattern, replacement in FILE_MOVES:
        m = re.fullmatch(r'\^host/([\w/]+)/', pattern)
        if m and replacement.startswith('host/') and replacement.endswith('/'):
            text = re.sub(r'(?<![\w/.])' + re.escape(m.group(1)) + r'/(?=[A-Z])',
                          replacement[len('host/'):], text)
    return text


def rename_identifier_parts(text, source=True):
    """IDENTIFIER_PARTS in every word of code and comments; string literals (log lines, wire
    values) stay."""
    if not any(old in text for old, _ in IDENTIFIER_PARTS):
        return text
    visible = mask(text, comments=False) if source else text
    out = list(text)
    for m in re.finditer(r'[A-Za-z_]\w*', visible):
        word = m.group(0)
        renamed = word
        for old, new in IDENTIFIER_PARTS:
            renamed = renamed.replace(old, new)
        if renamed != word:
            out[m.start():m.end()] = [renamed] + [''] * (m.end() - m.start() - 1)
    return ''.join(out)


def count_platform_spellings(root, files):
    """`platform::X` spellings in host/ where X is declared in base/ or runtime/: (naming a type,
    naming anything)."""
    world = World(root, files)
    kinds = {}
    for full, (kind, path) in world.symbols.items():
        if path.startswith(('host/base/', 'host/runtime/')) and '/tests/' not in path:
            name = full.rpartition('::')[2]
            kinds[name] = kinds.get(name, False) or kind in TYPE_KINDS
    types = anything = 0
    for path in world.sources:
        if not path.startswith('host/'):
            continue
        for m in re.finditer(r'\bplatform::(\w+)', world.codes[path]):
            if m.group(1) in kinds:
                anything += 1
                types += kinds[m.group(1)]
    return types, anything


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', default=None)
    parser.add_argument('--dry-run', action='store_true')
    parser.add_argument('--count', action='store_true')
    arguments = parser.parse_args()
    root = arguments.root or git(os.path.dirname(os.path.abspath(__file__)), 'rev-parse',
                                 '--show-toplevel').strip()
    root = os.path.abspath(root)
    files = tracked_files(root)
    if arguments.count:
        types, anything = count_platform_spellings(root, files)
        print(f'{types} platform:: spelling(s) of a type of base/ or runtime/ '
              f'({anything} of any name declared there)')
        return 0
    # Names are read before the moves: the rules speak of where things were.
    world = World(root, files, planned_moves(root, files))
    moves, pending = move_files(root, files, arguments.dry_run)
    counts = defaultdict(int)
    changed = 0
    rewritten = []
    for path in world.sources:
        new_path = moves.get(path, path)
        source = pending.get(path) if arguments.dry_run else None
        text = source if source is not None else read(root, path if arguments.dry_run else new_path)
        result = rewrite_source(world, path, new_path, text, counts)
        result = rename_identifier_parts(apply_text_replacements(rename_constructors(result)))
        result = rename_tests(result)
        if result != text:
            changed += 1
            if arguments.dry_run:
                print(f'rewrite {new_path}')
            else:
                write(root, new_path, result)
                rewritten.append(new_path)
    # Longer qualified names wrap as the project's format says.
    formatter = os.environ.get('CLANG_FORMAT', 'clang-format-14')
    for start in range(0, len(rewritten), 200):
        subprocess.run([formatter, '-i', *rewritten[start:start + 200]], cwd=root, check=True)
    print(f'{len(moves)} file(s) moved, {changed} source(s) rewritten', file=sys.stderr)
    return 0


if __name__ == '__main__':
    sys.exit(main())
