/*
 * Turns payload bytes into well-formed UTF-8 for decoders and log lines, and wraps display names
 * in exactly one pair of Unicode isolates.
 */
#include "protocol/PayloadText.hpp"

#include <algorithm>

#include "base/Utf8Text.hpp"

namespace qel::host::protocol {

namespace {
constexpr std::string_view kFirstStrongIsolate = "\xE2\x81\xA8";     // U+2068
constexpr std::string_view kPopDirectionalIsolate = "\xE2\x81\xA9";  // U+2069
}  // namespace

std::string payloadText(std::span<const std::uint8_t> payload) {
  return base::wellFormedUtf8(payload);
}

std::string payloadPreview(std::span<const std::uint8_t> payload) {
  // A payload shorter than the limit is shown whole; without the min, first() would be asked for
  // more bytes than the span holds.
  return payloadText(payload.first(std::min(payload.size(), kPayloadPreviewBytes)));
}

std::string bidiIsolated(std::string_view text) {
  std::string isolated(kFirstStrongIsolate);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::string_view rest = text.substr(pos);
    if (rest.starts_with(kFirstStrongIsolate) || rest.starts_with(kPopDirectionalIsolate)) {
      // Both marks are three bytes long, so one step skips either. For example, "a", PDI, "b"
      // becomes FSI, "ab", PDI.
      pos += kFirstStrongIsolate.size();
      continue;
    }
    isolated += text[pos++];
  }
  isolated += kPopDirectionalIsolate;
  return isolated;
}

}  // namespace qel::host::protocol
