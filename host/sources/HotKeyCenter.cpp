/*
 * Gives named hot keys on top of `platform::HotKeys`, which works by numeric id. Each registration
 * takes a fresh id from `m_nextID`, records name to id and id to handler, and the one `onPressed`
 * subscription routes presses through these maps.
 */
#include "sources/HotKeyCenter.hpp"

namespace qel::host::sources {

HotKeyCenter::HotKeyCenter(platform::HotKeys& hotKeys)
    : m_hotKeys(hotKeys), m_presses(hotKeys.onPressed([this](std::uint32_t id) { pressed(id); })) {}

int HotKeyCenter::registerHotKey(std::string_view name, settings::RecordedShortcut shortcut,
                                 std::function<void()> handler) {
  // The old registration goes even if the new one then fails, which leaves the name unregistered.
  unregisterHotKey(name);
  const auto id = m_nextID++;
  const auto status = m_hotKeys.registerKey(id, shortcut.keyCode, shortcut.carbonModifiers);
  // On failure nothing is recorded, but the id is still used up.
  if (status != 0)
    return status;
  m_handlers[id] = std::move(handler);
  m_registrations.emplace(std::string(name), id);
  return 0;
}

void HotKeyCenter::unregisterHotKey(std::string_view name) {
  if (const auto held = m_registrations.find(name); held != m_registrations.end()) {
    m_hotKeys.unregisterKey(held->second);
    m_handlers.erase(held->second);
    m_registrations.erase(held);
  }
}

bool HotKeyCenter::isSystemShortcut(settings::RecordedShortcut shortcut) {
  const auto list = m_hotKeys.symbolicHotKeys();
  // With no list available, no combination counts as the desktop's.
  if (!list)
    return false;
  for (const auto& entry : *list)
    if (entry.enabled && entry.keyCode == shortcut.keyCode && entry.modifiers < 0x10000 &&
        entry.modifiers == shortcut.carbonModifiers)
      return true;
  return false;
}

std::optional<std::uint32_t> HotKeyCenter::idOf(std::string_view name) const {
  if (const auto held = m_registrations.find(name); held != m_registrations.end())
    return held->second;
  return std::nullopt;
}

void HotKeyCenter::pressed(std::uint32_t id) {
  // A handler may register again (and so drop itself): it runs from a copy.
  if (const auto handler = m_handlers.find(id); handler != m_handlers.end()) {
    auto run = handler->second;
    run();
  }
}

}  // namespace qel::host::sources
