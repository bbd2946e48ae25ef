/*
 * Reads bounded numbers, bounded texts and Base64 byte strings from JSON, and writes byte strings
 * back as Base64. A value outside its bounds becomes a data failure whose message names the
 * member, the value and the limits.
 */
#include "protocol/RecordCodec.hpp"

#include "base/Base64.hpp"

namespace qel::host::protocol {

namespace detail {

json::JsonError outOfRange(std::string_view name, const json::Value& found, std::int64_t min,
                           std::int64_t max) {
  // For example: "width 20000 out of range (1 to 16384)".
  return json::data_failure(std::string(name) + " " + json::to_compact_text(found) +
                            " out of range (" + std::to_string(min) + " to " + std::to_string(max) +
                            ")");
}

json::Result<double> readNumberInRange(json::Value&& value, std::string_view name, std::int64_t min,
                                       std::int64_t max) {
  // Copied before the move so that the message can show the value as it was received.
  const json::Value found = value;
  auto number = json::Strict::read_f64(std::move(value));
  // The range test is negated so that a NaN would be refused too; a read failure is returned
  // unchanged.
  if (number && !(*number >= static_cast<double>(min) && *number <= static_cast<double>(max)))
    return std::unexpected(outOfRange(name, found, min, max));
  return number;
}

json::Result<std::string> readTextUpTo(json::Value&& value, std::string_view name,
                                       std::size_t maxBytes) {
  auto text = json::Strict::read_string(std::move(value));
  // The limit counts the bytes of the decoded string, not its characters.
  if (text && text->size() > maxBytes)
    return std::unexpected(
        json::data_failure(std::string(name) + " is " + std::to_string(text->size()) +
                           " bytes long, more than " + std::to_string(maxBytes)));
  return text;
}

}  // namespace detail

json::Result<ByteString> readByteString(json::Value&& value) {
  // A non-string is reported as a type error, and text that does not decode as a value error.
  if (value.kind() != json::Value::Kind::String)
    return std::unexpected(json::invalid_type(value, "Base64 text"));
  auto bytes = base::base64Decode(value.as_string());
  if (!bytes)
    return std::unexpected(json::invalid_value(value, "Base64 text"));
  return ByteString{std::move(*bytes)};
}

void write_json(json::Writer& writer, const ByteString& value) {
  writer.string(base::base64Encode(value.bytes));
}

json::Value to_value(const ByteString& value) {
  return json::Value(base::base64Encode(value.bytes));
}

}  // namespace qel::host::protocol
