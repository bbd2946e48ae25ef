/*
 * Ties the hot-key bindings kept in the user defaults to a registry that holds them for the whole
 * desktop. `load` registers what is stored and writes nothing back. `restoreDefaults` clears every
 * action's registration before registering and saving the defaults. `assign` checks a new shortcut
 * and saves only after its registration succeeds. Every registration is keyed by the action's raw
 * value, and its handler calls `pressed` with that action.
 */
#include "sources/GlobalShortcuts.hpp"

#include <qel/modifiers.hpp>

#include "input/KeyCombinations.hpp"
#include "settings/HotKeySettings.hpp"

namespace qel::host::sources {

GlobalShortcuts::GlobalShortcuts(ports::HotKeyRegistry& registry, platform::UserDefaults& defaults,
                                 std::function<void(settings::HotKeyAction)> pressed)
    : m_registry(registry), m_defaults(defaults), m_pressed(std::move(pressed)) {}

settings::HotKeyBindings GlobalShortcuts::load() {
  auto bindings = settings::loadHotKeys(m_defaults);
  // The registration result is ignored, so a refused shortcut still stays in the returned
  // bindings.
  for (auto action : settings::kAllHotKeyActions)
    registerShortcut(action, bindings.at(action));
  return bindings;
}

settings::HotKeyBindings GlobalShortcuts::restoreDefaults() {
  // Every old combination goes first: an action's default may be the one another action holds
  // until its own turn comes, and the desktop gives one combination to one holder.
  for (auto action : settings::kAllHotKeyActions)
    m_registry.unregisterHotKey(settings::rawValue(action));
  // A fresh map, so no earlier binding can survive the restore.
  settings::HotKeyBindings bindings;
  for (auto action : settings::kAllHotKeyActions) {
    bindings[action] = settings::defaultShortcut(action);
    registerShortcut(action, bindings[action]);
  }
  settings::saveHotKeys(m_defaults, bindings);
  return bindings;
}

std::expected<settings::HotKeyBindings, std::string> GlobalShortcuts::assign(
    const settings::HotKeyBindings& bindings, settings::HotKeyAction action,
    settings::RecordedShortcut shortcut) {
  using settings::RecordedShortcut;
  // Shift alone does not count: only command, option or control keeps typing free.
  constexpr auto kShortcutModifiers =
      RecordedShortcut::kCommand | RecordedShortcut::kOption | RecordedShortcut::kControl;
  if ((shortcut.carbonModifiers & kShortcutModifiers) == 0)
    return std::unexpected("Include at least one of " + input::modifiersLabel(modifiers::kCommand) +
                           ", " + input::modifiersLabel(modifiers::kOption) + " or " +
                           input::modifiersLabel(modifiers::kControl) +
                           " so normal typing isn't intercepted.");
  // Compared against the `bindings` passed in, not against what the registry holds.
  for (auto other : settings::kAllHotKeyActions) {
    if (other == action)
      continue;
    if (const auto bound = bindings.find(other);
        bound != bindings.end() && bound->second == shortcut)
      return std::unexpected("Already assigned to “" + std::string(settings::hotKeyTitle(other)) +
                             "”.");
  }
  if (m_registry.isSystemShortcut(shortcut))
    return std::unexpected(
        "That combination is one of the desktop's own shortcuts (see the keyboard shortcuts in "
        "your desktop's settings).");
  if (registerShortcut(action, shortcut) != 0) {
    // The name lost its shortcut with the refused registration: the earlier one comes back.
    if (const auto bound = bindings.find(action); bound != bindings.end())
      registerShortcut(action, bound->second);
    return std::unexpected(
        "The X server refused that combination — most likely another program already uses it.");
  }
  // The caller's `bindings` stay unchanged; the copy is stored only once the registration has
  // succeeded.
  auto changed = bindings;
  changed[action] = shortcut;
  settings::saveHotKeys(m_defaults, changed);
  return changed;
}

int GlobalShortcuts::registerShortcut(settings::HotKeyAction action,
                                      settings::RecordedShortcut shortcut) {
  // The handler captures its own copy of `m_pressed` along with the action.
  return m_registry.registerHotKey(settings::rawValue(action), shortcut,
                                   [pressed = m_pressed, action] { pressed(action); });
}

}  // namespace qel::host::sources
