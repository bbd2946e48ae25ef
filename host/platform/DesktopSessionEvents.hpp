// Whether the user's session can be seen: the screen lock, the displays' sleep, and whether this
// user's session is the one on the console (not the login window or another user's session).
#pragma once

#include <functional>
#include <optional>

#include "base/Types.hpp"

namespace qel::host::platform {

// Each handler may be left empty. The screen lock is reported as the session says it is (locked or
// not), never for a mere request to lock; a report may repeat what the last one said.
struct SessionHandlers {
  std::function<void()> screenLocked, screenUnlocked, displaysSlept, displaysWoke, sessionResigned,
      sessionActivated;
};

// What the system says of the current session now; a member it does not give is left empty.
struct SessionDictionary {
  std::optional<bool> onConsole, screenIsLocked;
  bool operator==(const SessionDictionary&) const = default;
};

// Main thread; the handlers run on the main executor the implementation was given.
class DesktopSessionEvents {
 public:
  virtual ~DesktopSessionEvents() = default;
  // Reports each event until the subscription ends.
  virtual base::Subscription observe(SessionHandlers handlers) = 0;
  // None when the session cannot be read.
  virtual std::optional<SessionDictionary> currentSession() = 0;
};

}  // namespace qel::host::platform
