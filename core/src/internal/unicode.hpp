// The few Unicode facilities the core needs, from tables generated out of the Unicode character
// database (core/tools/gen_unicode_tables.py). Internal to the core and its interfaces; the
// well-formedness check is public, in qel/utf8.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "qel/utf8.hpp"

namespace qel::unicode {

struct CodeRange {
  char32_t first;
  char32_t last;
};

// A character and its full case form, padded with zeros after its last character.
struct CaseMapping {
  char32_t from;
  char32_t to[3];
};

namespace tables {
// Sorted, disjoint ranges.
extern const CodeRange kNotPrintable[];
extern const std::size_t kNotPrintableCount;
extern const CodeRange kWhiteSpace[];
extern const std::size_t kWhiteSpaceCount;
extern const CodeRange kCased[];
extern const std::size_t kCasedCount;
extern const CodeRange kCaseIgnorable[];
extern const std::size_t kCaseIgnorableCount;
extern const CodeRange kUppercase[];
extern const std::size_t kUppercaseCount;
// Sorted by `from`; characters whose case form is themselves are not listed.
extern const CaseMapping kUpperMappings[];
extern const std::size_t kUpperMappingsCount;
extern const CaseMapping kLowerMappings[];
extern const std::size_t kLowerMappingsCount;
}  // namespace tables

// False for what does not print by itself: controls, formats, surrogates, private use,
// unassigned code points, line and paragraph separators, every space but U+0020, and combining
// marks (Grapheme_Extend).
bool is_printable(char32_t c);

// The White_Space property: ASCII white space, U+0085, no-break, ideographic and the other
// Unicode spaces, line and paragraph separators.
bool is_white_space(char32_t c);

// The Uppercase property: capital letters, and the few symbols that count as capitals (circled
// and parenthesised capitals, Roman numerals).
bool is_uppercase(char32_t c);

// `text` without the White_Space characters at either end. A byte that is not well-formed UTF-8
// is no white space, so trimming stops at it.
std::string_view trim_white_space(std::string_view text);

// Decodes the well-formed sequence of `length` bytes at `text[pos]`.
char32_t decode_utf8(std::string_view text, std::size_t pos, std::size_t length);
void append_utf8(std::string& out, char32_t c);

// Appends the full case form of `c` (one to three characters, without locale or context) as
// UTF-8: U+00DF becomes "SS" in upper case, U+0130 becomes "i" and a combining dot above in
// lower case. A single character has no context, so capital sigma lowers to the medial form.
void append_upper(std::string& out, char32_t c);
void append_lower(std::string& out, char32_t c);

// `text` under the default (locale-independent) lower-case mapping: character by character as
// append_lower does, except that a capital sigma ending a word becomes the final form U+03C2.
// Bytes that are not well-formed UTF-8 have no case and are copied unchanged.
std::string to_lower(std::string_view text);

}  // namespace qel::unicode
