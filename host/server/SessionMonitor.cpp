/*
 * Turns the desktop session's events into one availability value and names it for the server
 * state. start subscribes once, reads the current session and computes the first value. Each event
 * handler sets one flag, and a wake or activation re-reads the session, before updateAvailability
 * ranks not-on-console over locked over display asleep. onChange hears only real changes. One name
 * table serves both directions.
 */
#include "server/SessionMonitor.hpp"

#include <array>
#include <utility>

namespace qel::host::server {

namespace {

using Availability = SessionMonitor::Availability;

// The only mapping between values and names; a new availability needs an entry here and a larger
// size.
constexpr std::array<std::pair<Availability, std::string_view>, 4> kNames{{
    {Availability::ready, "ready"},
    {Availability::locked, "locked"},
    {Availability::loginWindow, "loginWindow"},
    {Availability::displayAsleep, "displayAsleep"},
}};

}  // namespace

std::string_view availabilityName(Availability availability) {
  for (const auto& [value, name] : kNames)
    if (value == availability)
      return name;
  // Any value missing from the table gets an empty name.
  return {};
}

std::optional<Availability> availabilityFromName(std::string_view name) {
  for (const auto& [value, text] : kNames)
    if (text == name)
      return value;
  return std::nullopt;
}

void SessionMonitor::start() {
  // A second start does nothing while the subscription exists.
  if (m_observation)
    return;
  // The monitor lives as long as its owner, which ends the subscription before it goes.
  m_observation = m_events.observe({
      .screenLocked = [this] { screenLocked(); },
      .screenUnlocked = [this] { screenUnlocked(); },
      .displaysSlept = [this] { displayDidSleep(); },
      .displaysWoke = [this] { displayDidWake(); },
      .sessionResigned = [this] { sessionResigned(); },
      .sessionActivated = [this] { sessionActivated(); },
  });
  // Reading first means a screen already locked at start is reported as locked, not ready.
  readSessionDictionary();
  updateAvailability();
}

void SessionMonitor::screenLocked() {
  m_locked = true;
  updateAvailability();
}

void SessionMonitor::screenUnlocked() {
  m_locked = false;
  updateAvailability();
}

void SessionMonitor::displayDidSleep() {
  m_displayAsleep = true;
  updateAvailability();
}

void SessionMonitor::displayDidWake() {
  m_displayAsleep = false;
  readSessionDictionary();
  updateAvailability();
}

void SessionMonitor::sessionResigned() {
  m_onConsole = false;
  updateAvailability();
}

void SessionMonitor::sessionActivated() {
  m_onConsole = true;
  readSessionDictionary();
  updateAvailability();
}

void SessionMonitor::readSessionDictionary() {
  const auto session = m_events.currentSession();
  // Without a session the flags stay as the events left them; the console flag changes only when
  // the session reports it.
  if (!session)
    return;
  if (session->onConsole)
    m_onConsole = *session->onConsole;
  // A session that does not say it is locked is not.
  m_locked = session->screenIsLocked.value_or(false);
}

// Example: off the console and locked gives loginWindow. The value starts as ready, so an initial
// ready is never reported.
void SessionMonitor::updateAvailability() {
  Availability now = Availability::ready;
  if (!m_onConsole)
    now = Availability::loginWindow;
  else if (m_locked)
    now = Availability::locked;
  else if (m_displayAsleep)
    now = Availability::displayAsleep;
  if (now == m_availability)
    return;
  m_availability = now;
  if (onChange)
    onChange(now);
}

}  // namespace qel::host::server
