#!/usr/bin/env python3
"""Generates the core's C interface from entry_points.table.

    gen_capi.py TABLE --out-dir DIR     the header (qelcore.generated.h), the entry points
                                        (qelcore_entries.cpp), the version script (qelcore.map),
                                        the exported symbols (qelcore_symbols.txt) and the fuzz
                                        thunks (qelcore_fuzz.inc)
    gen_capi.py TABLE --header PATH     the header alone, to refresh core/include/qelcore.h

The rows are read into typed values (capigen/table.py); each output file has its own emitter
(capigen/header.py, entries.py, linker.py, fuzz.py). Standard library only; the output depends
on the table alone (the entry points also name the paths they were given, for #line).
"""

import argparse
import pathlib
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

from capigen import entries, fuzz, header, linker  # noqa: E402
from capigen.table import TableError, read_table  # noqa: E402


def write_if_changed(path: pathlib.Path, text: str) -> None:
    if path.exists() and path.read_text() == text:
        return
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("table")
    parser.add_argument("--out-dir")
    parser.add_argument("--header")
    options = parser.parse_args()
    try:
        table = read_table(options.table)
    except TableError as failure:
        print(f"{options.table}: {failure}", file=sys.stderr)
        return 1
    if options.header:
        write_if_changed(pathlib.Path(options.header), header.emit(table))
    if options.out_dir:
        out = pathlib.Path(options.out_dir)
        # Always written, so that the build sees them newer than the table.
        out.mkdir(parents=True, exist_ok=True)
        entries_path = out / "qelcore_entries.cpp"
        outputs = {
            out / "qelcore.generated.h": header.emit(table),
            entries_path: entries.emit(table, options.table, str(entries_path)),
            out / "qelcore.map": linker.emit_version_script(table),
            out / "qelcore_symbols.txt": linker.emit_symbols(table),
            out / "qelcore_fuzz.inc": fuzz.emit(table),
        }
        for path, text in outputs.items():
            path.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
