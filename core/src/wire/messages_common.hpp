// Shared by the message codecs of messages_*.cpp.
#pragma once

#include <cstdint>
#include <string_view>

#include "qel/detail/try.hpp"
#include "qel/error.hpp"
#include "qel/json_record.hpp"

namespace qel::wire::detail {

// The largest set of literal modifiers a key packet or key-shortcut message may carry: shift,
// control, option and command.
inline constexpr std::uint8_t kMaxLiteralModifiers = 15;

// Parses `text` and reads it as its description says: a parser failure is InvalidJson, a reader
// failure InvalidMessage.
template <json::Described T>
Expected<T> decode_message(std::string_view text) {
  auto read = json::decode_strict<&json::read_described<T>>(text);
  if (!read)
    return std::unexpected(StreamInputError::from_message_json_error(read.error()));
  return std::move(*read);
}

// The same, then the message's own rules.
template <json::Described T>
Expected<T> decode_message(std::string_view text, Expected<void> (*validate)(const T&)) {
  QEL_TRY(message, decode_message<T>(text));
  QEL_CHECK(validate(message));
  return std::move(message);
}

}  // namespace qel::wire::detail
