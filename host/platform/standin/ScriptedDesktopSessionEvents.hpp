// Desktop session events fired by hand: the caller fires locks, unlocks, sleeps, wakes and user
// switches and scripts what the current session dictionary says. The program uses it where no
// logind answers (LogindSessionEvents otherwise): never locked, the displays awake, on the console.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/DesktopSessionEvents.hpp"
#include "runtime/Executor.hpp"

namespace qel::host::standin {

class ScriptedDesktopSessionEvents final : public platform::DesktopSessionEvents {
 public:
  // Handlers run on `main`, posted there by the fire calls.
  explicit ScriptedDesktopSessionEvents(runtime::Executor& main);

  base::Subscription observe(platform::SessionHandlers handlers) override;
  std::optional<platform::SessionDictionary> currentSession() override;

  // Any thread.
  void setSession(std::optional<platform::SessionDictionary> session);
  void fireScreenLocked();
  void fireScreenUnlocked();
  void fireDisplaysSlept();
  void fireDisplaysWoke();
  void fireSessionResigned();
  void fireSessionActivated();

 private:
  struct State {
    std::mutex mutex;
    std::optional<platform::SessionDictionary> session = platform::SessionDictionary{true, false};
    std::map<std::uint64_t, std::shared_ptr<platform::SessionHandlers>> observers;
    std::uint64_t next = 1;
  };
  void fire(std::function<void()> platform::SessionHandlers::*event);

  runtime::Executor& m_main;
  std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace qel::host::standin
