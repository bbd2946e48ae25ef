"""The entry points, qelcore_entries.cpp: one extern "C" function per table entry, the lifetime
functions of every object kind, the serialisation traits of enumerations and records, and the
checks that tie the header's constants to the C++ enumerations.

Every line made from a table row carries a #line marker naming that row, so that the compiler
reports a fault in a generated function at the table line that caused it."""

from __future__ import annotations

import dataclasses

from .table import Constants, Crossing, Entry, ObjectKind, Param, Table, Type


@dataclasses.dataclass
class Source:
    """Lines of C++, each either generated freely or made from the table line `origin`."""

    lines: list[tuple[str, int | None]] = dataclasses.field(default_factory=list)

    def plain(self, *texts: str) -> None:
        for text in texts:
            self.lines += [(line, None) for line in text.split("\n")]

    def row(self, origin: int, texts: list[str]) -> None:
        for text in texts:
            self.lines += [(line, origin) for line in text.split("\n")]

    def render(self, table_path: str, own_path: str) -> str:
        out: list[str] = []
        marked = False
        for text, origin in self.lines:
            if origin is not None:
                out.append(f"#line {origin} {quote(table_path)}")
                marked = True
            elif marked:
                # The marker names the line after it: the next one of this file.
                out.append(f"#line {len(out) + 2} {quote(own_path)}")
                marked = False
            out.append(text)
        return "\n".join(out) + "\n"


def quote(path: str) -> str:
    return '"' + path.replace("\\", "\\\\").replace('"', '\\"') + '"'


# ---------------------------------------------------------------------------------------------
# Constants

def constants_check(row: Constants) -> list[str]:
    """A switch over the enumeration answering each variant's constant: -Wswitch (an error in
    this file) catches a variant the table lacks, the static_asserts a misnumbered constant."""
    cases = [f"    case {row.cpp}::{v}: return {row.c_name(v)};" for v in row.variants]
    asserts = [
        f"static_assert(header_constant({row.cpp}::{v}) == static_cast<int>({row.cpp}::{v}),\n"
        f"              \"{row.c_name(v)} is not the index of {row.cpp}::{v}\");"
        for v in row.variants]
    return [f"constexpr int header_constant({row.cpp} variant) {{", "  switch (variant) {",
            *cases, "  }", "  return -1;", "}", *asserts]


# ---------------------------------------------------------------------------------------------
# Entry points

def read_param(param: Param) -> list[str]:
    name, t, c = param.name, param.type, "c_" + param.name
    if t.crossing is Crossing.SCALAR:
        return [f"    const auto {name} = {c};"]
    reader = {
        Crossing.BOOL: f"qel::capi::in_bool({c}, \"{name}\")",
        Crossing.TEXT: f"qel::capi::in_text({c}, \"{name}\")",
        Crossing.BYTES: f"qel::capi::in_bytes({c}, \"{name}\")",
        Crossing.OBJECT: f"qel::capi::in_object<{t.cpp}>({c}, \"{name}\", \"{t.token}\")",
        Crossing.ENUM: f"qel::capi::in_enum<{t.cpp}>({c}, \"{name}\")",
        Crossing.SERIAL: f"qel::capi::in_serial<{t.cpp}>({c}, \"{name}\")",
    }[t.crossing]
    return [
        f"    auto {name}_read = {reader};",
        f"    if (!{name}_read) return qel_call.internal<R>({name}_read.error());",
        f"    auto& {name} = *{name}_read;",
    ]


def out_function(t: Type) -> str:
    return {
        Crossing.VOID: "[] {}",
        Crossing.SCALAR: f"qel::capi::OutScalar<{t.c_out}>{{}}",
        Crossing.BOOL: "qel::capi::out_bool",
        Crossing.TEXT: "qel::capi::out_text",
        Crossing.BYTES: "qel::capi::out_bytes",
        Crossing.OBJECT: f"qel::capi::out_object<{t.cpp}>",
        Crossing.ENUM: "qel::capi::OutEnum{}",
        Crossing.SERIAL: "qel::capi::OutSerial{}",
    }[t.crossing]


