// Upper-case mapping from a table generated out of the Unicode character database
// (core/tools/gen_upper_case_table.py). Internal: not part of the core's public interface.
#pragma once

#include <cstddef>
#include <string>

namespace qel::unicode {

// A character and its full upper-case form, padded with zeros after its last character.
struct UpperMapping {
  char32_t from;
  char32_t to[3];
};

namespace tables {
// Sorted by `from`; characters whose upper-case form is themselves are not listed.
extern const UpperMapping kUpperMappings[];
extern const std::size_t kUpperMappingCount;
}  // namespace tables

// Appends the full upper-case form of `c` (one to three characters, without locale or context,
// so U+00DF becomes "SS") as UTF-8.
void append_upper(std::string& out, char32_t c);

}  // namespace qel::unicode
