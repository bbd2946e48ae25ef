#!/usr/bin/env python3
"""Generates the core's C interface from entry_points.table.

    gen_capi.py TABLE --out-dir DIR     the header (qelcore.generated.h), the entry points (qelcore_entries.cpp), the
                                        version script (qelcore.map), the exported symbols
                                        (qelcore_symbols.txt) and the fuzz thunks (qelcore_fuzz.inc)
    gen_capi.py TABLE --header PATH     the header alone, to refresh core/include/qelcore.h

Standard library only; the output depends on the table alone.
"""

import argparse
import pathlib
import re
import sys

SCALARS = {
    # table type: (C type, C++ type)
    "bool": ("int8_t", "bool"),
    "u8": ("uint8_t", "std::uint8_t"),
    "u16": ("uint16_t", "std::uint16_t"),
    "u32": ("uint32_t", "std::uint32_t"),
    "u64": ("uint64_t", "std::uint64_t"),
    "i32": ("int32_t", "std::int32_t"),
    "i64": ("int64_t", "std::int64_t"),
    "f32": ("float", "float"),
    "f64": ("double", "double"),
}

C_KEYWORDS = {
    "auto", "break", "case", "char", "const", "continue", "default", "do", "double", "else",
    "enum", "extern", "float", "for", "goto", "if", "int", "long", "register", "return", "short",
    "signed", "sizeof", "static", "struct", "switch", "typedef", "union", "unsigned", "void",
    "volatile", "while", "bool", "inline", "restrict", "status",
}

ROW = re.compile(r"^(fn|new|method)\s+(\w+)\s+(\S+)\s+\(([^)]*)\)\s*(.*)$")


class TableError(Exception):
    pass


class Type:
    """How one table type crosses: kind is scalar, bool, text, bytes, object, enum, serial or
    void."""

    def __init__(self, kind, cpp, c_in, c_out, obj=None, token=None):
        self.token = token
        self.kind = kind
        self.cpp = cpp
        self.c_in = c_in
        self.c_out = c_out
        self.obj = obj


class Table:
    def __init__(self):
        self.objects = {}  # name -> dict(prefix, cpp, index)
        self.enums = {}  # C++ type -> count expression
        self.records = []  # (C++ type, [fields])
        self.entries = []  # dicts
        self.order = []  # ("object", name) or ("entry", index)
        self.includes = []  # headers the calls need
        self.short_names = {}  # last component of a declared enumeration or record -> C++ type

    def type_of(self, token, line_no):
        t = self._type_of(token, line_no)
        t.token = token
        return t

    def _type_of(self, token, line_no):
        if token == "void":
            return Type("void", "void", None, "void")
        if token in SCALARS:
            c, cpp = SCALARS[token]
            return Type("bool" if token == "bool" else "scalar", cpp, c, c)
        if token == "text":
            return Type("text", "std::string", "QelIn", "QelBuf")
        if token == "bytes":
            return Type("bytes", "std::vector<std::uint8_t>", "QelIn", "QelBuf")
        if token in self.objects:
            return Type("object", self.objects[token]["cpp"], "uint64_t", "uint64_t", token)
        enum = self.short_names.get(token, token)
        if enum in self.enums:
            return Type("enum", enum, "int32_t", "int32_t")
        return Type("serial", self.cpp_of(token, line_no), "QelIn", "QelBuf")

    def cpp_of(self, token, line_no):
        """The C++ type of a value inside a serialised one: list<T>, opt<T>, map<T> (text keys),
        scalars, text, bytes, declared enumerations and records by their short names, or any
        other C++ type as written."""
        match = re.fullmatch(r"(list|opt|map)<(.+)>", token)
        if match:
            inner = self.cpp_of(match.group(2), line_no)
            return {"list": f"std::vector<{inner}>", "opt": f"std::optional<{inner}>",
                    "map": f"std::map<std::string, {inner}>"}[match.group(1)]
        if token in SCALARS:
            return SCALARS[token][1]
        if token == "text":
            return "std::string"
        if token == "bytes":
            return "std::vector<std::uint8_t>"
        if token in self.short_names:
            return self.short_names[token]
        if not re.fullmatch(r"[\w:<>,]+", token):
            raise TableError(f"line {line_no}: cannot read the type {token!r}")
        return token

    def declare(self, cpp, line_no):
        short = cpp.split("::")[-1]
        if self.short_names.get(short, cpp) != cpp:
            raise TableError(f"line {line_no}: {short} names two types")
        self.short_names[short] = cpp


