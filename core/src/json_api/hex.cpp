#include "hex.hpp"

#include "internal/hex.hpp"
#include "internal/unicode.hpp"

namespace qel::json_api {

std::string bytes_to_hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += hex::digit(b >> 4u);
    out += hex::digit(b);
  }
  return out;
}

Expected<std::vector<std::uint8_t>> hex_to_bytes(std::string_view text) {
  std::string digits;
  digits.reserve(text.size());
  bool ascii = true;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t length = unicode::utf8_sequence_length(text, pos);
    if (length == 0) {
      length = 1;  // a broken byte is not white space, and not ASCII either
    } else if (unicode::is_white_space(unicode::decode_utf8(text, pos, length))) {
      pos += length;
      continue;
    }
    if (static_cast<unsigned char>(text[pos]) >= 0x80)
      ascii = false;
    digits.append(text, pos, length);
    pos += length;
  }
  // A non-ASCII character gets the length text on purpose: pairs are taken by bytes, so such a
  // text cannot be split into digit pairs at all.
  if (!ascii || digits.size() % 2 != 0) {
    return std::unexpected(StreamInputError::invalid_arguments("hex has an odd length"));
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(digits.size() / 2);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const auto high = hex::digit_value(digits[i]);
    const auto low = hex::digit_value(digits[i + 1]);
    if (!high || !low) {
      return std::unexpected(StreamInputError::invalid_arguments("hex has a non-hex digit"));
    }
    bytes.push_back(static_cast<std::uint8_t>(*high << 4u | *low));
  }
  return bytes;
}

}  // namespace qel::json_api
