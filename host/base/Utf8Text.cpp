#include "base/Utf8Text.hpp"

#include <algorithm>

namespace qel::host::base {
namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
}  // namespace

std::string wellFormedUtf8(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::uint8_t lead = bytes[pos];
    if (lead < 0x80) {
      text += static_cast<char>(lead);
      ++pos;
      continue;
    }
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
      high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      low = lead == 0xF0 ? 0x90 : 0x80;   // no overlong forms
      high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    }
    // The well-formed prefix of the sequence starting here; one U+FFFD stands for all of it
    // when the sequence is cut short, and for the lead byte alone when it leads nothing.
    std::size_t valid = length == 0 ? 0 : 1;
    while (valid > 0 && valid < length && pos + valid < bytes.size()) {
      const std::uint8_t next = bytes[pos + valid];
      const bool fits = valid == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
      if (!fits)
        break;
      ++valid;
    }
    if (length > 0 && valid == length) {
      text.append(reinterpret_cast<const char*>(bytes.data() + pos), length);
      pos += length;
    } else {
      text += kReplacement;
      pos += std::max<std::size_t>(valid, 1);
    }
  }
  return text;
}

std::string wellFormedUtf8(std::string_view bytes) {
  return wellFormedUtf8(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string utf8FromLatin1(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      text += static_cast<char>(0xC0 | (byte >> 6));
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

}  // namespace qel::host::base
