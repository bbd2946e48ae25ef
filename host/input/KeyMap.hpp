// Fixed knowledge about keys: the Mac virtual key code of each US key position the tablet names
// by its HID usage, and a small catalog of keys with the names a PC keyboard prints on them, for
// showing shortcuts.
// Read-only; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qel::host::input::KeyMap {

// The Mac key code of a keyboard-page usage; none for usages without one (101, 102, 112 to 223,
// above 231).
std::optional<std::uint16_t> macKeyCode(std::uint16_t usage);

struct CatalogKey {
  std::uint16_t hid = 0;  // also the key's identity
  std::string label;
  bool operator==(const CatalogKey&) const = default;
};

// The 72 keys shortcuts are offered with, in the order they are shown: letters, digits,
// Return to slash, the arrows, Home/End/PgUp/PgDn, F1 to F12. Built on first use.
std::span<const CatalogKey> catalog();

// The label of the first catalog key with `usage`, else "key " and the usage in decimal.
std::string label(std::uint16_t usage);

}  // namespace qel::host::input::KeyMap
