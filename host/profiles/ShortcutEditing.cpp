#include "profiles/ShortcutEditing.hpp"

#include <QCoreApplication>
#include <QTextBoundaryFinder>
#include <string>
#include <vector>

#include <qel/wire.hpp>

#include "input/KeyMap.hpp"
#include "profiles/KeyLabels.hpp"

namespace qel::host::profiles {
namespace {

using keys::NamedKey;
using modifiers::HostOs;

constexpr std::uint16_t kEscapeKeyCode = 53;
constexpr std::uint16_t kHelpKeyCode = 114;
constexpr std::uint16_t kMenuKeyCode = 110;
constexpr std::uint8_t kLiteralBits = 15;  // shift, control, option, command
constexpr std::uint8_t kShift = 1;

std::vector<QString> characters(const QString& text) {
  std::vector<QString> parts;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  while (finder.toNextBoundary() != -1) {
    const qsizetype end = finder.position();
    parts.push_back(text.mid(start, end - start));
    start = end;
  }
  return parts;
}

// A character a shortcut can be recorded with: not a control character, not one of the
// function-key characters desktops put on keys without a printing character.
bool printable(const QString& character) {
  if (character.isEmpty())
    return false;
  const char32_t first = character.toUcs4().front();
  return QChar::category(first) != QChar::Other_Control && !(first >= 0xF700 && first <= 0xF8FF);
}

bool isLetter(const QString& character) {
  return !character.isEmpty() && QChar::isLetter(character.toUcs4().front());
}

// The key of a character, with the HID usage of its place on a US keyboard; none when the
// profile's rules would refuse it.
std::optional<wire::KeySpec> characterKey(const QString& character) {
  wire::KeySpec key;
  key.character = character.toStdString();
  if (const auto us = keys::us_key_for_char(*key.character))
    key.hid = us->hid;
  std::vector<std::string> problems, unknown;
  wire::key_spec_problem(key, "key", problems, unknown);
  if (!problems.empty())
    return std::nullopt;
  return key;
}

profile::Shortcut withKey(const profile::Shortcut& stored, wire::KeySpec key) {
  auto edited = macView(stored);
  edited.key = std::move(key);
  return stored.with_host_edit(edited, HostOs::Mac);
}

std::optional<NamedKey> namedKeyAt(std::uint16_t keyCode) {
  for (std::size_t i = 0; i < keys::named_key_names().size(); ++i) {
    const auto key = static_cast<NamedKey>(i);
    if (key >= NamedKey::F21 && key <= NamedKey::F24)
      continue;
    if (key == NamedKey::Help) {
      if (keyCode == kHelpKeyCode)
        return key;
      continue;
    }
    if (key == NamedKey::Menu) {
      if (keyCode == kMenuKeyCode)
        return key;
      continue;
    }
    if (input::KeyMap::macKeyCode(keys::named_key_hid(key)) == keyCode)
      return key;
  }
  return std::nullopt;
}

}  // namespace

qsizetype characterCount(const QString& text) {
  return static_cast<qsizetype>(characters(text).size());
}

QString lastCharacter(const QString& text) {
  const auto parts = characters(text);
  return parts.empty() ? QString() : parts.back();
}

profile::Shortcut macView(const profile::Shortcut& stored) {
  return stored.for_host(HostOs::Mac);
}

QString keyFieldText(const profile::Shortcut& stored) {
  const auto view = macView(stored);
  if (const auto named = view.key.named_key())
    return namedKeyLabel(*named);
  if (view.key.character)
    return QString::fromStdString(*view.key.character);
  return {};
}

TypedKey typeIntoKeyField(const profile::Shortcut& stored, const QString& typed) {
  const auto view = macView(stored);
  const QString shown = keyFieldText(stored);
  if (typed == shown || typed.isEmpty())
    return {typed, std::nullopt};
  const auto parts = characters(typed);
  const bool named = view.key.named_key().has_value();
  // Typing after a named key's label: the label stays.
  if (named && parts.size() > 1 && typed.startsWith(shown))
    return {shown, std::nullopt};
  const QString last = parts.empty() ? typed : parts.back();
  const QString character = isLetter(last) ? last.toLower() : last;
  const QString field = parts.size() > 1 ? last : typed;
  if (!named && view.key.character && character.toStdString() == *view.key.character)
    return {field, std::nullopt};
  auto key = characterKey(character);
  if (!key)
    return {shown, std::nullopt};
  return {field, withKey(stored, std::move(*key))};
}

profile::Shortcut withNamedKey(const profile::Shortcut& stored, NamedKey key) {
  return withKey(stored, wire::KeySpec::from_named(key));
}

profile::Shortcut withModifiers(const profile::Shortcut& stored, std::uint8_t modifierBits) {
  auto edited = macView(stored);
  edited.modifiers = modifierBits;
  return stored.with_host_edit(edited, HostOs::Mac);
}

QString modifierName(std::uint8_t bit) {
  switch (bit) {
    case 2:
      //: Modifier key, for screen readers: the logo key, which stands for the Mac's control key
      return QCoreApplication::translate("ShortcutField", "Super");
    case 4:
      //: Modifier key, for screen readers
      return QCoreApplication::translate("ShortcutField", "Alt");
    case 1:
      //: Modifier key, for screen readers
      return QCoreApplication::translate("ShortcutField", "Shift");
    default:
      //: Modifier key, for screen readers: Ctrl, which stands for the Mac's command key
      return QCoreApplication::translate("ShortcutField", "Control");
  }
}

std::optional<profile::Shortcut> recordedShortcut(const platform::MacKeyEvent& event) {
  const std::uint8_t bits = event.modifiers & kLiteralBits;
  if (event.keyCode == kEscapeKeyCode && bits == 0)
    return std::nullopt;
  profile::Shortcut recorded;
  recorded.modifiers = bits;
  if (const auto named = namedKeyAt(event.keyCode)) {
    recorded.key = wire::KeySpec::from_named(*named);
    return recorded;
  }
  const QString plain = QString::fromStdString(event.charsNoModifiers);
  if (characterCount(plain) != 1 || !printable(plain))
    return std::nullopt;
  const QString shifted = QString::fromStdString(event.charsIgnoringModifiers);
  QString character = plain;
  if (isLetter(plain)) {
    character = plain.toLower();
  } else if ((bits & kShift) && characterCount(shifted) == 1 && printable(shifted) &&
             shifted != plain) {
    // Shift with the 2 key of a US keyboard records the at sign, without Shift.
    character = shifted;
    recorded.modifiers = static_cast<std::uint8_t>(bits & ~kShift);
  }
  auto key = characterKey(character);
  if (!key)
    return std::nullopt;
  recorded.key = std::move(*key);
  return recorded;
}

}  // namespace qel::host::profiles
