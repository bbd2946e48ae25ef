// Control payloads as text, for decoders and for log lines.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qel::host::protocol {

// The bytes read as UTF-8, each ill-formed sequence (its maximal subpart, as Unicode recommends)
// replaced by U+FFFD. Never fails.
std::string payloadText(std::span<const std::uint8_t> payload);

// How many bytes of a payload a log line shows.
inline constexpr std::size_t kPayloadPreviewBytes = 300;

// payloadText of the first 300 bytes: cut by bytes, so a character straddling the cut becomes
// U+FFFD.
std::string payloadPreview(std::span<const std::uint8_t> payload);

// Unicode first-strong isolates around a user-supplied name for display, any isolates it held
// removed, so that exactly one pair encloses it and a right-to-left name cannot reorder the text
// around it.
std::string bidiIsolated(std::string_view text);

}  // namespace qel::host::protocol
