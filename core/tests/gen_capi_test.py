#!/usr/bin/env python3
"""Checks that a fault in entry_points.table is reported at its table line: by the generator
for a row it cannot read, by the compiler for a call that does not compile and for a header
constant that is not its C++ variant's index, or a variant missing from the table.

    gen_capi_test.py GEN_CAPI CXX INCLUDE_DIR...
"""

import pathlib
import subprocess
import sys
import tempfile
import unittest

GEN_CAPI = CXX = None
INCLUDES = []

# Line 3 is the row each case replaces.
TABLE = """\
include qel/time.hpp
# the row under test:
{row}
fn is_rfc3339  bool  (text: text)  qel::time::is_rfc3339
"""
ROW_LINE = 3
ERROR_KINDS = ("InvalidJson InvalidMessage InvalidBinary InvalidProfile UnknownMethod "
               "UnknownHandle InvalidArguments")


class Generated:
    """A table holding `row`, generated and compiled in a scratch directory."""

    def __init__(self, test, row):
        scratch = tempfile.TemporaryDirectory()
        test.addCleanup(scratch.cleanup)
        root = pathlib.Path(scratch.name)
        self.table = root / "faulty.table"
        self.table.write_text(TABLE.format(row=row))
        self.generation = subprocess.run(
            [sys.executable, GEN_CAPI, str(self.table), "--out-dir", str(root / "gen")],
            capture_output=True, text=True)
        self.entries = root / "gen" / "qelcore_entries.cpp"

    def compile(self):
        # The entry points against the header generated from this table, not the committed one.
        header = self.entries.parent / "qelcore.h"
        header.write_text((self.entries.parent / "qelcore.generated.h").read_text())
        includes = [f"-I{self.entries.parent}"] + [f"-I{d}" for d in INCLUDES]
        return subprocess.run(
            [CXX, "-std=c++23", "-fsyntax-only", "-Wall", "-Wextra", *includes,
             str(self.entries)], capture_output=True, text=True)

    def errors_at_row(self, run):
        """The compiler's error lines that name the row under test."""
        at = f"{self.table}:{ROW_LINE}:"
        return [line for line in run.stderr.splitlines() if line.startswith(at) and "error" in line]


class GenCapiTest(unittest.TestCase):
    def test_a_sound_table_compiles(self):
        table = Generated(self, f"constants QEL_ERROR_ qel::StreamInputError::Kind ({ERROR_KINDS}) Errors.")
        self.assertEqual(table.generation.returncode, 0, table.generation.stderr)
        run = table.compile()
        self.assertEqual(run.returncode, 0, run.stderr)

    def test_an_unreadable_row_is_named_by_its_line(self):
        for row, why in [
            ("fn broken text (json text) f", "parameter 'json text' is not 'name: type'"),
            ("object JsonApi json_api", "object <Name> <prefix> <C++ type>"),
            ("method m text (name: text) f", "a method's first parameter is its object"),
            ("constants QEL_X_ qel::X () Nothing.",
             "constants <C prefix> <C++ enumeration> (<variant>...) <description>"),
        ]:
            with self.subTest(row=row):
                table = Generated(self, row)
                self.assertEqual(table.generation.returncode, 1)
                self.assertEqual(table.generation.stderr,
                                 f"{table.table}: line {ROW_LINE}: {why}\n")

    def test_a_short_name_of_two_types_is_refused_where_used(self):
        # Declaring both is fine; a row that names either by the shared short name is not.
        rows = "record qel::a::Same\nrecord qel::b::Same\nfn f  Same  ()  g"
        table = Generated(self, rows)
        self.assertEqual(table.generation.returncode, 1)
        self.assertEqual(table.generation.stderr,
                         f"{table.table}: line {ROW_LINE + 2}: Same names two types: "
                         "write the full C++ name\n")

    def test_a_fault_in_a_row_is_reported_at_that_row(self):
        swapped = ERROR_KINDS.replace("InvalidJson InvalidMessage", "InvalidMessage InvalidJson")
        fewer = ERROR_KINDS.replace(" InvalidArguments", "")
        for what, row, expected in [
            ("a call that does not compile",
             "fn compare  i32  (a: text, b: text)  qel::time::compare_timestamp",
             ["compare_timestamp"]),
            ("misnumbered constants",
             f"constants QEL_ERROR_ qel::StreamInputError::Kind ({swapped}) Errors.",
             ["QEL_ERROR_INVALID_MESSAGE is not the index of "
              "qel::StreamInputError::Kind::InvalidMessage",
              "QEL_ERROR_INVALID_JSON is not the index of "
              "qel::StreamInputError::Kind::InvalidJson"]),
            ("a variant missing from the table",
             f"constants QEL_ERROR_ qel::StreamInputError::Kind ({fewer}) Errors.",
             ["InvalidArguments", "switch"]),
        ]:
            with self.subTest(what):
                table = Generated(self, row)
                run = table.compile()
                self.assertNotEqual(run.returncode, 0)
                errors = " ".join(table.errors_at_row(run))
                for text in expected:
                    self.assertIn(text, errors, run.stderr)


if __name__ == "__main__":
    GEN_CAPI, CXX, *INCLUDES = sys.argv[1:]
    unittest.main(argv=sys.argv[:1], verbosity=2)
