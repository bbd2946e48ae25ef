// Whether the desktop's picture is worth streaming: follows the screen lock, the displays' sleep
// and whether this user's session is on the console, and condenses them into one availability that
// the server state carries to the tablet.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/DesktopSessionEvents.hpp"

namespace qel::host::server {

// Main thread, as are the events it follows and its change reports.
class SessionMonitor {
 public:
  enum class Availability : std::uint8_t { ready, locked, loginWindow, displayAsleep };

  // Does not observe anything yet: start() does.
  explicit SessionMonitor(platform::DesktopSessionEvents& events) : m_events(events) {}

  // Observes the session events, reads the current session and updates the availability, which
  // reports the initial state to `onChange` when it is not ready. Once.
  void start();

  Availability availability() const { return m_availability; }
  bool locked() const { return m_locked; }
  bool displayAsleep() const { return m_displayAsleep; }
  bool onConsole() const { return m_onConsole; }

  // Called with the new availability whenever it changes; set by the owner before start().
  std::function<void(Availability)> onChange;

  // The six events; each ends by updating the availability. A wake and a return to the console
  // re-read the session first, which knows whether the screen is still locked.
  void screenLocked();
  void screenUnlocked();
  void displayDidSleep();
  void displayDidWake();
  void sessionResigned();
  void sessionActivated();

 private:
  void readSessionDictionary();
  void updateAvailability();

  platform::DesktopSessionEvents& m_events;
  Availability m_availability = Availability::ready;
  bool m_locked = false;
  bool m_displayAsleep = false;
  bool m_onConsole = true;
  base::Subscription m_observation;
};

// The availability's name in the server state: "ready", "locked", "loginWindow", "displayAsleep".
std::string_view availabilityName(SessionMonitor::Availability availability);
// None for any other text.
std::optional<SessionMonitor::Availability> availabilityFromName(std::string_view name);

}  // namespace qel::host::server
