// Whether bytes are well-formed UTF-8, as the core's readers require of every text they take in.
#pragma once

#include <cstddef>
#include <string_view>

namespace qel::unicode {

// The length of the well-formed UTF-8 sequence starting at `text[pos]` (1 to 4), or 0 when the
// bytes there are not one (overlong forms, surrogates and code points above U+10FFFF included).
// A sequence cut short by the end of `text` also answers 0.
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos);

// The offset of the first byte that is not part of well-formed UTF-8, or npos.
std::size_t find_invalid_utf8(std::string_view text);
inline bool is_valid_utf8(std::string_view text) {
  return find_invalid_utf8(text) == std::string_view::npos;
}

}  // namespace qel::unicode
