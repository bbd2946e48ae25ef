#include "qel/detail/try.hpp"
#include "qel/wire.hpp"
#include "wire/messages_common.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace qel::wire {
// An autocorrect count from any sender is taken as far as it makes sense rather than refused.
json::Result<std::uint32_t> read_replace_before(json::Value&& value) {
  QEL_TRY(number, json::Strict::read_i64(std::move(value)));
  constexpr std::int64_t kMax = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(number, 0, kMax));
}

json::Result<TextMessage> read_text_message(json::Value&& value) {
  return json::read_described<TextMessage>(std::move(value));
}

Expected<TextMessage> decode_text(std::string_view text) {
  return detail::decode_message<TextMessage>(text);
}

std::string encode_text(const TextMessage& message) {
  return json::text_of_described(message);
}

json::Value to_value(const TextMessage& message) {
  return json::value_of_described(message);
}

}  // namespace qel::wire
