// Hexadecimal digits, as JSON escapes and byte texts spell them. Internal to the core and its
// interfaces.
#pragma once

#include <optional>

namespace qel::hex {

// The value 0...15 of one hexadecimal digit in either case, or none for any other character.
constexpr std::optional<unsigned> digit_value(char c) noexcept {
  if (c >= '0' && c <= '9')
    return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f')
    return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F')
    return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

// The lower-case digit of a value 0...15.
constexpr char digit(unsigned value) noexcept {
  return "0123456789abcdef"[value & 0xF];
}

}  // namespace qel::hex
