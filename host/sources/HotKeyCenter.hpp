// The program's global shortcuts: each registered under a name (an action's), replacing what
// that name had, each press running the name's handler on the main thread. Over the platform's
// HotKeys, which takes the combinations for the whole desktop.
//
// Main thread. One per program.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/HotKeys.hpp"
#include "ports/ServerPorts.hpp"

namespace qel::host::sources {

class HotKeyCenter final : public ports::HotKeyRegistry {
 public:
  // `hotKeys` outlives the centre.
  explicit HotKeyCenter(platform::HotKeys& hotKeys);
  HotKeyCenter(const HotKeyCenter&) = delete;
  HotKeyCenter& operator=(const HotKeyCenter&) = delete;

  // Drops what `name` had, then takes the next id (ids are never reused, also after a refusal)
  // and the combination under it. 0, or the desktop's refusal, after which `name` has no
  // shortcut.
  int registerHotKey(std::string_view name, settings::RecordedShortcut shortcut,
                     std::function<void()> handler) override;
  void unregisterHotKey(std::string_view name) override;
  // The desktop uses the combination itself (an enabled system shortcut of the same key and the
  // same modifiers); false when the desktop's list cannot be read.
  bool isSystemShortcut(settings::RecordedShortcut shortcut) override;

  // The id `name` holds its shortcut under; none when it has none.
  std::optional<std::uint32_t> idOf(std::string_view name) const;

 private:
  void pressed(std::uint32_t id);

  platform::HotKeys& m_hotKeys;
  std::map<std::uint32_t, std::function<void()>> m_handlers;
  std::map<std::string, std::uint32_t, std::less<>> m_registrations;
  std::uint32_t m_nextID = 1;
  base::Subscription m_presses;
};

}  // namespace qel::host::sources
