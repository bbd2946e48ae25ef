#include "ui/SetupRefreshLoop.hpp"

namespace qel::host::ui {

void SetupRefreshLoop::start() {
  if (m_running)
    return;
  m_running = true;
  pass();
}

void SetupRefreshLoop::stop() {
  m_running = false;
  m_next.cancel();
}

void SetupRefreshLoop::pass() {
  if (!m_running)
    return;
  // The monitor's own refresh: the same steps, and nothing while its states are fixed.
  m_monitor.refresh();
  m_next = m_main.postAfter(kInterval, [this] { pass(); });
}

}  // namespace qel::host::ui
