#include "sources/RecordedShortcuts.hpp"

#include <qel/modifiers.hpp>

#include "input/KeyMap.hpp"
#include "platform/KeyCodes.hpp"

namespace qel::host::sources {

settings::RecordedShortcut recordedShortcut(const platform::MacKeyEvent& press) {
  return {press.keyCode, platform::keycodes::hotKeyModifiers(press.modifiers)};
}

std::string displayString(const settings::RecordedShortcut& shortcut) {
  std::string text = modifiers::modifier_label(
      platform::keycodes::literalModifiers(shortcut.carbonModifiers), modifiers::HostOs::Mac);
  for (const auto& key : input::KeyMap::catalog())
    if (const auto code = input::KeyMap::macKeyCode(key.hid); code && *code == shortcut.keyCode)
      return text + key.label;
  return text + "key " + std::to_string(shortcut.keyCode);
}

}  // namespace qel::host::sources
