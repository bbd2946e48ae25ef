// The program's stand-ins for the services around the server that do not exist yet: each does
// the plain, honest thing (the permissions as the desktop grants them) or nothing where doing
// nothing is what the real service does without its hardware (no windows). Main thread.
#pragma once

#include <memory>

#include "platform/Logger.hpp"
#include "platform/Permissions.hpp"
#include "ports/AppPorts.hpp"
#include "ports/ServerPorts.hpp"
#include "ui/PermissionModel.hpp"

namespace qel::host::app {

// Accessibility is granted while the program may both control applications and post input;
// screen recording while it may capture the screen; the local network is always granted.
class PlatformPermissionMonitor final : public ports::PermissionMonitorPort {
 public:
  explicit PlatformPermissionMonitor(platform::Permissions& permissions);
  ui::PermissionState screen() const override { return m_screen; }
  ui::PermissionState accessibility() const override { return m_accessibility; }
  ui::LocalNetworkState localNetwork() const override { return m_localNetwork; }
  void setLocalNetwork(ui::LocalNetworkState state) override { m_localNetwork = state; }
  bool fixed() const override { return false; }
  void refresh() override;

 private:
  // Asks the desktop; answers whether a state changed.
  bool read();

  platform::Permissions& m_permissions;
  ui::PermissionState m_screen = ui::PermissionState::notGranted;
  ui::PermissionState m_accessibility = ui::PermissionState::notGranted;
  ui::LocalNetworkState m_localNetwork = ui::LocalNetworkState::granted;
};

}  // namespace qel::host::app
