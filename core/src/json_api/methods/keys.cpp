// Keys: named keys, the US layout, HID usages and keyShortcut checks.
#include <string_view>

#include "method.hpp"
#include "qel/keys.hpp"
#include "qel/wire.hpp"

namespace qel::json_api {
namespace {

std::optional<std::uint16_t> named_hid(std::string_view named) {
  return keys::named_key_from_name(named).transform(keys::named_key_hid);
}

// Judged as a verdict on the text: a body that does not even read is an invalid message here,
// not invalid JSON.
Expected<void> validate_shortcut(std::string_view text) {
  auto message = json::decode_strict<&wire::read_key_shortcut_message>(text);
  if (!message)
    return std::unexpected(StreamInputError::invalid_message(message.error().text()));
  return wire::validate_key_shortcut(*message);
}

constexpr MethodRow kRows[] = {
    method<"keys.hardwareKeyForHost", keys::hardware_key_for_host, Required<"hid", U16>,
           OptionalOr<"modifiers", U8, std::uint8_t{0}>, Required<"host", HostOs>>(
        R"(The key `host` must post for a HID usage with stored modifiers: `{"hidUsage", )"
        R"("modifiers"}`.)"),
    method<"keys.isModifierHid", keys::is_modifier_hid, Required<"hid", U16>>(
        "Whether a HID usage is one of the modifier keys."),
    method<"keys.namedHid", named_hid, Required<"named", Text>>(
        "The HID usage of a named key; null for a name that is none."),
    method<"keys.namedKeyForHid", keys::named_key_for_hid, Required<"hid", U16>>(
        "The name of the named key with a HID usage; null when there is none."),
    method<"keys.names", keys::named_key_names>("Every named key's name."),
    method<"keys.usKey", keys::us_key_for_char, Required<"char", Text>>(
        R"(The US layout key typing one character: `{"hid", "shift"}`; null when none does.)"),
    method<"keys.usKeyForHid", keys::us_key_for_hid, Required<"hid", U16>,
           OptionalOr<"shift", Bool, false>>(
        "The character a HID usage types on the US layout; null when it types none."),
    method<"keys.validateShortcut", validate_shortcut, JsonText<"message">>(
        "Null when a keyShortcut message body reads and is valid; else an invalid message "
        "failure saying why."),
};

}  // namespace

QEL_JSON_METHOD_FAMILY(keys, kRows)

}  // namespace qel::json_api
