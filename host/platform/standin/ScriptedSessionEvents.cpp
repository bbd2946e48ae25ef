/*
 * Session events fired by tests. Observers sit in a mutex-guarded State that is shared with weak
 * subscriptions. Every fire copies the current observers and posts each one's handler to the main
 * executor. The handler runs only if that observer is still subscribed and has a handler for the
 * event.
 */
#include "platform/standin/ScriptedSessionEvents.hpp"

#include <vector>

namespace qel::host::platform {

ScriptedSessionEvents::ScriptedSessionEvents(Executor& main) : m_main(main) {}

Subscription ScriptedSessionEvents::observe(SessionHandlers handlers) {
  std::lock_guard lock(m_state->mutex);
  const auto token = m_state->next++;
  m_state->observers.emplace(token, std::make_shared<SessionHandlers>(std::move(handlers)));
  // The subscription holds only a weak pointer, so ending it after this object is gone does
  // nothing.
  return Subscription([weak = std::weak_ptr<State>(m_state), token] {
    if (auto state = weak.lock()) {
      std::lock_guard stateLock(state->mutex);
      state->observers.erase(token);
    }
  });
}

std::optional<SessionDictionary> ScriptedSessionEvents::currentSession() {
  std::lock_guard lock(m_state->mutex);
  return m_state->session;
}

void ScriptedSessionEvents::setSession(std::optional<SessionDictionary> session) {
  std::lock_guard lock(m_state->mutex);
  // Setting none makes currentSession report none.
  m_state->session = session;
}

void ScriptedSessionEvents::fire(std::function<void()> SessionHandlers::*event) {
  // Copied under the lock and posted after it is released, so the mutex is never held while tasks
  // are queued.
  std::vector<std::shared_ptr<SessionHandlers>> observers;
  {
    std::lock_guard lock(m_state->mutex);
    for (const auto& [token, handlers] : m_state->observers)
      observers.push_back(handlers);
  }
  // An observer that unsubscribes before the post runs hears nothing more.
  for (auto& handlers : observers)
    m_main.post([weak = std::weak_ptr<SessionHandlers>(handlers), event] {
      if (auto alive = weak.lock(); alive && (*alive).*event)
        ((*alive).*event)();
    });
}

void ScriptedSessionEvents::fireScreenLocked() {
  fire(&SessionHandlers::screenLocked);
}
void ScriptedSessionEvents::fireScreenUnlocked() {
  fire(&SessionHandlers::screenUnlocked);
}
void ScriptedSessionEvents::fireDisplaysSlept() {
  fire(&SessionHandlers::displaysSlept);
}
void ScriptedSessionEvents::fireDisplaysWoke() {
  fire(&SessionHandlers::displaysWoke);
}
void ScriptedSessionEvents::fireSessionResigned() {
  fire(&SessionHandlers::sessionResigned);
}
void ScriptedSessionEvents::fireSessionActivated() {
  fire(&SessionHandlers::sessionActivated);
}

}  // namespace qel::host::platform
