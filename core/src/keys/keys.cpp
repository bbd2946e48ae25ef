#include "qel/keys.hpp"

#include <cstddef>

#include "internal/unicode.hpp"

namespace qel::keys {
namespace {

// Usages of the named keys, by declaration order; every one fits a byte.
constexpr std::array<std::uint8_t, enum_count<NamedKey>> kNamedKeyUsages{
    0x29, 0x2B, 0x28, 0x2A, 0x4C, 0x2C, 0x50, 0x4F, 0x52, 0x51, 0x4A, 0x4D,  // escape .. end
    0x4B, 0x4E, 0x49, 0x39,                                                  // pageUp .. capsLock
    0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45,  // f1 .. f12
    0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0x73,  // f13 .. f24
    0x62, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x60, 0x61,              // keypad0 .. 9
    0x57, 0x56, 0x55, 0x54, 0x63, 0x58, 0x67,  // keypadPlus .. keypadEquals
    0x75, 0x76,                                // help, menu
};

constexpr std::uint16_t kLeftCommand = 0xE3;
constexpr std::uint16_t kRightCommand = 0xE7;
constexpr std::uint16_t kLeftControl = 0xE0;
constexpr std::uint16_t kRightControl = 0xE4;

// The US positions of the characters from tab (0x09) to tilde (0x7E) that are not letters or the
// digits 1 to 9, which us_key computes. Usage 0 marks a character no US key types.
constexpr char32_t kTableFirst = 0x09;
constexpr char32_t kTableLast = 0x7E;
constexpr std::size_t kTableSize = kTableLast - kTableFirst + 1;

struct UsTable {
  std::array<std::uint8_t, kTableSize> usage{};
  std::array<bool, kTableSize> shift{};
};

constexpr UsTable make_us_table() {
  struct Entry {
    char32_t c;
    std::uint8_t usage;
    bool shift;
  };
  constexpr Entry kEntries[] = {
      {U'\t', 0x2B, false}, {U'\n', 0x28, false}, {U'\r', 0x28, false}, {U' ', 0x2C, false},
      {U'!', 0x1E, true},   {U'"', 0x34, true},   {U'#', 0x20, true},   {U'$', 0x21, true},
      {U'%', 0x22, true},   {U'&', 0x24, true},   {U'\'', 0x34, false}, {U'(', 0x26, true},
      {U')', 0x27, true},   {U'*', 0x25, true},   {U'+', 0x2E, true},   {U',', 0x36, false},
      {U'-', 0x2D, false},  {U'.', 0x37, false},  {U'/', 0x38, false},  {U'0', 0x27, false},
      {U':', 0x33, true},   {U';', 0x33, false},  {U'<', 0x36, true},   {U'=', 0x2E, false},
      {U'>', 0x37, true},   {U'?', 0x38, true},   {U'@', 0x1F, true},   {U'[', 0x2F, false},
      {U'\\', 0x31, false}, {U']', 0x30, false},  {U'^', 0x23, true},   {U'_', 0x2D, true},
      {U'`', 0x35, false},  {U'{', 0x2F, true},   {U'|', 0x31, true},   {U'}', 0x30, true},
      {U'~', 0x35, true},
  };
  UsTable table;
  for (const Entry& e : kEntries) {
    table.usage[e.c - kTableFirst] = e.usage;
    table.shift[e.c - kTableFirst] = e.shift;
  }
  return table;
}

constexpr UsTable kUsTable = make_us_table();

}  // namespace

std::uint16_t named_key_hid(NamedKey key) {
  const auto index = static_cast<std::size_t>(key);
  return index < kNamedKeyUsages.size() ? kNamedKeyUsages[index] : 0;
}

std::optional<NamedKey> named_key_for_hid(std::uint16_t usage) {
  for (std::size_t i = 0; i < kNamedKeyUsages.size(); ++i) {
    if (kNamedKeyUsages[i] == usage)
      return static_cast<NamedKey>(i);
  }
  return std::nullopt;
}

std::optional<UsKey> us_key(char32_t c) {
  if (c >= U'a' && c <= U'z')
    return UsKey{static_cast<std::uint16_t>(c - 0x5D), false};
  if (c >= U'A' && c <= U'Z')
    return UsKey{static_cast<std::uint16_t>(c - 0x3D), true};
  if (c >= U'1' && c <= U'9')
    return UsKey{static_cast<std::uint16_t>(c - 0x13), false};
  if (c < kTableFirst || c > kTableLast)
    return std::nullopt;
  const std::size_t index = c - kTableFirst;
  if (kUsTable.usage[index] == 0)
    return std::nullopt;
  return UsKey{kUsTable.usage[index], kUsTable.shift[index]};
}

std::optional<UsKey> us_key_for_char(std::string_view text) {
  if (text.empty())
    return std::nullopt;
  const std::size_t length = unicode::utf8_sequence_length(text, 0);
  if (length == 0 || length != text.size())
    return std::nullopt;
  return us_key(unicode::decode_utf8(text, 0, length));
}

std::optional<std::string> us_key_for_hid(std::uint16_t usage, bool shift) {
  for (char32_t c = U' '; c <= U'~'; ++c) {
    const auto key = us_key(c);
    if (key && key->hid == usage && key->shift == shift) {
      return std::string(1, static_cast<char>(c));
    }
  }
  return std::nullopt;
}

bool is_modifier_hid(std::uint16_t usage) {
  return (usage & 0xFFF8) == 0xE0;
}

HostKey hardware_key_for_host(std::uint16_t usage, std::uint8_t stored, modifiers::HostOs host) {
  if (host == modifiers::HostOs::Windows) {
    if (usage == kLeftCommand)
      usage = kLeftControl;
    if (usage == kRightCommand)
      usage = kRightControl;
  }
  return HostKey{usage, modifiers::resolve_modifiers(stored, host)};
}

json::Value to_value(NamedKey key) {
  return json::Value(named_key_name(key));
}

json::Value to_value(const UsKey& key) {
  return json::value_of_described(key);
}

json::Value to_value(const HostKey& key) {
  return json::value_of_described(key);
}

}  // namespace qel::keys
