// The windows and monitors the application shell wires to the server at launch: small
// interfaces, with stand-ins in the program until the windows exist. Main thread.
#pragma once

#include <functional>

#include "ports/ServerPorts.hpp"

namespace qel::host::ports {

// The setup checklist and the App Profiles window.
class AppWindowsPort {
 public:
  virtual ~AppWindowsPort() = default;
  // The library the App Profiles window edits; replaces the one held before.
  virtual void setProfiles(ProfileLibraryPort* profiles) = 0;
  virtual void showSetup() = 0;
  // Opens the setup checklist on first launch or while a setup item is still missing.
  virtual void showSetupIfNeeded() = 0;
};

// Watches for Android tablets on a cable.
class AndroidUsbMonitorPort {
 public:
  virtual ~AndroidUsbMonitorPort() = default;
  // Set at launch; runs once when a tablet with debugging on needs adb.
  std::function<void()> onNeedsADB;
};

}  // namespace qel::host::ports
