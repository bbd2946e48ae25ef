/*
 * Converts a key press to a stored shortcut and turns a stored shortcut back into a readable
 * label, naming the key through the key catalog.
 */
#include "sources/RecordedShortcuts.hpp"

#include "input/KeyCombinations.hpp"
#include "input/KeyMap.hpp"
#include "platform/KeyCodes.hpp"

namespace qel::host::sources {

settings::RecordedShortcut recordedShortcut(const platform::MacKeyEvent& press) {
  return {press.keyCode, platform::keycodes::hotKeyModifiers(press.modifiers)};
}

std::string displayString(const settings::RecordedShortcut& shortcut) {
  const auto modifiers = platform::keycodes::literalModifiers(shortcut.carbonModifiers);
  // Catalog keys without a Mac key code are skipped, and the first match wins, so a later entry
  // with the same code never names it.
  for (const auto& key : input::KeyMap::catalog())
    if (const auto code = input::KeyMap::macKeyCode(key.hid); code && *code == shortcut.keyCode)
      return input::combinationLabel(modifiers, key.label);
  return input::combinationLabel(modifiers, "key " + std::to_string(shortcut.keyCode));
}

}  // namespace qel::host::sources
