// Keys, shortcuts and actions as short texts in this computer's conventions (the keys this
// computer presses, "Ctrl+Shift+Z", with PC key names and upper-case letters), and what this
// computer receives for an action on its current keyboard layout: which key with
// which modifiers, whether that key sits elsewhere than on a US keyboard, whether only the key at
// the US position can be pressed, or whether nothing can be typed at all.
//
// Pure functions of their arguments and the layouts handed in; main thread (the texts go through
// Qt's translation).
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <qel/keys.hpp>
#include <qel/profile.hpp>
#include <qel/wire.hpp>

#include "input/KeyboardLayoutMap.hpp"

namespace qel::host::profiles {

// A named key by its PC keyboard name ("Esc", "Page Up"), also its title in the shortcut field's
// menu of named keys.
QString namedKeyLabel(keys::NamedKey key);
// One key: a known named key's name, a character upper-cased ("Space" for a space), the label
// of its HID usage, or "?" for a spec that names nothing.
QString keySpecLabel(const wire::KeySpec& key);

// "Ctrl+Shift+Z": the shortcut as a Windows computer uses it.
QString windowsShortcutLabel(const profile::Shortcut& shortcut);
// "This computer: Ctrl+Shift+Z / Windows: Ctrl+Y" for a shortcut with a key of its own on either
// system (this computer presses the Mac's form); none otherwise.
std::optional<QString> perHostShortcutText(const profile::Shortcut& shortcut);

// The literal key press this computer gets for an action, when the action is a key press (a
// shortcut, or the tablet's undo and redo).
std::optional<wire::KeyShortcutMessage> macKeyShortcut(
    const profile::ProfileAction& action, std::string_view appKey,
    const std::optional<profile::Profile>& profile);

// The action's short label in pickers and the Quick Keys table: "Ctrl+Z", "“hello”", "Hold Alt",
// "Right Click".
QString actionPickerLabel(std::string_view appKey, const std::optional<profile::Profile>& profile,
                          const profile::ProfileAction& action);

// The key a key press lands on here.
struct KeyOnMac {
  // The layout has the character: these modifiers and this key are pressed; `usKey` labels the
  // same physical key on a US keyboard when that differs.
  struct Key {
    std::uint8_t modifiers = 0;  // literal bits
    QString key;
    std::optional<QString> usKey;
    bool operator==(const Key&) const = default;
  };
  // The layout lacks the character: the key at its US position is pressed.
  struct UsPosition {
    std::uint8_t modifiers = 0;  // literal bits
    QString usKey;
    bool operator==(const UsPosition&) const = default;
  };
  // Nothing can be typed.
  struct Unavailable {
    QString character;
    bool operator==(const Unavailable&) const = default;
  };
  std::variant<Key, UsPosition, Unavailable> value;
  bool operator==(const KeyOnMac&) const = default;

  QString text() const;
};

// `current` and `ascii`: the current and the ASCII-capable layouts, either possibly absent.
KeyOnMac keyOnMac(const wire::KeyShortcutMessage& shortcut, const input::KeyboardLayoutMap* current,
                  const input::KeyboardLayoutMap* ascii);

// "Pressed on this computer": what this computer receives for the action.
QString actionEffectText(std::string_view appKey, const std::optional<profile::Profile>& profile,
                         const input::KeyboardLayoutMap* current,
                         const input::KeyboardLayoutMap* ascii,
                         const profile::ProfileAction& action);

// The label of the key at a Mac key code's place on a US keyboard ("W" for 13); none for a key
// code that types no printing character there.
std::optional<QString> usLabel(std::uint16_t keyCode);

}  // namespace qel::host::profiles
