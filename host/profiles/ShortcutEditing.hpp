// The shortcut field's rules, without its widgets: the field always works on this computer's view
// of a shortcut and writes every change back with the per-host edit, so a key the shortcut keeps
// for Windows is never touched. A key comes from the keyboard (recorded), from a character typed
// into the key field, or from the named keys menu.
//
// Pure functions; main thread (Qt texts).
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include <qel/keys.hpp>
#include <qel/profile.hpp>

#include "platform/KeyboardLayouts.hpp"

namespace qel::host::profiles {

// The shortcut as this computer uses it.
profile::Shortcut macView(const profile::Shortcut& stored);

// What the key field shows: a known named key's label, else the character, else nothing.
QString keyFieldText(const profile::Shortcut& stored);

// After the key field's text became `typed`: what the field shows now and, when the key changed,
// the shortcut to store. A character the profile's rules would refuse (one that is longer than a
// key's character may be) is ignored like an unchanged one: the field shows the stored key again.
struct TypedKey {
  QString field;
  std::optional<profile::Shortcut> stored;
};
TypedKey typeIntoKeyField(const profile::Shortcut& stored, const QString& typed);

// The shortcut with the named key in place of its key; the modifiers stay.
profile::Shortcut withNamedKey(const profile::Shortcut& stored, keys::NamedKey key);
// The shortcut with other modifier bits in this computer's view.
profile::Shortcut withModifiers(const profile::Shortcut& stored, std::uint8_t modifiers);

// The modifier toggles show input::kModifierNames in their order; this is a toggle's name for a
// screen reader: the key this computer presses for the literal modifier bit ("Control" for
// command).
QString modifierName(std::uint8_t bit);

// What a key press records: none for Escape alone (the recording ends unchanged) and for a key
// that types no printing character and names no key.
std::optional<profile::Shortcut> recordedShortcut(const platform::MacKeyEvent& event);

// The user-perceived characters of a text, counted and split as a person sees them.
qsizetype characterCount(const QString& text);
QString lastCharacter(const QString& text);

}  // namespace qel::host::profiles
