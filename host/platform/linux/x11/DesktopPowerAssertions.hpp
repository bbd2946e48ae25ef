// Sleep held off the way a Linux desktop offers it. Against idle system sleep: an "idle"
// inhibitor lock of systemd-logind (Inhibit on org.freedesktop.login1), held as long as the
// program keeps the descriptor logind hands out. Against idle display sleep: the X screen saver
// extension's suspension (which also holds off the display's power saving), kept by a connection
// of the hold's own, and the session's screen saver inhibition (org.freedesktop.ScreenSaver)
// where one answers. Without logind an idle-sleep assertion is only recorded.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/PowerAssertions.hpp"
#include "platform/linux/system/DBusBus.hpp"
#include "runtime/Logger.hpp"

namespace qel::host::linux_x11 {

class XConnection;

class DesktopPowerAssertions final : public platform::PowerAssertions {
 public:
  struct Backends {
    // The system bus where logind answers on it; none: idle sleep is not held off.
    std::shared_ptr<linux_system::DBusBus> logind;
    // The session bus, where a screen saver may answer; may be none.
    std::shared_ptr<linux_system::DBusBus> session;
    // The X server whose screen saver is suspended; empty: $DISPLAY.
    std::string xDisplay;
  };

  // `log` hears of every hold that could not be taken.
  DesktopPowerAssertions(Backends backends, runtime::Logger log);
  // Releases what is still held.
  ~DesktopPowerAssertions() override;

  // Main thread. Always gives an id (the hold is recorded even where nothing could be taken).
  std::uint32_t create(platform::AssertionType type, std::string_view name) override;
  void release(std::uint32_t id) override;

 private:
  struct Held {
    platform::AssertionType type = platform::AssertionType::PreventUserIdleSystemSleep;
    int inhibitor = -1;                              // logind's descriptor
    std::unique_ptr<XConnection> screenSaver;        // suspending the X screen saver
    std::optional<std::uint32_t> screenSaverCookie;  // the session screen saver's
  };
  void holdIdleSleep(Held& held, std::string_view name);
  void holdDisplaySleep(Held& held, std::string_view name);
  void releaseHeld(Held& held);

  Backends m_backends;
  runtime::Logger m_log;
  std::map<std::uint32_t, Held> m_held;
  std::uint32_t m_nextId = 1;
};

}  // namespace qel::host::linux_x11
