// KeySpec: a key named by what it types, shared by the keyShortcut message and every stored
// shortcut of a profile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qel/json.hpp"

namespace qel::wire {

struct KeySpec {
  std::optional<std::string> character;  // JSON "char"
  std::optional<std::string> named;      // JSON "named": a NamedKey wire name
  std::optional<std::uint16_t> hid;      // JSON "hid": HID usage of the key's US position
  std::optional<std::string> extra;      // unknown members, as the compact text of one object

  bool operator==(const KeySpec&) const = default;
};

// Strict reader: every member optional, unknown members kept in `extra`, a value that is not an
// object refused with "struct KeySpec".
json::Result<KeySpec> read_key_spec(json::Value&& value);
// Writes the spec as one object: "char", "named", "hid" when present, then the kept members.
void write_key_spec(json::Writer& writer, const KeySpec& spec);
json::Value to_value(const KeySpec& spec);

}  // namespace qel::wire
