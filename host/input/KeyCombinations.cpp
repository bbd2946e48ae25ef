/*
 * Builds display labels for key combinations. The set modifiers are named in the order of
 * kModifierNames and joined with '+', and the key follows last. Named keys get short labels, and
 * the library's own name is used for the rest.
 */
#include "input/KeyCombinations.hpp"

namespace qel::host::input {

// Returns an empty string when no bit of kModifierNames is set. Two set bits give their labels
// joined as "first+second".
std::string modifiersLabel(std::uint8_t literalModifiers) {
  std::string text;
  for (const auto& modifier : kModifierNames) {
    if ((literalModifiers & modifier.literalBit) == 0)
      continue;
    if (!text.empty())
      text += '+';
    text += modifier.label;
  }
  return text;
}

std::string combinationLabel(std::uint8_t literalModifiers, std::string_view key) {
  std::string text = modifiersLabel(literalModifiers);
  // With no modifiers the label is the key alone, with no leading '+'.
  if (!text.empty())
    text += '+';
  text += key;
  return text;
}

std::string namedKeyName(keys::NamedKey key) {
  using keys::NamedKey;
  const auto index = static_cast<int>(key);
  // Depends on F1...F24 and Keypad0...Keypad9 being contiguous in the enumeration; F1 + 4 gives
  // "F5" and Keypad0 + 7 gives "Keypad 7".
  if (index >= static_cast<int>(NamedKey::F1) && index <= static_cast<int>(NamedKey::F24))
    return "F" + std::to_string(index - static_cast<int>(NamedKey::F1) + 1);
  if (index >= static_cast<int>(NamedKey::Keypad0) && index <= static_cast<int>(NamedKey::Keypad9))
    return "Keypad " + std::to_string(index - static_cast<int>(NamedKey::Keypad0));
  switch (key) {
    case NamedKey::Escape:
      return "Esc";
    case NamedKey::Tab:
      return "Tab";
    case NamedKey::Return:
      return "Enter";
    case NamedKey::Backspace:
      return "Backspace";
    case NamedKey::Delete:
      return "Delete";
    case NamedKey::Space:
      return "Space";
    case NamedKey::Left:
      return "Left";
    case NamedKey::Right:
      return "Right";
    case NamedKey::Up:
      return "Up";
    case NamedKey::Down:
      return "Down";
    case NamedKey::Home:
      return "Home";
    case NamedKey::End:
      return "End";
    case NamedKey::PageUp:
      return "Page Up";
    case NamedKey::PageDown:
      return "Page Down";
    case NamedKey::Insert:
    // Help gets the same label as Insert.
    case NamedKey::Help:
      return "Insert";
    case NamedKey::CapsLock:
      return "Caps Lock";
    case NamedKey::KeypadPlus:
      return "Keypad +";
    case NamedKey::KeypadMinus:
      return "Keypad -";
    case NamedKey::KeypadMultiply:
      return "Keypad *";
    case NamedKey::KeypadDivide:
      return "Keypad /";
    case NamedKey::KeypadDecimal:
      return "Keypad .";
    case NamedKey::KeypadEnter:
      return "Keypad Enter";
    case NamedKey::KeypadEquals:
      return "Keypad =";
    case NamedKey::Menu:
      return "Menu";
    default:
      // Keys not listed here keep the library's name.
      return std::string(keys::named_key_name(key));
  }
}

}  // namespace qel::host::input