def entry_definition(entry: Entry) -> list[str]:
    result = entry.result
    args = [f"{p.type.c_in} c_{p.name}" for p in entry.params] + ["QelStatus* c_status"]
    lines = [
        f"extern \"C\" QEL_API {result.c_out} {entry.symbol}({', '.join(args)}) {{",
        f"  using R = {'void' if result.crossing is Crossing.VOID else result.c_out};",
        "  qel::capi::Call qel_call(c_status);",
        "  try {",
    ]
    for param in entry.params:
        lines += read_param(param)
    lines += [
        f"    return qel_call.answer<R>([&]() -> decltype(auto) {{ return {entry.call_expression()}; }},"
        f" {out_function(result)});",
        "  } catch (...) {",
        "    return qel_call.unexpected<R>();",
        "  }",
        "}",
    ]
    return lines


def lifetime_definitions(kind: ObjectKind) -> list[str]:
    lines = []
    for op, returns in (("retain", "uint64_t"), ("release", "void")):
        lines += [
            f"extern \"C\" QEL_API {returns} qel_{kind.prefix}_{op}(uint64_t c_handle, QelStatus* c_status) {{",
            f"  using R = {returns};",
            "  qel::capi::Call qel_call(c_status);",
            "  try {",
            f"    if (!qel::capi::{op}_object<{kind.cpp}>(c_handle)) {{",
            f"      return qel_call.internal<R>(qel::capi::argument_failure(\"handle\", \"handle \" + "
            f"std::to_string(c_handle) + \" names no live {kind.name}\"));",
            "    }",
            "    return R(" + ("c_handle" if op == "retain" else "") + ");",
            "  } catch (...) {",
            "    return qel_call.unexpected<R>();",
            "  }",
            "}",
        ]
    return lines


# ---------------------------------------------------------------------------------------------

def emit(table: Table, table_path: str, own_path: str) -> str:
    src = Source()
    src.plain(
        "// Generated by core/capi/gen_capi.py from core/capi/entry_points.table; do not edit.",
        "#include <memory>",
        "#include <string>",
        "",
        "#include \"marshal.hpp\"",
        "#include \"qelcore.h\"",
        "",
    )
    for include in table.includes:
        src.row(include.line, [f"#include \"{include.header}\""])
    src.plain("")

    if table.constants:
        src.plain("#pragma GCC diagnostic push", "#pragma GCC diagnostic error \"-Wswitch\"",
                  "namespace {")
        for row in table.constants:
            src.row(row.line, constants_check(row))
        src.plain("}  // namespace", "#pragma GCC diagnostic pop", "")

    for enum in table.enums.values():
        src.row(enum.line, [
            "template <>",
            f"struct qel::capi::EnumInfo<{enum.cpp}> {{",
            f"  static constexpr std::size_t count = {enum.count};",
            "};",
        ])
    for record in table.records:
        members = ", ".join(f"&{record.cpp}::{f}" for f in record.fields)
        src.row(record.line, [
            "template <>",
            f"struct qel::capi::RecordFields<{record.cpp}> {{",
            f"  static constexpr auto fields() {{ return std::make_tuple({members}); }}",
            "};",
            f"static_assert(qel::capi::serialises_every_member<{record.cpp}>(),",
            f"              \"record {record.cpp}: list every member, in declaration order "
            "and as its JSON description does\");",
        ])
    src.plain("", "std::vector<std::string> qel::capi::misordered_records() {",
              "  std::vector<std::string> out;")
    for record in table.records:
        src.row(record.line, [
            f"  if (!fields_in_declaration_order<{record.cpp}>()) out.emplace_back(\"{record.cpp}\");"])
    src.plain("  return out;", "}", "")

    for row in table.order:
        if isinstance(row, ObjectKind):
            src.row(row.line, lifetime_definitions(row))
        else:
            src.row(row.line, entry_definition(row))
        src.plain("")
    return src.render(table_path, own_path)
