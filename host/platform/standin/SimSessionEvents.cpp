#include "platform/standin/SimSessionEvents.hpp"

#include <vector>

namespace qel::host::platform {

SimSessionEvents::SimSessionEvents(Executor& main) : m_main(main) {}

Subscription SimSessionEvents::observe(SessionHandlers handlers) {
  std::lock_guard lock(m_state->mutex);
  const auto token = m_state->next++;
  m_state->observers.emplace(token, std::make_shared<SessionHandlers>(std::move(handlers)));
  // The unsubscribe callback holds only a weak pointer. If the state is already gone when the
  // Subscription ends, it does nothing.
  return Subscription([weak = std::weak_ptr<State>(m_state), token] {
    if (auto state = weak.lock()) {
      std::lock_guard stateLock(state->mutex);
      state->observers.erase(token);
    }
  });
}

std::optional<SessionDictionary> SimSessionEvents::currentSession() {
  std::lock_guard lock(m_state->mutex);
  return m_state->session;
}

void SimSessionEvents::setSession(std::optional<SessionDictionary> session) {
  std::lock_guard lock(m_state->mutex);
  m_state->session = session;
}

void SimSessionEvents::fire(std::function<void()> SessionHandlers::*event) {
  // The handler pointers are copied while the lock is held, and the posting happens after it is
  // released. A handler that subscribes or unsubscribes therefore never waits on this mutex.
  std::vector<std::shared_ptr<SessionHandlers>> observers;
  {
    std::lock_guard lock(m_state->mutex);
    for (const auto& [token, handlers] : m_state->observers)
      observers.push_back(handlers);
  }
  // An observer that unsubscribes before the post runs hears nothing more.
  for (auto& handlers : observers)
    m_main.post([weak = std::weak_ptr<SessionHandlers>(handlers), event] {
      // A handler set whose member for this event is an empty std::function is skipped rather than
      // called.
      if (auto alive = weak.lock(); alive && (*alive).*event)
        ((*alive).*event)();
    });
}

void SimSessionEvents::fireScreenLocked() {
  fire(&SessionHandlers::screenLocked);
}
void SimSessionEvents::fireScreenUnlocked() {
  fire(&SessionHandlers::screenUnlocked);
}
void SimSessionEvents::fireDisplaysSlept() {
  fire(&SessionHandlers::displaysSlept);
}
void SimSessionEvents::fireDisplaysWoke() {
  fire(&SessionHandlers::displaysWoke);
}
void SimSessionEvents::fireSessionResigned() {
  fire(&SessionHandlers::sessionResigned);
}
void SimSessionEvents::fireSessionActivated() {
  fire(&SessionHandlers::sessionActivated);
}

}  // namespace qel::host::platform