def split_params(text):
    params, depth, current = [], 0, ""
    for ch in text:
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth -= 1
        if ch == "," and depth == 0:
            params.append(current)
            current = ""
        else:
            current += ch
    if current.strip():
        params.append(current)
    return [p.strip() for p in params]


def read_table(path):
    table = Table()
    for line_no, raw in enumerate(pathlib.Path(path).read_text().splitlines(), 1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        word = line.split()[0]
        if word == "include":
            parts = line.split()
            if len(parts) != 2:
                raise TableError(f"line {line_no}: include <header>")
            table.includes.append(parts[1])
        elif word == "object":
            parts = line.split()
            if len(parts) != 4:
                raise TableError(f"line {line_no}: object <Name> <prefix> <C++ type>")
            _, name, prefix, cpp = parts
            table.objects[name] = {"prefix": prefix, "cpp": cpp, "index": len(table.objects)}
            table.order.append(("object", name))
        elif word == "enum":
            parts = line.split()
            if len(parts) != 3:
                raise TableError(f"line {line_no}: enum <C++ type> <variant count>")
            table.enums[parts[1]] = parts[2]
            table.declare(parts[1], line_no)
        elif word == "record":
            parts = line.split()
            if len(parts) < 2:
                raise TableError(f"line {line_no}: record <C++ type> <field>...")
            table.records.append((parts[1], parts[2:]))
            table.declare(parts[1], line_no)
        else:
            match = ROW.match(line)
            if not match:
                raise TableError(f"line {line_no}: cannot read {line!r}")
            kind, name, result, params_text, call = match.groups()
            params = []
            for p in split_params(params_text):
                if ":" not in p:
                    raise TableError(f"line {line_no}: parameter {p!r} is not 'name: type'")
                pname, ptype = (s.strip() for s in p.split(":", 1))
                if pname in C_KEYWORDS or not re.fullmatch(r"[a-z_][a-z0-9_]*", pname):
                    raise TableError(f"line {line_no}: parameter name {pname!r}")
                params.append((pname, table.type_of(ptype, line_no)))
            entry = {
                "kind": kind,
                "name": name,
                "result": table.type_of(result, line_no),
                "params": params,
                "call": call.strip(),
                "line": line_no,
            }
            if kind == "method" and (not params or params[0][1].kind != "object"):
                raise TableError(f"line {line_no}: a method's first parameter is its object")
            if not entry["call"]:
                raise TableError(f"line {line_no}: no call")
            table.entries.append(entry)
            table.order.append(("entry", len(table.entries) - 1))
    names = [e["name"] for e in table.entries]
    for obj in table.objects.values():
        names += [obj["prefix"] + "_retain", obj["prefix"] + "_release"]
    duplicates = {n for n in names if names.count(n) > 1}
    if duplicates:
        raise TableError(f"entry points named twice: {sorted(duplicates)}")
    return table


def symbols(table):
    out = ["qel_buf_free"]
    for what, key in table.order:
        if what == "object":
            prefix = table.objects[key]["prefix"]
            out += [f"qel_{prefix}_retain", f"qel_{prefix}_release"]
        else:
            out.append("qel_" + table.entries[key]["name"])
    return out


# ---------------------------------------------------------------------------------------------
# Header

HEADER_PRELUDE = """\
/* The input core's C interface. Generated by core/capi/gen_capi.py from
 * core/capi/entry_points.table: change the table, not this file.
 *
 * Every entry point performs one operation of the core and takes a QelStatus* as its last
 * argument (NULL when the caller does not want it). After the call its code is
 *   QEL_OK (0)                 success; the result is returned;
 *   QEL_OPERATION_FAILED (1)   the operation failed: error holds the serialised error value
 *                              (an int32 variant index, QEL_ERROR_*, then its field: text as
 *                              int32 length + UTF-8, or for QEL_ERROR_UNKNOWN_HANDLE a uint64);
 *   QEL_INTERNAL_FAILURE (2)   an argument could not be read (the UTF-8 text in error names it)
 *                              or the call failed unexpectedly (error holds that failure's text).
 * On failure the result is zero: 0, or {0, NULL}. The caller frees every QelBuf it receives,
 * status.error included, with qel_buf_free; an empty QelBuf is {0, NULL}.
 *
 * Values: scalars pass as plain C values, booleans as int8_t 0 or 1, data-less enumerations as
 * int32_t variant indices (declaration order), objects as uint64_t handles (never 0, never
 * reused; a handle passed as an argument is borrowed). Text (valid UTF-8) and bytes pass as a
 * QelIn holding them. Every other value passes as a QelIn or QelBuf holding one serialised value,
 * which an argument must fill exactly: numbers big-endian and fixed-width (floats as their IEEE
 * bits), bool as one byte 0 or 1, text and bytes as int32 length + bytes, optional as a byte 0
 * (absent) or 1 (present) + value, list and map as int32 count + items (a map item is key then
 * value), a fixed-size array as its items, a record as its fields in declaration order, an
 * enumeration as its int32 variant index + the variant's fields.
 *
 * Objects: a constructor returns a handle with one reference owned by the caller; retain adds
 * one and returns the same handle, release drops one and destroys the object with the last.
 * An object returned by a method comes with a fresh reference. Any thread may call any entry
 * point at any time; a method holds its object until it returns.
 */
#ifndef QELCORE_H
#define QELCORE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QEL_BUILDING_CAPI)
#define QEL_API __attribute__((visibility("default")))
#else
#define QEL_API
#endif

/* A borrowed input: text, bytes or one serialised value. */
typedef struct {
  int64_t len;
  const uint8_t *data;
} QelIn;

/* An output the caller owns and frees with qel_buf_free. */
typedef struct {
  int64_t len;
  uint8_t *data;
} QelBuf;

typedef struct {
  int8_t code;
  QelBuf error;
} QelStatus;

enum { QEL_OK = 0, QEL_OPERATION_FAILED = 1, QEL_INTERNAL_FAILURE = 2 };

/* The variants of the error value. */
enum {
  QEL_ERROR_INVALID_JSON = 0,
  QEL_ERROR_INVALID_MESSAGE = 1,
  QEL_ERROR_INVALID_BINARY = 2,
  QEL_ERROR_INVALID_PROFILE = 3,
  QEL_ERROR_UNKNOWN_METHOD = 4,
  QEL_ERROR_UNKNOWN_HANDLE = 5,
  QEL_ERROR_INVALID_ARGUMENTS = 6
};

/* Frees a buffer handed out by the core; {0, NULL} is allowed. */
QEL_API void qel_buf_free(QelBuf buf);
"""

HEADER_END = """
#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QELCORE_H */
"""


def describe_type(t):
    if t.kind == "object":
        return t.obj + " handle"
    if t.kind == "enum":
        return t.token + " index"
    if t.kind == "serial":
        return t.token + " (serialised)"
    return t.token


def c_signature(name, result, params):
    args = [f"{t.c_in} {n}" for n, t in params] + ["QelStatus *status"]
    return f"QEL_API {result.c_out} qel_{name}({', '.join(args)});"


def header(table):
    out = [HEADER_PRELUDE]
    if table.enums or table.records:
        out.append("\n/* Serialised records, fields in order (C++ type: fields):")
        for cpp, fields in table.records:
            out.append(f" *   {cpp}: {', '.join(fields) if fields else '(none)'}")
        for cpp in table.enums:
            out.append(f" *   {cpp}: an int32 variant index")
        out.append(" */")
    for what, key in table.order:
        if what == "object":
            obj = table.objects[key]
            prefix = obj["prefix"]
            out.append(f"\n/* {key} ({obj['cpp']}) */")
            out.append(f"QEL_API uint64_t qel_{prefix}_retain(uint64_t handle, QelStatus *status);")
            out.append(f"QEL_API void qel_{prefix}_release(uint64_t handle, QelStatus *status);")
            continue
        e = table.entries[key]
        described = ", ".join(f"{n}: {describe_type(t)}" for n, t in e["params"])
        result = describe_type(e["result"]) if e["result"].kind != "void" else "nothing"
        out.append(f"/* {e['name']}({described}) -> {result} */")
        out.append(c_signature(e["name"], e["result"], e["params"]))
    out.append(HEADER_END)
    return "\n".join(out)


# ---------------------------------------------------------------------------------------------
# Entry points

def read_param(name, t):
    c = "c_" + name
    if t.kind == "scalar":
        return [f"    const auto {name} = {c};"]
    reader = {
        "bool": f"qel::capi::in_bool({c}, \"{name}\")",
        "text": f"qel::capi::in_text({c}, \"{name}\")",
        "bytes": f"qel::capi::in_bytes({c}, \"{name}\")",
        "object": f"qel::capi::in_object<{t.cpp}>({c}, \"{name}\", \"{t.obj}\")",
        "enum": f"qel::capi::in_enum<{t.cpp}>({c}, \"{name}\")",
        "serial": f"qel::capi::in_serial<{t.cpp}>({c}, \"{name}\")",
    }[t.kind]
    return [
        f"    auto {name}_read = {reader};",
        f"    if (!{name}_read) return qel_call.internal<R>({name}_read.error());",
        f"    auto& {name} = *{name}_read;",
    ]


def out_function(t):
    return {
        "void": "[] {}",
        "scalar": f"qel::capi::OutScalar<{t.c_out}>{{}}",
        "bool": "qel::capi::out_bool",
        "text": "qel::capi::out_text",
        "bytes": "qel::capi::out_bytes",
        "object": f"qel::capi::out_object<{t.cpp}>",
        "enum": "qel::capi::OutEnum{}",
        "serial": "qel::capi::OutSerial{}",
    }[t.kind]


def call_expression(e):
    call = e["call"]
    if "(" in call:
        return call
    return f"{call}({', '.join('std::move(' + n + ')' for n, _ in e['params'])})"


def entry_definition(e):
    result = e["result"]
    args = [f"{t.c_in} c_{n}" for n, t in e["params"]] + ["QelStatus* c_status"]
    lines = [
        f"extern \"C\" QEL_API {result.c_out} qel_{e['name']}({', '.join(args)}) {{",
        f"  using R = {'void' if result.kind == 'void' else result.c_out};",
        "  qel::capi::Call qel_call(c_status);",
        "  try {",
    ]
    for name, t in e["params"]:
        lines += read_param(name, t)
    expression = call_expression(e)
    lines.append(
        f"    return qel_call.answer<R>([&]() -> decltype(auto) {{ return {expression}; }},"
        f" {out_function(result)});")
    lines += [
        "  } catch (...) {",
        "    return qel_call.unexpected<R>();",
        "  }",
        "}",
        "",
    ]
    return lines


def lifetime_definitions(name, obj):
    prefix, cpp = obj["prefix"], obj["cpp"]
    lines = []
    for op, returns in (("retain", "uint64_t"), ("release", "void")):
        lines += [
            f"extern \"C\" QEL_API {returns} qel_{prefix}_{op}(uint64_t c_handle, QelStatus* c_status) {{",
            f"  using R = {returns};",
            "  qel::capi::Call qel_call(c_status);",
            "  try {",
            f"    if (!qel::capi::{op}_object<{cpp}>(c_handle)) {{",
            f"      return qel_call.internal<R>(qel::capi::argument_failure(\"handle\", \"handle \" + "
            f"std::to_string(c_handle) + \" names no live {name}\"));",
            "    }",
            "    return R(" + ("c_handle" if op == "retain" else "") + ");",
            "  } catch (...) {",
            "    return qel_call.unexpected<R>();",
            "  }",
            "}",
            "",
        ]
    return lines


def entries_source(table):
    out = [
        "// Generated by core/capi/gen_capi.py from core/capi/entry_points.table; do not edit.",
        "#include <memory>",
        "#include <string>",
        "",
        "#include \"marshal.hpp\"",
        "#include \"qelcore.h\"",
        "",
    ]
    out += [f"#include \"{h}\"" for h in table.includes]
    out.append("")
    for cpp, count in table.enums.items():
        out += [
            "template <>",
            f"struct qel::capi::EnumInfo<{cpp}> {{",
            f"  static constexpr std::size_t count = {count};",
            "};",
        ]
    for cpp, fields in table.records:
        members = ", ".join(f"&{cpp}::{f}" for f in fields)
        out += [
            "template <>",
            f"struct qel::capi::RecordFields<{cpp}> {{",
            f"  static constexpr auto fields() {{ return std::make_tuple({members}); }}",
            "};",
        ]
    out += ["", "std::vector<std::string> qel::capi::misordered_records() {",
            "  std::vector<std::string> out;"]
    for cpp, _ in table.records:
        out.append(f"  if (!fields_in_declaration_order<{cpp}>()) out.emplace_back(\"{cpp}\");")
    out += ["  return out;", "}", ""]
    for what, key in table.order:
        if what == "object":
            out += lifetime_definitions(key, table.objects[key])
        else:
            out += entry_definition(table.entries[key])
    return "\n".join(out)


def version_script(table):
    lines = ["{", "  global:"]
    lines += [f"    {s};" for s in symbols(table)]
    lines += ["  local: *;", "};", ""]
    return "\n".join(lines)


# ---------------------------------------------------------------------------------------------
# Fuzz thunks: every entry point but retain and release, callable with arbitrary buffers and
# scalars and with live objects of each kind.

def fuzz_include(table):
    out = [
        "// Generated by core/capi/gen_capi.py from core/capi/entry_points.table; do not edit.",
        "// Included once, by the fuzz target.",
        "#include <cstdint>",
        "#include <cstring>",
        "",
        "#include \"qelcore.h\"",
        "",
        "namespace qel_fuzz {",
        "",
        "struct Object {",
        "  const char* name;",
        "  std::uint64_t (*make)();  // nullptr when no constructor takes no arguments",
        "  void (*release)(std::uint64_t);",
        "};",
        "",
        "struct Entry {",
        "  const char* name;",
        "  int inputs;   // QelIn arguments",
        "  int scalars;  // plain arguments",
        "  void (*run)(const QelIn* in, const std::uint64_t* scalar, const std::uint64_t* objects,",
        "              QelStatus* status);",
        "};",
        "",
        "inline double fuzz_f64(std::uint64_t bits) { double d; std::memcpy(&d, &bits, 8); return d; }",
        "inline float fuzz_f32(std::uint64_t bits) {",
        "  const auto low = static_cast<std::uint32_t>(bits);",
        "  float f;",
        "  std::memcpy(&f, &low, 4);",
        "  return f;",
        "}",
        "",
    ]
    objects = sorted(table.objects.items(), key=lambda kv: kv[1]["index"])
    out.append(f"constexpr int kObjectCount = {len(objects)};")
    out.append("inline const Object kObjects[] = {")
    for name, obj in objects:
        maker = next((e for e in table.entries if e["kind"] == "new" and not e["params"]
                      and e["result"].obj == name), None)
        make = f"[]() -> std::uint64_t {{ return qel_{maker['name']}(nullptr); }}" if maker else "nullptr"
        out.append(f"    {{\"{name}\", {make}, [](std::uint64_t h) {{ qel_{obj['prefix']}_release(h, nullptr); }}}},")
    out.append("};")
    out.append("")
    max_inputs = max([sum(1 for _, t in e["params"] if t.c_in == "QelIn") for e in table.entries] + [1])
    max_scalars = max([sum(1 for _, t in e["params"] if t.c_in != "QelIn" and t.kind != "object")
                       for e in table.entries] + [1])
    out.append(f"constexpr int kMaxInputs = {max_inputs};")
    out.append(f"constexpr int kMaxScalars = {max_scalars};")
    out.append("inline const Entry kEntries[] = {")
    for e in table.entries:
        inputs = scalars = 0
        args = []
        for _, t in e["params"]:
            if t.c_in == "QelIn":
                args.append(f"in[{inputs}]")
                inputs += 1
            elif t.kind == "object":
                args.append(f"objects[{table.objects[t.obj]['index']}]")
            else:
                value = f"scalar[{scalars}]"
                scalars += 1
                if t.c_in == "double":
                    args.append(f"fuzz_f64({value})")
                elif t.c_in == "float":
                    args.append(f"fuzz_f32({value})")
                else:
                    args.append(f"static_cast<{t.c_in}>({value})")
        args.append("status")
        invocation = f"qel_{e['name']}({', '.join(args)})"
        r = e["result"]
        if r.c_out == "QelBuf":
            body = f"qel_buf_free({invocation});"
        elif r.kind == "object":
            body = f"qel_{table.objects[r.obj]['prefix']}_release({invocation}, nullptr);"
        elif r.kind == "void":
            body = f"{invocation};"
        else:
            body = f"(void){invocation};"
        out.append(
            f"    {{\"{e['name']}\", {inputs}, {scalars}, [](const QelIn* in, const std::uint64_t* scalar,"
            f" const std::uint64_t* objects, QelStatus* status) {{ (void)in; (void)scalar; (void)objects; {body} }}}},")
    out.append("};")
    out.append("")
    out.append("}  // namespace qel_fuzz")
    out.append("")
    return "\n".join(out)


def write_if_changed(path, text):
    path = pathlib.Path(path)
    if path.exists() and path.read_text() == text:
        return
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)


def main():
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
        write_if_changed(options.header, header(table))
    if options.out_dir:
        out = pathlib.Path(options.out_dir)
        # Always written, so that the build sees them newer than the table.
        out.mkdir(parents=True, exist_ok=True)
        (out / "qelcore.generated.h").write_text(header(table))
        (out / "qelcore_entries.cpp").write_text(entries_source(table))
        (out / "qelcore.map").write_text(version_script(table))
        (out / "qelcore_symbols.txt").write_text("\n".join(symbols(table)) + "\n")
        (out / "qelcore_fuzz.inc").write_text(fuzz_include(table))
    return 0


if __name__ == "__main__":
    sys.exit(main())
