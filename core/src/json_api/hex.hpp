// Byte payloads as text, the way methods take and answer them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qel/error.hpp"

namespace qel::json_api {

// Two lowercase hex digits per byte, no separators.
std::string bytes_to_hex(std::span<const std::uint8_t> bytes);
// The bytes of a hex text; white space anywhere is ignored, either case is accepted.
// InvalidArguments "hex has an odd length" (also for a non-ASCII character) or "hex has a non-hex
// digit".
Expected<std::vector<std::uint8_t>> hex_to_bytes(std::string_view text);

}  // namespace qel::json_api
