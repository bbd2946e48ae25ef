#include "white_space.hpp"

#include "qel/internal/unicode.hpp"

namespace qel::json_api::detail {

bool is_white_space(char32_t c) {
  if (c >= 0x09 && c <= 0x0D)
    return true;
  if (c >= 0x2000 && c <= 0x200A)
    return true;
  switch (c) {
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return false;
  }
}

std::string_view trim_white_space(std::string_view text) {
  // One forward pass: UTF-8 cannot be decoded backwards without re-validating anyway.
  std::size_t first = text.size();
  std::size_t last_end = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t length = unicode::utf8_sequence_length(text, pos);
    const bool white = length != 0 && is_white_space(unicode::decode_utf8(text, pos, length));
    if (length == 0)
      length = 1;
    if (!white) {
      if (first == text.size())
        first = pos;
      last_end = pos + length;
    }
    pos += length;
  }
  if (first == text.size())
    return {};
  return text.substr(first, last_end - first);
}

}  // namespace qel::json_api::detail
