#include "hex.hpp"

#include "qel/internal/unicode.hpp"

namespace qel::json_api {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string bytes_to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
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
    const int high = hex_digit(digits[i]);
    const int low = hex_digit(digits[i + 1]);
    if (high < 0 || low < 0) {
      return std::unexpected(StreamInputError::invalid_arguments("hex has a non-hex digit"));
    }
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return bytes;
}

}  // namespace qel::json_api
