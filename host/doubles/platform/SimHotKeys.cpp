/*
 * Records registrations by id and answers each one with a scripted refusal code, a clash code or
 * 0. A test's press becomes a task posted on the main executor that calls every listener with the
 * holder's id. Posted tasks and subscriptions reach the listeners only through weak pointers.
 */
#include "doubles/platform/SimHotKeys.hpp"

namespace qel::host::doubles {

SimHotKeys::SimHotKeys(runtime::Executor& main) : m_main(main) {}

void SimHotKeys::refuse(Combination combination, std::int32_t code) {
  m_refusals[combination] = code;
}

std::int32_t SimHotKeys::registerKey(std::uint32_t id, std::uint32_t macKeyCode,
                                     std::uint32_t modifiers) {
  // Re-registering an id drops its old combination first, so it cannot clash with itself. A
  // refused re-registration leaves the id unregistered.
  m_registered.erase(id);
  const Combination combination{macKeyCode, modifiers};
  if (const auto refusal = m_refusals.find(combination);
      refusal != m_refusals.end() && refusal->second != 0)
    return refusal->second;
  for (const auto& [other, held] : m_registered)
    if (held == combination)
      return platform::kHotKeyExists;
  m_registered[id] = combination;
  return 0;
}

void SimHotKeys::unregisterKey(std::uint32_t id) {
  m_registered.erase(id);
}

bool SimHotKeys::press(Combination combination) {
  for (const auto& [id, held] : m_registered) {
    if (held != combination)
      continue;
    std::weak_ptr<Listeners> weak = m_listeners;
    m_main.post([weak, id = id] {
      auto listeners = weak.lock();
      if (!listeners)
        return;
      // Listeners are copied so one can unsubscribe while being called.
      auto present = listeners->byToken;
      for (auto& [token, pressed] : present)
        pressed(id);
    });
    return true;
  }
  return false;
}

base::Subscription SimHotKeys::onPressed(std::function<void(std::uint32_t id)> pressed) {
  // Tokens start at 0 and only grow.
  const auto token = m_listeners->next++;
  m_listeners->byToken.emplace(token, std::move(pressed));
  std::weak_ptr<Listeners> weak = m_listeners;
  return base::Subscription([weak, token] {
    if (auto listeners = weak.lock())
      listeners->byToken.erase(token);
  });
}

}  // namespace qel::host::doubles
