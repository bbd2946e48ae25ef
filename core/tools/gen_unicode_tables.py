#!/usr/bin/env python3
"""Generates src/unicode/unicode_tables.cpp from Debian's unicode-data files.

The core stays standard C++ only, so the few Unicode properties it needs are committed as tables:
- the code points that do not print by themselves (UnicodeData.txt general categories, and the
  combining marks of Grapheme_Extend in DerivedCoreProperties.txt),
- the White_Space property (PropList.txt), and Cased and Case_Ignorable (DerivedCoreProperties.txt)
  for the final-sigma rule of lower-casing a text, and Uppercase (DerivedCoreProperties.txt) for
  telling a capital that typing adds Shift to,
- the full upper- and lower-case mappings: a character's unconditional entry in SpecialCasing.txt
  when it has one (which may map to several characters, as U+00DF to "SS" or U+0130 to "i" and a
  combining dot), else its simple mapping in UnicodeData.txt. Language- and context-dependent
  entries are left out: the core maps characters one at a time, without a locale.
Run after a Unicode update:  core/tools/gen_unicode_tables.py [/usr/share/unicode] > core/src/unicode/unicode_tables.cpp
"""
import re
import sys
from pathlib import Path

# Characters that a value description escapes: controls, formats, surrogates, private use,
# unassigned, line and paragraph separators, and every space separator but U+0020.
NOT_PRINTABLE = {"Cc", "Cf", "Cs", "Co", "Cn", "Zl", "Zp", "Zs"}

# The longest full case mapping a CaseMapping row holds.
CASE_MAPPING_WIDTH = 3

# UnicodeData.txt fields of the simple case mappings.
SIMPLE_UPPER_FIELD = 12
SIMPLE_LOWER_FIELD = 13

# SpecialCasing.txt fields: code; lower; title; upper; [condition;]
SPECIAL_LOWER_FIELD = 1
SPECIAL_UPPER_FIELD = 3
SPECIAL_CONDITION_FIELD = 4


def categories(unicode_data: Path):
    """Yields (first, last, category) for every assigned range of UnicodeData.txt."""
    first = None
    for line in unicode_data.read_text(encoding="utf-8").splitlines():
        fields = line.split(";")
        code, name, cat = int(fields[0], 16), fields[1], fields[2]
        if name.endswith(", First>"):
            first = code
            continue
        if name.endswith(", Last>"):
            yield first, code, cat
            first = None
            continue
        yield code, code, cat


def ranges_of(flags):
    """The runs of set flags as (first, last) pairs."""
    ranges, start = [], None
    for cp in range(len(flags)):
        if flags[cp] and start is None:
            start = cp
        elif not flags[cp] and start is not None:
            ranges.append((start, cp - 1))
            start = None
    if start is not None:
        ranges.append((start, len(flags) - 1))
    return ranges


def not_printable_ranges(root: Path):
    flags = bytearray(b"\x01") * 0x110000  # unassigned (Cn) unless listed
    for lo, hi, cat in categories(root / "UnicodeData.txt"):
        value = 1 if cat in NOT_PRINTABLE else 0
        flags[lo:hi + 1] = bytes([value]) * (hi - lo + 1)
    flags[0x20] = 0
    # A combining mark does not print by itself: descriptions show it escaped.
    for lo, hi in property_ranges(root / "DerivedCoreProperties.txt", "Grapheme_Extend"):
        flags[lo:hi + 1] = b"\x01" * (hi - lo + 1)
    return ranges_of(flags)


def property_ranges(prop_list: Path, name: str):
    flags = bytearray(0x110000)
    for line in prop_list.read_text(encoding="utf-8").splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        codes, prop = (f.strip() for f in line.split(";"))
        if prop != name:
            continue
        lo, _, hi = codes.partition("..")
        lo = int(lo, 16)
        hi = int(hi, 16) if hi else lo
        flags[lo:hi + 1] = b"\x01" * (hi - lo + 1)
    ranges = ranges_of(flags)
    assert ranges, f"no {name} in {prop_list}"
    return ranges


def simple_mapping(unicode_data: Path, field: int):
    mapping = {}
    for line in unicode_data.read_text(encoding="utf-8").splitlines():
        fields = line.split(";")
        if fields[field]:
            mapping[int(fields[0], 16)] = [int(fields[field], 16)]
    return mapping


def special_mapping(special_casing: Path, field: int):
    mapping = {}
    for line in special_casing.read_text(encoding="utf-8").splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        fields = [f.strip() for f in line.split(";")]
        if len(fields) > SPECIAL_CONDITION_FIELD + 1 and fields[SPECIAL_CONDITION_FIELD]:
            continue  # conditional: depends on a language or on the characters around
        mapping[int(fields[0], 16)] = [int(c, 16) for c in fields[field].split()]
    return mapping


def full_mapping(root: Path, simple_field: int, special_field: int):
    mapping = simple_mapping(root / "UnicodeData.txt", simple_field)
    mapping.update(special_mapping(root / "SpecialCasing.txt", special_field))
    rows = sorted((code, to) for code, to in mapping.items() if to != [code])
    assert max(len(to) for _, to in rows) <= CASE_MAPPING_WIDTH, "CaseMapping row too narrow"
    return rows


def emit_ranges(out, name, ranges):
    out.append(f"const CodeRange {name}[] = {{")
    for lo, hi in ranges:
        out.append(f"    {{0x{lo:X}, 0x{hi:X}}},")
    out.append("};")
    out.append(f"const std::size_t {name}Count = {len(ranges)};")
    out.append("")


def emit_mappings(out, name, rows):
    out.append(f"const CaseMapping {name}[] = {{")
    for code, to in rows:
        chars = ", ".join(f"0x{c:X}" for c in to)
        out.append(f"    {{0x{code:X}, {{{chars}}}}},")
    out.append("};")
    out.append(f"const std::size_t {name}Count = {len(rows)};")
    out.append("")


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode")
    version = (root / "ReadMe.txt").read_text(encoding="utf-8", errors="replace")
    out = []
    out.append("// Generated by core/tools/gen_unicode_tables.py from UnicodeData.txt, PropList.txt,")
    out.append("// DerivedCoreProperties.txt and SpecialCasing.txt; do not edit.")
    found = re.search(r"for Version ([0-9.]+) of the Unicode Standard", version)
    out.append("// Unicode " + (found.group(1) if found else "version unknown"))
    out.append("// clang-format off")
    out.append('#include "internal/unicode.hpp"')
    out.append("")
    out.append("namespace qel::unicode::tables {")
    out.append("")
    emit_ranges(out, "kNotPrintable", not_printable_ranges(root))
    emit_ranges(out, "kWhiteSpace", property_ranges(root / "PropList.txt", "White_Space"))
    # The context of the final-sigma rule of the default lower-case mapping.
    emit_ranges(out, "kCased", property_ranges(root / "DerivedCoreProperties.txt", "Cased"))
    emit_ranges(out, "kCaseIgnorable",
                property_ranges(root / "DerivedCoreProperties.txt", "Case_Ignorable"))
    emit_ranges(out, "kUppercase", property_ranges(root / "DerivedCoreProperties.txt", "Uppercase"))
    emit_mappings(out, "kUpperMappings", full_mapping(root, SIMPLE_UPPER_FIELD, SPECIAL_UPPER_FIELD))
    emit_mappings(out, "kLowerMappings", full_mapping(root, SIMPLE_LOWER_FIELD, SPECIAL_LOWER_FIELD))
    out.append("}  // namespace qel::unicode::tables")
    print("\n".join(out))


if __name__ == "__main__":
    main()
