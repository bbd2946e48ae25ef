"""The rows of entry_points.table as typed values, and the reader that builds them."""

from __future__ import annotations

import dataclasses
import enum
import pathlib
import re


class TableError(Exception):
    """A row the generator cannot read; the text names the table line."""


class Crossing(enum.Enum):
    """How a value crosses the C interface."""

    VOID = "void"
    SCALAR = "scalar"  # a plain C number
    BOOL = "bool"  # int8_t 0 or 1
    TEXT = "text"  # QelIn / QelBuf holding UTF-8
    BYTES = "bytes"  # QelIn / QelBuf holding raw bytes
    OBJECT = "object"  # uint64_t handle
    ENUM = "enum"  # int32_t variant index
    SERIAL = "serial"  # QelIn / QelBuf holding one serialised value


# table type -> (C type, C++ type)
SCALARS = {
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

# Words a parameter may not be called: C keywords, and names the generated code uses itself.
RESERVED = {
    "auto", "break", "case", "char", "const", "continue", "default", "do", "double", "else",
    "enum", "extern", "float", "for", "goto", "if", "int", "long", "register", "return", "short",
    "signed", "sizeof", "static", "struct", "switch", "typedef", "union", "unsigned", "void",
    "volatile", "while", "bool", "inline", "restrict", "status",
}


@dataclasses.dataclass(frozen=True)
class ObjectKind:
    """`object <Name> <prefix> <C++ type>`: handles of one C++ type."""

    name: str
    prefix: str
    cpp: str
    index: int  # position among the object kinds
    line: int


@dataclasses.dataclass(frozen=True)
class Type:
    """One table type and how it crosses."""

    token: str  # as the table writes it
    crossing: Crossing
    cpp: str
    c_in: str | None  # C type of an argument; None for void
    c_out: str  # C type of a result
    object: ObjectKind | None = None

    @property
    def is_buffer(self) -> bool:
        """Whether an argument of this type is a QelIn."""
        return self.c_in == "QelIn"

    def describe(self) -> str:
        if self.crossing is Crossing.OBJECT:
            return f"{self.object.name} handle"
        if self.crossing is Crossing.ENUM:
            return f"{self.token} index"
        if self.crossing is Crossing.SERIAL:
            return f"{self.token} (serialised)"
        return self.token


@dataclasses.dataclass(frozen=True)
class Include:
    """`include <header>`: a header the calls need."""

    header: str
    line: int


@dataclasses.dataclass(frozen=True)
class Constants:
    """`constants <C prefix> <C++ enumeration> (<variant>...) <description>`: the header's
    <C prefix><VARIANT> constants, numbered by the enumeration's variant indices."""

    c_prefix: str
    cpp: str
    variants: tuple[str, ...]
    description: str
    line: int

    def c_name(self, variant: str) -> str:
        """InvalidJson -> QEL_ERROR_INVALID_JSON."""
        return self.c_prefix + re.sub(r"(?<=[a-z0-9])(?=[A-Z])", "_", variant).upper()


@dataclasses.dataclass(frozen=True)
class Enum:
    """`enum <C++ type> <variant count>`: a data-less enumeration crossing as an int32 index."""

    cpp: str
    count: str  # a C++ expression
    line: int


@dataclasses.dataclass(frozen=True)
class Record:
    """`record <C++ type> <field>...`: a record crossing serialised, its fields in this order."""

    cpp: str
    fields: tuple[str, ...]
    line: int


class EntryKind(enum.Enum):
    FN = "fn"  # a free function
    NEW = "new"  # a constructor
    METHOD = "method"  # a method; the first parameter is its object


@dataclasses.dataclass(frozen=True)
class Param:
    name: str
    type: Type


@dataclasses.dataclass(frozen=True)
class Entry:
    """`fn|new|method <name> <result> (<params>) <call>`: one entry point, qel_<name>."""

    kind: EntryKind
    name: str
    result: Type
    params: tuple[Param, ...]
    call: str
    line: int

    @property
    def symbol(self) -> str:
        return "qel_" + self.name

    def call_expression(self) -> str:
        """The call as C++: written out, or the function called with every parameter."""
        if "(" in self.call:
            return self.call
        arguments = ", ".join(f"std::move({p.name})" for p in self.params)
        return f"{self.call}({arguments})"


@dataclasses.dataclass
class Table:
    path: pathlib.Path
    includes: list[Include] = dataclasses.field(default_factory=list)
    constants: list[Constants] = dataclasses.field(default_factory=list)
    objects: dict[str, ObjectKind] = dataclasses.field(default_factory=dict)
    enums: dict[str, Enum] = dataclasses.field(default_factory=dict)
    records: list[Record] = dataclasses.field(default_factory=list)
    entries: list[Entry] = dataclasses.field(default_factory=list)
    # Object kinds and entries in table order: the order of the header and of the symbols.
    order: list[ObjectKind | Entry] = dataclasses.field(default_factory=list)
    # The last name component of a declared enumeration or record -> its C++ type.
    short_names: dict[str, str] = dataclasses.field(default_factory=dict)
    ambiguous: set[str] = dataclasses.field(default_factory=set)

    def symbols(self) -> list[str]:
        """Every exported symbol, in the header's order."""
        out = ["qel_buf_free"]
        for row in self.order:
            if isinstance(row, ObjectKind):
                out += [f"qel_{row.prefix}_retain", f"qel_{row.prefix}_release"]
            else:
                out.append(row.symbol)
        return out

    def constructor_without_arguments(self, kind: ObjectKind) -> Entry | None:
        return next((e for e in self.entries if e.kind is EntryKind.NEW and not e.params
                     and e.result.object == kind), None)


# ---------------------------------------------------------------------------------------------
# Reading

ENTRY = re.compile(r"^(fn|new|method)\s+(\w+)\s+(\S+)\s+\(([^)]*)\)\s*(.*)$")
CONSTANTS = re.compile(r"^constants\s+(\w+)\s+(\S+)\s+\(([^)]*)\)\s*(.*)$")


class _Reader:
    def __init__(self, path: pathlib.Path):
        self.table = Table(path)
        self.line = 0

    def fail(self, why: str) -> TableError:
        return TableError(f"line {self.line}: {why}")

    def read(self) -> Table:
        for self.line, raw in enumerate(self.table.path.read_text().splitlines(), 1):
            text = raw.strip()
            if not text or text.startswith("#"):
                continue
            word = text.split()[0]
            handler = {
                "include": self.include,
                "constants": self.constants,
                "object": self.object,
                "enum": self.enum,
                "record": self.record,
            }.get(word, self.entry)
            handler(text)
        self.line = 0
        self.check_names()
        return self.table

    def words(self, text: str, count: int, usage: str) -> list[str]:
        words = text.split()
        if len(words) != count:
            raise self.fail(usage)
        return words

    def include(self, text: str) -> None:
        _, header = self.words(text, 2, "include <header>")
        self.table.includes.append(Include(header, self.line))

    def constants(self, text: str) -> None:
        match = CONSTANTS.match(text)
        if not match or not match.group(3).split() or not match.group(4):
            raise self.fail("constants <C prefix> <C++ enumeration> (<variant>...) <description>")
        prefix, cpp, variants, description = match.groups()
        self.table.constants.append(
            Constants(prefix, cpp, tuple(variants.split()), description.strip(), self.line))

    def object(self, text: str) -> None:
        _, name, prefix, cpp = self.words(text, 4, "object <Name> <prefix> <C++ type>")
        kind = ObjectKind(name, prefix, cpp, len(self.table.objects), self.line)
        self.table.objects[name] = kind
        self.table.order.append(kind)

    def enum(self, text: str) -> None:
        _, cpp, count = self.words(text, 3, "enum <C++ type> <variant count>")
        self.table.enums[cpp] = Enum(cpp, count, self.line)
        self.declare(cpp)

    def record(self, text: str) -> None:
        words = text.split()
        if len(words) < 2:
            raise self.fail("record <C++ type> <field>...")
        self.table.records.append(Record(words[1], tuple(words[2:]), self.line))
        self.declare(words[1])

    def entry(self, text: str) -> None:
        match = ENTRY.match(text)
        if not match:
            raise self.fail(f"cannot read {text!r}")
        kind, name, result, params_text, call = match.groups()
        params = tuple(self.param(p) for p in split_params(params_text))
        entry = Entry(EntryKind(kind), name, self.type_of(result), params, call.strip(), self.line)
        if entry.kind is EntryKind.METHOD and (
                not params or params[0].type.crossing is not Crossing.OBJECT):
            raise self.fail("a method's first parameter is its object")
        if not entry.call:
            raise self.fail("no call")
        self.table.entries.append(entry)
        self.table.order.append(entry)

    def param(self, text: str) -> Param:
        if ":" not in text:
            raise self.fail(f"parameter {text!r} is not 'name: type'")
        name, token = (s.strip() for s in text.split(":", 1))
        if name in RESERVED or not re.fullmatch(r"[a-z_][a-z0-9_]*", name):
            raise self.fail(f"parameter name {name!r}")
        return Param(name, self.type_of(token))

    def type_of(self, token: str) -> Type:
        if token == "void":
            return Type(token, Crossing.VOID, "void", None, "void")
        if token in SCALARS:
            c, cpp = SCALARS[token]
            crossing = Crossing.BOOL if token == "bool" else Crossing.SCALAR
            return Type(token, crossing, cpp, c, c)
        if token == "text":
            return Type(token, Crossing.TEXT, "std::string", "QelIn", "QelBuf")
        if token == "bytes":
            return Type(token, Crossing.BYTES, "std::vector<std::uint8_t>", "QelIn", "QelBuf")
        if token in self.table.objects:
            kind = self.table.objects[token]
            return Type(token, Crossing.OBJECT, kind.cpp, "uint64_t", "uint64_t", kind)
        enum_cpp = self.short_name(token) or token
        if enum_cpp in self.table.enums:
            return Type(token, Crossing.ENUM, enum_cpp, "int32_t", "int32_t")
        return Type(token, Crossing.SERIAL, self.cpp_of(token), "QelIn", "QelBuf")

    def cpp_of(self, token: str) -> str:
        """The C++ type of a value inside a serialised one: list<T>, opt<T>, map<T> (text keys),
        scalars, text, bytes, declared enumerations and records by their short names, or any
        other C++ type as written."""
        match = re.fullmatch(r"(list|opt|map)<(.+)>", token)
        if match:
            inner = self.cpp_of(match.group(2))
            return {"list": f"std::vector<{inner}>", "opt": f"std::optional<{inner}>",
                    "map": f"std::map<std::string, {inner}>"}[match.group(1)]
        if token in SCALARS:
            return SCALARS[token][1]
        if token == "text":
            return "std::string"
        if token == "bytes":
            return "std::vector<std::uint8_t>"
        if self.short_name(token):
            return self.table.short_names[token]
        if not re.fullmatch(r"[\w:<>,]+", token):
            raise self.fail(f"cannot read the type {token!r}")
        return token

    def declare(self, cpp: str) -> None:
        # Two declared types may share their last component (profile::Shortcut and
        # gestures::Shortcut); the short name then names neither, and rows write the full name.
        short = cpp.split("::")[-1]
        if self.table.short_names.get(short, cpp) != cpp:
            self.table.ambiguous.add(short)
        self.table.short_names[short] = cpp

    def short_name(self, token: str) -> str | None:
        if token in self.table.ambiguous:
            raise self.fail(f"{token} names two types: write the full C++ name")
        return self.table.short_names.get(token)

    def check_names(self) -> None:
        names = self.table.symbols()
        twice = sorted({n for n in names if names.count(n) > 1})
        if twice:
            raise TableError(f"entry points named twice: {twice}")
        constants = [row.c_name(v) for row in self.table.constants for v in row.variants]
        twice = sorted({n for n in constants if constants.count(n) > 1})
        if twice:
            raise TableError(f"constants named twice: {twice}")


def split_params(text: str) -> list[str]:
    """Splits at the commas outside angle brackets."""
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


def read_table(path: str | pathlib.Path) -> Table:
    return _Reader(pathlib.Path(path)).read()
