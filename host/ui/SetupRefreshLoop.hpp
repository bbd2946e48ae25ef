// While the setup checklist is on screen its permission states are derived again every 1.5 s, so
// that a switch flipped in the settings shows within moments. The first pass runs at once.
// Main thread.
#pragma once

#include "runtime/Executor.hpp"
#include "ui/PermissionMonitor.hpp"

namespace qel::host::ui {

class SetupRefreshLoop {
 public:
  static constexpr auto kInterval = std::chrono::milliseconds(1500);

  // Both outlive the loop.
  SetupRefreshLoop(runtime::Executor& main, PermissionMonitor& monitor)
      : m_main(main), m_monitor(monitor) {}
  ~SetupRefreshLoop() { stop(); }
  SetupRefreshLoop(const SetupRefreshLoop&) = delete;
  SetupRefreshLoop& operator=(const SetupRefreshLoop&) = delete;

  // A pass now, then one every 1.5 s until stop; nothing when already running.
  void start();
  void stop();
  bool running() const { return m_next.pending() || m_running; }

 private:
  void pass();

  runtime::Executor& m_main;
  PermissionMonitor& m_monitor;
  runtime::TimerHandle m_next;
  bool m_running = false;
};

}  // namespace qel::host::ui
