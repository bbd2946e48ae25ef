// Keys as they cross the wire: USB HID usages of the keyboard page (0x07), always taken at their
// position on a US keyboard whatever layout the host or the tablet really uses.
//
// The named keys are the keys that type no character (`KeySpec.named`); the US layout says where
// each printing character, tab and line break sits; and the hardware-key rule says what a host
// receives for a key pressed on a keyboard attached to the tablet. Every lookup answers none for
// a name, character or usage outside its table and never fails. All functions are pure and may
// run on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "qel/enum_names.hpp"
#include "qel/json_record.hpp"
#include "qel/modifiers.hpp"

namespace qel::keys {

// The 59 keys that type no character. The order is fixed: it numbers the keys for the call
// interface and decides the reverse lookup by usage.
// clang-format off
enum class NamedKey : std::uint8_t {
  Escape, Tab, Return, Backspace,
  Delete,  // forward delete
  Space, Left, Right, Up, Down, Home, End, PageUp, PageDown, Insert, CapsLock,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  F13, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24,
  Keypad0,  // first of the keypad digits although its usage is the highest of them
  Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
  KeypadPlus, KeypadMinus, KeypadMultiply, KeypadDivide, KeypadDecimal, KeypadEnter, KeypadEquals,
  Help, Menu,
};

consteval auto wire_names(NamedKey) {
  return std::to_array<std::string_view>({"escape", "tab", "return", "backspace", "delete",
    "space", "left", "right", "up", "down", "home", "end", "pageUp", "pageDown", "insert", "capsLock",
    "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12",
    "f13", "f14", "f15", "f16", "f17", "f18", "f19", "f20", "f21", "f22", "f23", "f24",
    "keypad0",
    "keypad1", "keypad2", "keypad3", "keypad4", "keypad5", "keypad6", "keypad7", "keypad8", "keypad9",
    "keypadPlus", "keypadMinus", "keypadMultiply", "keypadDivide", "keypadDecimal", "keypadEnter",
    "keypadEquals",
    "help", "menu"});
}
// clang-format on

// Where a character sits on a US keyboard.
struct UsKey {
  std::uint16_t hid = 0;  // usage on page 0x07
  bool shift = false;     // whether Shift is needed to type it

  bool operator==(const UsKey&) const = default;
};

// A key as the host receives it.
struct HostKey {
  std::uint16_t hid_usage = 0;  // usage on page 0x07
  std::uint8_t modifiers = 0;   // literal modifiers for the host

  bool operator==(const HostKey&) const = default;
};

// The key's wire name and HID usage. A value cast from an integer outside the enumeration
// answers an empty name and usage 0.
constexpr std::string_view named_key_name(NamedKey key) noexcept {
  return enum_name(key);
}
std::uint16_t named_key_hid(NamedKey key);
// The 59 wire names in declaration order.
constexpr std::span<const std::string_view> named_key_names() noexcept {
  return enum_names<NamedKey>();
}
// The only way a text becomes a named key: it must equal a wire name byte for byte ("pageUp";
// not "PageUp", "pageup" or " pageUp"). What an unknown name means is the caller's decision.
constexpr std::optional<NamedKey> named_key_from_name(std::string_view name) noexcept {
  return enum_from_name<NamedKey>(name);
}
// The first named key in declaration order with that usage: Space for 0x2C, Return for 0x28, Tab
// for 0x2B; none for character keys and modifier keys.
std::optional<NamedKey> named_key_for_hid(std::uint16_t usage);

// The US position of one Unicode scalar value: letters, digits, the printing ASCII characters,
// tab, and line feed and carriage return (both the Return key). None for everything else.
std::optional<UsKey> us_key(char32_t c);
// The US position of a text holding exactly one Unicode scalar value; none for an empty text, a
// longer one (a letter with a combining mark is two), or text that is not well-formed UTF-8.
std::optional<UsKey> us_key_for_char(std::string_view text);
// The one printing character (U+0020 to U+007E) the US key at `usage` types with or without
// Shift. Tab and Return type no printing character and give none, as do Space with Shift and every
// usage no printing character has.
std::optional<std::string> us_key_for_hid(std::uint16_t usage, bool shift);

// True for the eight modifier keys 0xE0 (left control) to 0xE7 (right command).
bool is_modifier_hid(std::uint16_t usage);

// What `host` receives for a key pressed on a keyboard attached to the tablet, once the client has
// merged its latched and held modifiers into `stored` (Mac conventions, command as the primary
// modifier). On Windows the command keys become the control keys (0xE3 to 0xE0, 0xE7 to 0xE4) and
// the modifiers resolve as resolve_modifiers does, so command-C copies as a Mac user expects.
HostKey hardware_key_for_host(std::uint16_t usage, std::uint8_t stored, modifiers::HostOs host);

constexpr auto record_description(std::type_identity<UsKey>) {
  return json::describe<UsKey>("UsKey", json::member<&UsKey::hid>("hid"),
                               json::member<&UsKey::shift>("shift"));
}

constexpr auto record_description(std::type_identity<HostKey>) {
  return json::describe<HostKey>("HostKey", json::member<&HostKey::hid_usage>("hidUsage"),
                                 json::member<&HostKey::modifiers>("modifiers"));
}

// Value forms: a named key as its wire-name string, a UsKey as {"hid", "shift"}, a HostKey as
// {"hidUsage", "modifiers"}.
json::Value to_value(NamedKey key);
json::Value to_value(const UsKey& key);
json::Value to_value(const HostKey& key);

}  // namespace qel::keys
