#include "profiles/KeyLabels.hpp"

#include <QCoreApplication>

#include <qel/modifiers.hpp>
#include <qel/shortcuts.hpp>
#include <qel/vocabulary.hpp>

#include "input/KeyCombinations.hpp"
#include "input/KeyMap.hpp"
#include "profiles/ActionChoices.hpp"

namespace qel::host::profiles {
namespace {

using keys::NamedKey;
using modifiers::HostOs;

QString utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString macModifiers(std::uint8_t bits) {
  return utf8(input::modifiersLabel(bits));
}

// The modifiers and the key as this computer presses them: "Ctrl+Shift+Z".
QString macLabel(std::uint8_t modifierBits, const wire::KeySpec& key) {
  return utf8(input::combinationLabel(modifierBits, keySpecLabel(key).toStdString()));
}

std::optional<vocabulary::QelAction> tabletAction(const profile::ProfileAction& action) {
  if (vocabulary::action_type_from_name(action.action_type) != vocabulary::ActionType::Qel ||
      !action.qel)
    return std::nullopt;
  return vocabulary::qel_action_from_name(*action.qel);
}

KeyOnMac onLayout(std::string_view character, const input::KeyboardLayoutMap& layout,
                  const input::KeyboardLayoutMap::KeyLookup& found) {
  const auto typed = layout.character(found.keyCode, input::KeyboardLayoutMap::Layer::Plain);
  const QString key =
      keySpecLabel(profile::key_spec_with_char(std::string(typed ? *typed : character)));
  std::optional<QString> usKey = usLabel(found.keyCode);
  if (usKey == key)
    usKey.reset();
  return {KeyOnMac::Key{found.modifiers, key, usKey}};
}

}  // namespace

QString namedKeyLabel(NamedKey key) {
  return utf8(input::namedKeyName(key));
}

QString keySpecLabel(const wire::KeySpec& key) {
  if (const auto named = key.named_key())
    return namedKeyLabel(*named);
  if (const auto character = key.char_value()) {
    if (*character == " ")
      return namedKeyLabel(NamedKey::Space);
    return utf8(*character).toUpper();
  }
  if (!key.hid)
    return QStringLiteral("?");
  return utf8(input::KeyMap::label(*key.hid));
}

QString windowsShortcutLabel(const profile::Shortcut& shortcut) {
  const auto forWindows = profile::shortcut_for_host(shortcut, HostOs::Windows);
  const auto names = utf8(modifiers::modifier_label(forWindows.modifiers, HostOs::Windows));
  const auto key = keySpecLabel(forWindows.key);
  return names.isEmpty() ? key : names + QLatin1Char('+') + key;
}

std::optional<QString> perHostShortcutText(const profile::Shortcut& shortcut) {
  if (!profile::shortcut_has_host_overrides(shortcut))
    return std::nullopt;
  const auto forMac = profile::shortcut_for_host(shortcut, HostOs::Mac);
  //: A shortcut that differs per computer: what this computer presses (the form Macs use, with
  //: command as Ctrl), then what a Windows PC presses
  return QCoreApplication::translate("KeyLabels", "This computer: %1 / Windows: %2")
      .arg(macLabel(forMac.modifiers, forMac.key), windowsShortcutLabel(shortcut));
}

std::optional<wire::KeyShortcutMessage> macKeyShortcut(
    const profile::ProfileAction& action, std::string_view appKey,
    const std::optional<profile::Profile>& profile) {
  if (const auto qel = tabletAction(action)) {
    if (*qel == vocabulary::QelAction::Redo)
      return shortcuts::redo_shortcut(appKey, HostOs::Mac, profile);
    if (*qel == vocabulary::QelAction::Undo)
      return shortcuts::undo_shortcut(HostOs::Mac);
    return std::nullopt;
  }
  if (vocabulary::action_type_from_name(action.action_type) == vocabulary::ActionType::Shortcut &&
      action.shortcut)
    return shortcuts::resolve_shortcut(*action.shortcut, HostOs::Mac);
  return std::nullopt;
}

QString actionPickerLabel(std::string_view appKey, const std::optional<profile::Profile>& profile,
                          const profile::ProfileAction& action) {
  using vocabulary::ActionType;
  const auto type = vocabulary::action_type_from_name(action.action_type);
  if (type == ActionType::Shortcut) {
    if (!action.shortcut)
      return title(ProfileActionChoice::shortcut);
    const auto forMac = profile::shortcut_for_host(*action.shortcut, HostOs::Mac);
    return macLabel(forMac.modifiers, forMac.key);
  }
  if (type == ActionType::Text)
    //: An action that types text, shown in quotes
    return QCoreApplication::translate("KeyLabels", "“%1”").arg(utf8(action.text.value_or("")));
  if (type == ActionType::Hold)
    //: An action that holds modifier keys, e.g. “Hold Alt”
    return QCoreApplication::translate("KeyLabels", "Hold %1")
        .arg(macModifiers(action.modifiers.value_or(0)));
  if (type == ActionType::Qel)
    if (const auto press = macKeyShortcut(action, appKey, profile))
      return macLabel(press->modifiers, press->key);
  return title(actionChoice(action));
}

QString KeyOnMac::text() const {
  if (const auto* key = std::get_if<Key>(&value)) {
    const QString pressed = utf8(input::combinationLabel(key->modifiers, key->key.toStdString()));
    if (!key->usKey)
      //: Profiles: the keys pressed on this computer, e.g. “O key” or “Shift+; key”
      return QCoreApplication::translate("KeyLabels", "%1 key").arg(pressed);
    //: Profiles: the keys pressed on this computer, e.g. “Ctrl+Z key (US W position)”
    return QCoreApplication::translate("KeyLabels", "%1 key (US %2 position)")
        .arg(pressed, *key->usKey);
  }
  if (const auto* position = std::get_if<UsPosition>(&value)) {
    if (position->modifiers == 0)
      //: Profiles: the character isn't on this computer's layout, so the key at its US position
      //: is pressed
      return QCoreApplication::translate("KeyLabels",
                                         "Not on this keyboard: the key at the US %1 position")
          .arg(position->usKey);
    //: Profiles: the character isn't on this computer's layout, so the key at its US position is
    //: pressed, e.g. “Not on this keyboard: Ctrl + the key at the US Z position”
    return QCoreApplication::translate("KeyLabels",
                                       "Not on this keyboard: %1 + the key at the US %2 position")
        .arg(macModifiers(position->modifiers), position->usKey);
  }
  //: Profiles: the shortcut can't be typed on this computer's layout
  return QCoreApplication::translate("KeyLabels", "“%1” isn’t on this keyboard: nothing is sent")
      .arg(std::get<Unavailable>(value).character);
}

KeyOnMac keyOnMac(const wire::KeyShortcutMessage& shortcut, const input::KeyboardLayoutMap* current,
                  const input::KeyboardLayoutMap* ascii) {
  if (const auto named = shortcut.key.named_key())
    return {KeyOnMac::Key{shortcut.modifiers, namedKeyLabel(*named), std::nullopt}};
  const auto character = shortcut.key.char_value();
  if (character) {
    for (const auto* layout : {current, ascii})
      if (layout)
        if (const auto found = layout->keyFor(*character, shortcut.modifiers))
          return onLayout(*character, *layout, *found);
  }
  std::optional<std::string> fallback;
  if (shortcut.key.hid && current)
    if (const auto keyCode = input::KeyMap::macKeyCode(*shortcut.key.hid))
      fallback = current->character(*keyCode, shortcut.modifiers);
  const auto decision = shortcuts::guard_shortcut(
      shortcut,
      shortcuts::ShortcutResolution{
          .found_on_layout = false, .fallback_types = fallback, .modifiers = shortcut.modifiers},
      HostOs::Mac, current ? std::string_view(current->localizedName) : std::string_view());
  if (decision.post && decision.use_hid && shortcut.key.hid)
    if (const auto us = keys::us_key_for_hid(*shortcut.key.hid, false))
      return {
          KeyOnMac::UsPosition{shortcut.modifiers, keySpecLabel(profile::key_spec_with_char(*us))}};
  return {KeyOnMac::Unavailable{keySpecLabel(shortcut.key)}};
}

QString actionEffectText(std::string_view appKey, const std::optional<profile::Profile>& profile,
                         const input::KeyboardLayoutMap* current,
                         const input::KeyboardLayoutMap* ascii,
                         const profile::ProfileAction& action) {
  using vocabulary::ActionType;
  if (const auto press = macKeyShortcut(action, appKey, profile))
    return keyOnMac(*press, current, ascii).text();
  const auto type = vocabulary::action_type_from_name(action.action_type);
  if (type == ActionType::Text)
    //: Profiles: what a text action does on this computer
    return QCoreApplication::translate("KeyLabels", "Types the text as characters");
  if (type == ActionType::Click) {
    const auto button =
        action.button ? vocabulary::mouse_button_from_name(*action.button) : std::nullopt;
    if (button == vocabulary::MouseButton::Right)
      //: Profiles: what a click action does on this computer
      return QCoreApplication::translate("KeyLabels", "Right mouse button");
    if (button == vocabulary::MouseButton::Middle)
      //: Profiles: what a click action does on this computer
      return QCoreApplication::translate("KeyLabels", "Middle mouse button");
    //: Profiles: what a click action does on this computer
    return QCoreApplication::translate("KeyLabels", "Left mouse button");
  }
  if (type == ActionType::Hold)
    //: Profiles: what a hold action does on this computer
    return QCoreApplication::translate("KeyLabels", "Holds %1 while pressed")
        .arg(macModifiers(action.modifiers.value_or(0)));
  if (type == ActionType::NoAction)
    //: Profiles: an action that does nothing
    return QCoreApplication::translate("KeyLabels", "Nothing");
  //: Profiles: a Qel action such as Show Keyboard, done by the tablet app
  return QCoreApplication::translate("KeyLabels", "Handled on the tablet");
}

std::optional<QString> usLabel(std::uint16_t keyCode) {
  for (std::uint16_t usage = 0; usage < 256; ++usage) {
    if (input::KeyMap::macKeyCode(usage) != keyCode)
      continue;
    const auto character = keys::us_key_for_hid(usage, false);
    if (!character)
      return std::nullopt;
    return keySpecLabel(profile::key_spec_with_char(*character));
  }
  return std::nullopt;
}

}  // namespace qel::host::profiles
