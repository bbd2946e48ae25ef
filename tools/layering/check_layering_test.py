#!/usr/bin/env python3
"""The layering check on small trees of its own: what it lets through and what it refuses."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'check_layering.py')
TABLE = 'core:\nhost/platform: core\nhost/server: host/platform\nhost/app: host/server\n'


def run(files, table=TABLE, doc_table=None):
    with tempfile.TemporaryDirectory() as root:
        files = dict(files)
        files['docs/modules.table'] = table
        map_copy = table if doc_table is None else doc_table
        files['docs/architecture.md'] = (
            '# Map\n<!-- modules.table -->\n```\n' + map_copy + '```\n<!-- /modules.table -->\n')
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), 'w', encoding='utf-8') as out:
                out.write(text)
        done = subprocess.run([sys.executable, CHECK, '--root', root], capture_output=True,
                              text=True, check=False)
        return done.returncode, done.stdout + done.stderr


class LayeringTest(unittest.TestCase):
    def test_includes_down_the_map_and_through_it_pass(self):
        code, out = run({
            'core/include/qel/json.hpp': '',
            'host/platform/Clock.hpp': '#include "qel/json.hpp"\n',
            'host/server/Server.cpp': '#include "platform/Clock.hpp"\n#include "qel/json.hpp"\n'
                                      '#include "Server.hpp"\n#include <vector>\n',
            'host/server/Server.hpp': '',
            'host/app/main.cpp': '#include "server/Server.hpp"\n#include "platform/Clock.hpp"\n',
        })
        self.assertEqual(code, 0, out)

    def test_an_upward_include_names_the_file_and_the_edge(self):
        code, out = run({
            'host/platform/Clock.hpp': '#include "server/Server.hpp"\n',
            'host/server/Server.hpp': '',
        })
        self.assertEqual(code, 1)
        self.assertIn('host/platform/Clock.hpp: includes "server/Server.hpp": host/platform may '
                      'not use host/server', out)

    def test_faults_of_the_map_and_its_copy(self):
        cases = [
            ('a cycle', 'host/platform: host/server\nhost/server: host/platform\n', None,
             'cycle'),
            ('an unknown module', 'host/server: host/nowhere\n', None, 'which is no module'),
            ('a stale copy', TABLE, 'core:\n', 'differs'),
        ]
        for name, table, doc_table, text in cases:
            with self.subTest(name):
                code, out = run({'host/server/Server.hpp': ''}, table, doc_table)
                self.assertNotEqual(code, 0)
                self.assertIn(text, out)

    def test_a_file_declares_in_its_module_namespace(self):
        table = TABLE + 'host/server/tests: host/server\n'
        cases = [
            ('its own, nested ones and anonymous ones',
             'namespace qel::host::server {\nnamespace {\nint a;\n}\n}\n'
             'namespace qel::host::server::detail {\nint b;\n}\n', None),
            ('forward declarations of a neighbour',
             'namespace qel::host::platform {\nclass Clock;\nstruct Tick;\n}\n'
             'namespace qel::host::server {\nint a;\n}\n', None),
            ('a neighbour\'s namespace', 'namespace qel::host::platform {\nint a;\n}\n',
             'host/server/Server.hpp: opens namespace qel::host::platform: host/server is in '
             'qel::host::server'),
            ('one that only looks like its own', 'namespace qel::host::serverx {\nint a;\n}\n',
             'opens namespace qel::host::serverx'),
        ]
        for name, text, fault in cases:
            with self.subTest(name):
                code, out = run({'host/server/Server.hpp': text}, table)
                self.assertEqual(code, 0 if fault is None else 1, out)
                if fault:
                    self.assertIn(fault, out)
        with self.subTest('a test in its module\'s namespace'):
            code, out = run({'host/server/tests/a_test.cpp': 'namespace qel::host::server {\n}\n'},
                            table)
            self.assertEqual(code, 0, out)

    def test_a_file_outside_every_module_fails(self):
        code, out = run({'host/stray/Lost.cpp': ''})
        self.assertEqual(code, 1)
        self.assertIn('host/stray/Lost.cpp belongs to no module', out)


if __name__ == '__main__':
    unittest.main()
