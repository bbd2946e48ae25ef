/*
 * Mirrors the desktop's screen-capture and input permissions into two cached states. They are read
 * once at construction and again on each refresh, which calls onChange, when one is set, only if
 * either state differs from the last read.
 */
#include "app/StandIns.hpp"

namespace qel::host::app {

PlatformPermissionMonitor::PlatformPermissionMonitor(platform::Permissions& permissions)
    : m_permissions(permissions) {
  read();
}

void PlatformPermissionMonitor::refresh() {
  if (read() && onChange)
    onChange();
}

bool PlatformPermissionMonitor::read() {
  const auto before = std::pair(m_screen, m_accessibility);
  // Input counts as granted only when both checks pass.
  const bool input = m_permissions.processTrusted() && m_permissions.postEventPreflight();
  m_screen = m_permissions.screenCapturePreflight() ? ui::PermissionState::granted
                                                    : ui::PermissionState::notGranted;
  m_accessibility = input ? ui::PermissionState::granted : ui::PermissionState::notGranted;
  return std::pair(m_screen, m_accessibility) != before;
}

}  // namespace qel::host::app
