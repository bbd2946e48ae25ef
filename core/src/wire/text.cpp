#include "qel/wire.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace qel::wire {
namespace {

// An autocorrect count from any sender is taken as far as it makes sense rather than refused.
json::Result<std::uint32_t> read_replace_before(json::Value&& value) {
  auto number = json::Strict::read_i64(std::move(value));
  if (!number)
    return std::unexpected(std::move(number.error()));
  constexpr std::int64_t kMax = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(*number, 0, kMax));
}

}  // namespace

json::Result<TextMessage> read_text_message(json::Value&& value) {
  using json::Presence;
  TextMessage message;
  const json::Field fields[] = {
      json::field<&json::Strict::read_string>("text", message.text),
      json::field<&read_replace_before>("replaceBefore", message.replace_before,
                                        Presence::Defaulted),
  };
  auto read = json::Strict::read_record(std::move(value), "TextMessage",
                                        json::UnknownMembers::Ignore, fields);
  if (!read)
    return std::unexpected(std::move(read.error()));
  return message;
}

Expected<TextMessage> decode_text(std::string_view text) {
  auto message = json::decode_strict<&read_text_message>(text);
  if (!message)
    return std::unexpected(StreamInputError::from_message_json_error(std::move(message.error())));
  return std::move(*message);
}

std::string encode_text(const TextMessage& message) {
  json::Writer writer;
  writer.begin_object();
  writer.key("text");
  writer.string(message.text);
  writer.key("replaceBefore");
  writer.unsigned_integer(message.replace_before);
  writer.end_object();
  return std::move(writer).text();
}

json::Value to_value(const TextMessage& message) {
  json::Object object;
  object.emplace("text", message.text);
  object.emplace("replaceBefore", json::Value::unsigned_integer(message.replace_before));
  return json::Value(std::move(object));
}

}  // namespace qel::wire
