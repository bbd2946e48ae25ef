// The labels of key combinations: the Mac's modifiers named by the keys this computer presses for
// them, in the order Linux desktops write them, and keys by their PC names.
#include <gtest/gtest.h>

#include "input/KeyCombinations.hpp"

namespace qel::host::input {
namespace {

using keys::NamedKey;

TEST(KeyCombinations_Label, NamesTheKeysThisComputerPressesInLinuxOrder) {
  // Literal bits: shift 1, control 2, option 4, command 8.
  const std::vector<std::tuple<std::uint8_t, std::string, std::string>> cases = {
      {0, "P", "P"},
      {8, "Z", "Ctrl+Z"},
      {9, "Z", "Ctrl+Shift+Z"},
      {4, "F5", "Alt+F5"},
      {2, "Space", "Super+Space"},
      {14, "P", "Ctrl+Alt+Super+P"},  // the default global shortcuts
      {15, "R", "Ctrl+Alt+Shift+Super+R"},
      {0xF0 | 8, "+", "Ctrl++"},  // bits beyond the four are not modifiers
  };
  for (const auto& [bits, key, label] : cases)
    EXPECT_EQ(combinationLabel(bits, key), label) << int(bits);
  EXPECT_EQ(modifiersLabel(0), "");
  EXPECT_EQ(modifiersLabel(6), "Alt+Super");
}

TEST(KeyCombinations_NamedKeys, PcKeyboardNames) {
  const std::vector<std::pair<NamedKey, std::string>> cases = {
      {NamedKey::Escape, "Esc"},
      {NamedKey::Return, "Enter"},
      {NamedKey::Backspace, "Backspace"},
      {NamedKey::Delete, "Delete"},
      {NamedKey::Left, "Left"},
      {NamedKey::PageDown, "Page Down"},
      {NamedKey::CapsLock, "Caps Lock"},
      {NamedKey::F1, "F1"},
      {NamedKey::F24, "F24"},
      {NamedKey::Keypad0, "Keypad 0"},
      {NamedKey::Keypad9, "Keypad 9"},
      {NamedKey::KeypadMinus, "Keypad -"},
      {NamedKey::KeypadEnter, "Keypad Enter"},
      {NamedKey::Help, "Insert"},  // the sink presses the Mac's Help key as Insert
      {NamedKey::Menu, "Menu"},
  };
  for (const auto& [key, name] : cases)
    EXPECT_EQ(namedKeyName(key), name) << keys::named_key_name(key);
  // No named key is labelled with a Mac key symbol.
  for (const auto name : keys::named_key_names()) {
    const auto key = keys::named_key_from_name(name);
    ASSERT_TRUE(key);
    const auto label = namedKeyName(*key);
    for (const auto* symbol : {"⌘", "⌥", "⌃", "⇧", "⎋", "⌫", "⌦", "↩", "⇥", "⇪", "⌤"})
      EXPECT_EQ(label.find(symbol), std::string::npos) << label;
  }
}

}  // namespace
}  // namespace qel::host::input
