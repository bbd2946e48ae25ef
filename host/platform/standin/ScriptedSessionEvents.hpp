// Session events as the test makes them: it fires locks, unlocks, sleeps, wakes and user switches
// and scripts what the current session dictionary says. The program uses it where no logind
// answers (LogindSessionEvents otherwise): never locked, the displays awake, on the console.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/SessionEvents.hpp"
#include "runtime/Executor.hpp"

namespace qel::host::platform {

class ScriptedSessionEvents final : public SessionEvents {
 public:
  // Handlers run on `main`, posted there by the fire calls.
  explicit ScriptedSessionEvents(Executor& main);

  Subscription observe(SessionHandlers handlers) override;
  std::optional<SessionDictionary> currentSession() override;

  // Any thread.
  void setSession(std::optional<SessionDictionary> session);
  void fireScreenLocked();
  void fireScreenUnlocked();
  void fireDisplaysSlept();
  void fireDisplaysWoke();
  void fireSessionResigned();
  void fireSessionActivated();

 private:
  struct State {
    std::mutex mutex;
    std::optional<SessionDictionary> session = SessionDictionary{true, false};
    std::map<std::uint64_t, std::shared_ptr<SessionHandlers>> observers;
    std::uint64_t next = 1;
  };
  void fire(std::function<void()> SessionHandlers::*event);

  Executor& m_main;
  std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace qel::host::platform
