// The few Unicode facilities the core needs, from tables generated out of the Unicode character
// database (core/tools/gen_unicode_tables.py). Internal: not part of the core's public interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qel::unicode {

struct CodeRange {
  char32_t first;
  char32_t last;
};

namespace tables {
extern const CodeRange kNotPrintable[];
extern const std::size_t kNotPrintableCount;
}  // namespace tables

// False for controls, formats, surrogates, private use, unassigned code points, line and
// paragraph separators and every space but U+0020.
bool is_printable(char32_t c);

// The length of the well-formed UTF-8 sequence starting at `text[pos]` (1 to 4), or 0 when the
// bytes there are not one (overlong forms, surrogates and code points above U+10FFFF included).
// A sequence cut short by the end of `text` also answers 0.
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos);

// The offset of the first byte that is not part of well-formed UTF-8, or npos.
std::size_t find_invalid_utf8(std::string_view text);
inline bool is_valid_utf8(std::string_view text) {
  return find_invalid_utf8(text) == std::string_view::npos;
}

// Decodes the well-formed sequence of `length` bytes at `text[pos]`.
char32_t decode_utf8(std::string_view text, std::size_t pos, std::size_t length);
void append_utf8(std::string& out, char32_t c);

}  // namespace qel::unicode
