#include "protocol/PayloadText.hpp"

#include <algorithm>

namespace qel::host::protocol {

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kFirstStrongIsolate = "\xE2\x81\xA8";     // U+2068
constexpr std::string_view kPopDirectionalIsolate = "\xE2\x81\xA9";  // U+2069
}  // namespace

std::string payloadText(std::span<const std::uint8_t> payload) {
  std::string text;
  text.reserve(payload.size());
  std::size_t pos = 0;
  while (pos < payload.size()) {
    const std::uint8_t lead = payload[pos];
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
    while (valid > 0 && valid < length && pos + valid < payload.size()) {
      const std::uint8_t next = payload[pos + valid];
      const bool fits = valid == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
      if (!fits)
        break;
      ++valid;
    }
    if (length > 0 && valid == length) {
      text.append(reinterpret_cast<const char*>(payload.data() + pos), length);
      pos += length;
    } else {
      text += kReplacement;
      pos += std::max<std::size_t>(valid, 1);
    }
  }
  return text;
}

std::string payloadPreview(std::span<const std::uint8_t> payload) {
  return payloadText(payload.first(std::min(payload.size(), kPayloadPreviewBytes)));
}

std::string bidiIsolated(std::string_view text) {
  std::string isolated(kFirstStrongIsolate);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::string_view rest = text.substr(pos);
    if (rest.starts_with(kFirstStrongIsolate) || rest.starts_with(kPopDirectionalIsolate)) {
      pos += kFirstStrongIsolate.size();
      continue;
    }
    isolated += text[pos++];
  }
  isolated += kPopDirectionalIsolate;
  return isolated;
}

}  // namespace qel::host::protocol
