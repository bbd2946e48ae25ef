// Texts that come from outside (files, other programs, the network) made well-formed UTF-8
// before they reach a message, a log line or a window.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qel::host::base {

// Any thread. The bytes read as UTF-8, each ill-formed sequence (its maximal subpart, as Unicode
// recommends) replaced by U+FFFD. Never fails; well-formed text comes back unchanged.
std::string wellFormedUtf8(std::span<const std::uint8_t> bytes);
std::string wellFormedUtf8(std::string_view bytes);

// Any thread. ISO 8859-1 (Latin-1) bytes as UTF-8: each byte is the code point of its value.
std::string utf8FromLatin1(std::string_view bytes);

}  // namespace qel::host::base
