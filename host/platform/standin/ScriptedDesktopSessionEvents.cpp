/*
 * Session events driven by calls from any thread. Observers are stored under a mutex in a shared
 * State, and each fire takes a snapshot of them and posts one task per observer to the main
 * executor. Subscriptions and posted tasks hold weak pointers, so they do nothing once the
 * observer or the whole object is gone.
 */
#include "platform/standin/ScriptedDesktopSessionEvents.hpp"

#include <vector>

namespace qel::host::standin {

ScriptedDesktopSessionEvents::ScriptedDesktopSessionEvents(runtime::Executor& main)
    : m_main(main) {}

base::Subscription ScriptedDesktopSessionEvents::observe(platform::SessionHandlers handlers) {
  std::lock_guard lock(m_state->mutex);
  // Tokens start at 1 and only grow, so erasing a stale token never removes a newer observer.
  const auto token = m_state->next++;
  m_state->observers.emplace(token,
                             std::make_shared<platform::SessionHandlers>(std::move(handlers)));
  return base::Subscription([weak = std::weak_ptr<State>(m_state), token] {
    if (auto state = weak.lock()) {
      std::lock_guard stateLock(state->mutex);
      state->observers.erase(token);
    }
  });
}

std::optional<platform::SessionDictionary> ScriptedDesktopSessionEvents::currentSession() {
  std::lock_guard lock(m_state->mutex);
  // A copy taken under the lock, so a caller on another thread never sees a half-written
  // dictionary.
  return m_state->session;
}

void ScriptedDesktopSessionEvents::setSession(std::optional<platform::SessionDictionary> session) {
  std::lock_guard lock(m_state->mutex);
  m_state->session = session;
}

void ScriptedDesktopSessionEvents::fire(std::function<void()> platform::SessionHandlers::*event) {
  // Tasks are posted outside the mutex, so an executor that runs a task inline can call back into
  // this object without deadlock.
  std::vector<std::shared_ptr<platform::SessionHandlers>> observers;
  {
    std::lock_guard lock(m_state->mutex);
    for (const auto& [token, handlers] : m_state->observers)
      observers.push_back(handlers);
  }
  // An observer that unsubscribes before the post runs hears nothing more.
  for (auto& handlers : observers)
    m_main.post([weak = std::weak_ptr<platform::SessionHandlers>(handlers), event] {
      // An observer whose handler for this event is empty is skipped.
      if (auto alive = weak.lock(); alive && (*alive).*event)
        ((*alive).*event)();
    });
}

void ScriptedDesktopSessionEvents::fireScreenLocked() {
  fire(&platform::SessionHandlers::screenLocked);
}
void ScriptedDesktopSessionEvents::fireScreenUnlocked() {
  fire(&platform::SessionHandlers::screenUnlocked);
}
void ScriptedDesktopSessionEvents::fireDisplaysSlept() {
  fire(&platform::SessionHandlers::displaysSlept);
}
void ScriptedDesktopSessionEvents::fireDisplaysWoke() {
  fire(&platform::SessionHandlers::displaysWoke);
}
void ScriptedDesktopSessionEvents::fireSessionResigned() {
  fire(&platform::SessionHandlers::sessionResigned);
}
void ScriptedDesktopSessionEvents::fireSessionActivated() {
  fire(&platform::SessionHandlers::sessionActivated);
}

}  // namespace qel::host::standin
