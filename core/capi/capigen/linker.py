"""What the linker and the export test read: the version script (qelcore.map), which keeps
every symbol but the entry points local, and the list of exported symbols."""

from __future__ import annotations

from .table import Table


def emit_version_script(table: Table) -> str:
    lines = ["{", "  global:"]
    lines += [f"    {s};" for s in table.symbols()]
    lines += ["  local: *;", "};", ""]
    return "\n".join(lines)


def emit_symbols(table: Table) -> str:
    return "\n".join(table.symbols()) + "\n"
