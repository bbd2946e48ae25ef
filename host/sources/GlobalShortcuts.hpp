// The rules of the program's global shortcuts, beside the registry that takes them for the whole
// desktop: which combination an action may have and why another is refused, what is registered
// when the bindings are loaded, assigned or restored, and what the user defaults keep. The
// server publishes the bindings it is given back and runs an action when its shortcut is pressed.
//
// Main thread. One, owned by the server.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "platform/UserDefaults.hpp"
#include "ports/ServerPorts.hpp"
#include "settings/HotKeyTypes.hpp"

namespace qel::host::sources {

class GlobalShortcuts {
 public:
  // `registry` and `defaults` outlive this. `pressed` runs for each press of an action's
  // registered shortcut.
  GlobalShortcuts(ports::HotKeyRegistry& registry, platform::UserDefaults& defaults,
                  std::function<void(settings::HotKeyAction)> pressed);

  // The stored bindings (the defaults where none is stored), each registered. A refused
  // registration leaves the shortcut shown but idle until it is assigned again.
  settings::HotKeyBindings load();
  // Every action back on its default shortcut, registered and stored.
  settings::HotKeyBindings restoreDefaults();
  // `bindings` with `action` on `shortcut`, registered and stored; else the refusal's text, and
  // `action` keeps its earlier shortcut. The checks in order: a modifier that keeps typing free,
  // another action's shortcut, the desktop's own, the registration.
  std::expected<settings::HotKeyBindings, std::string> assign(
      const settings::HotKeyBindings& bindings, settings::HotKeyAction action,
      settings::RecordedShortcut shortcut);

 private:
  // Registers `shortcut` for `action`, replacing what the action had; the desktop's answer.
  int registerShortcut(settings::HotKeyAction action, settings::RecordedShortcut shortcut);

  ports::HotKeyRegistry& m_registry;
  platform::UserDefaults& m_defaults;
  std::function<void(settings::HotKeyAction)> m_pressed;
};

}  // namespace qel::host::sources
