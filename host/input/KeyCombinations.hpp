// Key combinations as this computer's people read them. Profiles, global shortcuts and the wire
// keep the Mac's modifiers (command, option, control, shift); the event sink presses command as
// Ctrl, option as Alt and control as Super. Every label shown on this computer goes through here,
// so that what a label says is what has to be pressed: "Ctrl+Alt+Super+P", "Ctrl+Shift+Z".
//
// Pure functions of fixed tables; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <qel/keys.hpp>

namespace qel::host::input {

// One modifier: its literal bit (shift 1, control 2, option 4, command 8), the name of the key the
// sink presses for it, and that key's name for a screen reader.
struct ModifierName {
  std::uint8_t literalBit;
  std::string_view label;
  std::string_view spoken;
};

// The modifiers in the order labels name them on Linux: Ctrl, Alt, Shift, Super.
inline constexpr std::array<ModifierName, 4> kModifierNames{
    {{8, "Ctrl", "Control"}, {4, "Alt", "Alt"}, {1, "Shift", "Shift"}, {2, "Super", "Super"}}};

// "Ctrl+Alt" for literal modifier bits; empty without any. Other bits are ignored.
std::string modifiersLabel(std::uint8_t literalModifiers);

// The one label of a combination: the modifiers' names, then the key's, joined by "+":
// "Ctrl+Alt+Super+P". `key` is a key's name as keyName and the key catalog give it; without
// modifiers the label is the key's name alone.
std::string combinationLabel(std::uint8_t literalModifiers, std::string_view key);

// A named key by the name printed on a PC keyboard: "Esc", "Enter", "Backspace", "Left",
// "Page Up", "F5", "Keypad 7". The Mac's Help key is pressed as Insert here.
std::string namedKeyName(keys::NamedKey key);

}  // namespace qel::host::input
