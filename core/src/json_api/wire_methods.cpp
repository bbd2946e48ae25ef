// Methods for the binary packets (as hex), the message type bytes and keyShortcut checks.
#include "methods.hpp"
#include "qel/pencil.hpp"
#include "qel/wire.hpp"
#include "qel/wire_messages.hpp"

namespace qel::json_api::methods {

using json::Strict;

Answer keys_validate_shortcut(JsonApi&, Arguments& args) {
  QEL_TRY(text, args.json_text("message"));
  // Judged as a verdict on the text: a body that does not even read is an invalid message here,
  // not invalid JSON.
  auto message = json::decode_strict<&wire::read_key_shortcut_message>(text);
  if (!message)
    return std::unexpected(reader_failure(message.error()));
  if (auto valid = wire::validate_key_shortcut(*message); !valid)
    return std::unexpected(std::move(valid.error()));
  return json::Value();
}

Answer key_packet_encode(JsonApi&, Arguments& args) {
  QEL_TRY(packet, args.required<wire::read_key_packet>("packet"));
  QEL_TRY(bytes, wire::encode_key_packet(packet));
  return json::Value(bytes_to_hex(bytes));
}

Answer key_packet_decode(JsonApi&, Arguments& args) {
  QEL_TRY(bytes, args.hex("hex"));
  QEL_TRY(packet, wire::decode_key_packet(bytes));
  return wire::to_value(packet);
}

Answer pencil_encode(JsonApi&, Arguments& args) {
  QEL_TRY(samples, args.required<json::read_pencil_samples_strict>("samples"));
  QEL_TRY(pen_v2, args.optional_or<Strict::read_bool>("penV2", false));
  QEL_TRY(bytes, pencil::encode_pencil_packet(samples, pen_v2));
  return json::Value(bytes_to_hex(bytes));
}

Answer pencil_decode(JsonApi&, Arguments& args) {
  QEL_TRY(bytes, args.hex("hex"));
  QEL_TRY(pen_v2, args.optional_or<Strict::read_bool>("penV2", false));
  QEL_TRY(samples, pencil::decode_pencil_packet(bytes, pen_v2));
  return json::pencil_samples_to_value(samples);
}

Answer wire_decode(JsonApi&, Arguments& args) {
  QEL_TRY(type, args.required<Strict::read_string>("type"));
  QEL_TRY(text, args.json_text("json"));
  QEL_TRY(canonical, canonical_message(type, text));
  // The canonical text is the core's own output, so it always parses.
  auto value = json::parse_value(canonical);
  if (!value)
    return std::unexpected(StreamInputError::from_json_error(std::move(value.error())));
  return std::move(*value);
}

Answer wire_encode(JsonApi&, Arguments& args) {
  QEL_TRY(type, args.required<Strict::read_string>("type"));
  QEL_TRY(text, args.json_text("json"));
  QEL_TRY(canonical, canonical_message(type, text));
  return json::Value(std::move(canonical));
}

Answer wire_is_snapshot_request(JsonApi&, Arguments& args) {
  QEL_TRY(body, args.json_text("body"));
  return json::Value(wire::is_profiles_snapshot_request(body));
}

Answer wire_message_types(JsonApi&, Arguments&) {
  json::Object types;
  for (std::size_t i = 0; i < enum_count<wire::QelMessageType>; ++i) {
    const auto type = static_cast<wire::QelMessageType>(i);
    types.emplace(wire::qel_message_type_name(type),
                  json::Value::unsigned_integer(wire::qel_message_type_code(type)));
  }
  return types;
}

}  // namespace qel::json_api::methods
