// KeySpec: a key named by what it types, shared by the keyShortcut message and every stored
// shortcut of a profile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qel/json.hpp"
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

// Strict reader: every member optional, unknown members kept in `extra`, a value that is not an
// object refused with "struct KeySpec".
json::Result<KeySpec> read_key_spec(json::Value&& value);
// Writes the key spec as one object: "char", "named", "hid" when present, then the kept members.
void write_key_spec(json::Writer& writer, const KeySpec& spec);
json::Value to_value(const KeySpec& spec);

}  // namespace qel::wire
