// The program's windows that the server and the tray open: the App Profiles window (its part of
// the application's windows); the setup checklist is not built yet, so asking for it opens
// nothing. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ports/AppPorts.hpp"
#include "profiles/widgets/DesktopProfileDialogs.hpp"
#include "profiles/widgets/ProfilesWindows.hpp"

namespace qel::host::app {

class AppWindows final : public ports::AppWindowsPort {
 public:
  // `installed`: the applications installed here, asked each time the application chooser
  // opens. The references outlive the windows.
  AppWindows(platform::Workspace& workspace, profiles::AppIdentities& identities,
             input::LayoutService& layouts, platform::UserDefaults& defaults,
             std::function<std::vector<profiles::ChosenApp>()> installed);

  // Only the program's own library can be edited in the window; any other port is refused.
  void setProfiles(ports::ProfileLibraryPort* profiles) override;
  void showSetup() override {}
  void showSetupIfNeeded() override {}

  // The App Profiles window on the profile in force for the application in front.
  void showProfilesWindowForFrontApp();
  profiles::ProfilesWindows& profilesWindows() { return m_profiles; }

 private:
  platform::Workspace& m_workspace;
  profiles::DesktopProfileDialogs m_dialogs;
  profiles::ProfilesWindows m_profiles;
};

// The applications of the desktop's entries.
std::vector<profiles::ChosenApp> installedApplications();

// The applications to choose a profile for: the running ones with an app key, then the
// installed ones, each key once, sorted by name.
std::vector<profiles::ChosenApp> chooserApplications(
    platform::Workspace& workspace, const std::vector<profiles::ChosenApp>& installed);

}  // namespace qel::host::app
