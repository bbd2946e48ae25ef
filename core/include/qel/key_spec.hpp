// KeySpec: a key named by what it types, shared by the keyShortcut message and every stored
// shortcut of a profile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "qel/json_record.hpp"
#include "qel/keys.hpp"

namespace qel::wire {

struct KeySpec {
  std::optional<std::string> character;  // JSON "char"
  std::optional<std::string> named;      // JSON "named": a NamedKey wire name
  std::optional<std::uint16_t> hid;      // JSON "hid": HID usage of the key's US position
  std::optional<std::string> extra;      // unknown members, as the compact text of one object

  // An empty `char` or `named` counts as absent for every rule, although it stays in the record.
  // The views borrow from this spec.
  std::optional<std::string_view> char_value() const;
  std::optional<std::string_view> named_value() const;
  // The named key whose wire name equals `named` exactly; none when absent, empty or unknown.
  std::optional<keys::NamedKey> named_key() const;
  // `hid` when present; else the usage of a known named key; none for a spec with only a char.
  std::optional<std::uint16_t> fallback_hid() const;

  // A spec naming `key` and nothing else. (`named` is the field, hence the different name.)
  static KeySpec from_named(keys::NamedKey key);

  // All four fields compared as stored: an empty `char` differs from an absent one.
  bool operator==(const KeySpec&) const = default;
};

// A HID usage as JSON carries it: 0...65535, a value outside failing with "hid <n> out of range
// 0...65535".
json::Result<std::uint16_t> read_hid(json::Value&& value);

// Every member optional, unknown members kept in `extra` (losing to a known member of the same
// name in the value form); a value that is not an object is refused with "struct KeySpec".
constexpr auto record_description(std::type_identity<KeySpec>) {
  using json::Presence;
  return json::describe<KeySpec>(
      "KeySpec", json::member<&KeySpec::character>("char", Presence::Optional),
      json::member<&KeySpec::named>("named", Presence::Optional),
      json::member<&KeySpec::hid, &json::Strict::read_optional<&read_hid>>("hid",
                                                                           Presence::Optional),
      json::kept_members<&KeySpec::extra>(json::Kept::Under));
}

json::Result<KeySpec> read_key_spec(json::Value&& value);
// One object: "char", "named", "hid" when present, then the kept members.
void write_json(json::Writer& writer, const KeySpec& spec);
json::Value to_value(const KeySpec& spec);

}  // namespace qel::wire
