// Base64 text of bytes (RFC 4648, standard alphabet, with padding, no line breaks): the one form
// in which the host writes bytes into text, for the control records and the stored settings alike.
// Its own library, without Qt and Asio, so that the wire layer's fuzz build can take it. Pure
// functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/Types.hpp"

namespace qel::host::base {

std::string base64Encode(std::span<const std::uint8_t> bytes);
// None unless `text` is canonical Base64 of that kind: only alphabet characters, a length that
// is a multiple of 4, at most two '=' and only at the end.
std::optional<Bytes> base64Decode(std::string_view text);

}  // namespace qel::host::base
