// Wire messages by type name, message type bytes and the wire's name lists.
#include "qel/wire.hpp"
#include "canonical.hpp"
#include "method.hpp"
#include "qel/constants.hpp"
#include "qel/detail/try.hpp"
#include "qel/enum_names.hpp"
#include "qel/wire_messages.hpp"

namespace qel::json_api {
namespace {

Expected<json::Value> decode(std::string_view type, std::string_view text) {
  QEL_TRY(canonical, canonical_message(type, text));
  // The canonical text is the core's own output, so it always parses.
  auto value = json::parse_value(canonical);
  if (!value)
    return std::unexpected(StreamInputError::from_json_error(std::move(value.error())));
  return std::move(*value);
}

json::Object message_types() {
  json::Object types;
  for (std::size_t i = 0; i < enum_count<wire::QelMessageType>; ++i) {
    const auto type = static_cast<wire::QelMessageType>(i);
    types.emplace(wire::qel_message_type_name(type),
                  json::Value::unsigned_integer(wire::qel_message_type_code(type)));
  }
  return types;
}

constexpr MethodRow kRows[] = {
    method<"wire.capabilities", wire::capability_names>("Every host capability name."),
    method<"wire.decode", decode, Required<"type", Text>, JsonText<"json">>(
        "A wire message of a type (`\"text\"`, `\"gesture\"`, ...) read by that type's decoder, "
        "answered as JSON in its canonical form; `unknown message type <name>` for a type "
        "without a JSON coder."),
    method<"wire.encode", canonical_message, Required<"type", Text>, JsonText<"json">>(
        "A wire message of a type read by that type's decoder and written by its encoder: its "
        "canonical text, as a string."),
    method<"wire.isSnapshotRequest", wire::is_profiles_snapshot_request, JsonText<"body">>(
        "Whether a message body asks for a profiles snapshot."),
    method<"wire.messageTypes", message_types>(
        "The type byte of every binary and JSON message, by type name."),
    method<"wire.noticeCodes", wire::notice_codes>("Every server notice code."),
};

}  // namespace

QEL_JSON_METHOD_FAMILY(wire, kRows)

}  // namespace qel::json_api
