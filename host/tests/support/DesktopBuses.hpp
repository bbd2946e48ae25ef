// A system bus and a session bus of the test's own, with doubles of what a Linux desktop answers
// on them: systemd-logind (python3-dbusmock's logind template) with one active session of this
// user, and the session's screen saver (org.freedesktop.ScreenSaver), whose calls are logged.
// Each bus is a dbus-daemon with a configuration of its own listening on a socket in the test's
// folder, so nothing outside the test reaches them. Everything is started here and ended by its
// process id when the object goes.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.hpp"

namespace qel::host::testing {

class DesktopBuses {
 public:
  // The session the logind double holds, as XDG_SESSION_ID names it, and its object path.
  static constexpr char kSessionId[] = "c1";
  static constexpr char kSessionPath[] = "/org/freedesktop/login1/session/c1";

  // Why the buses cannot be made here (dbus-daemon or python3-dbusmock missing);
  // none when they can.
  static std::optional<std::string> missing();
  // The buses with their doubles, ready to answer; the failure's text otherwise.
  static std::expected<std::unique_ptr<DesktopBuses>, std::string> start(
      const std::filesystem::path& folder);
  ~DesktopBuses();
  DesktopBuses(const DesktopBuses&) = delete;
  DesktopBuses& operator=(const DesktopBuses&) = delete;

  // What a program of the test needs to find the buses and its session.
  std::map<std::string, std::optional<std::string>> environment() const;
  // Names them in this process's own environment: for a test case that runs in a process of its
  // own, so that the variables end with it.
  void exportEnvironment() const;
  const std::string& systemBus() const { return m_systemAddress; }
  const std::string& sessionBus() const { return m_sessionAddress; }

  // Runs Python (with `dbus` imported, `system` and `session` connected to the two buses) and
  // answers what it printed; "error: ..." when it failed.
  std::string python(const std::string& code) const;

  // The logind double's inhibitor locks held now, each "what|who|why|mode".
  std::vector<std::string> inhibitors() const;
  // The session's Lock and Unlock signals, as logind sends them when asked to lock: requests to
  // the screen locker, which says what it did through LockedHint, if at all.
  void lock(const std::string& session = kSessionPath) const;
  void unlock(const std::string& session = kSessionPath) const;
  // The session switched away from (false) and back to (true) on its seat, with the change
  // announced.
  void setActive(bool active) const;
  // A session `id` as a logind that knows no LockedHint holds it (one before systemd 230),
  // answering Lock and Unlock; its object path, or "error: ..." when it could not be added.
  std::string addSessionWithoutLockedHint(const std::string& id) const;
  // Ends the logind double and starts another, holding the same session: the name's owner changes.
  std::expected<void, std::string> restartLogind();
  // A signal like logind's, sent by another program on the system bus: to everyone, or to the
  // unique name `to` alone. `arguments` are Python values for dbus-python's append().
  void sendAsAnother(const std::string& path, const std::string& interface,
                     const std::string& member, const std::string& arguments,
                     const std::string& to = "") const;
  // The screen locker's word on the lock: LockedHint, with its change announced.
  void setLockedHint(bool locked) const;
  // The computer going to sleep (true) or waking (false).
  void prepareForSleep(bool starting) const;
  // The screen saver double's calls so far, each "Method arg arg...".
  std::vector<std::string> screenSaverCalls() const;

 private:
  DesktopBuses() = default;
  std::expected<void, std::string> startLogind();
  // Whether `name` gets an owner on `bus` ("system" or "session") in time.
  bool owned(const std::string& bus, const std::string& name) const;

  std::filesystem::path m_folder;
  std::string m_systemAddress, m_sessionAddress;
  std::vector<std::unique_ptr<ChildProcess>> m_processes;  // ended last first
  std::unique_ptr<ChildProcess> m_logind;                  // ended before the buses
  int m_logindStarts = 0;
};

}  // namespace qel::host::testing
