// The session's events as systemd-logind reports them for this program's login session: its
// LockedHint property (what the screen locker says) for the screen lock, read again whenever
// logind asks the session to lock or unlock; its Active property for whether the session is the
// one in front on its seat; and the manager's PrepareForSleep signal for the computer (and so its
// displays) going to sleep and waking. Only logind is heard: a signal from anyone else that owns
// no `org.freedesktop.login1` is ignored.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "platform/DesktopSessionEvents.hpp"
#include "platform/linux/system/DBusBus.hpp"

namespace qel::host::linux_system {

class LogindSessionEvents final : public platform::DesktopSessionEvents {
 public:
  // This program's session on `bus`: the one XDG_SESSION_ID names, else the one logind finds for
  // this process. Why not, when logind answers for none.
  static std::expected<std::unique_ptr<LogindSessionEvents>, std::string> open(
      std::shared_ptr<DBusBus> bus);

  // Main thread; the handlers run there, as the bus's signals are read.
  base::Subscription observe(platform::SessionHandlers handlers) override;
  std::optional<platform::SessionDictionary> currentSession() override;

  // The session's object path on the bus.
  const std::string& sessionPath() const { return m_session; }
  // Whether the session says whether it is locked (logind before version 230 does not, and the
  // screen lock then cannot be followed).
  bool publishesLockedHint();

 private:
  LogindSessionEvents(std::shared_ptr<DBusBus> bus, std::string session);

  std::shared_ptr<DBusBus> m_bus;
  std::string m_session;
};

}  // namespace qel::host::linux_system
